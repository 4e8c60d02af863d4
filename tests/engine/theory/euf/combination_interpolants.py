"""Interpolants of random unsatisfiable conjunctions mixing uninterpreted
functions with linear real and integer arithmetic, split into A and B by
smt_driver --interpolant, checked with z3.

  combination_interpolants.py [--all-modes] DRIVER [COUNT [SEED]]

COUNT unsat conjunctions per logic (QF_UFLRA, QF_UFLIA) over numeric
constants, a unary and a binary function, equalities, disequalities and
bounds, so that conflicts need equalities passed between the solvers. Every
kept conjunction is checked for two splits and four pairs of
"dpll.interpolation_mode" and "theory.la.interpolation_mode" (for integers
turning "theory.la.interpolation_laz_use_floor"), or with --all-modes every
combination: A implies I, I and B are unsat, and I declares only symbols
that both A and B declare. Exits 1 on any fault.
"""

import os
import random
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from euf_interpolants import run  # noqa: E402


def term(rng, depth, num):
    r = rng.random()
    if depth == 0 or r < 0.45:
        return "x%d" % rng.randrange(3)
    if r < 0.55:
        return "(+ %s %s)" % (term(rng, depth - 1, num), num(rng.randrange(-1, 2)))
    if r < 0.9:
        return "(f %s)" % term(rng, depth - 1, num)
    return "(g %s %s)" % (term(rng, depth - 1, num), term(rng, depth - 1, num))


def literal(rng, num):
    a, b = term(rng, 2, num), term(rng, 1, num)
    kind = rng.random()
    if kind < 0.3:
        return "(= %s %s)" % (a, b)
    if kind < 0.4:
        return "(not (= %s %s))" % (a, b)
    if kind < 0.6:
        return "(= %s %s)" % (a, num(rng.randrange(-1, 2)))
    op = rng.choice(["<=", "<", ">="])
    if rng.random() < 0.5:
        return "(%s %s %s)" % (op, a, num(rng.randrange(-1, 2)))
    return "(%s %s %s)" % (op, a, b)


def planted(rng, num):
    """A conflict that needs both solvers: s = t by equalities or by bounds,
    then f(s) and f(t) (or g) on opposite sides of a bound."""
    s, t = term(rng, 1, num), term(rng, 1, num)
    u = "x%d" % rng.randrange(3)
    how = rng.randrange(3)
    if how == 0:
        lits = ["(= %s %s)" % (s, t)]
    elif how == 1:
        lits = ["(= %s %s)" % (s, u), "(= %s %s)" % (u, t)]
    else:
        lits = ["(<= %s %s)" % (s, t), "(>= %s %s)" % (s, t)]
    if rng.random() < 0.7:
        fs, ft = "(f %s)" % s, "(f %s)" % t
    else:
        fs, ft = "(g %s %s)" % (s, u), "(g %s %s)" % (t, u)
    k = num(rng.randrange(-1, 2))
    lits += ["(> %s %s)" % (fs, k), "(<= %s %s)" % (ft, k)]
    return lits


def make_problem(sort):
    def num(k):
        text = str(abs(k)) + (".0" if sort == "Real" else "")
        return "(- %s)" % text if k < 0 else text

    def problem(rng):
        logic = "QF_UFLRA" if sort == "Real" else "QF_UFLIA"
        head = ["(set-logic %s)" % logic]
        head += ["(declare-fun x%d () %s)" % (i, sort) for i in range(3)]
        head += ["(declare-fun f (%s) %s)" % (sort, sort),
                 "(declare-fun g (%s %s) %s)" % (sort, sort, sort)]
        lits = [literal(rng, num) for _ in range(rng.randrange(1, 4))]
        if rng.random() < 0.7:
            lits += planted(rng, num)
            rng.shuffle(lits)
        return "\n".join(head + ["(assert %s)" % l for l in lits] +
                         ["(check-sat)", ""])

    return problem


def main():
    args = sys.argv[1:]
    all_modes = args[0] == "--all-modes"
    if all_modes:
        args = args[1:]
    driver = args[0]
    count = int(args[1]) if len(args) > 1 else 5
    rng = random.Random(int(args[2]) if len(args) > 2 else 11)
    pairs = ([(m, la) for m in range(3) for la in range(3)] if all_modes
             else [(0, 0), (0, 2), (1, 1), (2, 0)])
    modes = [["dpll.interpolation_mode=%d" % m,
              "theory.la.interpolation_mode=%d" % la] for m, la in pairs]
    ok = run(driver, count, rng, make_problem("Real"), modes)
    floors = ("true", "false")
    int_modes = ([o + ["theory.la.interpolation_laz_use_floor=" + fl]
                  for o in modes for fl in floors] if all_modes else
                 [o + ["theory.la.interpolation_laz_use_floor=" + floors[i % 2]]
                  for i, o in enumerate(modes)])
    ok &= run(driver, count, rng, make_problem("Int"), int_modes)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
