"""Proofs of the lazy floating-point solver, checked on their own.

  lazy_proof_check.py DRIVER

Each unsat script runs through smt_driver in the lazy mode with --proof;
proof_checker.py replays the resolution and has z3 check every theory
lemma. Each proof must hold a floating-point conflict, and the one whose
conflict rests on an equality deduced by the uninterpreted functions the
chain that explains it. Exits 1 on the first fault.
"""

import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "..", "..", "proofs", "proof_checker.py")
LAZY = ["-o", "theory.fp.mode=0", "-o", "theory.fp.bv_combination_enabled=false",
        "-o", "preprocessor.toplevel_propagation=false"]
HALF = "(declare-const x Float16)(declare-const y Float16)"

# (name, script, rule the proof must hold besides the floating-point conflict)
SCRIPTS = [
    ("order", HALF + "(assert (fp.lt x y))(assert (fp.leq y x))", None),
    ("rounding", HALF + "(declare-const r RoundingMode)(assert (= r RTZ))"
     "(assert (not (fp.isNaN x)))(assert (fp.isPositive x))"
     "(assert (fp.gt (fp.add r x y) (fp.add RTP x y)))", None),
    ("equality from functions",
     "(declare-fun f (Float16) Float16)(declare-const a Float16)"
     "(declare-const b Float16)" + HALF +
     "(assert (= (f a) x))(assert (= (f b) y))(assert (= a b))"
     "(assert (not (fp.isNaN x)))"
     "(assert (fp.lt x (fp.add RNE y (_ +zero 5 11))))", "nelson-oppen"),
]


def main():
    driver = sys.argv[1]
    faults = 0
    with tempfile.TemporaryDirectory() as tmp:
        for name, body, rule in SCRIPTS:
            script = os.path.join(tmp, "s.smt2")
            proof = os.path.join(tmp, "p.txt")
            with open(script, "w") as f:
                f.write(body + "(check-sat)\n")
            run = subprocess.run([driver] + LAZY + ["--proof", proof, script],
                                 capture_output=True, text=True, timeout=60)
            text = open(proof).read() if os.path.exists(proof) else ""
            check = subprocess.run([sys.executable, CHECKER, proof, script],
                                   capture_output=True, text=True, timeout=120)
            want = ["fp-conflict"] + ([rule] if rule else [])
            missing = [r for r in want if " %s " % r not in text]
            if run.stdout.strip() != "unsat" or check.returncode != 0 or missing:
                faults += 1
                print("%s: answer %r, checker %r, missing %s" % (
                    name, run.stdout.strip() or run.stderr.strip(),
                    check.stdout.strip() or check.stderr.strip(), missing))
    print("%d scripts, %d faults" % (len(SCRIPTS), faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
