"""Interpolants of random unsatisfiable floating-point conjunctions in the
interval mode, split into A and B by smt_driver --interpolant, checked with
z3.

  interval_interpolants.py DRIVER [COUNT [SEED]]

Each conjunction has one assertion per literal over four variables of a
3:4 format and a rounding-mode variable: orderings, equalities with sums,
products and quotients, classifications and rounding-mode equalities; z3 keeps the unsatisfiable ones. For every kept
conjunction, split (the first half, a seeded random one) and
"theory.fp.interpolation_mode" 0 to 5, in the interval mode and in the lazy
bit-blasting mode (whose conflicts are interpolated through an interval
solver of their own): z3 finds A and not I unsat, and I and B unsat, and I
declares only symbols that both A and B declare. Exits 1 on any fault.
"""

import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "euf"))
import euf_interpolants  # noqa: E402

_z3 = euf_interpolants.z3


def z3_four_modes(text):
    """z3 on `text` with r kept to the engine's four rounding modes (z3 also
    has RNA)."""
    if "(declare-fun r () RoundingMode)" in text:
        text = text.replace("(check-sat)", "(assert (not (= r RNA)))(check-sat)")
    return _z3(text)


euf_interpolants.z3 = z3_four_modes

FMT = "(_ FloatingPoint 3 4)"
CONSTS = ["(fp #b0 #b011 #b000)", "(fp #b1 #b100 #b010)", "(_ +zero 3 4)",
          "(fp #b0 #b100 #b100)", "(fp #b0 #b000 #b001)"]
MODES = ["RNE", "RTZ", "RTP", "RTN"]


def var(rng):
    return "v%d" % rng.randrange(4)


def operand(rng):
    return rng.choice(CONSTS) if rng.random() < 0.3 else var(rng)


def literal(rng):
    kind = rng.random()
    if kind < 0.1:
        atom = "(= r %s)" % rng.choice(MODES)
        return atom if rng.random() < 0.7 else "(not %s)" % atom
    if kind < 0.4:
        op = rng.choice(["fp.add", "fp.sub", "fp.mul", "fp.div"])
        mode = "r" if rng.random() < 0.25 else rng.choice(MODES)
        return "(= %s (%s %s %s %s))" % (var(rng), op, mode,
                                         operand(rng), operand(rng))
    if kind < 0.85:
        rel = rng.choice(["fp.lt", "fp.leq", "fp.eq"])
        atom = "(%s %s %s)" % (rel, operand(rng), operand(rng))
    else:
        cls = rng.choice(["fp.isNaN", "fp.isInfinite", "fp.isZero"])
        atom = "(%s %s)" % (cls, var(rng))
    return atom if rng.random() < 0.8 else "(not %s)" % atom


def problem(rng):
    head = ["(set-logic QF_FP)"]
    head += ["(declare-fun v%d () %s)" % (i, FMT) for i in range(4)]
    head.append("(declare-fun r () RoundingMode)")
    lits = [literal(rng) for _ in range(rng.randrange(4, 8))]
    return "\n".join(head + ["(assert %s)" % l for l in lits] + ["(check-sat)", ""])


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 7)
    lazy = ["theory.fp.mode=0", "theory.fp.bv_combination_enabled=false",
            "preprocessor.toplevel_propagation=false"]
    options = [["theory.fp.mode=2", "theory.fp.interpolation_mode=%d" % m]
               for m in range(6)]
    options += [lazy + ["theory.fp.interpolation_mode=%d" % m] for m in range(6)]
    ok = euf_interpolants.run(driver, count, rng, problem, options)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
