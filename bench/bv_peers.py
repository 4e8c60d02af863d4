"""The SMT-LIB driver in each bit-vector configuration (eager with
bit-blasting modes 0, 1 and 2; lazy) against z3, cvc5 and boolector on the
QF_BV files of the manifest, one run each with one timeout: solved count,
total and median time, PAR-2, peak memory, wrong answers, and the ratio of
total times to each peer on the files that every runner solves.

Build tree: SMT_BENCH_BUILD (default build-bench); per-file timeout:
SMT_BENCH_TIMEOUT seconds (default 10); files: SMT_BENCH_LIMIT (default all).
"""

import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.normpath(os.path.join(ROOT, "..", "shared", "data", "smt2"))
BUILD = os.environ.get("SMT_BENCH_BUILD", os.path.join(ROOT, "build-bench"))
DRIVER = os.path.join(BUILD, "tests", "engine", "env", "smt_driver")
TIMEOUT = float(os.environ.get("SMT_BENCH_TIMEOUT", "10"))
LIMIT = int(os.environ.get("SMT_BENCH_LIMIT", "0"))
SCRATCH = os.path.join(BUILD, "bench-bv-scripts")

CONFIGS = [
    ("eager-0", ["-o", "theory.bv.bit_blast_mode=0"]),
    ("eager-1", ["-o", "theory.bv.bit_blast_mode=1"]),
    ("eager-2", ["-o", "theory.bv.bit_blast_mode=2"]),
    ("lazy", ["-o", "theory.bv.eager=false"]),
]


def commands(text):
    """The top-level commands of a script, quoted symbols, strings and
    comments respected."""
    out, depth, start, i = [], 0, None, 0
    while i < len(text):
        c = text[i]
        if c == ";":
            while i < len(text) and text[i] != "\n":
                i += 1
        elif c in "|\"":
            j = text.index(c, i + 1)
            while c == '"' and text[j + 1:j + 2] == '"':
                j = text.index(c, j + 2)
            i = j
        elif c == "(":
            if depth == 0:
                start = i
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                out.append(text[start:i + 1])
        i += 1
    return out


def old_dialect(path):
    """The script in the dialect that older readers take: no options,
    infos or queries after the check, constants declared as functions."""
    cached = os.path.join(SCRATCH, os.path.basename(path))
    if not os.path.exists(cached):
        keep = []
        for cmd in commands(open(path).read()):
            head = cmd[1:].split(None, 1)[0] if len(cmd) > 2 else ""
            if head in ("set-option", "set-info", "exit") or \
                    head.startswith("get-"):
                continue
            if head == "declare-const":
                name, sort = cmd[len("(declare-const"):-1].strip().split(None, 1)
                cmd = "(declare-fun %s () %s)" % (name, sort)
            keep.append(cmd)
        with open(cached, "w") as f:
            f.write("\n".join(keep) + "\n(exit)\n")
    return cached


def peers():
    out = {"z3": lambda p: ["z3", "-T:%d" % int(TIMEOUT), p],
           "cvc5": lambda p: ["cvc5", "--tlimit=%d" % int(TIMEOUT * 1000), p]}
    if shutil.which("boolector"):
        out["boolector"] = lambda p: ["boolector", "--smt2", "-t",
                                      str(int(TIMEOUT)), old_dialect(p)]
    return out


def run_one(cmd):
    t0 = time.monotonic()
    with subprocess.Popen(cmd, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True) as proc:
        deadline = t0 + TIMEOUT
        answer = "timeout"
        while True:
            pid, status, ru = os.wait4(proc.pid, os.WNOHANG)
            if pid != 0:
                out = proc.stdout.read().strip().splitlines()
                answer = out[0] if out else ""
                break
            if time.monotonic() > deadline:
                proc.kill()
                pid, status, ru = os.wait4(proc.pid, 0)
                break
            time.sleep(0.002)
        proc.returncode = 0
    secs = min(time.monotonic() - t0, TIMEOUT)
    return answer, secs, ru.ru_maxrss / 1024.0


def main():
    rows = []
    with open(os.path.join(DATA, "manifest.tsv")) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            rows.append(dict(zip(header, line.rstrip("\n").split("\t"))))
    os.makedirs(SCRATCH, exist_ok=True)
    files = [r for r in rows if r["logic"] == "QF_BV" and
             r["status"] in ("sat", "unsat")]
    if LIMIT:
        files = files[:LIMIT]
    runners = [(name, lambda p, o=opts: [DRIVER] + o + [p])
               for name, opts in CONFIGS]
    runners += list(peers().items())
    res = {name: {} for name, _ in runners}
    for r in files:
        path = os.path.join(DATA, r["file"])
        for name, cmd in runners:
            answer, secs, mem = run_one(cmd(path))
            res[name][r["file"]] = (answer, secs, mem, r["status"])
    solved_by_all = [r["file"] for r in files
                     if all(res[n][r["file"]][0] == r["status"]
                            for n, _ in runners)]
    peer_names = [n for n, _ in runners if not n.startswith(("eager", "lazy"))]
    print("%d QF_BV files, timeout %gs, %d solved by every runner" %
          (len(files), TIMEOUT, len(solved_by_all)))
    print("%-10s %6s %6s %9s %8s %9s %8s" %
          ("runner", "solved", "wrong", "total_s", "median", "PAR-2", "peakMiB")
          + "".join(" %11s" % ("/" + p) for p in peer_names))
    common = {n: sum(res[n][f][1] for f in solved_by_all) for n, _ in runners}
    for name, _ in runners:
        v = res[name].values()
        solved = sum(1 for a, _, _, s in v if a == s)
        wrong = sum(1 for a, _, _, s in v if a in ("sat", "unsat") and a != s)
        total = sum(t for _, t, _, _ in v)
        par2 = sum(t if a == s else 2 * TIMEOUT for a, t, _, s in v)
        med = statistics.median([t for _, t, _, _ in v]) if v else 0.0
        peak = max([m for _, _, m, _ in v] or [0.0])
        ratios = "".join(" %11.3f" % (common[name] / max(common[p], 1e-9))
                         for p in peer_names)
        print("%-10s %6d %6d %9.2f %8.3f %9.2f %8.1f" %
              (name, solved, wrong, total, med, par2, peak) + ratios)
    print("ratios: total time on the files every runner solves")


if __name__ == "__main__":
    sys.exit(main())
