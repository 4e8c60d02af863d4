#!/usr/bin/env python3
"""Random difference-logic scripts (Real and Int, strict and non-strict
bounds on differences and on single variables, equalities, distinct,
disjunctions) through the SMT-LIB driver with theory.la.dl_enabled on and
off, and through z3: both runs must give z3's answer, and every sat model
must pass the driver's --check-model. With DATA, the difference-logic
files of the corpus run the same way against their manifest status.

  difference_scripts.py DRIVER SEEDS [DATA]
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", ".."))
import corpus  # noqa: E402

LOGICS = ("QF_RDL", "QF_IDL", "QF_UFIDL")


def num(c):
    return str(c) if c >= 0 else "(- %d)" % -c


def script(seed):
    r = random.Random(seed)
    sort = "Int" if seed % 2 else "Real"
    n = r.randint(3, 7)
    xs = ["x%d" % i for i in range(n)]
    lines = ["(set-logic %s)" % ("QF_IDL" if sort == "Int" else "QF_RDL")]
    lines += ["(declare-fun %s () %s)" % (x, sort) for x in xs]

    def atom():
        op = r.choice(["<=", "<", ">=", ">", "=", "<=", "<", "distinct"])
        c = r.randint(-6, 6)
        if r.random() < 0.2:
            return "(%s %s %s)" % (op, r.choice(xs), num(c))
        a, b = r.sample(xs, 2)
        if r.random() < 0.3:
            # x <= y + c, the other shape of a difference
            return "(%s %s (+ %s %s))" % (op, a, b, num(c))
        return "(%s (- %s %s) %s)" % (op, a, b, num(c))

    for _ in range(r.randint(4, 4 * n)):
        k = r.random()
        if k < 0.5:
            lines.append("(assert %s)" % atom())
        elif k < 0.85:
            lines.append("(assert (or %s %s))" % (atom(), atom()))
        else:
            lines.append("(assert (or %s (and %s %s)))" %
                         (atom(), atom(), atom()))
    lines.append("(check-sat)")
    return "\n".join(lines) + "\n"


def answer(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=60)
    out = p.stdout.split()
    return (out[0] if out else "none"), p.returncode


def run_both(driver, path, want, name):
    bad = 0
    for on in ("true", "false"):
        got, rc = answer([driver, "--check-model", "-o",
                          "theory.la.dl_enabled=" + on, path])
        # Exit 4: the model failed the check.
        if got != want or rc not in (10, 20):
            bad += 1
            print("%s, dl %s: ours %s (exit %d), want %s" %
                  (name, on, got, rc, want))
    return bad


def main():
    driver, seeds = sys.argv[1], int(sys.argv[2])
    bad = runs = 0
    if len(sys.argv) > 3:
        data = sys.argv[3]
        for name, want in sorted(corpus.read_manifest(data).items()):
            if name.split("/")[0] in LOGICS and want in ("sat", "unsat"):
                bad += run_both(driver, os.path.join(data, name), want, name)
                runs += 2
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "dl.smt2")
        for seed in range(seeds):
            with open(path, "w") as f:
                f.write(script(seed))
            want, _ = answer(["z3", path])
            bad += run_both(driver, path, want, "seed %d" % seed)
            runs += 2
    print("%d of %d runs wrong" % (bad, runs))
    sys.exit(1 if bad else 0)


if __name__ == "__main__":
    main()
