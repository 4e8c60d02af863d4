#!/usr/bin/env python3
"""Random small optimisation problems whose objectives or constraints hold
products, through the SMT-LIB driver with --check-model, against
python3-z3. z3's Optimize is not complete over products (it answers
values that are not optimal, or infinities), so its optima are only
counted beside ours; the oracles are these: over integers in a bounded box the optimum is also found by
trying every point; over the reals a reported optimum must be reached (the
driver checks the model) and nothing better may exist (a plain z3 check
of the constraints with a better objective must be unsat). An answer that
is unknown or runs out of time is counted, not failed; a value better or
worse than the optimum fails. Prints the counts and exits 1 on a failure.

  na_optimum.py DRIVER COUNT SEED
"""

import fractions
import itertools
import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, "/usr/lib/python3/dist-packages")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "opt"))
import z3  # noqa: E402
from opt_oracle import rational, sexpr  # noqa: E402

Fr = fractions.Fraction


def num(k):
    return str(k) if k >= 0 else "(- %d)" % -k


def instance(rng, sort):
    names = ["x", "y", "z"][: rng.randint(2, 3)]
    box = {v: (rng.randint(-6, 0), rng.randint(1, 6)) for v in names}
    cons = []
    for v, (lo, hi) in box.items():
        cons.append("(<= %s %s)" % (num(lo), v))
        cons.append("(<= %s %s)" % (v, num(hi)))
    for _ in range(rng.randint(1, 2)):
        a, b = rng.sample(names, 2)
        cons.append("(%s (+ (* %d %s) (* %s %s)) %s)" % (
            rng.choice(["<=", ">="]), rng.randint(1, 3), a,
            num(rng.choice([-2, -1, 1, 2])), b, num(rng.randint(-4, 6))))
    if rng.random() < 0.5:
        a, b = rng.sample(names, 2)
        cons.append("(%s (* %s %s) %s)" % (
            rng.choice(["<=", ">=", "="]), a, b, num(rng.randint(-6, 8))))
    a, b = rng.sample(names, 2)
    objective = rng.choice([
        "(* %s %s)" % (a, b),
        "(+ (* %s %s) %s)" % (a, b, rng.choice(names)),
        "(- (* %s %s) (* 2 %s))" % (a, a, b),
        a,
    ])
    if objective == a and "(* " not in cons[-1]:
        cons.append("(= (* %s %s) %s)" % (a, b, num(rng.randint(-6, 8))))
    text = "(set-logic QF_N%sA)\n" % ("I" if sort == "Int" else "R")
    text += "".join("(declare-fun %s () %s)\n" % (v, sort) for v in names)
    text += "".join("(assert %s)\n" % c for c in cons) + "(check-sat)\n"
    return text, names, box, objective


def ours(driver, path, objective, maximize):
    cmd = [driver, "--check-model",
           "--maximize" if maximize else "--minimize", objective, path]
    try:
        p = subprocess.run(cmd, capture_output=True, text=True, timeout=5)
    except subprocess.TimeoutExpired:
        return "unknown", None
    out = p.stdout
    if out.startswith("unknown") or "no new lemma" in out:
        return "unknown", None
    if p.returncode not in (10, 20) or "(error" in out:
        return "error", out + p.stderr
    if out.startswith("unsat"):
        return "unsat", None
    line = [l for l in out.split("\n") if l.startswith(" (")][0]
    item, _ = sexpr(line[: line.rindex(")") + 1])
    if isinstance(item[1], list) and item[1][0] == "+":
        return "error", "strict optimum " + line
    return "sat", rational(item[1])


def brute(names, box, text, objective, maximize):
    """The optimum over the integer points of the box, by z3 evaluation."""
    decls = z3.parse_smt2_string(text.replace("(check-sat)", ""))
    fs = z3.parse_smt2_string(
        text.replace("(check-sat)", "(declare-fun obj () Int)"
                     "(assert (= obj %s))" % objective))
    vs = {v: z3.Int(v) for v in names}
    obj = z3.Int("obj")
    best = None
    for point in itertools.product(
            *[range(box[v][0], box[v][1] + 1) for v in names]):
        sub = [(vs[v], z3.IntVal(k)) for v, k in zip(names, point)]
        if not all(z3.is_true(z3.simplify(z3.substitute(f, *sub)))
                   for f in decls):
            continue
        val = z3.simplify(z3.substitute(
            [f for f in fs if z3.is_eq(f) and f.arg(0).eq(obj)][0].arg(1),
            *sub)).as_long()
        if best is None or (val > best if maximize else val < best):
            best = val
    return best


def nothing_better(text, objective, maximize, value):
    s = z3.Solver()
    s.set("timeout", 30000)
    bound = "(/ %d %d)" % (abs(value.numerator), value.denominator)
    if value < 0:
        bound = "(- %s)" % bound
    s.from_string(text.replace("(check-sat)", "") + "(assert (%s %s %s))" % (
        ">" if maximize else "<", objective, bound))
    return s.check()


def z3_optimum(text, objective, maximize):
    """z3's Optimize on the same problem, None when it gives no number."""
    o = z3.Optimize()
    o.set("timeout", 5000)
    o.from_string(text.replace("(check-sat)", ""))
    goal = z3.parse_smt2_string(
        text.replace("(check-sat)", "(declare-fun obj () %s)(assert (= obj %s))"
                     % ("Int" if "QF_NIA" in text else "Real", objective)))[-1]
    o.add(goal)
    h = o.maximize(goal.arg(0)) if maximize else o.minimize(goal.arg(0))
    if o.check() != z3.sat:
        return None
    v = h.value()
    if z3.is_int_value(v):
        return Fr(v.as_long())
    if not z3.is_rational_value(v):
        return None
    return Fr(v.numerator_as_long(), v.denominator_as_long())


def main():
    driver, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    rng = random.Random(seed)
    counts = {"right": 0, "unknown": 0, "failed": 0, "z3": 0, "z3 agrees": 0}
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "p.smt2")
        for i in range(count):
            sort = "Int" if i % 2 == 0 else "Real"
            text, names, box, objective = instance(rng, sort)
            maximize = rng.random() < 0.5
            with open(path, "w") as f:
                f.write(text)
            answer, value = ours(driver, path, objective, maximize)
            theirs = z3_optimum(text, objective, maximize)
            counts["z3"] += theirs is not None
            counts["z3 agrees"] += theirs is not None and theirs == value
            fault = None
            if answer == "error":
                fault = value
            elif answer == "unknown":
                counts["unknown"] += 1
                continue
            elif sort == "Int":
                best = brute(names, box, text, objective, maximize)
                if best is None and answer != "unsat":
                    fault = "sat, but no point satisfies the constraints"
                elif best is not None and (answer != "sat" or value != best):
                    fault = "%s %s, optimum %s" % (answer, value, best)
            else:
                s = z3.Solver()
                s.from_string(text)
                status = s.check()
                if (answer == "unsat") != (status == z3.unsat):
                    fault = "%s, z3 %s" % (answer, status)
                elif answer == "sat" and nothing_better(
                        text, objective, maximize, value) != z3.unsat:
                    fault = "value %s is not the optimum" % value
            if fault is not None:
                counts["failed"] += 1
                print("FAIL %s %s:\n%s%s" % (
                    "max" if maximize else "min", objective, text, fault))
            else:
                counts["right"] += 1
    print("products in objectives: %d right, %d unknown, %d failed; "
          "z3's Optimize: %d optima, %d equal to ours" % (
              counts["right"], counts["unknown"], counts["failed"],
              counts["z3"], counts["z3 agrees"]))
    sys.exit(1 if counts["failed"] else 0)


if __name__ == "__main__":
    main()
