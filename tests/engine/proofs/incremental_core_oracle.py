"""Unsat cores across backtrack points, through the `dravik` driver, checked
by python3-z3.

  incremental_core_oracle.py DRIVER [SCRIPTS] [SEED]

Each script bounds four integers and runs six rounds of push, named linear
clauses (most of them drawn again from the clauses of earlier rounds, a few
new), check-sat, get-unsat-core and pop, the way a core-guided MaxSAT
search does. Each round's answer must be z3's, and each core with the bounds
must be unsatisfiable for z3; this under cores from assumptions and from
proofs. Atoms that a pop removes leave their identifiers to the atoms of the
next round, so a stale arithmetic form shows up as a core that is too
small. Exits 1 on any failure.
"""

import random
import subprocess
import sys

sys.path.insert(0, "/usr/lib/python3/dist-packages")
import z3  # noqa: E402

MODES = [[], ["-o", "unsat_core_generation=1"]]


def num(k):
    return str(k) if k >= 0 else "(- %d)" % -k


def script(rng):
    """The script, its declarations and bounds, and the formula of each name
    in the order of the rounds."""
    xs = ["x%d" % i for i in range(4)]
    decls = "".join("(declare-fun %s () Int)\n" % x for x in xs)
    bounds = ["(<= (- 6) %s)" % x for x in xs] + ["(<= %s 6)" % x for x in xs]

    def atom():
        a, b = rng.sample(xs, 2)
        return "(%s (+ (* %s %s) (* %s %s)) %s)" % (
            rng.choice(["<=", ">=", "="]), num(rng.randint(-3, 3)), a,
            num(rng.randint(-3, 3)), b, num(rng.randint(-6, 6)))

    def clause():
        lits = [atom() if rng.random() < 0.6 else "(not %s)" % atom()
                for _ in range(rng.randint(1, 2))]
        return lits[0] if len(lits) == 1 else "(or %s)" % " ".join(lits)

    lines = ["(set-option :produce-unsat-cores true)", decls]
    lines += ["(assert %s)" % b for b in bounds]
    pool = [clause() for _ in range(rng.randint(6, 30))]
    rounds = []
    for r in range(6):
        fs = rng.sample(pool, rng.randint(3, len(pool)))
        fs += [clause() for _ in range(rng.randint(0, 4))]
        pool += fs[-2:]
        names = {"r%ds%d" % (r, i): f for i, f in enumerate(fs)}
        rounds.append(names)
        lines.append("(push 1)")
        lines += ["(assert (! %s :named %s))" % (f, n) for n, f in names.items()]
        lines += ["(check-sat)", "(get-unsat-core)", "(pop 1)"]
    return "\n".join(lines) + "\n", decls, bounds, rounds


def z3_check(decls, formulas):
    s = z3.Solver()
    s.add(z3.parse_smt2_string(decls + "".join("(assert %s)\n" % f
                                               for f in formulas)))
    return str(s.check())


def check(driver, mode, rng):
    text, decls, bounds, rounds = script(rng)
    p = subprocess.run([driver] + mode + ["-T", "20", "-"], input=text,
                       capture_output=True, text=True, timeout=120)
    out = [ln for ln in p.stdout.split("\n") if ln.strip()]
    if len(out) != 2 * len(rounds):
        return "output: " + p.stdout[:300]
    # A clause asserted again keeps the name it was first given.
    named = {}
    for names in rounds:
        for n, f in names.items():
            named.setdefault(n, f)
    for r, names in enumerate(rounds):
        answer, core = out[2 * r], out[2 * r + 1]
        if answer == "unsat":
            cut = [named[n] for n in core.strip("()").split()]
            if z3_check(decls, bounds + cut) != "unsat":
                return "round %d: the core %s is satisfiable" % (r, core)
        elif answer == "sat":
            if z3_check(decls, bounds + list(names.values())) != "sat":
                return "round %d: sat, z3 unsat" % r
        else:
            return "round %d: %s" % (r, answer)
    return None


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 60
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    failures = 0
    for mode in MODES:
        for k in range(count):
            why = check(driver, mode, random.Random(seed + k))
            if why is not None:
                failures += 1
                print("FAIL %s seed %d: %s" % (" ".join(mode) or "default",
                                               seed + k, why))
    print("%d of %d scripts failed" % (failures, count * len(MODES)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
