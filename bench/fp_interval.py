"""The interval floating-point mode under conflict generalisation levels 1
to 3 (fair, and level 3 unfair) against the bit-blasting mode, z3 and cvc5
on the generated QF_FP families of fp_peers.py (binary32 and binary64
chains, divisions and square roots, casts), one run each with one timeout:
per runner the solved count, wrong answers, total time and the ratio of
total times to each other runner on the files both solve; per family the
solved counts; per interval runner the interval propagations per second
of check time and the share of check time spent generalising conflicts.
An answer is right when it agrees with every peer that answered.

Build tree: SMT_BENCH_BUILD (default build-bench); per-file timeout:
SMT_BENCH_TIMEOUT seconds (default 10); scripts per family and size:
FP_BENCH_SEEDS (default 3).
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import fp_peers  # noqa: E402

DRIVER = fp_peers.DRIVER
TIMEOUT = fp_peers.TIMEOUT
IVL = ["-o", "theory.fp.mode=2"]
CONFIGS = [("blast", [])] + [
    ("ivl-%d" % g, IVL + ["-o", "theory.fp.acdcl_conflict_generalization=%d" % g])
    for g in (1, 2, 3)] + [
    ("ivl-3u", IVL + ["-o", "theory.fp.acdcl_conflict_generalization=3",
                      "-o", "theory.fp.acdcl_generalization_fair=false"])]


def run(cmd):
    """Answer, time and the driver's statistics (empty for the peers)."""
    t0 = time.monotonic()
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=TIMEOUT)
        words = [w for w in p.stdout.split() if w in ("sat", "unsat", "unknown")]
        answer = words[0] if words else "error"
        stats = {}
        for line in p.stderr.splitlines():
            parts = line.split()
            if len(parts) == 2 and parts[0].startswith(":"):
                try:
                    stats[parts[0][1:]] = float(parts[1])
                except ValueError:
                    pass
    except subprocess.TimeoutExpired:
        answer, stats = "timeout", {}
    return answer, min(time.monotonic() - t0, TIMEOUT), stats


def main():
    os.makedirs(fp_peers.SCRATCH, exist_ok=True)
    files = [(f, p) for f, p in fp_peers.families() if f != "bvfp"]
    runners = [(n, lambda p, o=o: [DRIVER, "--stats"] + o + [p])
               for n, o in CONFIGS] + fp_peers.PEERS
    names = [n for n, _ in runners]
    res = {n: {} for n in names}
    for _, path in files:
        for name, cmd in runners:
            res[name][path] = run(cmd(path))
    status = {}
    for _, path in files:
        said = {res[p][path][0] for p, _ in fp_peers.PEERS} & {"sat", "unsat"}
        status[path] = said.pop() if len(said) == 1 else None

    def solved(name, path):
        return status[path] is not None and res[name][path][0] == status[path]

    fams = list(dict.fromkeys(f for f, _ in files))
    print("%d files (%s), timeout %gs" % (len(files), ", ".join(
        "%d %s" % (sum(1 for f, _ in files if f == fam), fam) for fam in fams),
        TIMEOUT))
    print("%-7s %6s %6s %8s" % ("runner", "solved", "wrong", "total_s")
          + "".join(" %8s" % ("/" + q) for q in names))
    for name in names:
        ok = sum(1 for _, p in files if solved(name, p))
        wrong = sum(1 for _, p in files if status[p] is not None and
                    res[name][p][0] in ("sat", "unsat") and
                    res[name][p][0] != status[p])
        line = "%-7s %6d %6d %8.2f" % (
            name, ok, wrong, sum(res[name][p][1] for _, p in files))
        for q in names:
            both = [p for _, p in files if solved(name, p) and solved(q, p)]
            theirs = sum(res[q][p][1] for p in both)
            line += " %8.3f" % (sum(res[name][p][1] for p in both) / theirs) \
                if both and theirs > 0 else " %8s" % "-"
        print(line)
    print("solved per family:")
    print("%-12s" % "family" + "".join(" %7s" % n for n in names))
    for fam in fams:
        paths = [p for f, p in files if f == fam]
        print("%-12s" % fam + "".join(
            " %7s" % ("%d/%d" % (sum(1 for p in paths if solved(n, p)), len(paths)))
            for n in names))
    print("interval search (files that finished):")
    print("%-7s %14s %12s" % ("runner", "propagations/s", "generalise%"))
    for name, _ in CONFIGS[1:]:
        st = [res[name][p][2] for _, p in files if res[name][p][2]]
        check = sum(s.get("check-time", 0) for s in st)
        props = sum(s.get("fp-interval-propagations", 0) for s in st)
        gen = sum(s.get("fp-conflict-generalization-time", 0) for s in st)
        print("%-7s %14.0f %11.1f%%" % (
            name, props / check if check > 0 else 0,
            100 * gen / check if check > 0 else 0))
    return 0


if __name__ == "__main__":
    sys.exit(main())
