"""Random QF_LIA assertions of one nested conjunction each: equalities and
disequalities between constants and numerals, ranges with large and small
bounds, and a linear equation over some of the constants, the shape on which
the internal branch and bound with its unit cube test builds integer models.
Each script runs through `smt_driver --check-model` and python3-z3; answers
must agree and every model must pass.

  nested_lia_oracle.py DRIVER [SCRIPTS] [SEED]
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, "/usr/lib/python3/dist-packages")
import z3  # noqa: E402

VARS = "abcdefg"


def num(n):
    return str(n) if n >= 0 else "(- %d)" % -n


def conjuncts(rng):
    v = list(VARS)
    rng.shuffle(v)
    out = []
    for _ in range(rng.randint(5, 10)):
        r = rng.random()
        x, y = rng.sample(VARS, 2)
        if r < 0.2:
            out.append("(= %s %s)" % (x, y))
        elif r < 0.35:
            out.append("(not (= %s %s))" % (x, num(rng.randint(-300, 300))))
        elif r < 0.65:
            hi = rng.choice([2, 4, 7, 256, 65536, 4294967296])
            lo = rng.choice([0, 0, -3])
            out.append("(and (not (<= %s %s)) (<= %s %s))" %
                       (num(hi), x, num(lo), x))
        elif r < 0.75:
            out.append("(<= 0 %s)" % x)
        else:
            terms = ["(* %s %s)" % (num(rng.choice([-4, -3, -2, -1, 1, 2, 3])), w)
                     for w in rng.sample(VARS, rng.randint(2, 4))]
            lhs = terms[0]
            for t in terms[1:]:
                lhs = "(+ %s %s)" % (lhs, t)
            out.append("(= %s %s)" % (lhs, num(rng.randint(-5, 5))))
    return out


def nest(rng, items):
    """A left-leaning (mostly) binary tree of `and`."""
    while len(items) > 1:
        i = rng.randrange(len(items) - 1) if rng.random() < 0.3 else 0
        items[i:i + 2] = ["(and %s %s)" % (items[i], items[i + 1])]
    return items[0]


def script(rng):
    lines = ["(set-logic QF_LIA)"]
    lines += ["(declare-fun %s () Int)" % x for x in VARS]
    lines.append("(assert %s)" % nest(rng, conjuncts(rng)))
    lines.append("(check-sat)")
    return "\n".join(lines) + "\n"


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    failures = 0
    for i in range(count):
        smt = script(rng)
        s = z3.Solver()
        s.from_string(smt)
        want = str(s.check())
        with tempfile.NamedTemporaryFile("w", suffix=".smt2",
                                         delete=False) as f:
            f.write(smt)
        try:
            p = subprocess.run([driver, "--check-model", f.name],
                               capture_output=True, text=True, timeout=60)
            rc, out = p.returncode, p.stdout.strip()
        except subprocess.TimeoutExpired:
            rc, out = -1, "timeout"
        finally:
            os.unlink(f.name)
        got = {10: "sat", 20: "unsat"}.get(rc)
        if got != want:
            failures += 1
            print("script %d: got %r (exit %d), z3 %s\n%s" %
                  (i, out, rc, want, smt))
    print("%d scripts, %d failures" % (count, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
