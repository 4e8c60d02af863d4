"""Arrays and integers through the SMT-LIB driver against z3 and cvc5 in
one run with one timeout: the corpus's QF_LIA, QF_IDL, QF_LIRA, QF_UFLIA,
QF_AX and QF_ALIA files, the SharedMemory files of smt2-real (also with
"preprocessor.toplevel_propagation" off), scaled bounded knapsack
equations (z3 gives their status) and scaled storecomm, swap and storeinv
families (all unsat). Per
logic and, for arrays, per "theory.arr.mode": files, solved counts, PAR-2
seconds and the time ratios ours/z3 and ours/cvc5, with wrong answers
counted against the manifest (z3 for the families); for the integer sets
also the theory lemmas we made.

Build tree: SMT_BENCH_BUILD (default build-bench); per-file timeout:
SMT_BENCH_TIMEOUT seconds (default 10); family sizes: ARR_BENCH_SIZES
(default 4,8,12,16), one row per family and mode.
"""

import os
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.normpath(os.path.join(ROOT, "..", "shared", "data", "smt2"))
BUILD = os.environ.get("SMT_BENCH_BUILD", os.path.join(ROOT, "build-bench"))
DRIVER = os.path.join(BUILD, "tests", "engine", "env", "smt_driver")
TIMEOUT = float(os.environ.get("SMT_BENCH_TIMEOUT", "10"))
SIZES = [int(s) for s in
         os.environ.get("ARR_BENCH_SIZES", "4,8,12,16").split(",")]


def timed(cmd):
    t0 = time.monotonic()
    try:
        p = subprocess.run(cmd, capture_output=True, text=True,
                           timeout=TIMEOUT + 1)
        out = p.stdout.strip().splitlines()
        answer = out[0] if out else ""
    except subprocess.TimeoutExpired:
        answer = "timeout"
    secs = time.monotonic() - t0
    if secs > TIMEOUT:
        answer = "timeout"
    return answer, min(secs, TIMEOUT)


def declare(n):
    lines = ["(set-logic QF_AX)", "(declare-sort I 0)", "(declare-sort E 0)",
             "(declare-fun a () (Array I E))"]
    for k in range(n):
        lines.append("(declare-fun i%d () I)" % k)
        lines.append("(declare-fun e%d () E)" % k)
    return lines


def distinct_indices(n):
    if n < 2:
        return []
    return ["(assert (distinct %s))" % " ".join("i%d" % k for k in range(n))]


def storecomm(n):
    """The same writes at distinct indices in two orders give equal arrays."""
    x, y = "a", "a"
    for k in range(n):
        x = "(store %s i%d e%d)" % (x, k, k)
    for k in reversed(range(n)):
        y = "(store %s i%d e%d)" % (y, k, k)
    return declare(n) + distinct_indices(n) + [
        "(assert (not (= %s %s)))" % (x, y), "(check-sat)"]


def swap(n):
    """n swaps of neighbouring cells undone in reverse order."""
    lines = declare(n + 1)
    cur = "a"
    steps = [(k, k + 1) for k in range(n)]
    for idx, (p, q) in enumerate(steps + list(reversed(steps))):
        name = "s%d" % idx
        lines.append("(define-fun %s () (Array I E) (store (store %s i%d "
                     "(select %s i%d)) i%d (select %s i%d)))" %
                     (name, cur, p, cur, q, q, cur, p))
        cur = name
    return lines + ["(assert (not (= %s a)))" % cur, "(check-sat)"]


def storeinv(n):
    """Writing back an array's own values leaves it unchanged."""
    b = "a"
    for k in range(n):
        b = "(store %s i%d (select a i%d))" % (b, k, k)
    return declare(n) + ["(assert (not (= %s a)))" % b, "(check-sat)"]


def knapsack(n, seed):
    """sum a_i*x_i = b with 0 <= x_i <= 3: branch and bound, cuts and the
    Diophantine system all have work."""
    import random
    rng = random.Random(seed)
    coeffs = [rng.randint(5, 30) for _ in range(n)]
    b = rng.randint(sum(coeffs), 2 * sum(coeffs))
    lines = ["(set-logic QF_LIA)"]
    for k in range(n):
        lines.append("(declare-fun x%d () Int)" % k)
        lines.append("(assert (and (<= 0 x%d) (<= x%d 3)))" % (k, k))
    lines.append("(assert (= (+ %s) %d))" % (
        " ".join("(* %d x%d)" % (c, k) for k, c in enumerate(coeffs)), b))
    return lines + ["(check-sat)"]


def knapsacks(tmp):
    rows = []
    for n in SIZES:
        for seed in range(3):
            path = os.path.join(tmp, "knapsack_%d_%d.smt2" % (2 * n, seed))
            with open(path, "w") as f:
                f.write("\n".join(knapsack(2 * n, seed)) + "\n")
            ans, _ = timed(["z3", "-T:%d" % int(TIMEOUT), path])
            if ans in ("sat", "unsat"):
                rows.append((path, ans))
    return rows


def lemmas(rows):
    """The theory lemmas one run of ours dumps, summed over the files."""
    total = 0
    for path, _ in rows:
        with tempfile.TemporaryDirectory() as d:
            try:
                subprocess.run([os.path.abspath(DRIVER), "-o", "debug.dump_theory_lemmas=true",
                                os.path.abspath(path)], cwd=d,
                               capture_output=True, timeout=TIMEOUT + 1)
            except subprocess.TimeoutExpired:
                pass
            total += sum(1 for f in os.listdir(d) if f.startswith("tlemma_"))
    return total


def corpus(logic):
    rows = []
    with open(os.path.join(DATA, "manifest.tsv")) as f:
        head = f.readline().rstrip("\n").split("\t")
        for line in f:
            r = dict(zip(head, line.rstrip("\n").split("\t")))
            if r["logic"] == logic and r["status"] in ("sat", "unsat"):
                rows.append((os.path.join(DATA, r["file"]), r["status"]))
    return rows


def shared_memory():
    """The SMPT SharedMemory reachability files of smt2-real (QF_LIA): long
    chains of sum definitions that top-level propagation substitutes into
    every constraint."""
    real = os.path.join(os.path.dirname(DATA), "smt2-real")
    rows = []
    with open(os.path.join(real, "manifest.tsv")) as f:
        head = f.readline().rstrip("\n").split("\t")
        for line in f:
            r = dict(zip(head, line.rstrip("\n").split("\t")))
            if "SharedMemory" in r["file"] and r["status"] in ("sat", "unsat"):
                rows.append((os.path.join(real, r["file"]), r["status"]))
    return rows


def families(tmp):
    """Each family's files by name, all sizes."""
    out = []
    for name, make in (("storecomm", storecomm), ("swap", swap),
                       ("storeinv", storeinv)):
        rows = []
        for n in SIZES:
            path = os.path.join(tmp, "%s_%d.smt2" % (name, n))
            with open(path, "w") as f:
                f.write("\n".join(make(n)) + "\n")
            rows.append((path, "unsat"))
        out.append((name, rows))
    return out


def measure(label, rows, options):
    tot = {"ours": 0.0, "z3": 0.0, "cvc5": 0.0}
    par2 = {"ours": 0.0, "z3": 0.0, "cvc5": 0.0}
    solved = {"ours": 0, "z3": 0, "cvc5": 0}
    wrong = 0
    for path, status in rows:
        cmds = {"ours": [DRIVER] + options + [path],
                "z3": ["z3", "-T:%d" % int(TIMEOUT), path],
                "cvc5": ["cvc5", "--tlimit=%d" % int(TIMEOUT * 1000), path]}
        for k, cmd in cmds.items():
            ans, secs = timed(cmd)
            tot[k] += secs
            if ans in ("sat", "unsat"):
                solved[k] += 1
                par2[k] += secs
                if k == "ours" and ans != status:
                    wrong += 1
            else:
                par2[k] += 2 * TIMEOUT
    print("%-22s %5d %6d %6d %6d %9.2f %9.2f %9.2f %7.2f %7.2f %6d" %
          (label, len(rows), solved["ours"], solved["z3"], solved["cvc5"],
           par2["ours"], par2["z3"], par2["cvc5"],
           tot["ours"] / max(tot["z3"], 1e-9),
           tot["ours"] / max(tot["cvc5"], 1e-9), wrong))


def main():
    print("%-22s %5s %6s %6s %6s %9s %9s %9s %7s %7s %6s" %
          ("set", "files", "ours", "z3", "cvc5", "par2", "z3_par2",
           "cvc5_par2", "/z3", "/cvc5", "wrong"))
    with tempfile.TemporaryDirectory() as tmp:
        lia = [(logic, corpus(logic))
               for logic in ("QF_LIA", "QF_IDL", "QF_LIRA", "QF_UFLIA")]
        lia.append(("knapsack", knapsacks(tmp)))
        for label, rows in lia:
            measure(label, rows, [])
        for label, rows in lia:
            print("%-22s lemmas %d" % (label, lemmas(rows)))
        # By default, and without top-level propagation, which the option
        # table turns on.
        smpt = shared_memory()
        measure("SharedMemory", smpt, [])
        measure("SharedMemory no tlp", smpt,
                ["-o", "preprocessor.toplevel_propagation=false"])
    with tempfile.TemporaryDirectory() as tmp:
        fam = families(tmp)
        for mode in (0, 1, 2):
            opt = ["-o", "theory.arr.mode=%d" % mode]
            for logic in ("QF_AX", "QF_ALIA"):
                measure("%s mode %d" % (logic, mode), corpus(logic), opt)
            for name, rows in fam:
                measure("%s mode %d" % (name, mode), rows, opt)


if __name__ == "__main__":
    main()
