"""Scripts over uninterpreted functions with Boolean arguments, run through
`smt_driver --check-model -o allow_bool_function_args=true` and through
python3-z3; the answers must agree, and z3 must find each sat script
satisfiable with the driver's model asserted. First a fixed list that only
the congruence over equal truth values or the distinctness of true and
false makes unsatisfiable, then seeded random scripts.

  bool_args_oracle.py DRIVER [SCRIPTS] [SEED]
"""

import os
import random
import subprocess
import sys
import tempfile

sys.path.insert(0, "/usr/lib/python3/dist-packages")
import z3  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from corpus import z3_checks_model  # noqa: E402

HEADER = """(declare-sort U 0)
(declare-fun a () U)
(declare-fun b () U)
(declare-fun c () U)
(declare-fun p () Bool)
(declare-fun q () Bool)
(declare-fun r () Bool)
(declare-fun f (Bool U) U)
(declare-fun g (Bool) Bool)
(declare-fun h (Bool Bool) U)
(declare-fun k (Bool) U)
(declare-fun m () (Array Bool U))
(declare-fun s () (Array U Bool))
"""

FIXED = [
    # Congruence: arguments of equal truth value.
    "(assert (= p q))(assert (not (= (k p) (k q))))",
    "(assert (and p q))(assert (not (= (f p a) (f q a))))",
    "(assert (not (= (h p (not q)) (h (not q) p))))(assert (= p (not q)))",
    "(assert (g p))(assert (not (g q)))(assert (= p q))",
    "(assert (= (k (and p q)) a))(assert (= (k (and q p)) b))"
    "(assert (distinct a b))",
    # Distinctness: only two values.
    "(assert (distinct (k p) (k q) (k r)))",
    "(assert (distinct (k true) (k false) (k p)))",
    "(assert (not (= (k true) (k false))))(assert (= (k p) (k true)))"
    "(assert (= (k q) (k false)))(assert (= p q))",
    "(assert (distinct (k (g p)) (k (g q)) (k (g r))))",
    # The same over arrays with a Boolean index or element.
    "(assert (distinct (select m p) (select m q) (select m r)))",
    "(assert (= p q))(assert (not (= (select m p) (select m q))))",
    "(assert (select (store s a p) a))(assert (not p))",
    "(assert (= (store m p a) (store m q b)))(assert (distinct a b))"
    "(assert (= p q))",
    # Congruence over an array argument whose sort holds Booleans.
    "(declare-fun e ((Array Bool U)) Bool)(declare-fun m2 () (Array Bool U))"
    "(assert (e m))(assert (not (e m2)))(assert (= (select m p) (select m2 p)))"
    "(assert (= (select m (not p)) (select m2 (not p))))",
    # Satisfiable only with true and false apart.
    "(assert (not (= (k true) (k false))))",
    "(assert (not (= (k p) (k q))))",
    # Satisfiable: in the model an application (eliminated before the
    # search, or a truth value) has the value of the one over its
    # arguments' truth values.
    "(assert (= c (f p a)))(assert (= a b))",
    "(assert (not p))(assert (not (g p)))",
    # Arrays indexed by arrays: distinct ones differ at an array-valued
    # index; a constant array whose index sort holds Booleans.
    "(declare-fun n () (Array (Array Int Int) Bool))"
    "(declare-fun o () (Array (Array Int Int) Bool))(assert (distinct n o))",
    "(declare-fun w () (Array (Array Int Bool) Int))"
    "(declare-fun i () (Array Int Bool))"
    "(assert (not (= (store ((as const (Array (Array Int Bool) Int)) 0) i 1)"
    " w)))",
    # An array of Booleans that the theories leave without a value.
    "(declare-fun v () (Array (Array Int Bool) Bool))"
    "(declare-fun i () (Array Int Bool))(declare-fun j () (Array Int Bool))"
    "(assert (or (= (select v j) p) (= p (select (store v i p) i))))",
    # A function of arrays whose sorts hold Booleans.
    "(declare-fun e ((Array U Bool)) (Array Bool Bool))"
    "(assert (not (= (e s) (e (store s a p)))))(assert (select (e s) p))",
    # Real elements, integral in the model, at a Boolean index.
    "(declare-fun t () (Array Bool Real))(declare-fun t2 () (Array Bool Real))"
    "(declare-fun z () Real)(assert (= (store t p z) t2))(assert (> z 1.0))",
]
# The fixed scripts from here on are satisfiable.
FIXED_SAT = 9


def z3_answer(text):
    s = z3.Solver()
    s.from_string(HEADER + text)
    return str(s.check())


def arg(rng, depth):
    r = rng.random()
    if depth == 0 or r < 0.4:
        return rng.choice(["p", "q", "r", "true", "false"])
    if r < 0.6:
        return "(not %s)" % arg(rng, depth - 1)
    if r < 0.75:
        return "(g %s)" % arg(rng, depth - 1)
    if r < 0.82:
        return "(= %s %s)" % (term(rng, depth - 1), term(rng, depth - 1))
    if r < 0.9:
        return "(select %s %s)" % (bool_array(rng, depth - 1),
                                   term(rng, depth - 1))
    return "(%s %s %s)" % (rng.choice(["and", "or"]), arg(rng, depth - 1),
                           arg(rng, depth - 1))


def term(rng, depth):
    r = rng.random()
    if depth == 0 or r < 0.35:
        return rng.choice("abc")
    if r < 0.6:
        return "(k %s)" % arg(rng, depth - 1)
    if r < 0.7:
        return "(f %s %s)" % (arg(rng, depth - 1), term(rng, depth - 1))
    if r < 0.8:
        return "(select %s %s)" % (u_array(rng, depth - 1),
                                   arg(rng, depth - 1))
    return "(h %s %s)" % (arg(rng, depth - 1), arg(rng, depth - 1))


def u_array(rng, depth):
    if depth == 0 or rng.random() < 0.5:
        return "m"
    return "(store %s %s %s)" % (u_array(rng, depth - 1), arg(rng, depth - 1),
                                 term(rng, depth - 1))


def bool_array(rng, depth):
    if depth == 0 or rng.random() < 0.5:
        return "s"
    return "(store %s %s %s)" % (bool_array(rng, depth - 1),
                                 term(rng, depth - 1), arg(rng, depth - 1))


def script(rng):
    out = []
    for _ in range(rng.randint(2, 5)):
        f = arg(rng, 3)
        if rng.random() < 0.5:
            f = "(not %s)" % f
        out.append("(assert %s)" % f)
    return "".join(out)


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    rng = random.Random(seed)
    scripts = FIXED + [script(rng) for _ in range(count)]
    failures = 0
    answers = {"sat": 0, "unsat": 0}
    for i, text in enumerate(scripts):
        want = z3_answer(text)
        with tempfile.NamedTemporaryFile("w", suffix=".smt2",
                                         delete=False) as f:
            f.write(HEADER + text + "(check-sat)\n")
        try:
            p = subprocess.run([driver, "--check-model", "--model", "-o",
                                "allow_bool_function_args=true", f.name],
                               capture_output=True, text=True, timeout=60)
            got = {10: "sat", 20: "unsat"}.get(p.returncode,
                                               p.stdout.strip())
            model = [l for l in p.stdout.splitlines()[1:]
                     if l.startswith("(=")]
            if got == "sat" and not z3_checks_model(f.name, model, 60):
                got = "a model z3 rejects: " + " ".join(model)
        finally:
            os.unlink(f.name)
        if i < len(FIXED) - FIXED_SAT and want != "unsat":
            got = "fixture %s, z3 says %s" % (got, want)
        if got != want:
            failures += 1
            print("script %d: got %s (exit %d), want %s\n%s" %
                  (i, got, p.returncode, want, text))
        else:
            answers[want] += 1
    print("%d scripts (%d sat, %d unsat), %d failures" %
          (len(scripts), answers["sat"], answers["unsat"], failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
