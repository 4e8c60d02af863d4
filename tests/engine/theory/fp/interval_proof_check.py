"""Printable proofs of the interval mode, checked on their own.

  interval_proof_check.py DRIVER [COUNT [SEED]]

Random unsatisfiable conjunctions of interval_interpolants.py (z3 keeps the
unsatisfiable ones) run through smt_driver in the interval mode with
--proof; proof_checker.py replays the resolution and has z3 check every
theory lemma. Exits 1 on any fault.
"""

import os
import random
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
CHECKER = os.path.join(HERE, "..", "..", "proofs", "proof_checker.py")
sys.path.insert(0, HERE)
import interval_interpolants  # noqa: E402
from interval_interpolants import euf_interpolants  # noqa: E402


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 505)
    faults, kept = 0, 0
    with tempfile.TemporaryDirectory() as tmp:
        script = os.path.join(tmp, "s.smt2")
        proof = os.path.join(tmp, "p.txt")
        while kept < count:
            text = interval_interpolants.problem(rng)
            if euf_interpolants.z3(text) != "unsat":
                continue
            kept += 1
            with open(script, "w") as f:
                f.write(text)
            run = subprocess.run([driver, "-o", "theory.fp.mode=2", "--proof",
                                  proof, script], capture_output=True, text=True,
                                 timeout=120)
            check = subprocess.run([sys.executable, CHECKER, proof, script],
                                   capture_output=True, text=True, timeout=120)
            if run.stdout.strip() != "unsat" or check.returncode != 0:
                faults += 1
                print("answer %r, checker %r on\n%s" % (
                    run.stdout.strip() or run.stderr.strip(),
                    check.stdout.strip() or check.stderr.strip(), text))
    print("%d scripts, %d faults" % (kept, faults))
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
