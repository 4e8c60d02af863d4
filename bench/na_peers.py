"""Non-linear arithmetic against z3 and cvc5 in one run, one timeout: the
QF_NRA, QF_NIA, QF_UFNRA and QF_UFNIA files of the corpus (smt2 and the
real-world families of smt2-real), and generated QF_NRA and QF_NIA systems
with 10 to 1,000 products through the SMT-LIB driver. Our runs check every
sat model exactly (--check-model). Per set: files, our right, wrong,
unknown and timed-out answers against the status (z3's answer for the
generated sets), the solved counts of z3 and cvc5, the total times, and
from --stats our checks, sat checks, lemmas by kind and the
"axiom_check_time" and "sat_check_time" totals.

Build tree: SMT_BENCH_BUILD (default build-bench); per-file timeout:
SMT_BENCH_TIMEOUT seconds (default 10); parallel runs: NA_BENCH_JOBS
(default 3); sets: NA_BENCH_SETS (comma-separated prefixes, default all).
"""

import concurrent.futures
import os
import random
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smt_peers  # noqa: E402

JOBS = int(os.environ.get("NA_BENCH_JOBS", "3"))
SETS = [s for s in os.environ.get("NA_BENCH_SETS", "").split(",") if s]
LOGICS = ("QF_NRA", "QF_NIA", "QF_UFNRA", "QF_UFNIA")
STATS = ("num_axiom_checks", "num_sat_checks", "num_zero_lemmas",
         "num_neutral_lemmas", "num_proportionality_lemmas",
         "num_monotonicity_lemmas", "num_bound_lemmas", "num_tangent_lemmas")
TIMES = ("axiom_check_time", "sat_check_time")


def generated(n_products, integer, seed):
    """A random banded system of bounded variables with `n_products`
    distinct products, each of two variables at most two apart, in sums of
    three, each sum bounded with some slack around its value at a hidden
    point, so even seeds are sat; odd seeds add a sum of squares below
    zero, unsat through the signs of the products."""
    rng = random.Random(seed * 7919 + n_products)
    sort = "Int" if integer else "Real"
    n_vars = n_products // 2 + 3
    point = [rng.randint(-6, 6) for _ in range(n_vars)]
    pairs = [(i // 2, i // 2 + 1 + i % 2) for i in range(n_products)]

    def num(v):
        return str(v) if v >= 0 else "(- %d)" % -v

    lines = ["(set-logic %s)" % ("QF_NIA" if integer else "QF_NRA")]
    lines += ["(declare-fun x%d () %s)" % (i, sort) for i in range(n_vars)]
    for i in range(n_vars):
        lines.append("(assert (and (<= (- 20) x%d) (<= x%d 20)))" % (i, i))
    for k in range(0, len(pairs), 3):
        terms, value = [], 0
        for i, j in pairs[k:k + 3]:
            c = rng.choice([-3, -2, -1, 1, 2, 3])
            terms.append("(* %s (* x%d x%d))" % (num(c), i, j))
            value += c * point[i] * point[j]
        v = min(n_vars - 1, k // 2 + rng.randrange(3))
        terms.append("x%d" % v)
        value += point[v]
        slack = rng.randint(0, 40)
        if rng.random() < 0.5:
            lines.append("(assert (<= (+ %s) %s))" % (" ".join(terms),
                                                     num(value + slack)))
        else:
            lines.append("(assert (>= (+ %s) %s))" % (" ".join(terms),
                                                     num(value - slack)))
    if seed % 2:
        a, b = rng.sample(range(n_vars), 2)
        lines.append("(assert (<= (+ (* x%d x%d) (* x%d x%d) 1) 0))" %
                     (a, a, b, b))
    lines.append("(check-sat)")
    return "\n".join(lines) + "\n"


def ours(path):
    cmd = [smt_peers.DRIVER, "--check-model", "--stats", path]
    t0 = time.monotonic()
    try:
        p = subprocess.run(cmd, capture_output=True, text=True,
                           timeout=smt_peers.TIMEOUT)
    except subprocess.TimeoutExpired:
        return "timeout", smt_peers.TIMEOUT, {}
    secs = min(time.monotonic() - t0, smt_peers.TIMEOUT)
    out = p.stdout.strip().splitlines()
    answer = out[0] if out else ""
    if p.returncode == 4:
        answer = "model-fail"
    if "no new lemma" in p.stdout:
        answer = "unknown"
    stats = {}
    for name in STATS + TIMES:
        for m in re.finditer(r"%s\W+(\S+)" % name, p.stderr):
            try:
                stats[name] = stats.get(name, 0.0) + float(m.group(1))
            except ValueError:
                pass
    return answer, secs, stats


def run_file(path, status):
    a, secs, stats = ours(path)
    z3, z3_secs = smt_peers.timed(
        ["z3", "-T:%d" % int(smt_peers.TIMEOUT), path])
    cvc5, cvc5_secs = smt_peers.timed(
        ["cvc5", "--tlimit=%d" % int(smt_peers.TIMEOUT * 1000), path])
    if status not in ("sat", "unsat"):
        status = z3 if z3 in ("sat", "unsat") else cvc5
    return a, secs, stats, z3, z3_secs, cvc5, cvc5_secs, status


def run_set(name, files):
    """files: (path, status) pairs; status '' for generated files."""
    if SETS and not any(name.startswith(s) for s in SETS):
        return
    with concurrent.futures.ThreadPoolExecutor(JOBS) as ex:
        results = list(ex.map(lambda f: run_file(*f), files))
    c = {k: 0 for k in ("right", "wrong", "unknown", "timeout", "z3", "cvc5")}
    tot = {"ours": 0.0, "z3": 0.0, "cvc5": 0.0}
    stats = {k: 0.0 for k in STATS + TIMES}
    for a, secs, st, z3, z3s, cvc5, cvc5s, status in results:
        if a in ("sat", "unsat"):
            c["right" if a == status or status not in ("sat", "unsat")
              else "wrong"] += 1
        elif a == "timeout":
            c["timeout"] += 1
        elif a == "model-fail":
            c["wrong"] += 1
        else:
            c["unknown"] += 1
        c["z3"] += z3 in ("sat", "unsat")
        c["cvc5"] += cvc5 in ("sat", "unsat")
        tot["ours"] += secs
        tot["z3"] += z3s
        tot["cvc5"] += cvc5s
        for k, v in st.items():
            stats[k] += v
    print("%-22s %5d %5d %5d %5d %5d %5d %5d %8.1f %8.1f %8.1f %7d %6d %7d "
          "%7d %7d %7d %7d %7d %8.2f %8.2f" %
          (name, len(files), c["right"], c["wrong"], c["unknown"],
           c["timeout"], c["z3"], c["cvc5"], tot["ours"], tot["z3"],
           tot["cvc5"], stats["num_axiom_checks"], stats["num_sat_checks"],
           stats["num_zero_lemmas"], stats["num_neutral_lemmas"],
           stats["num_proportionality_lemmas"],
           stats["num_monotonicity_lemmas"], stats["num_bound_lemmas"],
           stats["num_tangent_lemmas"], stats["axiom_check_time"],
           stats["sat_check_time"]))
    sys.stdout.flush()


def main():
    print("%-22s %5s %5s %5s %5s %5s %5s %5s %8s %8s %8s %7s %6s %7s %7s "
          "%7s %7s %7s %7s %8s %8s" %
          ("set", "files", "right", "wrong", "unkn", "t/o", "z3", "cvc5",
           "s_ours", "s_z3", "s_cvc5", "checks", "satchk", "zero",
           "neutral", "prop", "mono", "bound", "tangent", "axiom_s",
           "sat_s"))
    shared = os.path.dirname(smt_peers.DATA)
    for data in ("smt2", "smt2-real"):
        smt_peers.DATA = os.path.join(shared, data)
        rows = smt_peers.manifest()
        for logic in LOGICS:
            files = [(os.path.join(smt_peers.DATA, r["file"]), r["status"])
                     for r in rows if r["logic"] == logic and
                     r["status"] in ("sat", "unsat")]
            if files:
                run_set("%s/%s" % (data, logic), files)
    with tempfile.TemporaryDirectory() as tmp:
        write = smt_peers.file_writer(tmp)
        for integer in (False, True):
            kind = "nia" if integer else "nra"
            for n in (10, 30, 100, 300, 1000):
                files = [(write("%s_%d_%d.smt2" % (kind, n, s),
                                generated(n, integer, s)), "")
                         for s in range(4)]
                run_set("gen-%s-%d" % (kind, n), files)


if __name__ == "__main__":
    main()
