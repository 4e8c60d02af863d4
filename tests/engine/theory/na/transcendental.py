#!/usr/bin/env python3
"""Formulas with exp, sin and pi through the SMT-LIB driver, against the
status each one has: every answer must be that status or unknown, and the
cases marked as decided must be decided. cvc5, where installed, confirms
every status it decides.

  transcendental.py DRIVER
"""

import shutil
import subprocess
import sys
import tempfile

HEAD = "(set-logic QF_NRA)\n(declare-fun x () Real)\n(declare-fun y () Real)\n"

CASES = [
    ("unsat", "(assert (< (exp x) 0.5)) (assert (> x 0))"),
    ("unsat", "(assert (<= (exp x) 0))"),
    ("unsat", "(assert (< (exp x) (+ x 0.9)))"),
    ("unsat", "(assert (> x 1)) (assert (< (exp x) 2.7))"),
    ("unsat", "(assert (< x y)) (assert (> (exp x) (exp y)))"),
    ("unsat", "(assert (> (exp x) 1)) (assert (< x 0))"),
    ("unsat", "(assert (= (exp x) 1)) (assert (not (= x 0)))"),
    ("unsat", "(assert (> (sin x) 1))"),
    ("unsat", "(assert (< (sin x) (- 1.01)))"),
    ("unsat", "(assert (< pi 3.1))"),
    ("unsat", "(assert (> pi 3.2))"),
    ("unsat", "(assert (and (> x 0) (< x 1) (>= (sin x) x)))"),
    ("unsat", "(assert (and (> x 0.1) (< x 3) (<= (sin x) 0)))"),
    ("unsat", "(assert (= x 0)) (assert (not (= (sin x) 0)))"),
    ("unsat", "(assert (= (* 2 x) pi)) (assert (< (sin x) 0.99))"),
    ("sat", "(assert (= x 0)) (assert (= (exp x) 1))"),
    ("sat", "(assert (> (exp x) 2))"),
    ("sat", "(assert (and (> x 0) (< x 1) (< (sin x) x)))"),
    ("sat", "(assert (> pi 3.14))"),
    ("sat", "(assert (and (> x 0) (< x 3) (> (sin x) 0.5)))"),
    ("unsat", "(assert (< (exp x) (* 2 x)))"),
    ("sat", "(assert (< (exp x) (* 3 x)))"),
]


def run(cmd, text, limit):
    with tempfile.NamedTemporaryFile("w", suffix=".smt2") as f:
        f.write(text)
        f.flush()
        try:
            out = subprocess.run(cmd + [f.name], capture_output=True,
                                 text=True, timeout=limit).stdout
        except subprocess.TimeoutExpired:
            return "timeout"
    lines = out.split()
    for answer in ("unsat", "sat"):
        if answer in lines:
            return answer
    return "unknown" if "unknown" in out else "none"


def main():
    driver = sys.argv[1]
    cvc5 = shutil.which("cvc5")
    failed = 0
    for status, body in CASES:
        text = HEAD + body + "\n(check-sat)\n"
        if cvc5:
            peer = run([cvc5, "--tlimit=2000"], text.replace(
                "QF_NRA", "QF_NRAT"), 20)
            if peer in ("sat", "unsat") and peer != status:
                print("cvc5 disagrees (%s) on %s" % (peer, body))
                failed += 1
        got = run([driver], text, 60)
        if got != status:
            print("%s: expected %s, got %s" % (body, status, got))
            failed += 1
    print("%d of %d cases as expected" % (len(CASES) - failed, len(CASES)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
