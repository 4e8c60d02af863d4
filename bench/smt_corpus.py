"""The SMT-LIB driver (with --check-model), z3 and cvc5 on every decided
file of the corpora, per logic: how many files each solved, how many all
three solved, the total CPU times over those and the ratios ours/z3 and
ours/cvc5; then every file that z3 answers in under a second and we take
over a second on or leave unsolved, and the worst ratios ours/z3 among the
files over 0.2 s. A wrong answer or a failed model check is flagged.

Each process is timed as its own CPU time (user and system), under a CPU
limit (RLIMIT_CPU) and an address-space limit, with a wall-clock backstop
three times as long; a file left unsolved counts the limit.

Build tree: SMT_BENCH_BUILD (default build-bench), or the driver itself:
SMT_CORPUS_DRIVER; per-file CPU limit: SMT_BENCH_TIMEOUT seconds (default
20); corpora: SMT_CORPUS_DATA (comma-separated folders of ../shared/data,
default smt2,smt2-real); logics: SMT_CORPUS_LOGICS (comma-separated,
default all); parallel files: SMT_CORPUS_JOBS (default 4); address-space
limit: SMT_CORPUS_MEM_KB (default 4000000); SMT_CORPUS_OUT: a file that
gets one tab-separated row per file and solver (file, logic, status,
solver, answer, seconds), for comparing two runs; SMT_CORPUS_IN: such a
file, whose figures are reported instead of measuring again.
"""

import concurrent.futures
import math
import os
import resource
import signal
import subprocess
import sys
import tempfile
import threading

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHARED = os.path.normpath(os.path.join(ROOT, "..", "shared", "data"))
BUILD = os.environ.get("SMT_BENCH_BUILD", os.path.join(ROOT, "build-bench"))
DRIVER = os.environ.get("SMT_CORPUS_DRIVER",
                        os.path.join(BUILD, "tests", "engine", "env",
                                     "smt_driver"))
TIMEOUT = float(os.environ.get("SMT_BENCH_TIMEOUT", "20"))
WALL = 3 * TIMEOUT
DATA = os.environ.get("SMT_CORPUS_DATA", "smt2,smt2-real").split(",")
LOGICS = [x for x in os.environ.get("SMT_CORPUS_LOGICS", "").split(",") if x]
JOBS = int(os.environ.get("SMT_CORPUS_JOBS", "4"))
MEM_KB = int(os.environ.get("SMT_CORPUS_MEM_KB", "4000000"))
OUT = os.environ.get("SMT_CORPUS_OUT")
IN = os.environ.get("SMT_CORPUS_IN")
SOLVERS = ("ours", "z3", "cvc5")
SOLVED = ("sat", "unsat")


def commands(path):
    wall = int(WALL) + 1
    return {"ours": [DRIVER, "--check-model", path],
            "z3": ["z3", "-T:%d" % wall, path],
            "cvc5": ["cvc5", "--tlimit=%d" % (wall * 1000), path]}


def limits():
    n = math.ceil(TIMEOUT)
    resource.setrlimit(resource.RLIMIT_CPU, (n, n + 1))
    resource.setrlimit(resource.RLIMIT_AS, (MEM_KB * 1024, MEM_KB * 1024))


def run(cmd):
    """The first line the process printed (or timeout, memout, crash,
    model-failed) and its CPU time, the limit when it did not answer."""
    # In a folder of its own: a script may make a solver write files.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.TemporaryDirectory() as cwd:
        p = subprocess.Popen(cmd, stdout=out, stderr=err, cwd=cwd,
                             preexec_fn=limits)
        timer = threading.Timer(WALL, p.kill)
        timer.start()
        _, status, usage = os.wait4(p.pid, 0)
        timer.cancel()
        p.returncode = os.waitstatus_to_exitcode(status)
        secs = usage.ru_utime + usage.ru_stime
        out.seek(0)
        err.seek(0)
        printed = out.read().decode(errors="replace")
        lines = printed.split()
        text = printed + err.read().decode(errors="replace")
    answer = lines[0] if lines else ""
    if p.returncode < 0:
        answer = "timeout" if secs >= TIMEOUT - 0.5 or -p.returncode in \
            (signal.SIGKILL, signal.SIGXCPU) else "crash"
    elif "out of memory" in text or "bad_alloc" in text:
        answer = "memout"
    elif cmd[0] == DRIVER and p.returncode == 4:
        answer = "model-failed"
    elif answer.startswith("(error"):
        answer = "error"
    if answer not in SOLVED:
        secs = TIMEOUT
    return answer, min(secs, TIMEOUT)


def corpus_rows():
    rows = []
    for folder in DATA:
        data = os.path.join(SHARED, folder)
        with open(os.path.join(data, "manifest.tsv")) as f:
            header = f.readline().rstrip("\n").split("\t")
            for line in f:
                r = dict(zip(header, line.rstrip("\n").split("\t")))
                if r["status"] not in SOLVED:
                    continue
                if LOGICS and r["logic"] not in LOGICS:
                    continue
                r["path"] = os.path.join(data, r["file"])
                r["name"] = folder + "/" + r["file"]
                rows.append(r)
    return rows


def measure(rows):
    tasks = [(i, s) for i in range(len(rows)) for s in SOLVERS]
    res = [dict() for _ in rows]
    with concurrent.futures.ThreadPoolExecutor(JOBS) as pool:
        futs = {pool.submit(run, commands(rows[i]["path"])[s]): (i, s)
                for i, s in tasks}
        for f in concurrent.futures.as_completed(futs):
            i, s = futs[f]
            res[i][s] = f.result()
    return res


def read_results(rows, path):
    """The rows of a previous run's SMT_CORPUS_OUT file and its figures."""
    by_name = {r["name"]: r for r in rows}
    kept, res = {}, {}
    with open(path) as f:
        for line in f:
            name, _, _, solver, answer, secs = line.rstrip("\n").split("\t")
            if name in by_name:
                kept[name] = by_name[name]
                res.setdefault(name, {})[solver] = (answer, float(secs))
    names = [n for n in kept if len(res[n]) == len(SOLVERS)]
    return [kept[n] for n in names], [res[n] for n in names]


def per_logic(rows, res):
    print("%-10s %5s %5s %9s %9s %9s %6s %6s %5s %5s %5s %5s %5s %5s" %
          ("logic", "files", "all3", "ours_s", "z3_s", "cvc5_s", "/z3",
           "/cvc5", "ours", "z3", "cvc5", "error", "wrong", "model"))
    logics = sorted({r["logic"] for r in rows})
    grand = {s: 0.0 for s in SOLVERS}
    grand_n = 0
    for logic in logics + ["all"]:
        idx = [i for i, r in enumerate(rows)
               if logic == "all" or r["logic"] == logic]
        solved = {s: sum(res[i][s][0] in SOLVED for i in idx)
                  for s in SOLVERS}
        both = [i for i in idx
                if all(res[i][s][0] in SOLVED for s in SOLVERS)]
        tot = {s: sum(res[i][s][1] for i in both) for s in SOLVERS}
        wrong = sum(res[i]["ours"][0] in SOLVED and
                    res[i]["ours"][0] != rows[i]["status"] for i in idx)
        model = sum(res[i]["ours"][0] == "model-failed" for i in idx)
        error = sum(res[i]["ours"][0] == "error" for i in idx)
        ratio = lambda a, b: "%6.2f" % (a / b) if b > 0 else "%6s" % "-"
        print("%-10s %5d %5d %9.2f %9.2f %9.2f %s %s %5d %5d %5d %5d %5d "
              "%5d" %
              (logic, len(idx), len(both), tot["ours"], tot["z3"],
               tot["cvc5"], ratio(tot["ours"], tot["z3"]),
               ratio(tot["ours"], tot["cvc5"]), solved["ours"],
               solved["z3"], solved["cvc5"], error, wrong, model))
        if logic == "all":
            grand, grand_n = tot, len(both)
    return grand, grand_n


def slow_files(rows, res):
    print("\nz3 under 1 s, ours over 1 s or unsolved, leaving out the "
          "files we do not read (error) (ours, z3, cvc5):")
    bad = [(res[i]["ours"][1], i) for i, r in enumerate(rows)
           if res[i]["z3"][0] in SOLVED and res[i]["z3"][1] < 1.0 and
           res[i]["ours"][0] != "error" and
           (res[i]["ours"][0] not in SOLVED or res[i]["ours"][1] > 1.0)]
    for _, i in sorted(bad, reverse=True):
        print("  %-90s %-8s %6.2f %6.2f %6.2f" %
              (rows[i]["name"][:90], res[i]["ours"][0], res[i]["ours"][1],
               res[i]["z3"][1], res[i]["cvc5"][1]))
    print("\nworst ours/z3 among the files we solved in over 0.2 s (ratio, "
          "ours, z3):")
    worst = [(res[i]["ours"][1] / max(res[i]["z3"][1], 1e-3), i)
             for i in range(len(rows))
             if res[i]["z3"][0] in SOLVED and res[i]["ours"][1] > 0.2 and
             res[i]["ours"][0] in SOLVED]
    for ratio, i in sorted(worst, reverse=True)[:15]:
        print("  %-90s %7.1f %-8s %6.2f %6.2f" %
              (rows[i]["name"][:90], ratio, res[i]["ours"][0],
               res[i]["ours"][1], res[i]["z3"][1]))


def main():
    rows = corpus_rows()
    if IN:
        rows, res = read_results(rows, IN)
    print("CPU seconds per file (limit %g s), %d files, %s" %
          (TIMEOUT, len(rows), IN or DRIVER))
    sys.stdout.flush()
    if not IN:
        res = measure(rows)
    if OUT:
        with open(OUT, "w") as f:
            for r, x in zip(rows, res):
                for s in SOLVERS:
                    f.write("%s\t%s\t%s\t%s\t%s\t%.3f\n" %
                            (r["name"], r["logic"], r["status"], s,
                             x[s][0], x[s][1]))
    per_logic(rows, res)
    slow_files(rows, res)


if __name__ == "__main__":
    main()
