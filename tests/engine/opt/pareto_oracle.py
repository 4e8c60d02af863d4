"""Seeded random Pareto fronts through the `dravik` driver, checked against
python3-z3's Optimize with priority pareto.

  pareto_oracle.py DRIVER [COUNT] [SEED] [KIND,...]

COUNT instances per kind (bounded LIA over small non-negative boxes, "liaw"
bounded LIA with negative bounds, disequalities, disjunctions and weighted
objectives, and 6-bit unsigned bit-vectors; 2 or 3 objectives, each
minimised or maximised). The driver checks again and
again under "opt.priority" par with each "opt.par.engine" until it answers
unsat; the points it reports must be exactly z3's front, each once. Prints
one line per engine and exits 1 on any failure.
"""

import random
import subprocess
import sys

sys.path.insert(0, "/usr/lib/python3/dist-packages")
import z3  # noqa: E402


def num(k):
    return "(- %d)" % -k if k < 0 else "%d" % k


def instance(rng, kind):
    if kind == "lia":
        xs = ["x0", "x1", "x2"]
        decls = "".join("(declare-fun %s () Int)\n" % x for x in xs)
        cons = ["(<= 0 %s)" % x for x in xs] + ["(<= %s 4)" % x for x in xs]
        for _ in range(rng.randint(1, 3)):
            a, b = rng.sample(xs, 2)
            cons.append("(<= (+ (* %d %s) (* %d %s)) %d)" % (
                rng.randint(1, 3), a, rng.randint(1, 3), b, rng.randint(3, 9)))
        objs = [rng.choice(xs) if rng.random() < 0.6 else
                "(+ %s %s)" % tuple(rng.sample(xs, 2))
                for _ in range(rng.randint(2, 3))]
    elif kind == "liaw":
        xs = ["x0", "x1", "x2"]
        decls = "".join("(declare-fun %s () Int)\n" % x for x in xs)
        cons = ["(<= %s %s)" % (num(rng.randint(-4, 0)), x) for x in xs]
        cons += ["(<= %s %d)" % (x, rng.randint(1, 5)) for x in xs]
        for _ in range(rng.randint(1, 4)):
            a, b = rng.sample(xs, 2)
            lin = "(+ (* %s %s) (* %s %s))" % (
                num(rng.choice([-3, -2, -1, 1, 2, 3])), a,
                num(rng.choice([-3, -2, -1, 1, 2, 3])), b)
            k = rng.random()
            if k < 0.5:
                cons.append("(<= %s %s)" % (lin, num(rng.randint(-2, 8))))
            elif k < 0.7:
                cons.append("(distinct %s %s)" % (lin, num(rng.randint(-2, 4))))
            else:
                cons.append("(or (<= %s %s) (>= %s %d))" % (
                    a, num(rng.randint(-2, 2)), b, rng.randint(0, 4)))

        def obj():
            a, b = rng.sample(xs, 2)
            r = rng.random()
            if r < 0.4:
                return a
            if r < 0.7:
                return "(+ %s %s)" % (a, b)
            return "(- (* %d %s) %s)" % (rng.randint(2, 3), a, b)
        objs = [obj() for _ in range(rng.randint(2, 3))]
    else:
        xs = ["a", "b", "c"]
        decls = "".join("(declare-fun %s () (_ BitVec 6))\n" % x for x in xs)
        cons = []
        for _ in range(rng.randint(1, 3)):
            a, b = rng.sample(xs, 2)
            cons.append("(bvule (bvadd %s %s) (_ bv%d 6))" % (
                a, b, rng.randint(5, 40)))
        cons += ["(bvule %s (_ bv30 6))" % x for x in xs]
        objs = [rng.choice(xs) for _ in range(rng.randint(2, 3))]
    goals = [rng.choice(["minimize", "maximize"]) for _ in objs]
    return decls, cons, list(zip(goals, objs))


def z3_front(decls, cons, objs):
    fs = z3.parse_smt2_string(decls + "".join(
        "(assert %s)\n" % c for c in cons) + "".join(
        "(assert (= %s %s))\n" % (o, o) for _, o in objs))
    o = z3.Optimize()
    o.set(priority="pareto")
    o.add(list(fs)[: len(cons)])
    terms = [f.arg(0) for f in list(fs)[len(cons):]]
    hs = [o.minimize(t) if g == "minimize" else o.maximize(t)
          for (g, _), t in zip(objs, terms)]
    front = []
    while o.check() == z3.sat:
        front.append(tuple(str(h.value()) for h in hs))
    return front


def sexprs(text):
    stack = [[]]
    tok = ""
    for ch in text + " ":
        if ch in "() \n\t":
            if tok:
                stack[-1].append(tok)
                tok = ""
            if ch == "(":
                stack.append([])
            elif ch == ")" and len(stack) > 1:
                done = stack.pop()
                stack[-1].append(done)
        else:
            tok += ch
    return stack[0]


def value(e):
    if isinstance(e, list):
        if e[0] == "-":
            return str(-int(value(e[1])))
        if e[0] == "_":
            return e[1][2:]
    if e.startswith("#b"):
        return str(int(e[2:], 2))
    if e.startswith("#x"):
        return str(int(e[2:], 16))
    return e


def ours(driver, engine, decls, cons, objs, rounds):
    script = ["(set-option :produce-models true)", decls]
    script += ["(assert %s)" % c for c in cons]
    script += ["(%s %s)" % (g, o) for g, o in objs]
    script += ["(check-sat)\n(get-objectives)"] * (rounds - 1)
    script += ["(check-sat)"]
    p = subprocess.run([driver, "-o", "opt.priority=par",
                        "-o", "opt.par.engine=" + engine, "-T", "60", "-"],
                       input="\n".join(script) + "\n", capture_output=True,
                       text=True, timeout=120)
    points, answers = [], []
    for e in sexprs(p.stdout):
        if e in ("sat", "unsat", "unknown"):
            answers.append(e)
        elif isinstance(e, list) and e and e[0] == "objectives":
            points.append(tuple(
                value(entry[1]) if isinstance(entry, list) and len(entry) == 2
                else "?" for entry in e[1:]))
        elif isinstance(e, list) and e and e[0] == "error":
            answers.append("error")
    return answers, points


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 10
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    kinds = sys.argv[4].split(",") if len(sys.argv) > 4 else ["lia", "bv"]
    failed = False
    for engine in ("gia", "lex"):
        rng = random.Random("%d" % seed)
        runs, bad = 0, []
        for kind in kinds:
            for k in range(count):
                runs += 1
                decls, cons, objs = instance(rng, kind)
                front = z3_front(decls, cons, objs)
                answers, points = ours(driver, engine, decls, cons, objs,
                                       len(front) + 1)
                n = len(front)
                want = ["sat"] * n + ["unsat"]
                if answers != want:
                    bad.append("%s #%d: answers %s, z3 front of %d" %
                               (kind, k, answers, n))
                elif sorted(points[:n]) != sorted(front):
                    bad.append("%s #%d: front %s, z3 %s" %
                               (kind, k, sorted(points[:n]), sorted(front)))
        print("%-4s %4d instances, %d failures" % (engine, runs, len(bad)))
        for b in bad[:10]:
            print("   ", b)
        failed |= bool(bad)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
