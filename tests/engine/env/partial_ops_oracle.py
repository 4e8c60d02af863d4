"""Seeded random scripts over the operators whose result some operands leave
open (bit-vector division and remainder by zero, real division by zero,
conversions of floating-point values to bit-vectors out of range), under
each value of the option that fixes that result. Some operands are fixed by
equalities that top-level propagation eliminates, others by constraints it
keeps, so that the model store must evaluate the eliminated definitions.
Each script runs through `smt_driver --model` and, with the option's
semantics written out, through python3-z3: the answers must agree, and the
printed model with the script must be satisfiable for z3.

  partial_ops_oracle.py DRIVER [SCRIPTS] [SEED]
"""

import random
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, "/usr/lib/python3/dist-packages")
import z3  # noqa: E402

BV_OPS = ["bvudiv", "bvsdiv", "bvurem", "bvsrem", "bvsmod"]
# Division by zero left open: a function of the dividend.
BV_OPEN = """
(declare-fun uf.udiv ((_ BitVec W)) (_ BitVec W))
(declare-fun uf.sdiv ((_ BitVec W)) (_ BitVec W))
(declare-fun uf.urem ((_ BitVec W)) (_ BitVec W))
(declare-fun uf.srem ((_ BitVec W)) (_ BitVec W))
(define-fun is0 ((t (_ BitVec W))) Bool (= t (_ bv0 W)))
(define-fun o.bvudiv ((s (_ BitVec W)) (t (_ BitVec W))) (_ BitVec W)
  (ite (is0 t) (uf.udiv s) (bvudiv s t)))
(define-fun o.bvsdiv ((s (_ BitVec W)) (t (_ BitVec W))) (_ BitVec W)
  (ite (is0 t) (uf.sdiv s) (bvsdiv s t)))
(define-fun o.bvurem ((s (_ BitVec W)) (t (_ BitVec W))) (_ BitVec W)
  (ite (is0 t) (uf.urem s) (bvurem s t)))
(define-fun o.bvsrem ((s (_ BitVec W)) (t (_ BitVec W))) (_ BitVec W)
  (ite (is0 t) (uf.srem s) (bvsrem s t)))
(define-fun neg ((s (_ BitVec W))) Bool (= ((_ extract M M) s) #b1))
(define-fun o.bvsmod ((s (_ BitVec W)) (t (_ BitVec W))) (_ BitVec W)
  (let ((u (o.bvurem (ite (neg s) (bvneg s) s) (ite (neg t) (bvneg t) t))))
    (ite (or (is0 u) (and (not (neg s)) (not (neg t)))) u
    (ite (and (neg s) (not (neg t))) (bvadd (bvneg u) t)
    (ite (and (not (neg s)) (neg t)) (bvadd u t) (bvneg u))))))
"""
FP_FORMATS = [(2, 10), (3, 4), (5, 11), (8, 24)]
MODES = ["RNE", "RTZ", "RTP", "RTN"]


def bv_script(rng, mode):
    w = rng.randint(3, 6)
    lit = lambda: "(_ bv%d %d)" % (rng.choice([0, 0, 1, 2 ** w - 1, rng.randrange(2 ** w)]), w)
    decl = "".join("(declare-const %s (_ BitVec %d))" % (v, w) for v in "abcdyz")
    c = lit()
    body = ("(assert (= a %s))(assert (= d %s))(assert (bvule c %s))(assert (bvuge c %s))"
            "(assert (= y (OP1 a d)))(assert (= z (OP2 b c)))(assert %s)" %
            (lit(), lit(), c, c, rng.choice(
                ["(distinct y z)", "(= y z)", "(bvult y z)", "(= a b)", "(= y (OP3 b c))",
                 "(distinct y (OP3 a d))", "(= z (OP3 a c))"])))
    for k in "123":
        body = body.replace("OP" + k, rng.choice(BV_OPS))
    ours = "(set-logic QF_BV)" + decl + body
    if mode == 0:
        return ours, ours
    prelude = BV_OPEN.replace("W", str(w)).replace("M", str(w - 1))
    return ours, decl + prelude + re.sub(r"\((bv[us](?:div|rem|mod)) ", r"(o.\1 ", body)


def fp_literal(rng, e, m):
    # Finite values only: zeros, subnormals, normals near one and far out.
    bias = 2 ** (e - 1) - 1
    ex = rng.choice([0, 1, bias - 1, bias, bias + 1, bias + rng.randrange(1, 8),
                     rng.randrange(2 ** e - 1)]) % (2 ** e - 1)
    frac = rng.choice([0, 1 << (m - 2), rng.randrange(2 ** (m - 1))])
    return "(fp #b%d #b%s #b%s)" % (rng.randint(0, 1), format(ex, "0%db" % e),
                                    format(frac, "0%db" % (m - 1)))


def fp_script(rng, mode):
    e, m = rng.choice(FP_FORMATS)
    w = rng.randint(1, 9)
    sort = "(_ FloatingPoint %d %d)" % (e, m)
    decl = ("(declare-const x %s)(declare-const x2 %s)" % (sort, sort) +
            "".join("(declare-const %s (_ BitVec %d))" % (v, w) for v in "yz"))
    conv = lambda: "(CONV_%s_%d %s" % (rng.choice(["sbv", "ubv"]), w, rng.choice(MODES))
    body = ("(assert (= x %s))(assert (fp.eq x2 %s))(assert (= y %s x)))"
            "(assert (= z %s x2)))(assert %s)" %
            (fp_literal(rng, e, m), fp_literal(rng, e, m), conv(), conv(),
             rng.choice(["(distinct y z)", "(= y z)", "(bvult y z)", "(= x x2)",
                         "(= y %s x2))" % conv(), "(distinct z %s x))" % conv()])))
    ours = "(set-logic QF_BVFP)" + decl + re.sub(
        r"\(CONV_(sbv|ubv)_(\d+) (\w+)", r"((_ fp.to_\1 \2) \3", body)
    if mode == 1:
        return ours, ours.replace("(set-logic QF_BVFP)", "")
    # The circuit's value out of range: the rounded integer modulo 2^w.
    wide = 2 ** e + m + 2
    return ours, decl + re.sub(r"\(CONV_(sbv|ubv)_(\d+) (\w+) (\w+)\)",
                               lambda g: "((_ extract %d 0) ((_ fp.to_sbv %d) %s %s))" %
                               (int(g.group(2)) - 1, wide, g.group(3), g.group(4)), body)


def real_script(rng, mode):
    def lit():
        n = rng.choice([0, 0, 1, -3, rng.randint(-9, 9)])
        return str(n) if n >= 0 else "(- %d)" % -n
    decl = "".join("(declare-const %s Real)" % v for v in "abcdyz")
    c = lit()
    body = ("(assert (= a %s))(assert (= d %s))(assert (<= c %s))(assert (>= c %s))"
            "(assert (= y (/ a d)))(assert (= z (/ b c)))(assert %s)" %
            (lit(), lit(), c, c, rng.choice(
                ["(distinct y z)", "(= y z)", "(< y z)", "(= a b)", "(= y (/ b c))",
                 "(distinct y (/ b d))"])))
    ours = "(set-logic QF_NRA)" + decl + body
    if mode == 1:
        return ours, decl + body
    return ours, (decl + "(define-fun o.div ((s Real) (t Real)) Real (ite (= t 0.0) 0.0 (/ s t)))" +
                  body.replace("(/ ", "(o.div "))


# Each family: the option, the script maker, its modes and the solver
# settings to draw from (the bit-vector solvers read an open quotient's
# value from its bits, each bit-blaster its own way).
BV_SOLVERS = [[], ["-o", "theory.bv.bit_blast_mode=0"],
              ["-o", "theory.bv.bit_blast_mode=2"],
              ["-o", "theory.bv.eager=false"]]
FAMILIES = [("theory.bv.div_by_zero_mode", bv_script, [0, 1], BV_SOLVERS),
            ("theory.fp.to_bv_overflow_mode", fp_script, [0, 1], [[]]),
            ("theory.na.div_by_zero_mode", real_script, [0, 1], [[]])]


def z3_check(text):
    s = z3.Solver()
    s.from_string(text)
    return str(s.check())


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    failures = 0
    for i in range(count):
        option, make, modes, solvers = FAMILIES[i % len(FAMILIES)]
        mode = rng.choice(modes)
        solver = rng.choice(solvers)
        ours, theirs = make(rng, mode)
        with tempfile.NamedTemporaryFile("w", suffix=".smt2") as f:
            f.write(ours + "(check-sat)\n")
            f.flush()
            out = subprocess.run([driver, "-o", "%s=%d" % (option, mode)] + solver +
                                 ["--model", f.name],
                                 capture_output=True, text=True, timeout=60).stdout
        lines = out.splitlines()
        answer = lines[0] if lines else "(none)"
        expected = z3_check(theirs)
        problem = None
        if expected == "unknown" or answer.startswith("(error \"unknown"):
            continue
        if answer != expected:
            problem = "answer %s, z3 %s" % (answer, expected)
        elif answer == "sat":
            values = [l for l in lines[1:] if l.startswith("(= ")]
            if len(values) != len(lines) - 1:
                problem = "bad model: " + " ".join(lines[1:])
            elif z3_check(theirs + "".join("(assert %s)" % v for v in values)) != "sat":
                problem = "z3 rejects the model " + " ".join(values)
        if problem:
            failures += 1
            print("FAIL %s=%d %s: %s\n  %s" % (option, mode, " ".join(solver[1::2]),
                                                problem, ours))
    print("%d of %d scripts failed" % (failures, count))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
