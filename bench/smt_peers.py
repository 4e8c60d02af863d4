"""The SMT-LIB driver against z3 and cvc5 on the same files, per logic:
total times, the ratios ours/z3 and ours/cvc5, solved counts and equal
verdicts; then create/assert/check/destroy cycles of a small environment
(bench_env) against python3-z3 on the same script.

Build tree: SMT_BENCH_BUILD (default build-bench); logics:
SMT_BENCH_LOGICS (comma-separated, default QF_UF); per-file timeout:
SMT_BENCH_TIMEOUT seconds (default 10).
"""

import json
import os
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.normpath(os.path.join(ROOT, "..", "shared", "data", "smt2"))
BUILD = os.environ.get("SMT_BENCH_BUILD", os.path.join(ROOT, "build-bench"))
DRIVER = os.path.join(BUILD, "tests", "engine", "env", "smt_driver")
TIMEOUT = float(os.environ.get("SMT_BENCH_TIMEOUT", "10"))


def timed(cmd):
    t0 = time.monotonic()
    try:
        p = subprocess.run(cmd, capture_output=True, text=True,
                           timeout=TIMEOUT)
        out = p.stdout.strip().splitlines()
        answer = out[0] if out else ""
    except subprocess.TimeoutExpired:
        answer = "timeout"
    return answer, min(time.monotonic() - t0, TIMEOUT)


def manifest():
    """The rows of the corpus manifest, as dicts keyed by its header."""
    rows = []
    with open(os.path.join(DATA, "manifest.tsv")) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            rows.append(dict(zip(header, line.rstrip("\n").split("\t"))))
    return rows


def decided_files(rows, logic):
    """Paths of the corpus files of `logic` with a known sat/unsat status."""
    return [os.path.join(DATA, r["file"]) for r in rows
            if r["logic"] == logic and r["status"] in ("sat", "unsat")]


def file_writer(directory):
    """A function writing a generated script into `directory` by name and
    returning its path."""
    def write(name, text):
        path = os.path.join(directory, name)
        with open(path, "w") as f:
            f.write(text)
        return path
    return write


def peers():
    logics = os.environ.get("SMT_BENCH_LOGICS", "QF_UF").split(",")
    rows = manifest()
    print("%-8s %5s %9s %9s %9s %7s %7s %6s %6s %6s %6s" %
          ("logic", "files", "ours_s", "z3_s", "cvc5_s", "/z3", "/cvc5",
           "ours", "z3", "cvc5", "equal"))
    for logic in logics:
        files = [r for r in rows if r["logic"] == logic and
                 r["status"] in ("sat", "unsat")]
        tot = {"ours": 0.0, "z3": 0.0, "cvc5": 0.0}
        solved = {"ours": 0, "z3": 0, "cvc5": 0}
        equal = 0
        for r in files:
            path = os.path.join(DATA, r["file"])
            cmds = {"ours": [DRIVER, path],
                    "z3": ["z3", "-T:%d" % int(TIMEOUT), path],
                    "cvc5": ["cvc5", "--tlimit=%d" % int(TIMEOUT * 1000),
                             path]}
            answers = {}
            for k, cmd in cmds.items():
                answers[k], secs = timed(cmd)
                tot[k] += secs
                if answers[k] in ("sat", "unsat"):
                    solved[k] += 1
            if answers["ours"] == answers["z3"]:
                equal += 1
        print("%-8s %5d %9.2f %9.2f %9.2f %7.2f %7.2f %6d %6d %6d %6d" %
              (logic, len(files), tot["ours"], tot["z3"], tot["cvc5"],
               tot["ours"] / max(tot["z3"], 1e-9),
               tot["ours"] / max(tot["cvc5"], 1e-9), solved["ours"],
               solved["z3"], solved["cvc5"], equal))


def cycles():
    binary = os.path.join(BUILD, "bench", "bench_env")
    out = subprocess.run([binary, "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    ours_us = json.loads(out)["benchmarks"][0]["real_time"]
    sys.path.insert(0, "/usr/lib/python3/dist-packages")
    import z3  # noqa: E402
    text = open("/tmp/bench_env_cycle.smt2").read()
    n = 200
    t0 = time.monotonic()
    for _ in range(n):
        s = z3.Solver()
        s.from_string(text)
        s.check()
        del s
    z3_us = (time.monotonic() - t0) / n * 1e6
    print("create/assert/check/destroy: ours %.1f us, python3-z3 %.1f us, "
          "ratio %.3f" % (ours_us, z3_us, ours_us / z3_us))


if __name__ == "__main__":
    peers()
    cycles()
