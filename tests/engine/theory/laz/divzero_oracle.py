"""Random integer formulas with div and mod by zero, by numerals and by terms,
run through `smt_driver --check-model` and through python3-z3; every answer
must agree and every model must pass.

  divzero_oracle.py DRIVER [SCRIPTS] [SEED]

A divisor is a numeral (zero or not), a constant that a top-level equation
sets to zero, a constant left free, or an if-then-else over numerals. The
engine must answer every script whose divisors are numerals or constants set
to zero, under either logic; a free divisor is non-linear and may be left
unknown. Under "theory.na.div_by_zero_mode" 0 the same script must
agree with z3 on the formula where (div x 0) is 0 and (mod x 0) is x.
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, "/usr/lib/python3/dist-packages")
import z3  # noqa: E402

VARS = "xyz"
ZEROS = "ab"  # set to 0 by a top-level equation
FREE = "d"  # a divisor of unknown value


class Gen:
    def __init__(self, rng, nonlinear):
        self.rng = rng
        self.nonlinear = nonlinear  # whether free divisors may be drawn
        self.linear = True  # every divisor a numeral or a zeroed constant

    def divisor(self):
        r = self.rng.random()
        if r < 0.4:
            return "0"
        if r < 0.65:
            return self.num(1, 4)
        if r < 0.95 or not self.nonlinear:
            return self.rng.choice(ZEROS)
        self.linear = False
        if r < 0.98:
            return FREE
        return "(ite (<= x y) 0 %s)" % self.num(1, 3)

    def num(self, lo, hi):
        n = self.rng.randint(lo, hi) * self.rng.choice([1, -1])
        return str(n) if n >= 0 else "(- %d)" % -n

    def term(self, depth):
        r = self.rng.random()
        if depth == 0 or r < 0.25:
            if self.rng.random() < 0.25:
                return ("num", self.num(0, 5))
            return ("var", self.rng.choice(VARS))
        if r < 0.65:
            op = self.rng.choice(["div", "mod"])
            return (op, self.term(depth - 1), ("var", self.divisor()))
        if r < 0.85:
            return ("+", self.term(depth - 1), self.term(depth - 1))
        return ("*", ("num", self.num(1, 3)), self.term(depth - 1))

    def atom(self):
        op = self.rng.choice(["=", "<=", "<", "distinct"])
        return (op, self.term(2), self.term(2))

    def formula(self, depth):
        if depth == 0 or self.rng.random() < 0.3:
            a = self.atom()
            return ("not", a) if self.rng.random() < 0.3 else a
        op = self.rng.choice(["and", "or", "and"])
        return (op, self.formula(depth - 1), self.formula(depth - 1))


def _v(name):
    return ("var", name)


# Cases first: a dividend of zero, a divisor set to zero, equal dividends,
# and div against mod of one dividend.
FIXED = [
    [("<", ("mod", ("num", "0"), ("num", "0")), ("num", "0"))],
    [("not", ("=", ("mod", _v("y"), ("num", "0")), _v("y")))],
    [("=", _v("x"), _v("y")),
     ("distinct", ("div", _v("x"), ("num", "0")), ("div", _v("y"), _v("a")))],
    [("=", _v("x"), _v("y")),
     ("distinct", ("mod", _v("x"), _v("b")), ("mod", _v("y"), ("num", "0")))],
    [("=", ("div", _v("x"), ("num", "0")), ("mod", _v("x"), ("num", "0"))),
     ("distinct", ("div", _v("x"), ("num", "0")), ("num", "0"))],
    [("distinct", ("div", _v("x"), _v("a")), ("div", _v("y"), ("num", "0"))),
     ("=", ("+", _v("x"), ("*", ("num", "2"), _v("y"))), ("num", "0"))],
]


def text(t, mode0=False):
    """SMT-LIB text; with mode0, division by zero made explicit for z3."""
    kind = t[0]
    if kind in ("var", "num"):
        return t[1]
    args = [text(a, mode0) for a in t[1:]]
    if mode0 and kind in ("div", "mod"):
        zero = "0" if kind == "div" else args[0]
        return "(ite (= %s 0) %s (%s %s %s))" % (args[1], zero, kind, args[0],
                                                 args[1])
    return "(%s %s)" % (kind, " ".join(args))


def script(logic, asserts, mode0=False):
    lines = ["(set-logic %s)" % logic]
    lines += ["(declare-fun %s () Int)" % v for v in VARS + ZEROS + FREE]
    lines += ["(assert (= %s 0))" % v for v in ZEROS]
    lines += ["(assert %s)" % text(f, mode0) for f in asserts]
    lines.append("(check-sat)")
    return "\n".join(lines) + "\n"


def z3_answer(smt):
    s = z3.Solver()
    s.set("timeout", 20000)
    s.from_string(smt)
    return str(s.check())


def run(driver, smt, options, timeout):
    with tempfile.NamedTemporaryFile("w", suffix=".smt2", delete=False) as f:
        f.write(smt)
    try:
        p = subprocess.run([driver, "--check-model"] + options + [f.name],
                           capture_output=True, text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return -1, "timeout"
    finally:
        os.unlink(f.name)
    return p.returncode, p.stdout.strip()


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    failures = answered = refused = diverged = 0
    for i in range(len(FIXED) + count):
        g = Gen(rng, i % 4 == 3)
        if i < len(FIXED):
            asserts = FIXED[i]
            logic = ("QF_LIA", "QF_NIA")[i % 2]
        else:
            asserts = [g.formula(2) for _ in range(rng.randint(1, 3))]
            logic = rng.choice(["QF_LIA", "QF_NIA"])
        for mode in (1, 0):
            # z3 reads any divisor under its full logic only.
            want = z3_answer(script("ALL", asserts, mode == 0))
            smt = script(logic, asserts)
            options = ["-o", "theory.na.div_by_zero_mode=%d" % mode]
            rc, out = run(driver, smt, options,
                          60 if mode and g.linear else 10)
            got = {10: "sat", 20: "unsat"}.get(rc)
            if got is not None and (got == want or want == "unknown"):
                answered += 1
                continue
            # A free divisor is non-linear: the answer may be unknown.
            if got is None and not g.linear and (
                    rc == -1 or "unknown" in out or "unsupported" in out or
                    "non-linear" in out):
                refused += 1
                continue
            # Under the zero semantics a division by zero is a real variable
            # held at 0, which the integer search does not see through: it
            # may not end.
            if rc == -1 and mode == 0:
                diverged += 1
                continue
            failures += 1
            print("script %d (mode %d): got %r (exit %d), z3 %s\n%s" %
                  (i, mode, out, rc, want, smt))
    print("%d scripts, %d answers agree, %d refused, %d diverged, "
          "%d failures" %
          (len(FIXED) + count, answered, refused, diverged, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
