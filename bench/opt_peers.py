"""Optimisation against z3's Optimize in one run: generated LRA, LIA and
bit-vector problems of growing size, one objective each, through the
SMT-LIB driver (--minimize / --maximize, --stats for the number of
checks) and through z3 with the same objective. Per size: time to the
optimum of both, the ratio ours/z3, our checks and whether the optima
agree.

Build tree: SMT_BENCH_BUILD (default build-bench); per-file timeout:
SMT_BENCH_TIMEOUT seconds (default 10).
"""

import fractions
import os
import random
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smt_peers  # noqa: E402


def lit(v):
    return str(v) if v >= 0 else "(- %d)" % -v


def arith(n, sort, seed):
    """n boxed variables, 2n rows of four variables; the objective is a sum
    over all of them."""
    r = random.Random(seed)
    out = ["(declare-fun x%d () %s)" % (j, sort) for j in range(n)]
    for _ in range(2 * n):
        terms = ["(* %s x%d)" % (lit(r.randint(-9, 9) or 1), j)
                 for j in r.sample(range(n), min(n, 4))]
        out.append("(assert (<= (+ %s) %s))" %
                   (" ".join(terms), lit(r.randint(0, 100))))
    for j in range(n):
        out.append("(assert (and (<= (- 50) x%d) (<= x%d 50)))" % (j, j))
    obj = "(+ %s)" % " ".join("(* %s x%d)" % (lit(r.randint(1, 5)), j)
                              for j in range(n))
    return "\n".join(out) + "\n", obj


def bitvec(n, width, seed):
    """n variables of `width` bits tied by sums and bounds; the objective
    is the sum of all of them."""
    r = random.Random(seed)
    w = width
    k = lambda: "(_ bv%d %d)" % (r.randrange(1 << (w - 2)), w)
    out = ["(declare-fun b%d () (_ BitVec %d))" % (j, w) for j in range(n)]
    for j in range(n):
        a, b = r.sample(range(n), 2)
        out.append("(assert (bvule (bvadd b%d b%d) %s))" % (a, b, k()))
        out.append("(assert (not (= (bvand b%d %s) %s)))" % (j, k(), k()))
    obj = "(bvadd %s)" % " ".join("b%d" % j for j in range(n))
    return "\n".join(out) + "\n", obj


def ours(path, obj, maximise):
    flag = "--maximize" if maximise else "--minimize"
    t0 = time.monotonic()
    try:
        p = subprocess.run([smt_peers.DRIVER, "--stats", flag, obj, path],
                           capture_output=True, text=True,
                           timeout=smt_peers.TIMEOUT)
    except subprocess.TimeoutExpired:
        return "timeout", smt_peers.TIMEOUT, 0
    dt = time.monotonic() - t0
    m = re.search(r":sat-checks (\d+)", p.stderr)
    return objective_value(p.stdout), dt, int(m.group(1)) if m else 0


def z3_optimum(path, obj, maximise, tmp):
    script = os.path.join(tmp, "z3.smt2")
    with open(path) as f, open(script, "w") as g:
        g.write(f.read())
        g.write("(%s %s)\n(check-sat)\n(get-objectives)\n" %
                ("maximize" if maximise else "minimize", obj))
    t0 = time.monotonic()
    try:
        p = subprocess.run(["z3", "-T:%d" % int(smt_peers.TIMEOUT), script],
                           capture_output=True, text=True,
                           timeout=smt_peers.TIMEOUT + 1)
    except subprocess.TimeoutExpired:
        return "timeout", smt_peers.TIMEOUT
    dt = time.monotonic() - t0
    return objective_value(p.stdout) or "?", dt


def sexprs(text):
    """The s-expressions of text as nested lists of atoms."""
    stack = [[]]
    for tok in re.findall(r"\|[^|]*\||[()]|[^\s()|]+", text):
        if tok == "(":
            stack.append([])
        elif tok == ")" and len(stack) > 1:
            done = stack.pop()
            stack[-1].append(done)
        elif tok != ")":
            stack[-1].append(tok)
    return stack[0]


def objective_value(text):
    """The value of the first objective of an (objectives ...) block, as a
    normalised string; values may span several lines."""
    for e in sexprs(text):
        if isinstance(e, list) and e and e[0] == "objectives" and len(e) > 1:
            entry = e[1]
            if isinstance(entry, list) and len(entry) == 2:
                return str(number(entry[1]))
    return ""


def number(v):
    """An arithmetic or bit-vector value as a Fraction, so that 5, 5.0,
    #x0005 and (_ bv5 16) agree; any other value as it is."""
    try:
        if isinstance(v, str):
            if v.startswith("#x") or v.startswith("#b"):
                return fractions.Fraction(int(v[2:], 16 if v[1] == "x" else 2))
            return fractions.Fraction(v)
        if v[0] == "_" and len(v) == 3 and v[1].startswith("bv"):
            return fractions.Fraction(int(v[1][2:]))
        if v[0] == "-" and len(v) == 2:
            return -number(v[1])
        if v[0] == "/" and len(v) == 3:
            return number(v[1]) / number(v[2])
    except (ValueError, TypeError, ZeroDivisionError):
        pass
    return v


def main():
    sets = [("LRA", n, lambda n, s: arith(n, "Real", s)) for n in (10, 20, 40, 80)]
    sets += [("LIA", n, lambda n, s: arith(n, "Int", s)) for n in (5, 10, 20, 40)]
    sets += [("BV", n, lambda n, s: bitvec(n, 16, s)) for n in (4, 8, 16, 32)]
    print("%-4s %4s %5s %9s %9s %7s %7s %6s" %
          ("set", "size", "files", "ours_s", "z3_s", "/z3", "checks", "equal"))
    with tempfile.TemporaryDirectory() as tmp:
        for name, n, make in sets:
            tot_ours = tot_z3 = 0.0
            checks = equal = 0
            files = 5
            for seed in range(files):
                text, obj = make(n, seed)
                path = os.path.join(tmp, "p.smt2")
                with open(path, "w") as f:
                    f.write(text)
                mx = seed % 2 == 1
                ov, ot, oc = ours(path, obj, mx)
                zv, zt = z3_optimum(path, obj, mx, tmp)
                tot_ours += ot
                tot_z3 += zt
                checks += oc
                if ov and ov == zv:
                    equal += 1
            print("%-4s %4d %5d %9.3f %9.3f %7.2f %7d %6d" %
                  (name, n, files, tot_ours, tot_z3,
                   tot_ours / max(tot_z3, 1e-9), checks, equal))


if __name__ == "__main__":
    main()
