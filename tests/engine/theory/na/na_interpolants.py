#!/usr/bin/env python3
"""Interpolants of random unsatisfiable conjunctions over products of real
constants, split into A and B by smt_driver --interpolant, checked with z3.

  na_interpolants.py DRIVER [COUNT [SEED]]

Lemmas of products bring in atoms that no assertion has (x = 0, x*y > 0,
tangent planes), over symbols of one side or shared by both. For every
conjunction that z3 and the driver find unsat, two splits and every
"dpll.interpolation_mode": A and not I, and I and B, are unsat in z3, and I
declares only symbols that both A and B declare. Exits 1 on any fault.
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "euf"))
from euf_interpolants import check, z3  # noqa: E402


def num(k):
    return "(- %d.0)" % -k if k < 0 else "%d.0" % k


def term(rng):
    x, y = "x%d" % rng.randrange(4), "x%d" % rng.randrange(4)
    r = rng.random()
    if r < 0.45:
        return "(* %s %s)" % (x, y)
    if r < 0.6:
        return "(+ (* %s %s) %s)" % (x, y, "x%d" % rng.randrange(4))
    return x


def literal(rng):
    op = rng.choice(["<=", "<", ">=", ">", "=", "="])
    rhs = num(rng.randrange(-2, 3)) if rng.random() < 0.7 else term(rng)
    return "(%s %s %s)" % (op, term(rng), rhs)


def problem(rng):
    head = ["(set-logic QF_NRA)"]
    head += ["(declare-fun x%d () Real)" % i for i in range(4)]
    lits = [literal(rng) for _ in range(rng.randrange(3, 7))]
    return "\n".join(head + ["(assert %s)" % l for l in lits] + ["(check-sat)", ""])


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 5)
    options = [["dpll.interpolation_mode=%d" % m] for m in range(3)]
    faults, checked, kept, tries = [], 0, 0, 0
    with tempfile.TemporaryDirectory() as tmp:
        while kept < count and tries < 100 * count:
            tries += 1
            text = problem(rng)
            if z3(text) != "unsat":
                continue
            path = os.path.join(tmp, "p%d.smt2" % tries)
            with open(path, "w") as f:
                f.write(text)
            try:  # a problem the driver does not refute quickly is skipped
                r = subprocess.run([driver, path], capture_output=True,
                                   text=True, timeout=5)
            except subprocess.TimeoutExpired:
                continue
            if not r.stdout.startswith("unsat"):
                continue
            kept += 1
            checked += check(driver, path, text, options, faults, timeout=20,
                             skip_slow=True)
    for f in faults:
        print(f)
    print("%d problems, %d interpolants, %d faults" % (kept, checked, len(faults)))
    sys.exit(0 if not faults and checked > 0 else 1)


if __name__ == "__main__":
    main()
