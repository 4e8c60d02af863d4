"""The SMT-LIB driver's floating-point solvers (eager, lazy, and interval
under conflict generalisation levels 1 to 3) against z3 and
cvc5 on generated QF_FP and QF_BVFP families, one run each with one
timeout: solved count, wrong answers, total and median time, PAR-2, and the
ratio of total times to each peer on the files that both solve, over all
files and over the binary32 arithmetic chains alone. An answer is
right when it agrees with every peer that answered.

Families (seeded, so every run sees the same files): chains of fp.add,
fp.sub and fp.mul over binary32 (the goal: at most z3's time), the same
with fp.div and fp.sqrt, binary64 chains, casts between binary32 and
binary64, and bit-vectors converted with to_fp (eager only, through the
link). Each chain bounds its inputs and asks for the result in a window,
which makes some scripts sat and some unsat.

Build tree: SMT_BENCH_BUILD (default build-bench); per-file timeout:
SMT_BENCH_TIMEOUT seconds (default 10); scripts per family and size:
FP_BENCH_SEEDS (default 3).
"""

import os
import random
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.environ.get("SMT_BENCH_BUILD", os.path.join(ROOT, "build-bench"))
DRIVER = os.path.join(BUILD, "tests", "engine", "env", "smt_driver")
TIMEOUT = float(os.environ.get("SMT_BENCH_TIMEOUT", "10"))
SEEDS = int(os.environ.get("FP_BENCH_SEEDS", "3"))
SCRATCH = os.path.join(BUILD, "bench-fp-scripts")

FORMATS = {32: (8, 24), 64: (11, 53)}
LAZY = ["-o", "theory.fp.mode=0", "-o", "theory.fp.bv_combination_enabled=false"]
INTERVAL = ["-o", "theory.fp.mode=2", "-o", "theory.fp.acdcl_conflict_generalization=%d"]
CONFIGS = [("eager", []), ("lazy", LAZY)] + [
    ("ivl-%d" % g, INTERVAL[:-1] + [INTERVAL[-1] % g]) for g in (1, 2, 3)]
PEERS = [("z3", lambda p: ["z3", "-T:%d" % int(TIMEOUT), p]),
         ("cvc5", lambda p: ["cvc5", "--tlimit=%d" % int(TIMEOUT * 1000), p])]


def lit(bits, value):
    v = round(value, 3)
    pos = "((_ to_fp %d %d) RNE %r)" % (FORMATS[bits] + (abs(v),))
    return pos if v >= 0 else "(fp.neg %s)" % pos


def sort(bits):
    return "(_ FloatingPoint %d %d)" % FORMATS[bits]


def chain(rng, n, bits, ops, logic="QF_FP", bv=False):
    """Inputs in random boxes, a left-leaning chain of `ops`, and the
    result asked to lie in a random window."""
    out = ["(set-logic %s)" % logic]
    xs = []
    for i in range(n + 1):
        x = "x%d" % i
        if bv and i == 0:
            out.append("(declare-const b (_ BitVec 32))")
            out.append("(define-fun %s () %s ((_ to_fp %d %d) RNE b))"
                       % ((x, sort(bits)) + FORMATS[bits]))
            out.append("(assert (bvslt #xffffff00 b))")
            out.append("(assert (bvslt b #x00000100))")
        else:
            out.append("(declare-const %s %s)" % (x, sort(bits)))
            lo = rng.uniform(-8, 4)
            hi = lo + rng.uniform(0.5, 8)
            out.append("(assert (fp.leq %s %s %s))"
                       % (lit(bits, lo), x, lit(bits, hi)))
        xs.append(x)
    t = xs[0]
    for x in xs[1:]:
        op = rng.choice(ops)
        rm = rng.choice(["RNE", "RNE", "RTZ", "RTP", "RTN"])
        t = "(fp.sqrt %s %s)" % (rm, t) if op == "fp.sqrt" else \
            "(%s %s %s %s)" % (op, rm, t, x)
    out.append("(define-fun r () %s %s)" % (sort(bits), t))
    a = rng.uniform(-20, 20)
    w = rng.choice([1e-3, 0.1, 1.0])
    out.append("(assert (fp.lt %s r %s))" % (lit(bits, a), lit(bits, a + w)))
    out.append("(check-sat)")
    return "\n".join(out) + "\n"


def casts(rng, n):
    """Round trips through the other format; with a rounding mode other
    than RNE on the way back, the value may move."""
    out = ["(set-logic QF_FP)"]
    for i in range(n):
        out.append("(declare-const x%d Float32)" % i)
        out.append("(assert (not (fp.isNaN x%d)))" % i)
    for i in range(n):
        rm = rng.choice(["RNE", "RTZ", "RTP"])
        wide = "((_ to_fp 11 53) %s (fp.mul RNE x%d x%d))" % (rm, i, (i + 1) % n)
        out.append("(assert (not (fp.eq ((_ to_fp 8 24) %s %s) (fp.mul RNE x%d x%d))))"
                   % (rng.choice(["RNE", "RTZ"]), wide, i, (i + 1) % n))
    out.append("(check-sat)")
    return "\n".join(out) + "\n"


def families():
    arith = ["fp.add", "fp.sub", "fp.mul"]
    fams = [("b32-chain", n, lambda r, n: chain(r, n, 32, arith)) for n in (2, 3, 4)]
    fams += [("b32-divsqrt", n, lambda r, n: chain(
        r, n, 32, arith + ["fp.div", "fp.sqrt"])) for n in (2, 3)]
    fams += [("b64-chain", n, lambda r, n: chain(r, n, 64, arith)) for n in (2, 3)]
    fams += [("casts", n, casts) for n in (1, 2)]
    fams += [("bvfp", n, lambda r, n: chain(r, n, 32, arith, "QF_BVFP", True))
             for n in (2, 3)]
    files = []
    for fam, n, make in fams:
        for seed in range(SEEDS):
            path = os.path.join(SCRATCH, "%s-%d-%d.smt2" % (fam, n, seed))
            with open(path, "w") as f:
                f.write(make(random.Random(1000 * n + seed), n))
            files.append((fam, path))
    return files


def run_one(cmd):
    t0 = time.monotonic()
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=TIMEOUT)
        lines = [l for l in p.stdout.split() if l in ("sat", "unsat", "unknown")]
        answer = lines[0] if lines else "error"
    except subprocess.TimeoutExpired:
        answer = "timeout"
    return answer, min(time.monotonic() - t0, TIMEOUT)


def main():
    os.makedirs(SCRATCH, exist_ok=True)
    files = families()
    runners = [(n, lambda p, o=o: [DRIVER] + o + [p]) for n, o in CONFIGS] + PEERS
    res = {n: {} for n, _ in runners}
    for fam, path in files:
        for name, cmd in runners:
            res[name][path] = run_one(cmd(path))
    # The reference answer: what the peers that answered agree on.
    status = {}
    for _, path in files:
        said = {res[p][path][0] for p, _ in PEERS} & {"sat", "unsat"}
        status[path] = said.pop() if len(said) == 1 else None
    peer_names = [p for p, _ in PEERS]

    def solved(name, path):
        return status[path] is not None and res[name][path][0] == status[path]

    def ratios(name, paths):
        out = ""
        for q in peer_names:
            both = [p for p in paths if solved(name, p) and solved(q, p)]
            mine = sum(res[name][p][1] for p in both)
            theirs = sum(res[q][p][1] for p in both)
            out += " %9.3f" % (mine / theirs) if both else " %9s" % "-"
        return out

    chains = [p for fam, p in files if fam == "b32-chain"]
    print("%d files (%s), timeout %gs" % (len(files), ", ".join(
        "%d %s" % (sum(1 for f, _ in files if f == fam), fam)
        for fam in dict.fromkeys(f for f, _ in files)), TIMEOUT))
    print("%-6s %6s %6s %9s %8s %9s" % ("runner", "solved", "wrong", "total_s",
                                        "median", "PAR-2")
          + "".join(" %9s" % ("/" + p) for p in peer_names)
          + "".join(" %9s" % ("b32/" + p) for p in peer_names))
    for name, _ in runners:
        v = [res[name][p] for _, p in files]
        ok = sum(1 for _, p in files if solved(name, p))
        wrong = sum(1 for _, p in files if status[p] is not None and
                    res[name][p][0] in ("sat", "unsat") and res[name][p][0] != status[p])
        total = sum(t for _, t in v)
        par2 = sum(res[name][p][1] if solved(name, p) else 2 * TIMEOUT
                   for _, p in files)
        all_r = ratios(name, [p for _, p in files])
        b32_r = ratios(name, chains)
        print("%-6s %6d %6d %9.2f %8.3f %9.2f" % (
            name, ok, wrong, total, statistics.median(t for _, t in v), par2)
            + all_r + b32_r)
    print("ratios: total time over the total time of the peer on the files "
          "both solve; b32: binary32 chains of fp.add, fp.sub, fp.mul only")
    return 0


if __name__ == "__main__":
    sys.exit(main())
