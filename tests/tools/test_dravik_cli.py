"""The dravik command line as a user runs it: answers of the CI subset of
the shared SMT-LIB files, an interactive script against z3, limits,
interruption and bad input."""
import concurrent.futures
import pathlib
import re
import shutil
import signal
import subprocess
import sys
import time

import pytest
from pyvesko import _pyvesko

BUILD = pathlib.Path(_pyvesko.__file__).resolve().parents[2]
DRAVIK = BUILD / "bin" / "dravik"
ROOT = pathlib.Path(__file__).resolve().parents[2]
DATA = ROOT / ".." / "shared" / "data" / "smt2"
sys.path.insert(0, str(ROOT / "tests" / "engine"))
import corpus  # noqa: E402

pytestmark = pytest.mark.skipif(not DRAVIK.exists(), reason="dravik is not built")


def dravik(*args, stdin=None, timeout=60):
    return subprocess.run([str(DRAVIK), *map(str, args)], input=stdin,
                          capture_output=True, text=True, timeout=timeout)


def test_the_ci_subset_gives_the_manifest_status():
    if not DATA.exists():
        pytest.skip("the shared SMT-LIB data is not at hand")
    status = corpus.read_manifest(str(DATA))
    files = corpus.read_listing(str(ROOT / "tests" / "engine" / "env" / "smt_subset.txt"), status)

    def answer(name):
        run = dravik(DATA / name, timeout=60)
        lines = [l for l in run.stdout.splitlines() if l in ("sat", "unsat", "unknown")]
        return name, lines[-1] if lines else run.stdout + run.stderr

    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        wrong = [(n, a) for n, a in pool.map(answer, files) if a != status[n]]
    assert not wrong
    assert len(files) > 40


# Twenty commands with push and pop; the lines compared are those of the
# commands both solvers print the same way (not get-model's layout).
SCRIPT = """(set-logic QF_UFLIA)
(declare-fun x () Int)
(declare-fun y () Int)
(declare-fun f (Int) Int)
(define-fun d () Int (- x y))
(assert (and (<= 0 x) (<= x 5) (<= 0 y) (<= y 5)))
(assert (= (f x) (+ y 1)))
(push 1)
(assert (> d 4))
(check-sat)
(get-value (x y d (f x)))
(pop 1)
(push 1)
(assert (and (> d 5)))
(check-sat)
(pop 1)
(assert (= x 3))
(check-sat)
(get-value (x (f 3)))
(get-model)
"""


def test_an_interactive_script_answers_as_z3_does():
    ours = dravik(stdin=SCRIPT)
    assert ours.returncode == 0, ours.stdout + ours.stderr
    lines = ours.stdout.splitlines()
    assert lines[0] == "sat"
    assert lines[1:5] == ["((x 5)", " (y 0)", " (d 5)", " ((f x) 1))"]
    assert lines[5:7] == ["unsat", "sat"]
    assert lines[7].startswith("((x 3)")
    assert "(define-fun x () Int 3)" in ours.stdout
    if shutil.which("z3") is None:
        return
    theirs = subprocess.run(["z3", "-in"], input=SCRIPT, capture_output=True,
                            text=True, timeout=30).stdout.splitlines()
    answers = [l for l in theirs if l in ("sat", "unsat", "unknown")]
    assert [l for l in lines if l in ("sat", "unsat", "unknown")] == answers
    assert theirs[1:5] == lines[1:5]


def test_get_value_reads_the_functions_as_get_model_prints_them():
    # (f 7) and (g 4) lie outside the model's entries: their values are the
    # printed definitions' defaults, also inside other terms.
    run = dravik(stdin="""(declare-fun f (Int) Int)
(declare-fun g (Int Int) Bool)
(assert (= (f 1) 5))
(assert (= (f 2) 6))
(assert (g 3 (f 1)))
(assert (not (g 4 4)))
(check-sat)
(get-model)
(get-value ((f 7) (+ (f (f 9)) 1) (g 4 (f 2)) (g 0 0) (f 1)))
""")
    assert run.returncode == 0, run.stdout + run.stderr
    model, values = run.stdout.split("\n)\n")
    assert model.startswith("sat\n(")
    if shutil.which("z3") is None:
        return
    # z3 evaluates the same terms under the printed definitions.
    pairs = values.strip()[1:-1].replace("\n", " ")
    script = (model[len("sat\n("):] +
              "(assert (not (and %s)))(check-sat)\n" %
              " ".join("(= %s)" % p for p in split_pairs(pairs)))
    z3 = subprocess.run(["z3", "-in"], input=script, capture_output=True,
                        text=True, timeout=30)
    assert z3.stdout.strip() == "unsat", script + z3.stdout


def test_get_value_of_terms_over_divisions_by_zero_holds_together():
    # (mod x 0) is open but a function of x: the values of one answer must
    # agree with each other. Over an open division the whole term took the
    # default 0, here impossible since (mod _ 16) lies in [0, 15].
    d = "(define-fun d ((x Int)) Int (+ (mod (mod x 0) x) (* (- 9) x)))\n"
    run = dravik(stdin="""(declare-fun v () Int)
(declare-fun r () Real)
""" + d + """(assert (= (* 2 v) 6))
(check-sat)
(get-model)
(get-value ((d 16) (mod 16 0) (+ (mod (mod 16 0) 16) (- 144)) (div v 0)
            (+ (div v 0) (div 3 0)) (+ (/ r 0.0) (to_real (div 5 0)))))
""")
    assert run.returncode == 0 and "error" not in run.stdout, run.stdout
    model, values = run.stdout.split("\n)\n")
    facts = d + "".join("(assert (= %s))" % p for p in
                        split_pairs(values.strip()[1:-1].replace("\n", " ")))
    assert z3_rejects(model + "\n)", facts) is None, values


def test_values_over_divisions_by_zero_asked_one_by_one_hold_together():
    # Each answer fixes the open divisions it reads, so a later one must not
    # contradict it (it did through a remainder whose class was known).
    decls = "(declare-fun v () Int)"
    terms = ["(mod (- 2) v)", "(mod 0 v)"]
    run = dravik(stdin=decls + "(check-sat)" +
                 "".join(f"(get-value ({t}))" for t in terms))
    lines = run.stdout.split("\n", 1)
    assert lines[0] == "sat" and "error" not in run.stdout, run.stdout
    pairs = [p for answer in split_pairs(lines[1]) for p in split_pairs(answer)]
    assert len(pairs) == len(terms), run.stdout
    if shutil.which("z3") is None:
        return
    facts = "".join(f"(assert (= {p}))" for p in pairs)
    z3 = subprocess.run(["z3", "-in"], input=decls + facts + "(check-sat)",
                        capture_output=True, text=True, timeout=30)
    assert z3.stdout.strip() == "sat", run.stdout


def split_pairs(text):
    """The (term value) pairs of a get-value answer, without their parentheses."""
    out, depth, start = [], 0, None
    for i, ch in enumerate(text):
        if ch == "(":
            depth += 1
            if depth == 1:
                start = i + 1
        elif ch == ")":
            depth -= 1
            if depth == 0:
                out.append(text[start:i])
    return out


def test_models_and_cores_of_a_script(tmp_path):
    run = dravik(stdin="""(set-option :produce-unsat-cores true)
(declare-fun p () Bool)
(declare-fun g (Bool Int) Int)
(assert (! (= (g true 1) 2) :named a))
(assert (! (= (g p 1) 3) :named b))
(assert (! p :named c))
(assert (! (> (g false 0) 0) :named e))
(check-sat)
(get-unsat-core)
(echo "done")
""")
    assert run.stdout.splitlines()[0] == "unsat"
    assert sorted(run.stdout.splitlines()[1].strip("()").split()) == ["a", "b", "c"]
    assert run.stdout.splitlines()[2] == "done"


def test_reset_assertions_drops_assertions_levels_and_names():
    script = """(set-option :produce-unsat-cores true)
(declare-const x Int)
(push 1)
(assert (! (> x 0) :named a))
(assert (! (< x 0) :named b))
(check-sat)
(reset-assertions)
(check-sat)
(assert (! (< x 0) :named e))
(assert (! (> x (- 2)) :named c))
(assert (! (distinct x (- 1)) :named d))
(check-sat)
(get-unsat-core)
"""
    lines = dravik(stdin=script).stdout.splitlines()
    assert lines[:3] == ["unsat", "sat", "unsat"]
    assert sorted(lines[3].strip("()").split()) == ["c", "d", "e"]
    if shutil.which("z3") is not None:
        theirs = subprocess.run(["z3", "-in"], input=script, capture_output=True,
                                text=True, timeout=30).stdout.splitlines()
        assert theirs[:3] == lines[:3]


def test_a_core_names_no_assertion_of_a_popped_level():
    # Both assertions are the term false; the first one's name goes with
    # its level.
    lines = dravik(stdin="""(set-option :produce-unsat-cores true)
(declare-const x Int)
(declare-const y Int)
(push 1)
(assert (! (<= (+ x 1) x) :named gone))
(check-sat)
(get-unsat-core)
(pop 1)
(assert (! (distinct y y) :named kept))
(check-sat)
(get-unsat-core)
""").stdout.splitlines()
    assert lines == ["unsat", "(gone)", "unsat", "(kept)"]


def test_integral_real_values_read_back_as_reals():
    facts = "(and (= r 2) (= s (- 3)) (= x 4) (= (f r) (/ 1 2)) (= (f s) 7))"
    run = dravik(stdin="""(set-logic QF_UFLIRA)
(declare-fun r () Real)
(declare-fun s () Real)
(declare-fun x () Int)
(declare-fun f (Real) Real)
(assert %s)
(check-sat)
(get-model)
(get-value (r s (f 3)))
""" % facts)
    lines = run.stdout.splitlines()
    assert lines[0] == "sat", run.stdout
    assert "(define-fun r () Real 2.0)" in run.stdout
    assert "(define-fun s () Real (- 3.0))" in run.stdout
    assert "(define-fun x () Int 4)" in run.stdout
    assert lines[-3:] == ["((r 2.0)", " (s (- 3.0))", " ((f 3) 7.0))"]
    if shutil.which("z3") is None:
        return
    model = run.stdout[run.stdout.index("(\n") + 1:run.stdout.index("\n)\n")]
    z3 = subprocess.run(["z3", "-in"], input=model + "\n(assert (not %s))"
                        "(check-sat)\n" % facts, capture_output=True,
                        text=True, timeout=30)
    assert z3.stdout.strip() == "unsat", model + z3.stdout


def test_a_check_after_a_pop_values_what_branch_and_bound_left_out():
    # The internal branch and bound of the first checks leaves out
    # constraints that the pop retracts; the model of the last check must
    # not read them.
    script = """(set-logic QF_ALIA)
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun x2 () Int)
(declare-fun x3 () Int)
(declare-fun p1 () Bool)
(declare-fun a () (Array Int Int))
(declare-fun b () (Array Int Int))
(push 1)
(assert (=> (= (store b (+ x1 x1) x3) a) (or (>= (ite (not (<= x0 (div 0 3))) x1 x1) (abs x3)) (xor (distinct (select b x1) (select b 1)) (< (select b 3) (ite (not p1) (- 1) x0))) (=> (= (mod x2 2) (select b x2)) (not (<= (div x1 3) (ite (not (< (* 2 x3) (* 1 x1))) 5 x1)))))))
(check-sat)
(assert (xor p1 (>= (select a x3) 1)))
(check-sat)
(pop 1)
(check-sat)
"""
    run = dravik(stdin=script)
    assert run.stdout.splitlines() == ["sat", "sat", "sat"], run.stdout


def z3_rejects(model, facts):
    """None when z3 finds the assertions `facts` true under the definitions
    of a get-model answer (or z3 is missing), else the model and z3's
    answer."""
    if shutil.which("z3") is None:
        return None
    body = model[model.index("(\n") + 1:model.rindex("\n)")]
    z3 = subprocess.run(["z3", "-in"], input=body + "\n" + facts
                        + "(check-sat)\n", capture_output=True, text=True,
                        timeout=30)
    return None if z3.stdout.strip() == "sat" else body + z3.stdout


def test_a_pop_keeps_the_interface_terms_of_the_atoms_below_it():
    # (f x0) is an interface term of the level-0 atom; the popped level's
    # array indices name it again, and the pop must not take it away: the
    # arithmetic solver's value of (f x0) is the one the atom needs.
    decls = """(set-logic QF_AUFLIA)
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun p0 () Bool)
(declare-fun p1 () Bool)
(declare-fun f (Int) Int)
(declare-fun g (Int Int) Int)
(declare-fun a () (Array Int Int))
(declare-fun b () (Array Int Int))
"""
    fact = "(assert (or (not (>= (f x0) x1)) p1))\n"
    popped = ("(assert (ite (not (<= (- x0) x1)) (= (store (store a x1 3) "
              "(f x0) (ite (<= x0 x0) x0 x1)) (store (store a (- 2) x0) "
              "(g x1 (- 2)) x1)) (= (store (store a 1 2) (abs x1) (ite p0 "
              "(- 2) x0)) (store (store b x1 x1) x1 (ite (distinct x0 "
              "(select b (- 2))) x0 x0)))))\n")
    run = dravik(stdin=decls + fact + "(push 1)\n" + popped
                 + "(check-sat)\n(pop 1)\n(check-sat)\n(get-model)\n")
    assert run.stdout.startswith("sat\nsat\n"), run.stdout
    assert "error" not in run.stdout, run.stdout
    assert z3_rejects(run.stdout, fact) is None


def test_an_index_of_a_declared_sort_has_the_array_solver_value():
    # s is true only at the value of (k i): k's value there must be it.
    fact = "(assert (select s (k i)))\n(assert (not (select s i)))\n"
    run = dravik(stdin="(declare-sort U 0)\n(declare-fun s () (Array U Bool))\n"
                 "(declare-fun i () U)\n(declare-fun k (U) U)\n" + fact
                 + "(check-sat)\n(get-model)\n")
    assert run.stdout.startswith("sat\n("), run.stdout
    # Abstract values are constants of their own to z3, all distinct.
    names = sorted(set(re.findall(r"\(as (@[\w.]+) \|U\|\)", run.stdout)))
    model = re.sub(r"\(as (@[\w.]+) \|U\|\)", r"|\1|", run.stdout)
    decls = "(declare-sort U 0)\n" + "".join(
        "(declare-const |%s| U)\n" % n for n in names)
    if len(names) > 1:
        decls += "(assert (distinct %s))\n" % " ".join("|%s|" % n for n in names)
    model = model.replace("(\n", "(\n" + decls, 1)
    assert z3_rejects(model, fact) is None


DELAYED_ALIEN = [
    # The then-branch needs (= (select a x2) x2) false or p0 false.
    ("""(declare-fun x2 () Int)
(declare-fun p0 () Bool)
(declare-fun p1 () Bool)
(declare-fun p2 () Bool)
(declare-fun f (Int) Int)
(declare-fun a () (Array Int Int))
""", "(assert (ite (> (- (f x2)) x2) (= (=> (= (select a x2) x2) (not p0))"
     " (and (not p0) p0)) p2))\n", "(push 1)\n", "(check-sat-assuming (p1 p2))",
     "(assert p1)\n(assert p2)\n"),
    ("""(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun x2 () Int)
(declare-fun x3 () Int)
(declare-fun p0 () Bool)
(declare-fun a () (Array Int Int))
(declare-fun b () (Array Int Int))
""", "(assert (and (not (> (mod x0 2) (- x3))) (not (= (select a x0) x1))"
     " (= x0 x1)))\n(assert (=> (or (= (not (distinct x3 5)) (not (>= (abs x3)"
     " x3))) (not (distinct x1 (ite (not (= (store (store a x0 x1) (select b"
     " x1) (select a x3)) (store (store a x3 x3) (- x0 x3) x1))) x1 0)))) (or"
     " (xor (= (store (store b x0 x2) (select a x1) (ite (not p0) x1 (- 2)))"
     " (store a (ite (not p0) x2 x2) (div x1 2))) (< (ite (not p0) (- 1) 1)"
     " (ite (= (abs x0) x3) 7 x2))) (and (> x0 (- x2)) (not p0) p0))))\n",
     "", "(check-sat)", ""),
]


@pytest.mark.parametrize("decls,facts,push,check,assumed", DELAYED_ALIEN)
def test_delayed_alien_equalities_hold_in_the_model(decls, facts, push,
                                                    check, assumed):
    run = dravik("-o", "theory.la.delay_alien=true",
                 stdin="(set-logic QF_AUFLIA)\n" + decls + push + facts
                 + check + "\n(get-model)\n")
    assert run.stdout.startswith("sat\n("), run.stdout
    assert z3_rejects(run.stdout, facts + assumed) is None


def test_a_check_after_a_pop_keeps_the_array_lemmas_of_the_popped_check():
    # Lemmas on demand: the write lemmas of the first check lived in the
    # popped level; the second check's model falsified the store equality.
    decls = """(declare-fun i0 () Int)
(declare-fun i1 () Int)
(declare-fun v0 () (_ BitVec 4))
(declare-fun a1 () (Array Int Int))
"""
    fact = ("(assert (= (store (store ((as const (Array Int Int)) i1) i1 4) "
            "i1 (+ i1 i0)) (store a1 (ubv_to_int v0) i0)))\n")
    run = dravik("-o", "theory.arr.mode=1", stdin=decls + fact
                 + "(push 1)\n(check-sat)\n(pop 1)\n(check-sat)\n(get-model)\n")
    assert run.stdout.startswith("sat\nsat\n("), run.stdout
    assert z3_rejects(run.stdout, fact.replace("ubv_to_int", "bv2nat")) is None


def test_an_array_written_at_an_index_only_the_array_model_names():
    # After the pop the array solver's value of a is a write at x1, which
    # nothing else values: x1 must take its value before a and the read.
    decls = """(set-logic QF_ABV)
(declare-fun x0 () (_ BitVec 8))
(declare-fun x1 () (_ BitVec 8))
(declare-fun a () (Array (_ BitVec 8) (_ BitVec 8)))
"""
    fact = "(assert (not (bvult (select a x1) (bvudiv x0 x0))))\n"
    run = dravik(stdin=decls + "(push 1)\n(assert (= x0 (ite (bvult x0 "
                 "(_ bv101 8)) (select a x1) x1)))\n(check-sat)\n(pop 1)\n"
                 + fact + "(check-sat)\n(get-model)\n")
    assert run.stdout.startswith("sat\nsat\n("), run.stdout
    assert z3_rejects(run.stdout, fact) is None


def test_a_second_check_of_the_same_assertions_keeps_a_valid_model():
    # The first model's check rewrites array reads of the original formulas,
    # where x0 is not yet eliminated; the second model must not replay that.
    decls = """(set-logic QF_ALIA)
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun x2 () Int)
(declare-fun a () (Array Int Int))
(declare-fun b () (Array Int Int))
"""
    facts = """(assert (and (distinct (select b x2) (select a x2)) (= (select (store b 0 0) (select a x0)) x0)))
(assert (not (= (select (store (store b (- 2) x1) (abs x0) x2) x2) (select b x2))))
(assert (= (+ (- x0 7) (select b 1)) (select a x1)))
"""
    run = dravik(stdin=decls + facts + "(check-sat)\n(get-model)\n" * 2)
    assert "error" not in run.stdout, run.stdout
    models = run.stdout.split("sat\n")[1:]
    assert len(models) == 2, run.stdout
    for model in models:
        assert z3_rejects(model, facts) is None


def test_a_failed_assumption_keeps_the_equalities_of_the_pushed_level():
    # The final conflict of the check-sat-assuming once had the congruence
    # solver explain an implication of the pushed level, which undid the
    # equalities told after it: the arithmetic solver kept (= (* 3 x1)
    # (* 3 x0)) that followed from them, and the last check could not
    # explain it.
    decls = """(set-logic QF_NIA)
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun x2 () Int)
(declare-fun x3 () Int)
(declare-fun p0 () Bool)
(declare-fun p1 () Bool)
(declare-fun p2 () Bool)
"""
    base = "(assert (<= (- x3 x0) (ite p1 x0 0)))\n"
    pushed = "(assert (> x1 (* x0 x3 x1)))\n"
    later = """(assert (> x2 (ite (> x0 x1) x2 x0)))
(assert (= (ite (< (ite p0 x3 x2) x0) x1 x2) x0))
"""
    run = dravik(stdin=decls + base + "(push 1)\n" + pushed + "(check-sat)\n"
                 + later + "(check-sat-assuming (p2 (not p0) p1))\n"
                 "(check-sat)\n(get-model)\n")
    assert run.stdout.startswith("sat\nunsat\nsat\n("), run.stdout
    assert z3_rejects(run.stdout, base + pushed + later) is None


@pytest.mark.parametrize("options", [[], ["-o", "dpll.preprocessor.mode=2"]])
def test_a_negated_array_lemma_equality_keeps_its_sides_apart(options):
    # The first check's lemma names (= (select b x0) (select a x0)) only
    # positively; the second check learns it false at level 0. The arithmetic
    # model gave both reads one value, and theory combination found that
    # equality already decided: its split must still come, or the store
    # equality is false in the model.
    decls = """(set-logic QF_ALIA)
(declare-fun x0 () Int)
(declare-fun x1 () Int)
(declare-fun x2 () Int)
(declare-fun x3 () Int)
(declare-fun p0 () Bool)
(declare-fun a () (Array Int Int))
(declare-fun b () (Array Int Int))
"""
    facts = """(assert (not (distinct 2 x2)))
(assert (not (>= x2 x1)))
(assert (= (store (store b x2 x1) (select b x0) (- x3)) (store (store b (- 2) x1) (select a x0) x3)))
"""
    run = dravik(*options, stdin=decls + facts
                 + "(check-sat-assuming ((not p0)))\n(assert (> x3 1))\n"
                 "(check-sat)\n(get-model)\n")
    assert run.stdout.startswith("sat\nsat\n("), run.stdout
    assert z3_rejects(run.stdout, facts + "(assert (> x3 1))\n") is None


@pytest.mark.parametrize("mode", ["1", "2"])
def test_sat_level_preprocessing_keeps_models_and_verdicts(mode):
    # The assumption brings an eliminated variable back, and the clauses it
    # gives back hold a variable eliminated after it.
    decls = """(declare-fun x () Int)
(declare-fun p () Bool)
(declare-fun f (Int) Int)
"""
    fact = "(assert (=> (= (> x 5) (not p)) (= (f 0) 1)))\n"
    run = dravik("-o", "dpll.preprocessor.mode=" + mode,
                 stdin=decls + fact + "(check-sat)\n"
                 "(check-sat-assuming ((not p)))\n(get-model)\n")
    assert run.stdout.startswith("sat\nsat\n(\n"), run.stdout
    assert z3_rejects(run.stdout, fact + "(assert (not p))\n") is None
    # Elimination shows the clauses unsatisfiable in a check under an
    # assumption: the check after it has lost those clauses.
    run = dravik("-o", "dpll.preprocessor.mode=" + mode, stdin="""(declare-fun a () Bool)
(declare-fun b () Bool)
(declare-fun q () Bool)
(assert (or a b))
(assert (or (not a) b))
(assert (or a (not b)))
(assert (or (not a) (not b)))
(check-sat-assuming (q))
(check-sat)
""")
    assert run.stdout == "unsat\nunsat\n", run.stdout
    # Clauses over bits given back during the search, many times over.
    unsat = DATA / "QF_AUFBV" / "bitwuzla-e41fe4f44f-binarysearch32s016.smt2"
    if unsat.exists():
        run = dravik("-o", "dpll.preprocessor.mode=" + mode, unsat)
        assert run.stdout.strip() == "unsat", run.stdout


# Random 3-SAT over x1..x14, unsatisfiable; elimination ends it with a
# clause false at level 0.
UNSAT_3SAT = ("8 10 -6, -6 9 -8, -10 12 -1, 12 7 3, -14 10 -2, -2 -5 4, "
              "-2 13 5, -1 -4 12, 7 8 -3, 2 -10 -1, -4 6 -1, 9 -2 10, "
              "-7 -4 11, 10 -12 -1, -3 -12 5, -14 12 -7, -1 -12 -6, 12 -2 6, "
              "-4 -7 14, 13 10 6, 5 6 -2, -1 -14 7, -12 13 -4, -2 -13 -7, "
              "3 -11 5, 1 13 3, 3 1 13, 10 1 6, 2 12 9, -3 12 -9, 3 -11 -12, "
              "6 2 -1, -14 2 3, -3 -8 13, -9 -8 -10, -1 -10 -13, -9 -11 -2, "
              "-2 12 -4, -8 -1 -14, -1 6 -4, 12 10 -13, -2 10 1, -4 1 10, "
              "-10 8 -9, 6 -2 -14, 7 8 3, -13 3 4, 2 -11 14, -9 4 6, "
              "13 9 -11, -1 2 9, -14 -6 -10, -3 -5 -1, -7 1 5, 4 -7 -10, "
              "7 14 4, 10 8 13, -2 3 -6, 11 -3 -14, -10 13 -11, -6 2 1, "
              "-12 6 9, 9 -4 2, 2 3 -6, 7 -11 -14, 9 12 6, -7 -10 3, -3 1 5, "
              "14 -13 11, 5 -3 9, -6 -3 12, -5 -6 -1, 13 2 -8, 7 -4 9, "
              "-14 -9 1, -1 6 -7, -4 -9 2, -6 -5 4, -9 -1 -11, -3 -1 -13")


@pytest.mark.parametrize("mode", ["1", "2"])
def test_preprocessing_unsat_at_level_0_outlives_a_pop(mode):
    def lit(n):
        return "x%d" % n if n > 0 else "(not x%d)" % -n
    text = "".join("(declare-fun x%d () Bool)\n" % i for i in range(1, 15))
    for clause in UNSAT_3SAT.split(", "):
        text += "(assert (or %s))\n" % " ".join(
            lit(int(n)) for n in clause.split())
    run = dravik("-o", "dpll.preprocessor.mode=" + mode, stdin=text
                 + "(declare-fun q () Bool)\n(push 1)\n(assert q)\n"
                 "(check-sat)\n(pop 1)\n(check-sat)\n")
    assert run.stdout == "unsat\nunsat\n", run.stdout


@pytest.mark.parametrize("op", ["bvudiv", "bvurem"])
def test_an_array_written_at_a_division_by_zero_has_its_solver_value(op):
    # The model takes x0 = 0: a must be b written at (op 6 0).
    decls = """(set-logic QF_ABV)
(declare-fun x0 () (_ BitVec 3))
(declare-fun a () (Array (_ BitVec 3) (_ BitVec 3)))
(declare-fun b () (Array (_ BitVec 3) (_ BitVec 3)))
"""
    fact = ("(assert (xor (= (_ bv2 3) (select a (_ bv0 3)))"
            " (= (store b (%s (_ bv6 3) x0) (_ bv2 3)) a)))\n" % op)
    run = dravik(stdin=decls + fact + "(check-sat)\n(get-model)\n")
    assert run.stdout.startswith("sat\n"), run.stdout
    assert z3_rejects(run.stdout, fact) is None


UNMENTIONED_ARRAYS = [
    ("(Array Int Bool)", "(select a 3)"),
    ("(Array (_ BitVec 4) Bool)", "(select a #x3)"),
    ("(Array Int (Array Int Bool))", "(select (select a 3) 4)"),
    ("(Array Int Int)", "(select a 3)"),
]


@pytest.mark.parametrize("sort,read", UNMENTIONED_ARRAYS)
def test_an_unmentioned_array_has_a_value_z3_reads(sort, read):
    # Its value and the value of a read of it, asked later, must agree.
    run = dravik(stdin="(set-logic QF_AUFLIA)\n(declare-fun a () %s)\n"
                 "(declare-fun x () Int)\n(assert (> x 0))\n(check-sat)\n"
                 "(get-model)\n(get-value (%s))\n" % (sort, read))
    assert run.stdout.startswith("sat\n("), run.stdout
    assert "@" not in run.stdout, run.stdout
    value = run.stdout.rstrip().rsplit(read, 1)[1].rstrip(")").strip()
    assert z3_rejects(run.stdout, "(assert (= %s %s))\n" % (read, value)) is None


# (declarations, assertions, terms asked for with get-value)
ARRAY_VALUES = [
    # An array that a function returns.
    ("(declare-fun e (Int) (Array Int Int))", "(assert (= (select (e x) 1) 5))",
     ["(select (e x) 1)"]),
    ("(declare-fun e (Int) (Array Int Int))",
     "(assert (= (select (e x) 1) 5))(assert (= (select (e y) 1) 6))", []),
    ("(declare-fun e (Int) (Array Int Int))(declare-fun b () (Array Int Int))",
     "(assert (= (e x) b))(assert (= (select b 1) 5))", []),
    ("(declare-sort U 0)(declare-fun u () U)(declare-fun e (U) (Array Int Int))",
     "(assert (distinct (select (e u) x) (select (e u) y)))", []),
    ("(declare-fun e (Int) (Array (_ BitVec 4) Int))"
     "(declare-fun g ((Array (_ BitVec 4) Int)) (Array Int Int))",
     "(assert (= (select (g (e x)) 3) (+ (select (e x) #x1) 1)))"
     "(assert (> (select (e x) #x1) 4))", []),
    # A read at an array-valued index whose arrays hold abstract values.
    ("(declare-sort U 0)(declare-fun u () U)(declare-fun a () (Array U Int))"
     "(declare-fun b () (Array U Int))(declare-fun i () (Array Int Int))"
     "(declare-fun c () (Array (Array U Int) (Array Int Int)))",
     "(assert (= 1 (select (select (store c b i) a) (select a u))))",
     ["(select (store c b i) a)", "(select (store c a i) (store a u (select a u)))"]),
    # Rounding modes, which the model compares as values.
    ("(declare-fun m () RoundingMode)(declare-fun n () RoundingMode)"
     "(declare-fun p () Bool)(declare-fun a () (Array Int RoundingMode))",
     "(assert p)(assert (not (= (select a x) (ite p m n))))", []),
]


@pytest.mark.parametrize("decls,facts,gets", ARRAY_VALUES)
def test_array_values_hold_in_the_model_and_in_get_value(decls, facts, gets):
    run = dravik(stdin="(set-logic ALL)\n(declare-fun x () Int)\n"
                 "(declare-fun y () Int)\n" + decls + facts + "(check-sat)\n"
                 "(get-model)\n" + "".join("(get-value (%s))\n" % g for g in gets))
    assert run.stdout.startswith("sat\n("), run.stdout
    # Abstract values are constants of their own to z3, all distinct.
    abstract = r"\(as (@[\w.]+) \|U\|\)"
    names = sorted(set(re.findall(abstract, run.stdout)))
    out = re.sub(abstract, r"|\1|", run.stdout)
    model, values = out.split("\n)\n", 1)
    model = model.replace("(\n", "(\n" + "".join(
        d + ")\n" for d in decls.split(")(") if d.startswith("(declare-sort"))
        + "".join("(declare-const |%s| U)\n" % n for n in names), 1)
    if len(names) > 1:
        model += "\n(assert (distinct %s))" % " ".join("|%s|" % n for n in names)
    for g, line in zip(gets, values.splitlines()):
        facts += "(assert (= %s %s))" % (g, line.strip()[2 + len(g):-2])
    assert z3_rejects(model + "\n)", facts + "\n") is None


def test_get_model_gives_every_declared_constant():
    # p occurs only in an assumption, q nowhere; z3 must accept the model as
    # it stands, with each constant defined once.
    script = """(set-logic QF_LIA)
(declare-fun x () Int)
(declare-fun p () Bool)
(declare-fun q () Bool)
(declare-fun f (Int) Int)
(assert (> x 2))
(check-sat-assuming (p))
(get-model)
(get-value (p q))
"""
    run = dravik(stdin=script)
    lines = run.stdout.splitlines()
    assert lines[0] == "sat", run.stdout
    model = run.stdout[run.stdout.index("(\n") + 1:run.stdout.index("\n)\n")]
    assert [l.split()[1] for l in model.splitlines() if l.strip()] == ["x", "p", "q"]
    assert "(define-fun p () Bool true)" in model
    assert lines[-2:] == ["((p true)", " (q %s))" % model.split("q () Bool ")[1].split(")")[0]]
    if shutil.which("z3") is None:
        return
    z3 = subprocess.run(["z3", "-in"], input="(declare-fun f (Int) Int)\n" + model +
                        "\n(assert (not (and (> x 2) p)))(check-sat)\n",
                        capture_output=True, text=True, timeout=30)
    assert z3.stdout.strip() == "unsat", model + z3.stdout


def test_get_value_reads_binary_and_hexadecimal_literals():
    run = dravik(stdin="(declare-fun b () (_ BitVec 4))\n(assert (= b #b0001))\n"
                 "(check-sat)\n(get-value (#xa (bvadd b #b0001)))\n")
    assert run.stdout.splitlines() == [
        "sat", "((#xa (_ bv10 4))", " ((bvadd b #b0001) (_ bv2 4)))"], run.stdout


def test_a_product_of_a_sum_under_a_function_is_checked():
    # Evaluating the products maps a factor's sum for a moment, while the
    # check walks the list of products.
    for sort, five in (("Int", "5"), ("Real", "5.0")):
        script = """(declare-fun x0 () %s)
(declare-fun x1 () %s)
(declare-fun f (%s) %s)
(assert (= (f (* x1 x0 (+ x1 %s))) x0))
(check-sat)
""" % (sort, sort, sort, sort, five)
        run = dravik(stdin=script)
        assert run.returncode == 0 and run.stdout == "sat\n", run


def test_a_model_is_only_read_right_after_its_check():
    # As in z3: an assertion, a push or a pop after the check ends its
    # model; the model of x > 0 would not satisfy x > 1.
    run = dravik(stdin="(declare-fun x () Int)\n(assert (> x 0))\n(check-sat)\n"
                 "(assert (> x 1))\n(get-value (x))\n(check-sat)\n(push 1)\n"
                 "(get-model)\n")
    lines = run.stdout.splitlines()
    assert lines[0] == "sat" and lines[2] == "sat", run.stdout
    assert lines[1] == '(error "line 5: get-value: no model available")'
    assert lines[3] == '(error "line 8: get-model: no model available")'


def test_an_assertion_that_is_not_boolean_is_refused():
    # The refused assertion gives no name: n is free for the next one.
    run = dravik(stdin="(set-option :produce-unsat-cores true)\n"
                 "(declare-fun b () (_ BitVec 4))\n(assert b)\n"
                 "(assert (! b :named n))\n(check-sat)\n"
                 "(assert (! (= b #x0) :named n))\n"
                 "(assert (! (= b #x1) :named m))\n(check-sat)\n"
                 "(get-unsat-core)\n")
    assert run.stdout.splitlines() == [
        '(error "line 3: assert of a term that is not Boolean")',
        '(error "line 4: assert of a term that is not Boolean")', "sat",
        "unsat", "(n m)"]


# Each needs a divisor that is zero in the model: (bvurem x 0) is x, and the
# solvers' values of the remainder must agree with the model's.
DIVISION_BY_ZERO_SHAPES = {
    "uf-arguments": ("QF_UFBV", """(declare-fun x0 () (_ BitVec 3))
(declare-fun x1 () (_ BitVec 3))
(declare-fun f ((_ BitVec 3)) (_ BitVec 3))
(declare-fun g ((_ BitVec 3) (_ BitVec 3)) (_ BitVec 3))
""", """(assert (bvslt (_ bv1 3) (g x1 x0)))
(assert (bvult (g (bvurem x1 x0) (f x1)) x1))
""", ""),
    "predicate-under-a-read": ("QF_AUFBV", """(declare-fun x0 () (_ BitVec 3))
(declare-fun x1 () (_ BitVec 3))
(declare-fun x2 () (_ BitVec 3))
(declare-fun q ((_ BitVec 3)) Bool)
(declare-fun b () (Array (_ BitVec 3) (_ BitVec 3)))
""", """(assert (bvslt (concat ((_ extract 2 2) x2) ((_ extract 1 0) x1)) (select b (ite (= (ite (q (bvurem x1 x2)) (_ bv1 3) (_ bv7 3)) x0) (_ bv6 3) x2))))
(assert (q x1))
""", ""),
    "array-index-second-check": ("QF_ABV", """(declare-fun x0 () (_ BitVec 8))
(declare-fun x1 () (_ BitVec 8))
(declare-fun p1 () Bool)
(declare-fun a () (Array (_ BitVec 8) (_ BitVec 8)))
(declare-fun b () (Array (_ BitVec 8) (_ BitVec 8)))
""", """(assert (not (bvsle (select b (bvurem x1 (ite (= b a) x1 x0))) (_ bv138 8))))
(check-sat)
(assert (=> (bvslt x1 (select a x0)) p1))
""", "(not p1)"),
}


@pytest.mark.parametrize("eager", ["true", "false"])
@pytest.mark.parametrize("shape", sorted(DIVISION_BY_ZERO_SHAPES))
def test_a_remainder_by_zero_has_one_value_in_solvers_and_model(shape, eager):
    logic, decls, facts, assumption = DIVISION_BY_ZERO_SHAPES[shape]
    check = "(check-sat-assuming (%s))" % assumption if assumption else "(check-sat)"
    run = dravik("-o", "theory.bv.eager=" + eager,
                 stdin="(set-logic %s)\n%s%s%s\n(get-model)\n"
                 % (logic, decls, facts, check))
    assert "error" not in run.stdout, run.stdout
    assert run.stdout.split("\n(")[0].split()[-1] == "sat", run.stdout
    asserted = facts.replace("(check-sat)\n", "")
    if assumption:
        asserted += "(assert %s)\n" % assumption
    assert z3_rejects(run.stdout, asserted) is None


def test_an_error_names_the_line_and_the_script_goes_on():
    run = dravik(stdin="(declare-fun x () Int)\n(assert (> x 0)\n  (frob))\n(check-sat)\n(pop 3)\n(get-value (x))\n")
    lines = run.stdout.splitlines()
    assert run.returncode == 1
    assert lines[0].startswith('(error "line 3: syntax error') and lines[1] == "sat"
    assert lines[2].startswith('(error "line 5: pop')
    assert lines[3].startswith("((x ")


# A script, the lines whose commands are refused, and whether z3 refuses
# the same ones.
DECLARATIONS = [
    ("(declare-fun x () Int)\n(declare-fun x () Int)\n(declare-const x Int)\n"
     "(define-fun x () Int 3)\n(assert (> x 0))\n(check-sat)\n", [2, 3, 4], True),
    # Declared again once the level that declared it is popped, not before.
    ("(push 1)\n(declare-fun x () Int)\n(assert (> x 0))\n(check-sat)\n(pop 1)\n"
     "(declare-fun x () Int)\n(assert (< x 0))\n(check-sat)\n(push 1)\n"
     "(declare-fun z () Int)\n(push 1)\n(declare-fun z () Int)\n(pop 1)\n(pop 1)\n"
     "(declare-const z Int)\n(declare-fun x () Int)\n(check-sat)\n", [12, 16], True),
    # reset-assertions takes every declaration with it, level 0's too.
    ("(declare-fun x () Int)\n(push 1)\n(declare-fun y () Int)\n"
     "(reset-assertions)\n(declare-fun y () Int)\n(declare-fun x () Int)\n"
     "(declare-fun x () Int)\n(check-sat)\n", [7], False),
    # A pop after reset-assertions forgets only what was declared since.
    ("(declare-fun a () Int)\n(reset-assertions)\n(push 1)\n(declare-fun b () Int)\n"
     "(pop 1)\n(declare-fun b () Int)\n(declare-fun b () Int)\n(check-sat)\n", [7], False),
]


@pytest.mark.parametrize("script, refused, as_z3", DECLARATIONS)
def test_a_name_is_declared_once_in_the_levels_open(script, refused, as_z3):
    run = dravik(stdin=script)
    errors = re.findall(r'^\(error "line (\d+): ', run.stdout, re.M)
    assert [int(l) for l in errors] == refused, run.stdout
    assert "already declared" in run.stdout
    assert [l for l in run.stdout.splitlines() if not l.startswith("(error")] == \
        ["sat"] * script.count("(check-sat)")
    if as_z3 and shutil.which("z3") is not None:
        z3 = subprocess.run(["z3", "-in"], input=script, capture_output=True,
                            text=True, timeout=30)
        assert re.findall(r'^\(error "line (\d+) ', z3.stdout, re.M) == errors


@pytest.mark.parametrize("count", ["99999999999999", "4294967296", "4294967297",
                                   "2147483648", "99999999999999999999999"])
def test_a_push_or_pop_count_beyond_an_int_is_refused_at_once(count):
    # Cut to an int, the first pushed 276447231 levels until the memory
    # ran out, the next two 0 and 1 levels and the fourth none.
    run = dravik("-M", "2000", stdin=f"(declare-fun x () Int)\n(push 2)\n(push {count})\n"
                 f"(pop {count})\n(assert (> x 0))\n(pop ; {count}\n 2)\n(check-sat)\n",
                 timeout=20)
    assert run.stdout.splitlines() == [
        '(error "line 3: push: the count is too large")',
        '(error "line 4: pop: there are not that many backtrack points")',
        "sat"], run.stdout


def test_a_command_read_but_not_answered_is_an_error():
    commands = ["(check-allsat (a))", "(get-assignment)", "(get-proof)",
                "(get-interpolant (n))"]
    run = dravik(stdin="(declare-fun a () Bool)\n(assert (! (not a) :named n))\n"
                 "(check-sat)\n" + "\n".join(commands) + "\n(check-sat)\n")
    assert run.returncode == 1
    assert run.stdout.splitlines() == ["sat"] + [
        '(error "line %d: unsupported command: %s")' % (4 + i, c[1:].split()[0].rstrip(")"))
        for i, c in enumerate(commands)] + ["sat"]


PIGEONS = "\n".join(
    ["(set-logic QF_UF)"]
    + [f"(declare-fun p{i}_{j} () Bool)" for i in range(12) for j in range(11)]
    + ["(assert (or " + " ".join(f"p{i}_{j}" for j in range(11)) + "))" for i in range(12)]
    + [f"(assert (or (not p{a}_{j}) (not p{b}_{j})))"
       for j in range(11) for a in range(12) for b in range(a + 1, 12)]
    + ["(check-sat)", "(get-info :reason-unknown)"]) + "\n"


def test_a_time_limit_answers_unknown(tmp_path):
    script = tmp_path / "pigeons.smt2"
    script.write_text(PIGEONS)
    start = time.monotonic()
    run = dravik("-T", 1, script)
    assert time.monotonic() - start < 4  # 1 s and the start-up, on a loaded machine
    assert run.stdout.splitlines() == ["unknown", "(:reason-unknown timeout)",
                                       "(:reason-unknown timeout)"]
    assert run.returncode == 0


@pytest.mark.parametrize("limit", [["-T", "1e10"], ["-T", "1e300"], ["-T", "inf"],
                                   ["-M", str(1 << 44)], ["-M", "99999999999999999999"]])
def test_a_limit_beyond_the_clock_or_the_address_space_is_no_limit(limit):
    run = dravik(*limit, stdin="(declare-fun x () Int)(assert (> x 3))(check-sat)")
    assert (run.stdout, run.stderr, run.returncode) == ("sat\n", "", 0)


def test_a_stopped_check_keeps_its_statistics(tmp_path):
    script = tmp_path / "pigeons.smt2"
    script.write_text(PIGEONS.replace("(get-info :reason-unknown)", "(get-info :all-statistics)"))
    run = dravik("-T", 1, "--stats", script)
    lines = run.stdout.splitlines()
    assert lines[:2] == ["unknown", "(:reason-unknown timeout)"]
    blocks = run.stdout.split("(:all-statistics")[1:]
    assert len(blocks) == 2
    for block in blocks:
        stats = dict(line.split() for line in block.strip().rstrip(")").splitlines())
        assert int(stats[":sat-decisions"]) > 0 and int(stats[":sat-conflicts"]) > 0, block
        assert int(stats[":sat-checks"]) == 1


def catches_sigint(pid):
    """Whether the process has a handler for SIGINT (Linux's status file)."""
    try:
        status = pathlib.Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return False
    caught = re.search(r"^SigCgt:\s*([0-9a-f]+)", status, re.M)
    return bool(caught) and bool(int(caught[1], 16) & (1 << (signal.SIGINT - 1)))


def test_ctrl_c_answers_unknown(tmp_path):
    script = tmp_path / "pigeons.smt2"
    script.write_text(PIGEONS)
    child = subprocess.Popen([str(DRAVIK), str(script)], stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, text=True)
    # Interrupt only once the handler is in place: a loaded machine may not
    # have run that far after a fixed delay.
    deadline = time.monotonic() + 30
    while not catches_sigint(child.pid) and time.monotonic() < deadline:
        time.sleep(0.05)
    time.sleep(0.2)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=5)
    assert child.returncode == 0
    assert out.splitlines()[0] == "unknown"


@pytest.mark.parametrize("args, message", [
    (["-o", "no.such.option=1", "-"], "option no.such.option"),
    (["-o", "verbosity"], "KEY=VALUE"),
    (["-T", "x"], "-T expects"),
    (["/no/such.smt2"], "/no/such.smt2: not a readable file"),
    (["/"], "/: not a readable file"),
    (["--frob"], "unknown argument"),
])
def test_bad_arguments_give_one_line_and_exit_1(args, message):
    run = dravik(*args, stdin="")
    assert run.returncode == 1
    assert message in run.stderr and run.stderr.count("\n") == 1, run.stderr


def test_stats_and_version():
    run = dravik("--stats", stdin="(declare-fun a () Bool)(assert a)(check-sat)")
    assert run.stdout.startswith("sat\n(:all-statistics")
    assert dravik("--version").stdout.strip()


def test_objectives_in_lexicographic_order_agree_with_z3():
    script = """(declare-fun x () Int)
(declare-fun y () Int)
(assert (and (<= 0 x) (<= x 10) (<= y 20) (< (+ x y) 25)))
(maximize (+ x y))
(minimize x)
(check-sat)
(get-objectives)
"""
    ours = dravik("-o", "opt.priority=lex", stdin=script)
    assert ours.stdout.splitlines() == ["sat", "(objectives", " ((+ x y) 24)", " (x 4)", ")"]
    if shutil.which("z3"):
        theirs = subprocess.run(["z3", "-in"], input=script, capture_output=True,
                                text=True, timeout=30).stdout
        assert theirs.splitlines() == ours.stdout.splitlines()


# Results that SMT-LIB leaves unspecified: fp.min and fp.max of opposite
# zeros, fp.to_ubv and fp.to_sbv of NaN, infinities and values out of range.
# They must be free, yet one value per argument.
FP_HEAD = "(set-logic QF_BVFP)(declare-const x Float32)(declare-const y Float32)"
UNSPECIFIED = [
    "(assert (fp.isZero x))(assert (fp.isZero y))(assert (distinct x y))"
    "(assert (distinct (fp.max x y) (fp.max y x)))",
    "(assert (fp.isZero x))(assert (fp.isZero y))(assert (distinct x y))"
    "(assert (distinct (fp.min x y) (fp.min x y)))",
    "(assert (= (fp.min (_ +zero 8 24) (_ -zero 8 24)) (_ -zero 8 24)))",
    "(assert (fp.isNaN x))(assert (= ((_ fp.to_ubv 8) RNE x) #x07))",
    "(assert (fp.isNaN x))(assert (fp.isNaN y))"
    "(assert (distinct ((_ fp.to_sbv 8) RNE x) ((_ fp.to_sbv 8) RNE y)))",
    "(assert (fp.isInfinite x))(assert (= ((_ fp.to_sbv 8) RTZ x) #x00))",
    "(assert (= x ((_ to_fp 8 24) RNE 255.7)))(assert (= ((_ fp.to_ubv 8) RNE x) #x00))",
    "(assert (= x ((_ to_fp 8 24) RNE 255.4)))(assert (distinct ((_ fp.to_ubv 8) RNE x) #xff))",
]


@pytest.mark.skipif(shutil.which("z3") is None, reason="z3 is not installed")
@pytest.mark.parametrize("body", UNSPECIFIED)
def test_unspecified_floating_point_results_are_free_as_in_z3(tmp_path, body):
    script = tmp_path / "s.smt2"
    script.write_text(FP_HEAD + body + "(check-sat)\n")
    expected = subprocess.run(["z3", str(script)], capture_output=True,
                              text=True, timeout=60).stdout.strip()
    assert dravik(script).stdout.strip() == expected


def test_the_engine_semantics_of_opposite_zeros_stays_an_option():
    script = FP_HEAD + UNSPECIFIED[0] + "(check-sat)"
    assert dravik(stdin=script).stdout.strip() == "sat"
    run = dravik("-o", "theory.fp.minmax_zero_mode=1", stdin=script)
    assert run.stdout.strip() == "unsat"


def test_an_assumed_conversion_out_of_range_is_left_open():
    # 100.0 does not fit in 4 bits, so its conversion may be any word; the
    # assumption took the conversion's fixed hardware value and answered
    # unsat. Its label stays out of the answers of get-unsat-assumptions.
    decls = """(set-logic QF_BVFP)
(declare-fun x () (_ FloatingPoint 8 24))
(assert (= x ((_ to_fp 8 24) RNE 100.0)))
"""
    five = "(= ((_ fp.to_sbv 4) RTZ x) #b0101)"
    four = "(= ((_ fp.to_sbv 4) RTZ x) #b0100)"
    script = decls + """(set-option :produce-unsat-assumptions true)
(check-sat-assuming (%s))
(get-model)
(check-sat-assuming (%s))
(check-sat-assuming (%s %s))
(get-unsat-assumptions)
""" % (five, four, five, four)
    run = dravik("-o", "theory.fp.to_bv_overflow_mode=1", stdin=script)
    answers = [l for l in run.stdout.splitlines() if l in ("sat", "unsat", "unknown")]
    assert answers == ["sat", "sat", "unsat"], run.stdout
    model = run.stdout[run.stdout.index("(\n"):run.stdout.index("\n)\n") + 2]
    assert z3_rejects(model, "(assert %s)\n" % five) is None
    core = run.stdout.splitlines()[-1]
    assert "assumption" not in core and "bv5" in core and "bv4" in core, core
    if shutil.which("z3") is not None:
        theirs = subprocess.run(["z3", "-in"], input=script, capture_output=True,
                                text=True, timeout=30).stdout.splitlines()
        assert [l for l in theirs if l in ("sat", "unsat")] == answers


def test_an_assumed_guarded_conversion_has_a_model():
    # The definition of the open conversion holds only in range; out of
    # range the model took the solver's value of its equality against the
    # definition's polarity and failed ("Invalid model").
    script = """(set-logic QF_BVFP)
(declare-fun x1 () (_ FloatingPoint 4 5))
(declare-fun x3 () (_ FloatingPoint 4 5))
(declare-fun b0 () (_ BitVec 6))
(define-fun u ((r RoundingMode) (x (_ FloatingPoint 4 5))) (_ BitVec 6) (ite (and (fp.leq (_ +zero 4 5) x) (fp.leq x ((_ to_fp 4 5) RTZ 62.0))) ((_ fp.to_ubv 6) r x) #b000000))
(check-sat-assuming ((fp.geq ((_ to_fp 4 5) RTZ b0) (fp.sub RTP ((_ to_fp 4 5) RTP (u RTN x1)) x3))))
(get-model)
"""
    run = dravik("-o", "theory.fp.to_bv_overflow_mode=1", stdin=script)
    assert run.stdout.startswith("sat\n(\n") and "error" not in run.stdout, run.stdout
    fact = script.splitlines()[4] + "\n(assert %s)\n" % script.splitlines()[5][
        len("(check-sat-assuming ("):-2]
    assert z3_rejects(run.stdout, fact) is None


def test_get_model_defines_the_functions_of_the_assumptions():
    # g and q occur only in the assumption: the model left them out, and
    # any other reading of them falsified it.
    decls = """(set-logic QF_UFBV)
(declare-fun x0 () (_ BitVec 3))
(declare-fun g ((_ BitVec 3) (_ BitVec 3)) (_ BitVec 3))
(declare-fun q ((_ BitVec 3)) Bool)
(declare-fun f ((_ BitVec 3)) (_ BitVec 3))
(assert (= (f x0) (bvadd x0 #b001)))
"""
    assumed = "(q (g x0 (f x0))) (not (q (g (f x0) x0))) (= (f (f x0)) #b110)"
    run = dravik(stdin=decls + "(check-sat-assuming (%s))\n(get-model)\n" % assumed)
    assert run.stdout.startswith("sat\n"), run.stdout
    assert z3_rejects(run.stdout, "(assert (and %s))\n" % assumed
                      + decls.splitlines()[-1] + "\n") is None


def test_an_assumption_left_unchecked_by_model_minimisation_is_kept():
    # Model minimisation decides without a theory check, so the arithmetic
    # solver may still hold an assumed literal when the next level opens.
    decls = """(declare-fun i0 () Int)
(declare-fun i1 () Int)
(declare-fun i2 () Int)
(declare-fun i3 () Int)
(declare-fun b0 () Bool)
(declare-fun b3 () Bool)
(declare-fun a1 () (Array Int Int))
"""
    first = "(assert (= (select a1 i3) (ite b0 i2 (* (- 3) i0))))\n"
    second = "(assert b0)\n"
    third = ("(assert (<= (select (store ((as const (Array Int Int)) i1) i2 2)"
             " i0) 4))\n")
    run = dravik("-o", "dpll.minimize_model=true", "-o", "theory.arr.mode=2",
                 stdin=decls + first + "(check-sat)\n" + second
                 + "(check-sat-assuming (b3))\n" + third
                 + "(push 1)\n(check-sat-assuming (b0))\n(get-model)\n")
    assert run.returncode == 0 and run.stdout.startswith("sat\nsat\nsat\n("), \
        run.stdout + run.stderr
    assert z3_rejects(run.stdout, first + second + third) is None


def test_a_variable_index_given_back_by_a_pop_starts_afresh():
    # The popped real x0 left its value on its arithmetic variable, which
    # the integer i0 takes next: the model wrote the array read at 1/4.
    decls = """(declare-fun x0 () Real)
(declare-fun i0 () Int)
(declare-fun a1 () (Array Int Int))
(declare-fun p (Int) Bool)
"""
    fact = "(assert (p (select a1 i0)))\n"
    run = dravik(stdin=decls + "(push 1)\n(assert (<= (/ 1 4) x0))\n"
                 "(check-sat)\n(pop 1)\n" + fact + "(check-sat)\n(get-model)\n")
    assert run.stdout.startswith("sat\nsat\n(\n"), run.stdout
    assert "error" not in run.stdout, run.stdout
    assert z3_rejects(run.stdout[len("sat\nsat\n"):], fact) is None


DEFAULTS_ALONG_WRITES = [
    # store(a2, 13, i1) with a2 = K(i1) equals a write over K(-1): the
    # defaults -1 and i1 must agree (the index sort is infinite), and then
    # no index is left for the written 2.
    "(assert (= a2 ((as const (Array Int Int)) i1)))"
    "(assert (= (store ((as const (Array Int Int)) (- 1)) i2 2) "
    "(store a2 13 i1)))",
    # a2 is K(4) but at two indices, and K(5) but at two others.
    "(assert (= (store ((as const (Array Int Int)) 4) (- 2) (- 1)) "
    "(store a2 3 i1)))"
    "(assert (= (store a2 i1 i2) (store ((as const (Array Int Int)) 5) i2 "
    "i1)))",
]


@pytest.mark.parametrize("proofs", ["false", "true"])
@pytest.mark.parametrize("mode", ["0", "1", "2"])
@pytest.mark.parametrize("facts", DEFAULTS_ALONG_WRITES)
def test_a_write_over_a_base_equal_to_a_constant_array_has_its_default(
        facts, mode, proofs, tmp_path):
    script = ("(declare-fun i1 () Int)(declare-fun i2 () Int)"
              "(declare-fun a2 () (Array Int Int))%s(check-sat)\n" % facts)
    options = ["-o", "theory.arr.mode=" + mode,
               "-o", "preprocessor.toplevel_propagation=false",
               "-o", "proof_generation=" + proofs]
    run = dravik(*options, stdin=script)
    assert run.stdout == "unsat\n", run.stdout
    driver = BUILD / "tests" / "engine" / "env" / "smt_driver"
    if proofs == "false" or not driver.exists():
        return
    # The lemma of equal defaults holds as a clause of the proof.
    case = tmp_path / "case.smt2"
    case.write_text(script)
    out = subprocess.run([str(driver), *options, "--proof", tmp_path / "proof",
                          case], capture_output=True, text=True, timeout=60)
    assert out.stdout.startswith("unsat"), out.stdout + out.stderr
    check = subprocess.run(
        [sys.executable, ROOT / "tests" / "engine" / "proofs" /
         "proof_checker.py", tmp_path / "proof", case],
        capture_output=True, text=True, timeout=120)
    assert check.returncode == 0, check.stdout + check.stderr


FINITE_DEFAULTS = [
    # Fewer writes than the index sort has values: an index keeps both
    # defaults, which differ.
    ("(_ BitVec 3)", "Bool", "(assert (= (store ((as const A) true) v b) "
     "((as const A) false)))", "unsat"),
    ("(_ BitVec 1)", "(_ BitVec 2)", "(assert (= (store ((as const A) #b01) v "
     "#b00) ((as const A) #b00)))", "unsat"),
    ("(_ BitVec 1)", "(_ BitVec 2)", "(assert (= a ((as const A) #b01)))"
     "(assert (= a (store ((as const A) #b00) w #b01)))", "unsat"),
    ("(_ BitVec 1)", "(_ BitVec 2)", "(assert (= (store a v #b00) "
     "((as const A) #b00)))(assert (= a ((as const A) #b01)))", "unsat"),
    # Two writes cover both indices unless they write one.
    ("(_ BitVec 1)", "(_ BitVec 2)", "(assert (= (store (store ((as const A) "
     "#b01) v #b00) w #b00) ((as const A) #b00)))", "sat"),
    ("(_ BitVec 1)", "(_ BitVec 2)", "(assert (= (store (store ((as const A) "
     "#b01) v #b00) w #b00) ((as const A) #b00)))(assert (or b (= v w)))"
     "(assert (not b))", "unsat"),
    ("(_ BitVec 1)", "(_ BitVec 2)", "(assert (= (store (store a v #b00) w "
     "#b00) ((as const A) #b00)))(assert (= a ((as const A) #b01)))"
     "(assert (or b (= v w)))(assert (not b))", "unsat"),
    ("(_ BitVec 1)", "(_ BitVec 2)", "(assert (= (store (store a v #b00) w "
     "#b00) ((as const A) #b00)))(assert (= a ((as const A) #b01)))"
     "(assert (distinct v w))", "sat"),
    # Four rounding modes: v and w must write RTP and RTZ.
    ("RoundingMode", "Int", "(assert (= (store (store (store (store ((as const "
     "A) 1) v 0) w 0) RNE 0) RTN 0) ((as const A) 0)))", "sat"),
    ("RoundingMode", "Int", "(assert (= (store (store (store (store ((as const "
     "A) 1) v 0) w 0) RNE 0) RTN 0) ((as const A) 0)))"
     "(assert (distinct v w RTZ))", "unsat"),
    ("RoundingMode", "Int", "(assert (= (store (store (store ((as const A) 1) "
     "v 0) RNE 0) RTN 0) ((as const A) 0)))", "unsat"),
]
# The 27 values of (_ FloatingPoint 2 3), the NaNs one: v and w write the
# first two, the rest are written as constants.
FP23 = ["(fp #b%d #b%s #b%s)" % (s, format(e, "02b"), format(m, "02b"))
        for s in range(2) for e in range(4) for m in range(4)
        if e < 3 or m == 0] + ["(_ NaN 2 3)"]
FP23_WRITES = "((as const A) 1)"
for k in ["v", "w"] + FP23[2:]:
    FP23_WRITES = "(store %s %s 0)" % (FP23_WRITES, k)
FINITE_DEFAULTS += [
    ("(_ FloatingPoint 2 3)", "Int", "(assert (= %s ((as const A) 0)))"
     % FP23_WRITES, "sat"),
    ("(_ FloatingPoint 2 3)", "Int", "(assert (= %s ((as const A) 0)))"
     "(assert (distinct v w %s))" % (FP23_WRITES, FP23[0]), "unsat"),
]


@pytest.mark.parametrize("mode", ["0", "1", "2"])
@pytest.mark.parametrize("index, element, facts, answer", FINITE_DEFAULTS)
def test_equal_arrays_over_a_finite_index_sort_compare_their_defaults(
        mode, index, element, facts, answer):
    sort = "(Array %s %s)" % (index, element)
    script = ("(declare-fun v () %s)(declare-fun w () %s)(declare-fun b () "
              "Bool)(declare-fun a () %s)%s(check-sat)(get-model)\n" % (
                  index, index, sort, facts.replace(" A)", " %s)" % sort)))
    # The equalities of indices reach the array solver unsubstituted.
    run = dravik("-o", "theory.arr.mode=" + mode,
                 "-o", "preprocessor.toplevel_propagation=false",
                 "-o", "preprocessor.simplification=0", stdin=script)
    assert run.stdout.splitlines()[0] == answer, script
    if answer == "sat":
        assert "rror" not in run.stdout + run.stderr, (script, run.stdout)


@pytest.mark.parametrize("mode", ["0", "1", "2"])
def test_more_one_bit_classes_than_values_keep_their_repair_in_the_model(mode):
    # x, v and w are three classes of a sort of two values; the values the
    # bit-vector solver gives them merge two, also after the array solver
    # built its model within the final check (mode 1).
    decls = ("(declare-fun v () (_ BitVec 1))(declare-fun w () (_ BitVec 1))"
             "(declare-fun x () (_ BitVec 1))(declare-fun e () (_ BitVec 2))"
             "(declare-fun f () (_ BitVec 2))"
             "(declare-fun a () (Array (_ BitVec 1) (_ BitVec 2)))\n")
    fact = ("(assert (and (= (select (store a #b0 e) x) f) "
            "(not (or (= v w) (= w x)))))\n")
    run = dravik("-o", "theory.arr.mode=" + mode,
                 stdin=decls + fact + "(check-sat)(get-model)\n")
    assert run.stdout.startswith("sat\n(\n"), run.stdout
    assert z3_rejects(run.stdout, fact) is None


SHARED_BASE = [
    # Writes over one base equal to constant arrays of different defaults: the
    # base takes both at an index neither writes.
    ("Int", "Int", "(assert (= (store a 2 e) ((as const A) 0)))"
     "(assert (= (store a 1 f) ((as const A) 1)))", "unsat"),
    ("Int", "Int", "(assert (= (store a 2 e) ((as const A) 0)))"
     "(assert (= (store b 1 f) ((as const A) 1)))(assert (= a b))", "unsat"),
    ("Int", "Int", "(assert (= (store a 2 e) ((as const A) 0)))"
     "(assert (= (store b 1 f) ((as const A) 0)))(assert (= a b))", "sat"),
    ("(_ BitVec 2)", "(_ BitVec 2)", "(assert (= (store a v e) ((as const A) "
     "#b00)))(assert (= (store a w f) ((as const A) #b01)))", "unsat"),
    # Over two indices the writes cover both unless they write one.
    ("(_ BitVec 1)", "(_ BitVec 2)", "(assert (= (store a v e) ((as const A) "
     "#b00)))(assert (= (store a w f) ((as const A) #b01)))"
     "(assert (distinct v w))", "sat"),
    ("(_ BitVec 1)", "(_ BitVec 2)", "(assert (= (store a v e) ((as const A) "
     "#b00)))(assert (= (store a w f) ((as const A) #b01)))(assert (= v w))",
     "unsat"),
    ("(_ BitVec 1)", "(_ BitVec 2)", "(assert (= (store a #b0 e) ((as const A) "
     "#b10)))(assert (= (store a #b1 e) (store ((as const A) #b01) #b1 #b10)))",
     "sat"),
    # The constant array reaches the base's class through another write.
    ("Int", "Int", "(assert (= (store a 1 e) ((as const A) 1)))"
     "(assert (= a (store b 2 f)))(assert (= b ((as const A) 0)))", "unsat"),
    ("(_ BitVec 2)", "(_ BitVec 2)", "(assert (= (store a v e) ((as const A) "
     "#b01)))(assert (= a (store b w f)))(assert (= b ((as const A) #b00)))",
     "unsat"),
    ("(_ BitVec 1)", "(_ BitVec 2)", "(assert (= (store a v e) ((as const A) "
     "#b01)))(assert (= a (store b w f)))(assert (= b ((as const A) #b00)))"
     "(assert (distinct v w))", "sat"),
    ("(_ BitVec 1)", "(_ BitVec 2)", "(assert (= (store a v e) ((as const A) "
     "#b01)))(assert (= a (store b w f)))(assert (= b ((as const A) #b00)))"
     "(assert (= v w))", "unsat"),
]


@pytest.mark.parametrize("mode", ["0", "1", "2"])
@pytest.mark.parametrize("index, element, facts, answer", SHARED_BASE)
def test_writes_over_one_base_equal_to_constant_arrays_compare_defaults(
        mode, index, element, facts, answer):
    # The answers over bit-vector indices are decided by enumeration; the
    # ones over Int agree with z3.
    sort = "(Array %s %s)" % (index, element)
    decls = "".join("(declare-fun %s () %s)" % d for d in (
        ("v", index), ("w", index), ("e", element), ("f", element),
        ("a", sort), ("b", sort)))
    facts = facts.replace(" A)", " %s)" % sort)
    for opts in ([], ["-o", "preprocessor.toplevel_propagation=false",
                      "-o", "preprocessor.simplification=0"]):
        run = dravik("-o", "theory.arr.mode=" + mode, *opts,
                     stdin=decls + facts + "(check-sat)(get-model)\n")
        assert run.stdout.splitlines()[0] == answer, (opts, facts)
        if answer == "sat":
            assert "rror" not in run.stdout + run.stderr, (opts, run.stdout)
    if index == "Int" and mode == "0" and shutil.which("z3") is not None:
        z3 = subprocess.run(["z3", "-in"], input=decls + facts + "(check-sat)",
                            capture_output=True, text=True, timeout=60)
        assert z3.stdout.strip() == answer


PURE_ASSUMED = [
    # The atom occurs only negated in the assertion.
    ("(set-logic QF_LIA)\n(declare-fun x () Int)\n(declare-fun p () Bool)\n",
     "(assert (or (not (>= x 3)) p))\n", "((>= x 3))"),
    # Only an extensionality lemma names the assumed equality, negated.
    ("(set-logic QF_ABV)\n(declare-fun x0 () (_ BitVec 8))\n"
     "(declare-fun x1 () (_ BitVec 8))\n(declare-fun p1 () Bool)\n"
     "(declare-fun a () (Array (_ BitVec 8) (_ BitVec 8)))\n"
     "(declare-fun b () (Array (_ BitVec 8) (_ BitVec 8)))\n(check-sat)\n",
     "", "(p1 (= (store a x1 (bvudiv (_ bv80 8) x0)) (store (store a x0 x1)"
     " (ite true (_ bv212 8) x1) (concat ((_ extract 7 3) x0)"
     " ((_ extract 2 0) x0)))))"),
]


@pytest.mark.parametrize("decls,facts,assumed", PURE_ASSUMED)
def test_pure_literal_filtering_passes_an_assumed_literal_on(decls, facts,
                                                              assumed):
    run = dravik("-o", "theory.pure_literal_filtering=true",
                 stdin=decls + facts + "(check-sat-assuming " + assumed
                 + ")\n(get-model)\n")
    assert run.stdout.endswith(")\n") and "error" not in run.stdout, run.stdout
    model = run.stdout[run.stdout.rindex("sat\n(") + 4:]
    assert z3_rejects(model, facts + "(assert (and "
                      + assumed[1:-1] + " true))\n") is None


@pytest.mark.parametrize("option", ["dpll.minimize_model", "dpll.ghost_filtering",
                                    "dpll.allsat_minimize_model"])
def test_a_pop_keeps_a_lemma_the_bit_blaster_gave_once(option):
    # The atom blasts to false inside the pushed level: its unit lemma must
    # outlive the pop, or the second check is sat.
    run = dravik("-o", option + "=true", stdin="""(set-logic QF_BV)
(declare-fun v () (_ BitVec 4))
(assert (bvslt ((_ zero_extend 4) v) (_ bv242 8)))
(push 1)
(check-sat)
(pop 1)
(check-sat)
""")
    assert run.stdout == "unsat\nunsat\n", run.stdout


def over_500_interface_terms(decls, facts):
    """Run `decls` and `facts` with 520 applications of f equal to t = 1
    added, so that interface equalities are chosen by the arithmetic values;
    the congruence solver has those applications in one class already."""
    decls = ["(declare-fun t () Int)", "(declare-fun f (Int) Int)"] + decls
    facts = ["(assert (= t 1))"] + facts
    for i in range(520):
        decls.append("(declare-fun c%d () Int)" % i)
        facts.append("(assert (= (f c%d) t))" % i)
    text = "\n".join(facts) + "\n"
    run = dravik("-o", "theory.eq_propagation=false", "-o",
                 "preprocessor.toplevel_propagation=false",
                 stdin="(set-logic QF_UFLIA)\n" + "\n".join(decls) + "\n"
                 + text + "(check-sat)\n(get-model)\n")
    return run, text


def test_agreeing_pairs_leave_room_for_a_disagreeing_one():
    # The applications of f must not fill the batch and hide the pair k, p,
    # equal in value, that the congruence solver keeps apart.
    run, text = over_500_interface_terms(
        ["(declare-fun g (Int) Int)", "(declare-fun k () Int)",
         "(declare-fun p () Int)"],
        ["(assert (= (g k) 2))", "(assert (= (g p) 3))",
         "(assert (not (= k t)))", "(assert (not (= p t)))"])
    assert run.stdout.startswith("sat\n("), run.stdout[:200]
    assert z3_rejects(run.stdout, text) is None


def test_a_pair_the_congruence_solver_joins_reaches_arithmetic():
    # f a and f b are one class by congruence but apart in value: without
    # equality propagation only their interface equality tells arithmetic.
    run, _ = over_500_interface_terms(
        ["(declare-fun a () Int)", "(declare-fun b () Int)"],
        ["(assert (= a b))", "(assert (< (f a) (f b)))"])
    assert run.stdout.startswith("unsat\n"), run.stdout[:200]


MINIMISED = [
    # The witness index of a != b keeps the bits the search gave it.
    ("(declare-fun a () (Array (_ BitVec 3) (_ BitVec 3)))\n"
     "(declare-fun b () (Array (_ BitVec 3) (_ BitVec 3)))\n",
     "".join("(assert (= (select a (_ bv%d 3)) (select b (_ bv%d 3))))\n"
             % (i, i) for i in (0, 1, 2, 4, 5, 6, 7))
     + "(assert (not (= a b)))\n"),
    # The if-then-else over an array equality keeps its condition's value.
    ("(declare-fun a0 () (Array (_ BitVec 8) (_ BitVec 8)))\n"
     "(declare-fun a1 () (Array (_ BitVec 8) (_ BitVec 8)))\n"
     "(declare-fun v0 () (_ BitVec 1))\n",
     "(assert (= #b1 (bvnot (bvand (bvnot (bvand (bvnot (ite (= a0 (ite (= v0"
     " #b1) a0 a1)) #b1 #b0)) (bvnot (ite (= a1 (ite (= v0 #b1) a0 a1)) #b1"
     " #b0)))) (bvnot (bvand (ite (= a0 (ite (= v0 #b1) a0 a1)) #b1 #b0) (ite"
     " (= a1 (ite (= v0 #b1) a0 a1)) #b1 #b0)))))))\n"),
]


@pytest.mark.parametrize("decls,facts", MINIMISED)
def test_a_minimised_model_keeps_the_bits_of_the_theory_values(decls, facts):
    run = dravik("-o", "dpll.minimize_model=true", stdin="(set-logic QF_ABV)\n"
                 + decls + facts + "(check-sat)\n(get-model)\n")
    assert run.stdout.startswith("sat\n("), run.stdout
    assert z3_rejects(run.stdout, facts) is None


# Scripts whose pops drop the terms of an equality that the congruence
# closure gave the arithmetic solver at a level that survives the pop.
POPPED_INTERFACE_EQUALITY = [
    # Reduced from the second.
    """(declare-fun x2 () Int)(declare-fun f (Int) Int)(declare-fun y3 () Int)
(push 1)(push 1)(push 2)(pop 4)
(assert (= (+ (f x2) (- 1)) x2))(assert (= (+ y3 0) x2))
(declare-fun y5 () Int)
(check-sat)(push 2)
(assert (or (distinct (f y3) x2) (<= (+ (f y5) 3) y3)))
(check-sat)(push 3)(pop 1)(check-sat)(pop 4)(check-sat)
""",
    """(set-logic QF_UFLIA)
(declare-fun x2 () Int)(declare-fun f (Int) Int)(declare-fun y3 () Int)
(push 1)(push 1)(push 2)(pop 4)
(assert (= (+ (f x2) (- 1)) x2))(assert (= (+ y3 0) x2))(declare-fun y5 () Int)
(check-sat)(push 3)
(assert (or (distinct (f y3) x2) (<= (+ (f y5) 3) y3)))
(check-sat)(push 3)(pop 2)(check-sat)(push 3)(pop 5)(pop 2)(check-sat)
""",
]


@pytest.mark.parametrize("script", POPPED_INTERFACE_EQUALITY)
def test_a_pop_takes_back_the_equalities_over_its_terms(script):
    run = dravik(stdin=script)
    assert run.returncode == 0 and "error" not in run.stdout, run.stdout
    if shutil.which("z3") is None:
        return
    theirs = subprocess.run(["z3", "-in"], input=script, capture_output=True,
                            text=True, timeout=30).stdout
    assert run.stdout.split() == theirs.split(), run.stdout + theirs
