#!/usr/bin/env python3
"""Random incremental QF_LRA scripts (push, pop, assertions of difference
and sum bounds, disjunctions, several check-sat) through the SMT-LIB driver
and z3: every answer must be z3's.

  incremental_lra.py DRIVER SEEDS [driver options...]
"""

import os
import random
import subprocess
import sys
import tempfile


def script(seed):
    r = random.Random(seed)
    lines = ["(set-logic QF_LRA)"]
    lines += ["(declare-fun x%d () Real)" % i for i in range(4)]
    depth = 0
    for _ in range(14):
        k = r.random()
        if k < 0.25:
            lines.append("(push 1)")
            depth += 1
        elif k < 0.4 and depth > 0:
            lines.append("(pop 1)")
            depth -= 1
        elif k < 0.6:
            lines.append("(check-sat)")
        else:
            a, b = r.sample(range(4), 2)
            c = r.randint(-3, 3)
            op = r.choice(["<=", "<", "=", ">=", "distinct"])
            atom = "(%s (- x%d x%d) %s)" % (op, a, b,
                                            c if c >= 0 else "(- %d)" % -c)
            if r.random() < 0.3:
                atom = "(or %s (%s (+ x%d x%d) %d))" % (
                    atom, r.choice(["<=", ">="]), a, b, r.randint(0, 4))
            lines.append("(assert %s)" % atom)
    lines.append("(check-sat)")
    return "\n".join(lines) + "\n"


def main():
    driver, seeds, options = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    bad = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "inc.smt2")
        for seed in range(seeds):
            with open(path, "w") as f:
                f.write(script(seed))
            ours = subprocess.run([driver] + options + ["--incremental", path],
                                  capture_output=True, text=True).stdout.split()
            z3 = subprocess.run(["z3", path], capture_output=True,
                                text=True).stdout.split()
            if ours != z3:
                bad += 1
                print("seed %d: ours %s, z3 %s" % (seed, ours, z3))
    print("%d of %d scripts differ" % (bad, seeds))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
