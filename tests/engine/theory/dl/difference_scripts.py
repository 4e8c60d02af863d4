#!/usr/bin/env python3
"""Random difference-logic scripts (Real and Int, strict and non-strict
bounds on differences and on single variables, equalities, distinct,
disjunctions) through the SMT-LIB driver with theory.la.dl_enabled on and
off, and through z3: both runs must give z3's answer, and every sat model
must pass the driver's --check-model and, asserted into the script, z3.
With DATA, the linear real and difference-logic files of the corpus run the
same way against their manifest status.

  difference_scripts.py DRIVER SEEDS [DATA]
"""

import concurrent.futures
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", ".."))
import corpus  # noqa: E402

LOGICS = ("QF_LRA", "QF_RDL", "QF_IDL", "QF_UFIDL")

# Files the reader refuses by design, with the start of its message.
REFUSED = {}


def num(c):
    return str(c) if c >= 0 else "(- %d)" % -c


def script(seed):
    r = random.Random(seed)
    sort = "Int" if seed % 2 else "Real"
    n = r.randint(3, 7)
    xs = ["x%d" % i for i in range(n)]
    lines = ["(set-logic %s)" % ("QF_IDL" if sort == "Int" else "QF_RDL")]
    lines += ["(declare-fun %s () %s)" % (x, sort) for x in xs]

    def atom():
        op = r.choice(["<=", "<", ">=", ">", "=", "<=", "<", "distinct"])
        c = r.randint(-6, 6)
        if r.random() < 0.2:
            return "(%s %s %s)" % (op, r.choice(xs), num(c))
        a, b = r.sample(xs, 2)
        if r.random() < 0.3:
            # x <= y + c, the other shape of a difference
            return "(%s %s (+ %s %s))" % (op, a, b, num(c))
        return "(%s (- %s %s) %s)" % (op, a, b, num(c))

    for _ in range(r.randint(4, 4 * n)):
        k = r.random()
        if k < 0.5:
            lines.append("(assert %s)" % atom())
        elif k < 0.85:
            lines.append("(assert (or %s %s))" % (atom(), atom()))
        else:
            lines.append("(assert (or %s (and %s %s)))" %
                         (atom(), atom(), atom()))
    lines.append("(check-sat)")
    return "\n".join(lines) + "\n"


def run_driver(cmd):
    p = subprocess.run(cmd, capture_output=True, text=True, timeout=60)
    return p.stdout.strip().splitlines(), p.returncode


def run_both(driver, path, want, name):
    """The problems of the runs with the graph on and off."""
    problems = []
    for on in ("true", "false"):
        lines, rc = run_driver([driver, "--check-model", "--model", "-o",
                                "theory.la.dl_enabled=" + on, path])
        got = lines[0] if lines else "none"
        where = "%s, dl %s" % (name, on)
        # Exit 4: the model failed the check.
        if got != want or rc not in (10, 20):
            problems.append("%s: ours %s (exit %d), want %s" %
                            (where, got, rc, want))
        elif got == "sat":
            model = [l for l in lines[1:] if l.startswith("(=")]
            if not corpus.z3_checks_model(path, model, 60):
                problems.append("%s: z3 rejects the model %s" %
                                (where, model))
    return problems


def refused(driver, path, message, name):
    lines, rc = run_driver([driver, "--check-model", path])
    if rc == 1 and lines and lines[0].startswith(message):
        return []
    return ["%s: want the reader's refusal %s, got %s (exit %d)" %
            (name, message, lines[:1], rc)]


def main():
    driver, seeds = sys.argv[1], int(sys.argv[2])
    jobs = []
    if len(sys.argv) > 3:
        data = sys.argv[3]
        for name, want in sorted(corpus.read_manifest(data).items()):
            path = os.path.join(data, name)
            if name in REFUSED:
                jobs.append((refused, driver, path, REFUSED[name], name))
            elif name.split("/")[0] in LOGICS and want in ("sat", "unsat"):
                jobs.append((run_both, driver, path, want, name))
    with tempfile.TemporaryDirectory() as tmp:
        for seed in range(seeds):
            path = os.path.join(tmp, "dl%d.smt2" % seed)
            with open(path, "w") as f:
                f.write(script(seed))
            lines, _ = run_driver(["z3", path])
            jobs.append((run_both, driver, path, lines[0], "seed %d" % seed))
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            results = list(pool.map(lambda j: j[0](*j[1:]), jobs))
    problems = [p for ps in results for p in ps]
    for p in problems:
        print(p)
    print("%d files, %d problems" % (len(jobs), len(problems)))
    sys.exit(1 if problems else 0)


if __name__ == "__main__":
    main()
