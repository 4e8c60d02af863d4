"""Seeded random optimisation problems through `smt_driver --check-model`
with objectives, checked against python3-z3.

  opt_oracle.py DRIVER [COUNT] [SEED] [KIND,...] [KEY=VALUE,...]

The options after the kinds are given to every run (such as
"opt.theory.fp.engine=ofpbls").

Kinds: lra, lia (one objective, minimised or maximised, bounded or not,
strict constraints included), bvu (unsigned bit-vectors), bvs (signed 8-bit,
against a scan of all 256 values), box, lex (2 to 4 objectives), minmax
(min-max and max-min), fps (floating point of 5 to 7 bits, against a scan
of every value of the format), fp32 (binary32, proved with plain z3
checks). Every instance runs under "opt.strategy" lin, bin and ada (lex
also under both "opt.lex.engine" values), which must agree.

The driver itself checks that each objective's model satisfies the
assertions and gives the objective its value. Each optimum is proved with
plain z3 checks (the value is reached and nothing better exists, or, for an
infinitesimal, every neighbour is reached) and compared with z3's Optimize.
z3's Optimize answers strict optima of real problems wrongly in some
versions; a disagreement that the plain checks decide against z3 is counted
("z3 refuted"), one they decide against us is a failure. Prints one line of
figures per kind and exits 1 on any failure.
"""

import fractions
import random
import subprocess
import sys
import tempfile
import os

sys.path.insert(0, "/usr/lib/python3/dist-packages")
import z3  # noqa: E402

Fr = fractions.Fraction
BIG = 10**12
EPS = Fr(1, 10**6)


# ---- Instances ----

def arith_instance(rng, sort, strict, bounded):
    n = rng.randint(2, 4)
    names = ["x%d" % i for i in range(n)]
    ops = ["<=", ">="] + (["<", ">"] if strict else [])
    cons = []
    for _ in range(rng.randint(2, 5)):
        lhs = lin(rng, names)
        cons.append("(%s %s %s)" % (rng.choice(ops), lhs, num(rng.randint(-10, 10))))
    if bounded:
        for v in names:
            cons.append("(<= %s %s)" % (num(-20), v))
            cons.append("(<= %s %s)" % (v, num(20)))
    decls = "".join("(declare-fun %s () %s)\n" % (v, sort) for v in names)
    return decls, cons, names


def num(k):
    return str(k) if k >= 0 else "(- %d)" % -k


def lin(rng, names):
    terms = []
    for v in names:
        c = rng.randint(-3, 3)
        if c != 0:
            terms.append(v if c == 1 else "(* %s %s)" % (num(c), v))
    if not terms:
        terms = [rng.choice(names)]
    return terms[0] if len(terms) == 1 else "(+ %s)" % " ".join(terms)


def bv_instance(rng, width):
    names = ["a", "b", "c"][: rng.randint(2, 3)]
    k = lambda: "(_ bv%d %d)" % (rng.randrange(1 << width), width)
    pick = lambda: rng.choice(names)
    templates = [
        lambda: "(bvule (bvadd %s %s) %s)" % (pick(), pick(), k()),
        lambda: "(bvult %s %s)" % (pick(), pick()),
        lambda: "(bvsle %s %s)" % (pick(), k()),
        lambda: "(not (= (bvand %s %s) %s))" % (pick(), k(), k()),
        lambda: "(bvuge (bvsub %s %s) %s)" % (pick(), pick(), k()),
        lambda: "(= (bvor %s %s) %s)" % (pick(), k(), pick()),
    ]
    cons = [rng.choice(templates)() for _ in range(rng.randint(1, 4))]
    decls = "".join("(declare-fun %s () (_ BitVec %d))\n" % (v, width)
                    for v in names)
    return decls, cons, names


def bv_objective(rng, names, width):
    a, b = rng.choice(names), rng.choice(names)
    return rng.choice([a, "(bvadd %s %s)" % (a, b), "(bvsub %s %s)" % (a, b),
                       "(bvmul %s (_ bv3 %d))" % (a, width),
                       "(bvxor %s %s)" % (a, b)])


FP_SMALL = [(3, 3), (2, 4), (2, 3), (3, 4)]  # exponent width, SMT-LIB significand


def fp_literal(rng, e, sb, small):
    if small or rng.random() < 0.2:
        bits = rng.randrange(1 << (e + sb))
        return "(fp #b%s #b%s #b%s)" % (format(bits >> (e + sb - 1), "01b"),
                                         format((bits >> (sb - 1)) % (1 << e), "0%db" % e),
                                         format(bits % (1 << (sb - 1)), "0%db" % (sb - 1)))
    return "((_ to_fp %d %d) RNE %s)" % (e, sb, rng.choice(
        ["%d.%d" % (rng.randint(0, 100), rng.randint(0, 99)),
         "(- %d.%d)" % (rng.randint(0, 100), rng.randint(0, 99)), "0.0", "(- 0.0)"]))


def fp_instance(rng, e, sb, small):
    names = ["a", "b", "c"][: rng.randint(1, 3)]
    k = lambda: fp_literal(rng, e, sb, small)
    pick = lambda: rng.choice(names)
    rm = lambda: rng.choice(["RNE", "RNE", "RTZ", "RTP", "RTN"])
    templates = [
        lambda: "(fp.leq %s %s)" % (pick(), k()),
        lambda: "(fp.lt %s %s)" % (k(), pick()),
        lambda: "(fp.lt %s %s)" % (pick(), pick()),
        lambda: "(not (fp.isNaN %s))" % pick(),
        lambda: "(not (fp.isInfinite %s))" % pick(),
        lambda: "(fp.geq (fp.add %s %s %s) %s)" % (rm(), pick(), pick(), k()),
        lambda: "(fp.leq (fp.mul %s %s %s) %s)" % (rm(), pick(), pick(), k()),
        lambda: "(or (fp.lt %s %s) (fp.isNegative %s))" % (pick(), k(), pick()),
        lambda: "(not (fp.eq %s %s))" % (pick(), k()),
    ]
    cons = [rng.choice(templates)() for _ in range(rng.randint(1, 4))]
    decls = "".join("(declare-fun %s () (_ FloatingPoint %d %d))\n" % (v, e, sb)
                    for v in names)
    return decls, cons, names


def fp_objective(rng, names, e, sb, small):
    a, b = rng.choice(names), rng.choice(names)
    rm = rng.choice(["RNE", "RTZ", "RTP"])
    return rng.choice([a, a, "(fp.add %s %s %s)" % (rm, a, b),
                       "(fp.sub %s %s %s)" % (rm, a, b),
                       "(fp.mul %s %s %s)" % (rm, a, fp_literal(rng, e, sb, small)),
                       "(fp.neg %s)" % a, "(fp.abs %s)" % a])


def fp_bits_value(bits, e, sb):
    """The value of an IEEE pattern: a Fraction, +-inf as floats, or None
    for NaN."""
    m = sb - 1
    sign = -1 if bits >> (e + m) else 1
    ex = (bits >> m) % (1 << e)
    frac = bits % (1 << m)
    if ex == (1 << e) - 1:
        return None if frac else sign * float("inf")
    bias = (1 << (e - 1)) - 1
    if ex == 0:
        return sign * Fr(frac, 1 << m) * Fr(2) ** (1 - bias)
    return sign * (1 + Fr(frac, 1 << m)) * Fr(2) ** (ex - bias)


def fp_our_bits(x, e, sb):
    """Our printed FP value as an IEEE pattern (NaN: the canonical one)."""
    m = sb - 1
    if x[0] == "fp":
        return int(x[1][2:] + x[2][2:] + x[3][2:], 2)
    special = {"+zero": 0, "-zero": 1 << (e + m),
               "+oo": ((1 << e) - 1) << m, "-oo": (((1 << e) - 1) << m) | (1 << (e + m)),
               "NaN": (((1 << e) - 1) << m) | 1}
    return special[x[1]]


def fp_check(C, t, maximise, bits, e, sb, small):
    """Whether the pattern `bits` is an optimum of t over C; None when z3
    cannot tell."""
    val = fp_bits_value(bits, e, sb)
    sort = z3.FPSort(e, sb)
    if val is None:
        # NaN is the worst value: nothing else may be reachable.
        return not sat(C + [z3.Not(z3.fpIsNaN(t))])
    v = z3.fpBVToFP(z3.BitVecVal(bits, e + sb), sort)
    if not sat(C + [t == v]):
        return False
    if small:
        best = None
        for p in range(1 << (e + sb)):
            q = fp_bits_value(p, e, sb)
            if q is None:
                continue
            if best is not None and not (q > best if maximise else q < best):
                continue
            if sat(C + [t == z3.fpBVToFP(z3.BitVecVal(p, e + sb), sort)]):
                best = q
        return best == val
    return not sat(C + [z3.fpGT(t, v) if maximise else z3.fpLT(t, v)])


# ---- z3 side ----

def z3_parse(decls, cons, terms):
    """The assertions and the objective terms as z3 expressions."""
    text = decls + "".join("(declare-fun __o%d () %s)\n" % (i, s)
                           for i, (t, s) in enumerate(terms))
    text += "".join("(assert %s)\n" % c for c in cons)
    text += "".join("(assert (= __o%d %s))\n" % (i, t)
                    for i, (t, s) in enumerate(terms))
    fs = list(z3.parse_smt2_string(text))
    k = len(terms)
    return fs[: len(fs) - k], [f.arg(1) for f in fs[len(fs) - k:]]


def sat(fs):
    s = z3.Solver()
    s.add(*fs)
    r = s.check()
    assert r != z3.unknown
    return r == z3.sat


def better(t, v, maximise, bv=None):
    """t strictly better than the value v."""
    if bv == "u":
        return z3.UGT(t, v) if maximise else z3.ULT(t, v)
    return t > v if maximise else t < v


def z3val(t, q):
    return z3.RealVal(q)


def as_real(t):
    return t if t.is_real() else z3.ToReal(t)


def prove_arith(C, t, maximise, val):
    """Plain checks that `val` is the optimum of t over C."""
    if val == "unsat":
        return not sat(C)
    t = as_real(t)
    kind, r, k = val
    sign = 1 if maximise else -1
    if kind == "inf":
        return r == sign and sat(C + [t * sign > BIG])
    if k == 0:
        return sat(C + [t == z3val(t, r)]) and not sat(C + [better(t, z3val(t, r), maximise)])
    if k != -sign:
        return False
    # min r + eps: nothing at or below r, something below r + EPS.
    rv = z3.RealVal(r)
    reach = rv + EPS if not maximise else rv - EPS
    not_at = t <= rv if not maximise else t >= rv
    return not sat(C + [not_at]) and sat(C + [better(t, reach, maximise)])


def optimize(C, objs, priority):
    o = z3.Optimize()
    o.set(priority=priority)
    o.add(*C)
    hs = [o.maximize(t) if mx else o.minimize(t) for t, mx in objs]
    r = o.check()
    if r == z3.unsat:
        return ["unsat"] * len(objs)
    if r != z3.sat:
        return None
    out = []
    for h, (t, mx) in zip(hs, objs):
        if t.sort().kind() == z3.Z3_BV_SORT:
            out.append(("fin", h.value().as_long(), 0))
            continue
        inf, v, eps = (h.upper_values() if mx else h.lower_values())
        inf, eps = inf.as_long() if hasattr(inf, "as_long") else int(str(inf)), eps
        if inf != 0:
            out.append(("inf", 1 if inf > 0 else -1, 0))
        else:
            e = Fr(str(eps))
            out.append(("fin", Fr(str(v)), (e > 0) - (e < 0)))
    return out


# ---- Our side ----

def sexpr(text, pos=0):
    while text[pos] == " ":
        pos += 1
    if text[pos] == "(":
        pos += 1
        items = []
        while True:
            while text[pos] == " ":
                pos += 1
            if text[pos] == ")":
                return items, pos + 1
            item, pos = sexpr(text, pos)
            items.append(item)
    if text[pos] == "|":
        end = text.index("|", pos + 1)
        return text[pos: end + 1], end + 1
    end = pos
    while end < len(text) and text[end] not in " ()":
        end += 1
    return text[pos:end], end


def rational(x):
    if isinstance(x, str):
        return Fr(x)
    if x[0] == "-":
        return -rational(x[1])
    if x[0] == "/":
        return rational(x[1]) / rational(x[2])
    raise ValueError(x)


def our_value(x):
    if x == "unsat" or x == "unknown":
        return x
    if isinstance(x, list) and (x[0] == "fp" or (
            x[0] == "_" and x[1] in ("+zero", "-zero", "+oo", "-oo", "NaN"))):
        return ("fp", x)
    if x == "oo":
        return ("inf", 1, 0)
    if x == ["-", "oo"]:
        return ("inf", -1, 0)
    if isinstance(x, list) and x[0] == "_":
        return ("fin", int(x[1][2:]), 0)
    if isinstance(x, list) and x[0] == "+" and x[2] in ("epsilon", ["-", "epsilon"]):
        return ("fin", rational(x[1]), 1 if x[2] == "epsilon" else -1)
    return ("fin", rational(x), 0)


# Options given on the command line, added to every run.
EXTRA_OPTIONS = []


def run_driver(driver, path, args, options):
    cmd = [driver, "--check-model"]
    for o in options + EXTRA_OPTIONS:
        cmd += ["-o", o]
    cmd += args + [path]
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=60)
    except subprocess.TimeoutExpired:
        return None, "timeout"
    lines = p.stdout.split("\n")
    if p.returncode not in (0, 10, 20) or "(error" in p.stdout:
        return None, p.stdout + p.stderr
    vals = []
    for line in lines:
        if line.startswith(" ("):
            body = line[: line.rindex(")") + 1] if "," not in line else line[: line.index(",")]
            item, _ = sexpr(body)
            vals.append(our_value(item[1]))
            if ", partial search" in line or ", interval threshold" in line:
                vals[-1] = ("partial", vals[-1])
    return (lines[0], vals), p.stdout


# ---- Kinds ----

STRATEGIES = ["lin", "bin", "ada"]


def same(a, b):
    return a == b


def run_kind(kind, driver, rng, tmp, stats):
    bv = None
    priority = "box"
    if kind in ("lra", "lia"):
        sort = "Real" if kind == "lra" else "Int"
        decls, cons, names = arith_instance(rng, sort, True, rng.random() < 0.5)
        objs = [(lin(rng, names), rng.random() < 0.5)]
        flags = [["--maximize" if mx else "--minimize", t] for t, mx in objs]
    elif kind in ("box", "lex", "minmax"):
        sort = rng.choice(["Int", "Real"])
        decls, cons, names = arith_instance(rng, sort, True, True)
        if kind == "minmax":
            k = rng.randint(2, 3)
            parts = [lin(rng, names) for _ in range(k)]
            mx = rng.random() < 0.5
            objs = [(",".join(parts), mx)]
            flags = [["--maxmin" if mx else "--minmax", objs[0][0]]]
        else:
            objs = [(lin(rng, names), rng.random() < 0.5)
                    for _ in range(rng.randint(2, 4))]
            flags = [["--maximize" if mx else "--minimize", t] for t, mx in objs]
            priority = "lex" if kind == "lex" else "box"
    elif kind in ("fps", "fp32"):
        small = kind == "fps"
        e, sb = rng.choice(FP_SMALL) if small else (8, 24)
        decls, cons, names = fp_instance(rng, e, sb, small)
        objs = [(fp_objective(rng, names, e, sb, small), rng.random() < 0.5)]
        flags = [["--maximize" if mx else "--minimize", t] for t, mx in objs]
        sort = "(_ FloatingPoint %d %d)" % (e, sb)
    else:
        width = 8 if kind == "bvs" else rng.choice([8, 16])
        bv = "s" if kind == "bvs" else "u"
        decls, cons, names = bv_instance(rng, width)
        objs = [(bv_objective(rng, names, width), rng.random() < 0.5)]
        flags = [["--maximize" if mx else "--minimize", t] for t, mx in objs]
        if bv == "s":
            flags = [["--signed"]] + flags
        sort = "(_ BitVec %d)" % width
    path = os.path.join(tmp, "inst.smt2")
    with open(path, "w") as f:
        f.write(decls + "".join("(assert %s)\n" % c for c in cons))
    args = [a for fl in flags for a in fl]
    runs = []
    for strat in STRATEGIES:
        engines = (["ite", "uni"] if sort == "Int" else ["ite"]) if kind == "lex" else [None]
        for eng in engines:
            opts = ["opt.strategy=" + strat, "opt.priority=" + priority]
            if eng:
                opts.append("opt.lex.engine=" + eng)
            res, out = run_driver(driver, path, args, opts)
            if res is None:
                return fail(stats, kind, "driver", path, args, opts, out)
            runs.append((opts, res))
    answer, vals = runs[0][1]
    for opts, res in runs[1:]:
        # The unified engine leaves the searches of an unsatisfiable
        # formula untouched.
        if res != runs[0][1] and not (res[0] == answer == "unsat"):
            return fail(stats, kind, "strategies disagree: %s vs %s" % (runs[0][1], res), path, args, opts, "")
    stats["instances"] += 1
    # z3 side.
    if kind == "minmax":
        parts = objs[0][0].split(",")
        C, ts = z3_parse(decls, cons, [(p, sort) for p in parts])
        m = ts[0]
        for t in ts[1:]:
            m = z3.If(t >= m, t, m) if not objs[0][1] else z3.If(t <= m, t, m)
        zobjs = [(m, objs[0][1])]
    else:
        C, ts = z3_parse(decls, cons, [(t, sort) for t, mx in objs])
        zobjs = [(t, mx) for t, (_, mx) in zip(ts, objs)]
    if answer == "unsat":
        if sat(C):
            return fail(stats, kind, "unsat claimed", path, args, [], "")
        stats["unsat"] += 1
        return
    if answer != "sat" or len(vals) != len(objs):
        return fail(stats, kind, "answer %s" % answer, path, args, [], "")
    if any(isinstance(v, tuple) and v[0] == "partial" for v in vals):
        return fail(stats, kind, "partial result", path, args, [], "")
    # Plain proofs.
    if kind in ("fps", "fp32"):
        t, mx = zobjs[0]
        if vals[0][0] != "fp":
            return fail(stats, kind, "value %s" % vals, path, args, [], "")
        bits = fp_our_bits(vals[0][1], e, sb)
        if not fp_check(C, t, mx, bits, e, sb, kind == "fps"):
            return fail(stats, kind, "not optimal %s" % vals, path, args, [], "")
        stats["proved"] += 1
        return
    if bv == "s":
        t, mx = zobjs[0]
        w = t.size()
        feasible = [v for v in range(-(1 << (w - 1)), 1 << (w - 1))
                    if sat(C + [t == z3.BitVecVal(v % (1 << w), w)])]
        best = max(feasible) if mx else min(feasible)
        if vals[0] != ("fin", best % (1 << w), 0):
            return fail(stats, kind, "scan says %d, we %s" % (best, vals), path, args, [], "")
        stats["proved"] += 1
        return
    if bv == "u":
        t, mx = zobjs[0]
        v = z3.BitVecVal(vals[0][1], t.size())
        if not (sat(C + [t == v]) and not sat(C + [better(t, v, mx, "u")])):
            return fail(stats, kind, "not optimal %s" % vals, path, args, [], "")
    elif priority == "lex":
        fixed = []
        for (t, mx), val in zip(zobjs, vals):
            if not prove_arith(C + fixed, t, mx, val):
                return fail(stats, kind, "lex level not optimal %s" % vals, path, args, [], "")
            if val[0] == "inf" or val[2] != 0:
                break
            fixed.append(as_real(t) == z3.RealVal(val[1]))
    else:
        for (t, mx), val in zip(zobjs, vals):
            if not prove_arith(C, t, mx, val):
                return fail(stats, kind, "not optimal %s" % (vals,), path, args, [], "")
    stats["proved"] += 1
    theirs = optimize(C, zobjs, priority)
    ours = [(v[0], v[1], v[2]) for v in vals]
    if theirs is None:
        stats["z3 unknown"] += 1
    elif [(a, b, c) for a, b, c in theirs] == ours:
        stats["equal z3"] += 1
    else:
        stats["z3 refuted"] += 1


def fail(stats, kind, why, path, args, opts, out):
    stats["failures"] += 1
    with open(path) as f:
        text = f.read()
    with open(path + ".fail%d" % stats["failures"], "w") as f:
        f.write(text)
    print("FAIL %s: %s\n  args %s %s\n%s%s" % (kind, why, args, opts, text, out))


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    kinds = (sys.argv[4].split(",") if len(sys.argv) > 4 else
             ["lra", "lia", "bvu", "bvs", "box", "lex", "minmax", "fps", "fp32"])
    if len(sys.argv) > 5:
        EXTRA_OPTIONS.extend(sys.argv[5].split(","))
    failures = 0
    with tempfile.TemporaryDirectory() as tmp:
        for kind in kinds:
            rng = random.Random("%s-%d" % (kind, seed))
            stats = dict(instances=0, unsat=0, proved=0, failures=0)
            stats.update({"equal z3": 0, "z3 refuted": 0, "z3 unknown": 0})
            for _ in range(count):
                run_kind(kind, driver, rng, tmp, stats)
            print("%-7s %s" % (kind, " ".join("%s=%d" % kv for kv in stats.items())))
            failures += stats["failures"]
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
