#!/usr/bin/env python3
"""Random small polynomial problems over QF_NRA and QF_NIA through the
SMT-LIB driver with --check-model, against z3: an answer must be z3's or
unknown (a time-out, or a check that found no new lemma), every sat
model must satisfy the products exactly, and every unsat answer's proof
over the reals must pass the proof checker, which has z3 refute each
lemma's negation.

  random_nonlinear.py DRIVER SEEDS [SECONDS]
"""

import os
import random
import subprocess
import sys
import tempfile

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                       "proofs", "proof_checker.py")


# Products under functions and divisions by terms, which the division
# encoder ties to products.
FIXED = [
    """(set-logic QF_UFNRA)
(declare-fun x () Real) (declare-fun y () Real) (declare-fun f (Real) Real)
(assert (= x 2)) (assert (= y 3)) (assert (not (= (f (* x y)) (f 6))))
(check-sat)
""",
    """(set-logic QF_UFNIA)
(declare-fun x () Int) (declare-fun y () Int) (declare-fun f (Int) Int)
(assert (> x 1)) (assert (> y x)) (assert (= (f (* x y)) 3))
(assert (= (f 6) 4)) (assert (< (* x y) 7))
(check-sat)
""",
    """(set-logic QF_NRA)
(declare-fun x () Real) (declare-fun y () Real)
(assert (= (/ x y) 3)) (assert (= y 2)) (assert (not (= x 6)))
(check-sat)
""",
    """(set-logic QF_NRA)
(declare-fun x () Real) (declare-fun y () Real)
(assert (= (/ x y) 3)) (assert (> y 1)) (assert (< x 4))
(check-sat)
""",
    """(set-logic QF_NRA)
(declare-fun x () Real) (declare-fun y () Real)
(assert (= (/ x y) (/ 1 y))) (assert (= y 0)) (assert (= x 2))
(check-sat)
""",
    # User symbols named as the inner problem's proxies are not captured.
    "(set-logic QF_NRA)\n(declare-fun x () Real) (declare-fun y () Real)\n" +
    "".join("(declare-fun |.{na-fmul}%d| () Real) "
            "(declare-fun |.{na-fdiv}%d| () Real) "
            "(assert (= |.{na-fmul}%d| |.{na-fdiv}%d| 7))\n" % (k, k, k, k)
            for k in range(80)) +
    "(assert (= (* x y) 6)) (assert (= x 2)) (assert (= (/ x y) (/ 2 3)))\n"
    "(check-sat)\n",
]

# Answers that must not be unknown: theory combination moves the linear
# model after the non-linear check (the divisor's value meets the
# arguments of the division-by-zero function), which is then checked again.
DECIDED = [
    ("""(set-logic QF_NRA)
(declare-fun x () Real) (declare-fun y () Real) (declare-fun n () Real)
(assert (= (/ x n) 0)) (assert (= (/ y n) 1))
(check-sat)
""", "sat"),
    ("""(set-logic QF_NRA)
(declare-fun x () Real) (declare-fun y () Real) (declare-fun n () Real)
(assert (= (/ x n) 0)) (assert (= (/ y n) 1))
(assert (<= n 0)) (assert (>= n 0))
(check-sat)
""", "sat"),
    ("""(set-logic QF_NIA)
(declare-fun x () Int) (declare-fun n () Int)
(assert (>= n 1)) (assert (< (mod x n) n))
(check-sat)
""", "sat"),
    # A bound by a term carried over to the products: a > 0 and a >= 3 b
    # give a * a >= 3 * (a * b).
    ("""(set-logic QF_NRA)
(declare-fun a () Real) (declare-fun b () Real)
(assert (> a 0)) (assert (> b 0)) (assert (>= a (* 3 b)))
(assert (< (* a a) (* 3 a b)))
(check-sat)
""", "unsat"),
]


def script(seed):
    if seed < len(FIXED):
        return FIXED[seed]
    r = random.Random(seed)
    logic, sort = r.choice([("QF_NRA", "Real"), ("QF_NIA", "Int")])
    n = r.randint(2, 3)
    xs = ["x%d" % i for i in range(n)]
    lines = ["(set-logic %s)" % logic]
    lines += ["(declare-fun %s () %s)" % (x, sort) for x in xs]

    def lit(c):
        return str(c) if c >= 0 else "(- %d)" % -c

    def monomial():
        a, b = r.choice(xs), r.choice(xs)
        c = r.randint(-3, 3) or 1
        m = "(* %s %s)" % (a, b)
        if sort == "Real" and r.random() < 0.15:
            m = "(/ %s %s)" % (a, b)
        if r.random() < 0.3:
            m = "(* %s %s)" % (m, r.choice(xs))
        return m if c == 1 else "(* %s %s)" % (lit(c), m)

    def poly():
        terms = [monomial() for _ in range(r.randint(1, 2))]
        if r.random() < 0.6:
            terms.append("(* %s %s)" % (lit(r.randint(-3, 3)), r.choice(xs)))
        return terms[0] if len(terms) == 1 else "(+ %s)" % " ".join(terms)

    for _ in range(r.randint(1, 3)):
        op = r.choice(["<=", "<", "=", ">=", ">", "distinct"])
        lines.append("(assert (%s %s %s))" % (op, poly(), lit(r.randint(-6, 6))))
    for x in xs:
        if r.random() < 0.5:
            lines.append("(assert (<= %s %s))" % (lit(-r.randint(0, 4)), x))
        if r.random() < 0.5:
            lines.append("(assert (<= %s %s))" % (x, lit(r.randint(0, 4))))
    lines.append("(check-sat)")
    return "\n".join(lines) + "\n"


def run(cmd, seconds):
    try:
        p = subprocess.run(cmd, capture_output=True, text=True,
                           timeout=seconds)
    except subprocess.TimeoutExpired:
        return "unknown", 0
    if "unknown (no new lemma discovered)" in p.stdout:
        return "unknown", p.returncode
    out = p.stdout.split()
    return (out[-1] if out else "error"), p.returncode


def proof_failure(driver, tmp, path, seconds):
    """The proof checker's complaint about our proof of `path`, or ''."""
    proof = os.path.join(tmp, "na.proof")
    run([driver, "--proof", proof, path], seconds)
    checked = subprocess.run([sys.executable, CHECKER, proof, path],
                             capture_output=True, text=True)
    return checked.stdout.strip()[:300] if checked.returncode != 0 else ""


def main():
    driver, seeds = sys.argv[1], int(sys.argv[2])
    seconds = float(sys.argv[3]) if len(sys.argv) > 3 else 2
    bad = unknown = 0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "na.smt2")
        for seed in range(seeds):
            with open(path, "w") as f:
                f.write(script(seed))
            ours, rc = run([driver, "--check-model", path], seconds)
            theirs, _ = run(["z3", path], 30)
            if ours == "unsat" and " Int)" not in script(seed):
                failure = proof_failure(driver, tmp, path, seconds)
                if failure:
                    bad += 1
                    print("seed %d: proof check: %s" % (seed, failure))
            if ours == "unknown":
                unknown += 1
            elif rc == 4 or ours not in ("sat", "unsat") or (
                    theirs in ("sat", "unsat") and ours != theirs):
                bad += 1
                print("seed %d: ours %s (exit %d), z3 %s" %
                      (seed, ours, rc, theirs))
        for text, expected in DECIDED:
            with open(path, "w") as f:
                f.write(text)
            ours, rc = run([driver, "--check-model", path], seconds)
            failure = ""
            if ours == "unsat":
                failure = proof_failure(driver, tmp, path, seconds)
            if ours != expected or rc == 4 or failure:
                bad += 1
                print("decided script: ours %s (exit %d), expected %s %s\n%s"
                      % (ours, rc, expected, failure, text))
    print("%d of %d scripts wrong, %d unknown" % (bad, seeds, unknown))
    sys.stdout.flush()
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
