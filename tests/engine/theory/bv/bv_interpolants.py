"""Interpolants of random unsatisfiable QF_BV problems through the lazy
bit-vector solver, split into A and B by smt_driver --interpolant, for every
"theory.bv.interpolation_mode", checked with z3.

  bv_interpolants.py DRIVER [COUNT [SEED]]

Each problem asserts one literal at a time over vectors of one width from 3
to 5 bits; z3 keeps the unsatisfiable ones. Exits 1 on any fault.
"""

import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "euf"))
import euf_interpolants  # noqa: E402


def problem(rng):
    w = rng.randrange(3, 6)
    names = ["a0", "a1", "s0", "s1", "b0", "b1"]

    def term(vs, depth):
        if depth == 0 or rng.random() < 0.3:
            if rng.random() < 0.25:
                return "(_ bv%d %d)" % (rng.randrange(1 << w), w)
            return rng.choice(vs)
        op = rng.choice(["bvadd", "bvsub", "bvmul", "bvand", "bvor", "bvxor", "bvnot"])
        if op == "bvnot":
            return "(bvnot %s)" % term(vs, depth - 1)
        return "(%s %s %s)" % (op, term(vs, depth - 1), term(vs, depth - 1))

    def literal(vs):
        rel = rng.choice(["=", "bvult", "bvule", "bvslt"])
        rhs = "(_ bv%d %d)" % (rng.randrange(1 << w), w) if rng.random() < 0.5 else term(vs, 1)
        atom = "(%s %s %s)" % (rel, term(vs, 2), rhs)
        return atom if rng.random() < 0.7 else "(not %s)" % atom

    head = ["(set-logic QF_BV)"] + ["(declare-fun %s () (_ BitVec %d))" % (n, w) for n in names]
    lits = [literal(names[:4]) for _ in range(4)] + [literal(names[2:]) for _ in range(4)]
    return "\n".join(head + ["(assert %s)" % l for l in lits] + ["(check-sat)", ""])


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 11)
    euf_interpolants.run(
        driver, count, rng, problem,
        [["theory.bv.eager=false", "theory.bv.interpolation_mode=%d" % m] for m in range(5)])


if __name__ == "__main__":
    main()
