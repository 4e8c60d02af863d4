"""The non-linear solver's own options on the non-linear files of the
corpora (QF_NIA, QF_NRA, QF_NIRA, QF_UFNIA, QF_UFNRA): the SMT-LIB driver
with --check-model and --stats under its defaults and under each setting of
OPTIONS, as CPU time under a CPU and an address-space limit (a file left
unsolved counts the limit). Per setting: files solved, wrong answers and
failed models (against the files' status), the total time over the files
that both the defaults and the setting solved and its ratio to the
defaults, the abstraction checks and the share of the solver's check time
that they take (from --stats); then every file that a setting solves and
the defaults do not, and the reverse, with z3's and cvc5's seconds from the
manifest.

Build tree: SMT_BENCH_BUILD (default build-bench), or the driver itself:
SMT_CORPUS_DRIVER; per-file CPU limit: SMT_BENCH_TIMEOUT seconds (default
20); parallel files: SMT_CORPUS_JOBS (default 4); settings: NA_OPTIONS
(comma-separated indices into OPTIONS, default all); NA_Z3_UNDER: only the
files that z3 answers in under that many seconds (by the manifest).
"""

import concurrent.futures
import os
import re
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smt_corpus  # noqa: E402

OPTIONS = [
    "theory.na.sat_check_enabled=false",
    "theory.na.bound_lemmas_enabled=false",
    "theory.na.eager_lemmas=true",
    "theory.na.enable_tangent_lemmas_frontier=false",
    "theory.na.tangent_lemmas_limit=1",
    "theory.na.tangent_lemmas_limit=10",
    "theory.na.tangent_lemmas_rat_approx=2",
    "theory.na.permanent_lemmas=false",
]
LOGICS = ["QF_NIA", "QF_NRA", "QF_NIRA", "QF_UFNIA", "QF_UFNRA"]
STATS = ("num_sat_checks", "axiom_check_time", "sat_check_time")


def run(path, option):
    """The answer, CPU seconds (the limit when unsolved) and the --stats
    figures of STATS of one run, empty when it did not end."""
    cmd = [smt_corpus.DRIVER, "--check-model", "--stats"]
    if option:
        cmd += ["-o", option]
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(cmd + [path], stdout=out, stderr=err,
                             preexec_fn=smt_corpus.limits)
        timer = threading.Timer(smt_corpus.WALL, p.kill)
        timer.start()
        _, status, usage = os.wait4(p.pid, 0)
        timer.cancel()
        code = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        words = out.read().decode(errors="replace").split()
        text = err.read().decode(errors="replace")
    secs = usage.ru_utime + usage.ru_stime
    answer = words[0] if words and code >= 0 else "timeout"
    if code == 4:
        answer = "model-failed"
    got = {}
    for k in STATS:
        m = re.search(r"^:na-%s (\S+)" % k, text, re.M)
        if m:
            got[k] = float(m.group(1))
    if answer not in smt_corpus.SOLVED:
        secs = smt_corpus.TIMEOUT
    return answer, min(secs, smt_corpus.TIMEOUT), got


def main():
    smt_corpus.LOGICS = LOGICS
    rows = smt_corpus.corpus_rows()
    under = os.environ.get("NA_Z3_UNDER")
    if under:
        rows = [r for r in rows if float(r["z3_s"]) < float(under)]
    picked = os.environ.get("NA_OPTIONS")
    options = [OPTIONS[int(i)] for i in picked.split(",")] if picked \
        else OPTIONS
    settings = [""] + options
    with concurrent.futures.ThreadPoolExecutor(smt_corpus.JOBS) as pool:
        runs = {s: list(pool.map(lambda r, s=s: run(r["path"], s), rows))
                for s in settings}
    res = {s: [(a, secs) for a, secs, _ in runs[s]] for s in settings}
    extra = {s: [st for _, _, st in runs[s]] for s in settings}
    base = res[""]
    print("%-48s %6s %5s %9s %9s %6s %7s %6s" %
          ("setting", "solved", "wrong", "common_s", "default_s", "ratio",
           "satchk", "sat%"))
    for s in settings:
        got = res[s]
        solved = sum(a in smt_corpus.SOLVED for a, _ in got)
        wrong = sum((a in smt_corpus.SOLVED and a != r["status"]) or
                    a == "model-failed" for (a, _), r in zip(got, rows))
        both = [i for i in range(len(rows)) if got[i][0] in smt_corpus.SOLVED
                and base[i][0] in smt_corpus.SOLVED]
        mine = sum(got[i][1] for i in both)
        dflt = sum(base[i][1] for i in both)
        sat = sum(e.get("num_sat_checks", 0) for e in extra[s])
        check = sum(e.get("axiom_check_time", 0) for e in extra[s])
        inner = sum(e.get("sat_check_time", 0) for e in extra[s])
        print("%-48s %6d %5d %9.2f %9.2f %6.2f %7d %5.0f%%" %
              (s or "defaults", solved, wrong, mine, dflt,
               mine / dflt if dflt else 0.0, sat,
               100.0 * inner / check if check else 0.0))
    for s in options:
        for i, r in enumerate(rows):
            a, secs = res[s][i]
            b, bsecs = base[i]
            if (a in smt_corpus.SOLVED) != (b in smt_corpus.SOLVED):
                print("  %-44s %-7s %6.2f  defaults %-7s %6.2f  z3 %s  "
                      "cvc5 %s  %s" % (s, a, secs, b, bsecs, r["z3_s"],
                                       r["cvc5_s"], r["name"]))


if __name__ == "__main__":
    main()
