#!/usr/bin/env python3
"""Interpolants of random unsatisfiable linear real problems, split into A
and B by smt_driver --interpolant, checked with z3.

  la_interpolants.py DRIVER [COUNT [SEED]]

The assertions are bounds, sums and equalities over four reals, some of them
in disjunctions, so that the proofs resolve theory conflicts whose atoms
belong to one side or mix the sides, and equalities bring split atoms that
no assertion has. For every problem that z3 and the driver find unsat, two
splits, every "dpll.interpolation_mode" and every
"theory.la.interpolation_mode": A and not I, and I and B, are unsat in z3,
and I declares only symbols that both A and B declare. Exits 1 on any fault.
"""

import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "theory", "euf"))
from euf_interpolants import run  # noqa: E402


def num(k):
    return "(- %d.0)" % -k if k < 0 else "%d.0" % k


def term(rng):
    xs = rng.sample(range(4), rng.randrange(1, 4))
    parts = []
    for x in xs:
        k = rng.choice([1, 1, -1, 2, -2, 3])
        parts.append("x%d" % x if k == 1 else "(* %s x%d)" % (num(k), x))
    return parts[0] if len(parts) == 1 else "(+ %s)" % " ".join(parts)


def literal(rng):
    op = rng.choice(["<=", "<", ">=", ">", "=", "="])
    rhs = num(rng.randrange(-3, 4)) if rng.random() < 0.7 else term(rng)
    return "(%s %s %s)" % (op, term(rng), rhs)


def assertion(rng):
    if rng.random() < 0.35:
        return "(or %s %s)" % (literal(rng), literal(rng))
    return literal(rng)


def problem(rng):
    head = ["(set-logic QF_LRA)"]
    head += ["(declare-fun x%d () Real)" % i for i in range(4)]
    body = [assertion(rng) for _ in range(rng.randrange(3, 8))]
    return "\n".join(head + ["(assert %s)" % a for a in body] +
                     ["(check-sat)", ""])


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    ok = run(driver, count, rng, problem,
             [["dpll.interpolation_mode=%d" % m,
               "theory.la.interpolation_mode=%d" % la]
              for m in range(3) for la in range(3)])
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
