"""Seeded random weighted soft formulas through the `dravik` driver, checked
against python3-z3's Optimize with add_soft.

  soft_oracle.py DRIVER [COUNT] [SEED] [VARIANT,...] [LOGIC,...]

COUNT instances per skeleton (QF_UF, QF_LIA, QF_BV), each with 5 to 60
soft clauses of integer or rational weight under one or two ids. Variants:
la, seq, car ("opt.asoft.encoding") and maxres ("opt.maxsmt_engine", with
cores from proofs; maxres-a with cores from assumptions, maxres-np as
maxres-a with "opt.asoft.prefer_pbterms" false), each with the
cost of the first id minimised through the box engine, and lex (two ids,
lexicographic, seq encoding). For every run the optimum must
equal z3's, the model must make every hard formula true, and the soft
formulas true in the model must give the optimum cost; z3 must also find
the hard part satisfiable together with that truth assignment. Prints one
line per variant and exits 1 on any failure.
"""

import fractions
import random
import subprocess
import sys

sys.path.insert(0, "/usr/lib/python3/dist-packages")
import z3  # noqa: E402

Fr = fractions.Fraction
VARIANTS = {
    "la": ["-o", "opt.asoft.encoding=la"],
    "seq": ["-o", "opt.asoft.encoding=seq"],
    "car": ["-o", "opt.asoft.encoding=car"],
    "maxres": ["-o", "opt.maxsmt_engine=maxres"],
    "maxres-a": ["-o", "opt.maxsmt_engine=maxres",
                 "-o", "unsat_core_generation=3",
                 "-o", "preprocessor.toplevel_propagation=false"],
    "maxres-np": ["-o", "opt.maxsmt_engine=maxres",
                  "-o", "unsat_core_generation=3",
                  "-o", "preprocessor.toplevel_propagation=false",
                  "-o", "opt.asoft.prefer_pbterms=false"],
    "lex": ["-o", "opt.asoft.encoding=seq", "-o", "opt.priority=lex"],
}


# ---- Instances ----

def skeleton(rng, logic):
    """Declarations and an atom maker."""
    if logic == "QF_UF":
        us = ["u%d" % i for i in range(4)]
        ps = ["p%d" % i for i in range(4)]
        decls = "(declare-sort U 0)\n(declare-fun f (U) U)\n"
        decls += "".join("(declare-fun %s () U)\n" % u for u in us)
        decls += "".join("(declare-fun %s () Bool)\n" % p for p in ps)

        def atom():
            k = rng.randrange(3)
            if k == 0:
                return rng.choice(ps)
            if k == 1:
                return "(= %s %s)" % (rng.choice(us), rng.choice(us))
            return "(= (f %s) %s)" % (rng.choice(us), rng.choice(us))
        return decls, [], atom
    if logic == "QF_LIA":
        xs = ["x%d" % i for i in range(4)]
        decls = "".join("(declare-fun %s () Int)\n" % x for x in xs)
        bounds = ["(<= (- 6) %s)" % x for x in xs] + ["(<= %s 6)" % x for x in xs]

        def atom():
            a, b = rng.sample(xs, 2)
            c, d = rng.randint(-3, 3), rng.randint(-3, 3)
            k = rng.randint(-6, 6)
            lhs = "(+ (* %s %s) (* %s %s))" % (num(c), a, num(d), b)
            return "(%s %s %s)" % (rng.choice(["<=", ">=", "="]), lhs, num(k))
        return decls, bounds, atom
    bs = ["a", "b", "c"]
    decls = "".join("(declare-fun %s () (_ BitVec 8))\n" % b for b in bs)

    def atom():
        k = "(_ bv%d 8)" % rng.randrange(256)
        x, y = rng.choice(bs), rng.choice(bs)
        return rng.choice([
            "(bvule (bvadd %s %s) %s)" % (x, y, k),
            "(bvslt %s %s)" % (x, y),
            "(= (bvand %s %s) %s)" % (x, k, y),
            "(bvuge %s %s)" % (x, k),
        ])
    return decls, [], atom


def num(k):
    return str(k) if k >= 0 else "(- %d)" % -k


def clause(rng, atom, width):
    lits = [atom() if rng.random() < 0.6 else "(not %s)" % atom()
            for _ in range(rng.randint(1, width))]
    return lits[0] if len(lits) == 1 else "(or %s)" % " ".join(lits)


def weight(rng):
    if rng.random() < 0.6:
        return Fr(rng.randint(1, 9))
    return Fr(rng.randint(1, 19), rng.choice([2, 3, 4, 10]))


def wtext(w):
    if w.denominator == 1:
        return str(w.numerator)
    return "(/ %d %d)" % (w.numerator, w.denominator)


def instance(rng, logic, ids):
    decls, hard, atom = skeleton(rng, logic)
    hard = hard + [clause(rng, atom, 3) for _ in range(rng.randint(1, 5))]
    soft = []
    for _ in range(rng.randint(5, 60)):
        soft.append((clause(rng, atom, 2), weight(rng), rng.choice(ids)))
    return decls, hard, soft


# ---- Oracle ----

def z3_optimum(logic, decls, hard, soft, ids, priority):
    fs = z3.parse_smt2_string(decls + "".join(
        "(assert %s)\n" % f for f in hard + [s for s, _, _ in soft]))
    H, S = list(fs)[: len(hard)], list(fs)[len(hard):]
    o = z3.Optimize()
    o.set(priority=priority)
    o.add(H)
    handles = {}
    # z3 ranks the ids by first use: add them in the order minimised.
    for i in ids:
        for s, (_, w, j) in zip(S, soft):
            if j == i:
                handles[i] = o.add_soft(s, str(w), i)
    r = o.check()
    if r != z3.sat:
        return str(r), None, H, S
    return "sat", [as_fr(handles[i].value()) if i in handles else Fr(0)
                   for i in ids], H, S


def as_fr(v):
    v = z3.simplify(v)
    return Fr(v.as_fraction()) if z3.is_rational_value(v) else Fr(str(v))


def parse_value(text):
    text = text.strip()
    if text.startswith("(-"):
        return -parse_value(text[2:-1])
    if text.startswith("(/"):
        a, b = text[2:-1].split()
        return Fr(parse_value(a)) / parse_value(b)
    return Fr(text)


def values(out):
    """The (term value) pairs of a get-value answer, in order."""
    pairs, depth, start = [], 0, None
    body = out.strip()[1:-1]
    for i, ch in enumerate(body):
        if ch == "(":
            if depth == 0:
                start = i
            depth += 1
        elif ch == ")":
            depth -= 1
            if depth == 0:
                pairs.append(body[start + 1:i])
    res = []
    for p in pairs:
        # The value is the last top-level item of the pair.
        d, cut = 0, None
        for i in range(len(p) - 1, -1, -1):
            if p[i] == ")":
                d += 1
            elif p[i] == "(":
                d -= 1
            if d == 0 and (p[i] == " " and (i + 1 < len(p))):
                cut = i
                break
        res.append(p[cut + 1:].strip())
    return res


def run(driver, variant, decls, hard, soft, ids):
    script = ["(set-option :produce-models true)", decls]
    script += ["(assert %s)" % h for h in hard]
    script += ["(assert-soft %s :weight %s :id %s)" % (s, wtext(w), i)
               for s, w, i in soft]
    script += ["(minimize %s)" % i for i in ids]
    script += ["(check-sat)",
               "(get-value (%s))" % " ".join(ids),
               "(get-value (%s))" % " ".join(hard),
               "(get-value (%s))" % " ".join(s for s, _, _ in soft)]
    p = subprocess.run([driver] + VARIANTS[variant] + ["-T", "60", "-"],
                       input="\n".join(script) + "\n", capture_output=True,
                       text=True, timeout=120)
    lines = [ln for ln in p.stdout.split("\n") if ln.strip()]
    if not lines or lines[0] not in ("sat", "unsat", "unknown"):
        return "error: " + (p.stdout + p.stderr)[:300], None, None, None
    if lines[0] != "sat":
        return lines[0], None, None, None
    rest = "\n".join(lines[1:])
    blocks, depth, cur = [], 0, ""
    for ch in rest:
        cur += ch
        if ch == "(":
            depth += 1
        elif ch == ")":
            depth -= 1
            if depth == 0:
                blocks.append(cur.strip())
                cur = ""
    if len(blocks) != 3:
        return "error: " + rest[:300], None, None, None
    opt = [parse_value(v) for v in values(blocks[0])]
    hard_vals = values(blocks[1])
    soft_vals = values(blocks[2])
    return "sat", opt, hard_vals, soft_vals


def check_one(driver, variant, logic, rng):
    ids = ["g", "h"] if variant == "lex" else ["g"]
    decls, hard, soft = instance(rng, logic, ids)
    priority = "lex" if variant == "lex" else "box"
    zr, zopt, H, S = z3_optimum(logic, decls, hard, soft, ids, priority)
    r, opt, hv, sv = run(driver, variant, decls, hard, soft, ids)
    if r != zr:
        return "answer %s, z3 %s" % (r, zr)
    if r != "sat":
        return None
    if opt != zopt:
        return "optimum %s, z3 %s" % (opt, zopt)
    if any(v != "true" for v in hv):
        return "model falsifies a hard formula"
    cost = {i: Fr(0) for i in ids}
    for (s, w, i), v in zip(soft, sv):
        if v == "false":
            cost[i] += w
    if [cost[i] for i in ids] != opt:
        return "model cost %s, optimum %s" % ([cost[i] for i in ids], opt)
    s = z3.Solver()
    s.add(H)
    s.add([f if v == "true" else z3.Not(f) for f, v in zip(S, sv)])
    if s.check() != z3.sat:
        return "z3 refutes the model's soft assignment"
    return None


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    variants = sys.argv[4].split(",") if len(sys.argv) > 4 else list(VARIANTS)
    logics = (sys.argv[5].split(",") if len(sys.argv) > 5
              else ["QF_UF", "QF_LIA", "QF_BV"])
    failed = False
    for variant in variants:
        rng = random.Random("%d-%s" % (seed, variant))
        runs, bad = 0, []
        for logic in logics:
            for k in range(count):
                runs += 1
                why = check_one(driver, variant, logic, rng)
                if why is not None:
                    bad.append("%s #%d: %s" % (logic, k, why))
        print("%-8s %4d instances, %d failures" % (variant, runs, len(bad)))
        for b in bad[:10]:
            print("   ", b)
        failed |= bool(bad)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
