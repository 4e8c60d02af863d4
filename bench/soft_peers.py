"""Weighted soft formulas against z3 on the same SMT-LIB file: n weighted
soft units over n/2 Boolean variables with n random hard ternary clauses,
for n from 100 to 5,000, through the `dravik` driver under each encoding
("opt.asoft.encoding" la, seq, car), each of them again with
"opt.asoft.prefer_pbterms" false (-np: no fixed branching order over the
soft formulas' atoms), and MaxRes, again with -np (the core search then
branches by activity instead of deciding the soft atoms first in a fixed
order), and through the `z3` binary. Both
sides are timed alike, as the CPU time (user and system) of
whole processes (start-up, parsing, solving), which a loaded machine
disturbs less than wall time, on one file that differs only in how the objective is read back:
`(minimize g)`/`(get-value (g))` for ours, `(get-objectives)` for z3. Per
size and engine: total CPU time of both (a file left unsolved counts the
timeout, whatever CPU time it took), the ratio ours/z3, the same ratio over only the files both
solved to the same optimum, how many files each solved, and how many
optima differ between the two (a failure; 0 expected). The time limit is
one on CPU time, so that load does not stop a run early; each side's own
wall-clock limit, three times as long, is only a backstop.

Build tree: SMT_BENCH_BUILD (default build-bench); z3 binary: Z3_BIN
(default z3); per-file timeout: SMT_BENCH_TIMEOUT seconds (default 10);
files per size: SOFT_BENCH_FILES (default 3); sizes: SOFT_BENCH_SIZES, a
comma-separated list (default 100,200,300,500,1000,2000,5000).
"""

import math
import os
import random
import resource
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("SMT_BENCH_BUILD", os.path.join(ROOT, "build-bench"))
DRIVER = os.path.join(BUILD, "bin", "dravik")
Z3 = os.environ.get("Z3_BIN", "z3")
TIMEOUT = float(os.environ.get("SMT_BENCH_TIMEOUT", "10"))
WALL = 3 * TIMEOUT
FILES = int(os.environ.get("SOFT_BENCH_FILES", "3"))
SIZES = [int(x) for x in
         os.environ.get("SOFT_BENCH_SIZES",
                        "100,200,300,500,1000,2000,5000").split(",")]
ENGINES = {
    "la": ["-o", "opt.asoft.encoding=la"],
    "seq": ["-o", "opt.asoft.encoding=seq"],
    "car": ["-o", "opt.asoft.encoding=car"],
    "la-np": ["-o", "opt.asoft.encoding=la",
              "-o", "opt.asoft.prefer_pbterms=false"],
    "seq-np": ["-o", "opt.asoft.encoding=seq",
               "-o", "opt.asoft.prefer_pbterms=false"],
    "car-np": ["-o", "opt.asoft.encoding=car",
               "-o", "opt.asoft.prefer_pbterms=false"],
    "maxres": ["-o", "opt.maxsmt_engine=maxres",
               "-o", "unsat_core_generation=3",
               "-o", "preprocessor.toplevel_propagation=false"],
    "maxres-np": ["-o", "opt.maxsmt_engine=maxres",
                  "-o", "unsat_core_generation=3",
                  "-o", "preprocessor.toplevel_propagation=false",
                  "-o", "opt.asoft.prefer_pbterms=false"],
}


def instance(n, seed):
    """The common body of both files: declarations, hard and soft asserts."""
    r = random.Random(seed)
    nv = max(2, n // 2)
    lit = lambda: ("p%d" % r.randrange(nv)) if r.random() < 0.5 \
        else "(not p%d)" % r.randrange(nv)
    lines = ["(declare-fun p%d () Bool)" % i for i in range(nv)]
    lines += ["(assert (or %s %s %s))" % (lit(), lit(), lit())
              for _ in range(n)]
    lines += ["(assert-soft %s :weight %d :id g)" % (lit(), r.randint(1, 9))
              for _ in range(n)]
    return "\n".join(lines) + "\n"


def run(cmd, path, pattern):
    """CPU time of the whole process and the optimum it printed, or None."""
    def cpu():
        r = resource.getrusage(resource.RUSAGE_CHILDREN)
        return r.ru_utime + r.ru_stime
    def limit_cpu():
        n = math.ceil(TIMEOUT)
        resource.setrlimit(resource.RLIMIT_CPU, (n, n + 1))
    t0 = cpu()
    try:
        p = subprocess.run(cmd + [path], capture_output=True, text=True,
                           timeout=WALL + 5, preexec_fn=limit_cpu)
    except subprocess.TimeoutExpired:
        return None, TIMEOUT
    dt = cpu() - t0
    m = re.search(pattern, p.stdout)
    if not p.stdout.startswith("sat") or m is None:
        return None, TIMEOUT
    return int(m.group(1)), dt


def ours(engine, path):
    return run([DRIVER] + ENGINES[engine] + ["-T", str(WALL)], path,
               r"\(\(g (\d+)(?:\.0)?\)\)")


def theirs(path):
    return run([Z3, "-T:%d" % max(1, int(WALL))], path,
               r"\(objectives\s*\(g (\d+)\)")


def main():
    print("whole-process CPU time on the same file, both sides")
    print("%-9s %5s %5s %9s %9s %7s %9s %6s %6s %5s" %
          ("engine", "size", "files", "ours_s", "z3_s", "/z3", "both/z3",
           "solved", "z3", "diff"))
    with tempfile.TemporaryDirectory() as tmp:
        for n in SIZES:
            ourfiles, z3files = [], []
            for seed in range(FILES):
                body = instance(n, seed)
                a = os.path.join(tmp, "s%d_%d.smt2" % (n, seed))
                b = os.path.join(tmp, "s%d_%d.z3.smt2" % (n, seed))
                with open(a, "w") as f:
                    f.write(body + "(minimize g)\n(check-sat)\n"
                            "(get-value (g))\n")
                with open(b, "w") as f:
                    f.write(body + "(check-sat)\n(get-objectives)\n")
                ourfiles.append(a)
                z3files.append(b)
            z3runs = [theirs(b) for b in z3files]
            for engine in ENGINES:
                tot_ours = tot_z3 = both_ours = both_z3 = 0.0
                solved = z3solved = diff = 0
                for a, (zv, zt) in zip(ourfiles, z3runs):
                    ov, ot = ours(engine, a)
                    tot_ours += ot
                    tot_z3 += zt
                    same = ov is not None and ov == zv
                    solved += ov is not None
                    z3solved += zv is not None
                    diff += ov is not None and zv is not None and ov != zv
                    if same:
                        both_ours += ot
                        both_z3 += zt
                both = "%9.2f" % (both_ours / max(both_z3, 1e-9)) \
                    if both_z3 > 0 else "%9s" % "-"
                print("%-9s %5d %5d %9.3f %9.3f %7.2f %s %6d %6d %5d" %
                      (engine, n, FILES, tot_ours, tot_z3,
                       tot_ours / max(tot_z3, 1e-9), both, solved, z3solved,
                       diff))
                sys.stdout.flush()


if __name__ == "__main__":
    main()
