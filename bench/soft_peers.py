"""Weighted soft formulas against z3's add_soft in one run: n weighted soft
units over n/2 Boolean variables with 2n random hard ternary clauses, for
n from 100 to 5,000, through the `dravik` driver under each encoding
("opt.asoft.encoding" la, seq, car) and MaxRes, and through z3's Optimize.
Per size and engine: time to the optimum of both, the ratio ours/z3, and
how many of the files each solved with the same optimum.

Build tree: SMT_BENCH_BUILD (default build-bench); per-file timeout:
SMT_BENCH_TIMEOUT seconds (default 10); files per size: SOFT_BENCH_FILES
(default 3); sizes: SOFT_BENCH_SIZES, a comma-separated list (default
100,500,1000,2000,5000).
"""

import os
import random
import re
import subprocess
import sys
import time

sys.path.insert(0, "/usr/lib/python3/dist-packages")
import z3  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("SMT_BENCH_BUILD", os.path.join(ROOT, "build-bench"))
DRIVER = os.path.join(BUILD, "bin", "dravik")
TIMEOUT = float(os.environ.get("SMT_BENCH_TIMEOUT", "10"))
FILES = int(os.environ.get("SOFT_BENCH_FILES", "3"))
SIZES = [int(x) for x in
         os.environ.get("SOFT_BENCH_SIZES", "100,500,1000,2000,5000").split(",")]
ENGINES = {
    "la": ["-o", "opt.asoft.encoding=la"],
    "seq": ["-o", "opt.asoft.encoding=seq"],
    "car": ["-o", "opt.asoft.encoding=car"],
    "maxres": ["-o", "opt.maxsmt_engine=maxres",
               "-o", "unsat_core_generation=3",
               "-o", "preprocessor.toplevel_propagation=false"],
}


def instance(n, seed):
    r = random.Random(seed)
    nv = max(2, n // 2)
    lit = lambda: ("p%d" % r.randrange(nv)) if r.random() < 0.5 \
        else "(not p%d)" % r.randrange(nv)
    decls = "".join("(declare-fun p%d () Bool)\n" % i for i in range(nv))
    hard = ["(or %s %s %s)" % (lit(), lit(), lit()) for _ in range(n)]
    soft = [(lit(), r.randint(1, 9)) for _ in range(n)]
    return decls, hard, soft


def ours(engine, decls, hard, soft):
    script = [decls] + ["(assert %s)" % h for h in hard]
    script += ["(assert-soft %s :weight %d :id g)" % (f, w) for f, w in soft]
    script += ["(minimize g)", "(check-sat)", "(get-value (g))"]
    t0 = time.monotonic()
    try:
        p = subprocess.run([DRIVER] + ENGINES[engine] +
                           ["-T", str(TIMEOUT), "-"],
                           input="\n".join(script) + "\n",
                           capture_output=True, text=True,
                           timeout=TIMEOUT + 5)
    except subprocess.TimeoutExpired:
        return None, TIMEOUT
    dt = time.monotonic() - t0
    m = re.search(r"\(\(g (\d+)\)\)", p.stdout)
    if not p.stdout.startswith("sat") or m is None:
        return None, dt
    return int(m.group(1)), dt


def theirs(decls, hard, soft):
    fs = z3.parse_smt2_string(decls + "".join(
        "(assert %s)\n" % f for f in hard + [f for f, _ in soft]))
    o = z3.Optimize()
    o.set("timeout", int(TIMEOUT * 1000))
    o.add(list(fs)[: len(hard)])
    h = None
    for f, (_, w) in zip(list(fs)[len(hard):], soft):
        h = o.add_soft(f, w, "g")
    t0 = time.monotonic()
    r = o.check()
    dt = time.monotonic() - t0
    if r != z3.sat:
        return None, dt
    return h.value().as_long(), dt


def main():
    print("%-6s %5s %5s %9s %9s %7s %6s %6s" %
          ("engine", "size", "files", "ours_s", "z3_s", "/z3", "solved",
           "z3"))
    for n in SIZES:
        cases = [instance(n, seed) for seed in range(FILES)]
        z3runs = [theirs(*c) for c in cases]
        for engine in ENGINES:
            tot_ours = tot_z3 = 0.0
            solved = z3solved = 0
            for c, (zv, zt) in zip(cases, z3runs):
                ov, ot = ours(engine, *c)
                tot_ours += ot
                tot_z3 += zt
                solved += ov is not None and ov == zv
                z3solved += zv is not None
            print("%-6s %5d %5d %9.3f %9.3f %7.2f %6d %6d" %
                  (engine, n, FILES, tot_ours, tot_z3,
                   tot_ours / max(tot_z3, 1e-9), solved, z3solved))
            sys.stdout.flush()


if __name__ == "__main__":
    main()
