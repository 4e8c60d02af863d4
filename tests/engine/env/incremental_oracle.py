"""Random push/assert/check/pop scripts over uninterpreted functions, with
checks under assumptions, run through `smt_driver --incremental
--check-model` (plain and shallow backtracking) and through python3-z3; the
answers must agree at every check.

  incremental_oracle.py DRIVER [SCRIPTS] [SEED]
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, "/usr/lib/python3/dist-packages")
import z3  # noqa: E402

U = z3.DeclareSort("U")
CONSTS = {n: z3.Const(n, U) for n in "abcd"}
F = z3.Function("f", U, U)
BOOLS = {n: z3.Bool(n) for n in "pqr"}
HEADER = ("(set-logic QF_UF)\n(declare-sort U 0)\n" +
          "".join("(declare-fun %s () U)\n" % n for n in CONSTS) +
          "(declare-fun f (U) U)\n" +
          "".join("(declare-fun %s () Bool)\n" % n for n in BOOLS))


def term(rng):
    name = rng.choice(list(CONSTS))
    if rng.random() < 0.4:
        return "(f %s)" % name, F(CONSTS[name])
    return name, CONSTS[name]


def atom(rng):
    if rng.random() < 0.3:
        name = rng.choice(list(BOOLS))
        return name, BOOLS[name]
    (ta, za), (tb, zb) = term(rng), term(rng)
    while tb == ta:  # (= x x) is true, and no literal to assume
        tb, zb = term(rng)
    return "(= %s %s)" % (ta, tb), za == zb


def formula(rng, depth):
    if depth == 0 or rng.random() < 0.3:
        text, z = atom(rng)
        if rng.random() < 0.4:
            return "(not %s)" % text, z3.Not(z)
        return text, z
    (ta, za), (tb, zb) = formula(rng, depth - 1), formula(rng, depth - 1)
    op = rng.choice(["and", "or", "=>"])
    zf = {"and": z3.And, "or": z3.Or, "=>": z3.Implies}[op](za, zb)
    return "(%s %s %s)" % (op, ta, tb), zf


def script(rng):
    lines, answers = [HEADER], []
    solver = z3.Solver()
    depth = 0
    for _ in range(rng.randint(10, 30)):
        r = rng.random()
        if r < 0.4:
            text, z = formula(rng, 2)
            lines.append("(assert %s)\n" % text)
            solver.add(z)
        elif r < 0.55:
            lines.append("(push 1)\n")
            solver.push()
            depth += 1
        elif r < 0.7 and depth > 0:
            lines.append("(pop 1)\n")
            solver.pop()
            depth -= 1
        elif r < 0.85:
            lines.append("(check-sat)\n")
            answers.append(str(solver.check()))
        else:
            lits, zs = [], []
            for _ in range(rng.randint(1, 2)):
                text, z = atom(rng)
                if rng.random() < 0.5:
                    text, z = "(not %s)" % text, z3.Not(z)
                lits.append(text)
                zs.append(z)
            lines.append("(check-sat-assuming (%s))\n" % " ".join(lits))
            answers.append(str(solver.check(*zs)))
    return "".join(lines), answers


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 40
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    failures = 0
    for i in range(count):
        text, want = script(rng)
        with tempfile.NamedTemporaryFile("w", suffix=".smt2",
                                         delete=False) as f:
            f.write(text)
        try:
            for mode in ([], ["-o", "shallow_incrementality=true"]):
                p = subprocess.run([driver, "--incremental", "--check-model"] +
                                   mode + [f.name], capture_output=True,
                                   text=True, timeout=60)
                got = p.stdout.split()
                if p.returncode != 0 or got != want:
                    failures += 1
                    print("script %d %s: got %s (exit %d), want %s\n%s" %
                          (i, mode, got, p.returncode, want, text))
        finally:
            os.unlink(f.name)
    print("%d scripts, %d failures" % (count, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
