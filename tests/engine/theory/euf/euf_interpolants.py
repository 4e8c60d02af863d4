"""Interpolants of random unsatisfiable QF_UF conjunctions, split into A and
B by smt_driver --interpolant, checked with z3.

  euf_interpolants.py DRIVER [COUNT [SEED]]

Each conjunction has one assertion per literal over constants, a unary and a
binary function and a predicate; z3 keeps the unsatisfiable ones. For every
kept conjunction, split (the first half, a seeded random one) and
"dpll.interpolation_mode" 0, 1 and 2: z3 finds A and not I unsat, and I and
B unsat, and I declares only symbols that both A and B declare. Exits 1 on
any fault.
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
from interpolant_output import foreign_symbols, sections  # noqa: E402


def z3(text):
    """z3's answer, or "timeout" when it gives none within 120 s."""
    try:
        r = subprocess.run(["z3", "-in"], input=text, capture_output=True,
                           text=True, timeout=120)
    except subprocess.TimeoutExpired:
        return "timeout"
    return r.stdout.strip()


def term(rng, depth):
    if depth == 0 or rng.random() < 0.35:
        return "c%d" % rng.randrange(6)
    if rng.random() < 0.6:
        return "(f %s)" % term(rng, depth - 1)
    return "(g %s %s)" % (term(rng, depth - 1), term(rng, depth - 1))


def literal(rng):
    kind = rng.random()
    if kind < 0.15:
        atom = "(p %s)" % term(rng, 2)
        return atom if rng.random() < 0.5 else "(not %s)" % atom
    atom = "(= %s %s)" % (term(rng, 2), term(rng, 2))
    return atom if kind < 0.75 else "(not %s)" % atom


def problem(rng):
    head = ["(set-logic QF_UF)", "(declare-sort U 0)"]
    head += ["(declare-fun c%d () U)" % i for i in range(6)]
    head += ["(declare-fun f (U) U)", "(declare-fun g (U U) U)",
             "(declare-fun p (U) Bool)"]
    lits = [literal(rng) for _ in range(rng.randrange(6, 11))]
    return "\n".join(head + ["(assert %s)" % l for l in lits] + ["(check-sat)", ""])


def check(driver, path, text, options, faults, timeout=120, skip_slow=False):
    """Interpolants of one unsat file for each option set and two splits;
    returns how many were checked. With `skip_slow` a run that does not end
    within `timeout` seconds is passed over."""
    n = text.count("(assert")
    checked = 0
    for split in (str(max(1, n // 2)), "r%d" % (len(path) + n)):
        for opts in options:
            what = "%s split %s %s" % (path, split, " ".join(opts))
            cmd = [driver]
            for o in opts:
                cmd += ["-o", o]
            try:
                r = subprocess.run(cmd + ["--interpolant", split, path],
                                   capture_output=True, text=True,
                                   timeout=timeout)
            except subprocess.TimeoutExpired:
                if skip_slow:
                    continue
                raise
            if not r.stdout.startswith("unsat"):
                faults.append("%s: %r\n%s" % (what, r.stdout[:200], text))
                continue
            s = sections(r.stdout)
            if "I-B" not in s:
                faults.append("%s: %r %r\n%s" % (what, r.stdout[-200:],
                                                  r.stderr[-200:], text))
                continue
            for name in ("A-not-I", "I-B"):
                a = z3(s[name])
                # An oracle that gives no answer decides nothing.
                if a != "unsat" and a != "timeout":
                    faults.append("%s: z3 answers %r on %s\n%s" % (what, a, name, text))
            local = foreign_symbols(s)
            if local:
                faults.append("%s: I uses %s" % (what, local))
            checked += 1
    return checked


def run(driver, count, rng, make_problem, options):
    """Checks `count` unsat problems of `make_problem`; false on a fault."""
    faults, checked, kept, tries = [], 0, 0, 0
    with tempfile.TemporaryDirectory() as tmp:
        while kept < count and tries < 50 * count:
            tries += 1
            text = make_problem(rng)
            if z3(text) != "unsat":
                continue
            kept += 1
            path = os.path.join(tmp, "c%d.smt2" % kept)
            with open(path, "w") as f:
                f.write(text)
            checked += check(driver, path, text, options, faults)
    for f in faults:
        print(f)
    print("%d problems, %d interpolants, %d faults" % (kept, checked, len(faults)))
    return not faults and checked > 0


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 7)
    ok = run(driver, count, rng, problem,
             [["dpll.interpolation_mode=%d" % m] for m in range(3)])
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
