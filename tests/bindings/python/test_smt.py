"""The SMT-based planner through the module: plans that validate, the
refusals it raises as VeskoError, and a huge horizon that only the host
ends."""

import os
import pathlib
import subprocess
import sys
import textwrap
import time

import pytest

import pyvesko as v

from conftest import BUILD

PDDL = pathlib.Path(__file__).resolve().parents[3] / ".." / "shared" / "data" / "pddl"

STUCK = """
fluent boolean a := false;
action noop() { duration := 1; [start] a; [end] a := true; };
[end] a;
"""


def anml(env, tmp_path, text):
    path = tmp_path / "problem.anml"
    path.write_text(text)
    return v.vesko_parse_anml(env, str(path))


def test_plans_validate_with_exact_times(env, tmp_path):
    v.vesko_env_set_boolean_option(env, "rational-precision", True)
    d = PDDL / "satellite-time-simple"
    problem = v.vesko_parse_pddl(env, str(d / "domain.pddl"),
                                 str(d / "instance-1.pddl"))
    plan = v.vesko_do_smt_planning(problem, 40)
    assert v.vesko_ttplan_get_size(plan) > 0
    text = tmp_path / "plan.txt"
    text.write_text(v.vesko_ttplan_get_string(plan))
    back = v.vesko_parse_ttplan(problem, str(text))
    assert v.vesko_ttplan_validate(problem, back) == 1


def test_no_plan_and_refusals(env, tmp_path):
    # No plan within the bound: None from the package, the error handle
    # without a message from the module.
    stuck = anml(env, tmp_path, STUCK)
    assert v.vesko_do_smt_planning(stuck, 6) is None
    assert v.vesko_ttplan_is_error(v._pyvesko.vesko_do_smt_planning(stuck, 6)) == 1
    process = anml(env, tmp_path, """
fluent boolean a := false;
process p() { [start] a := true; };
[end] a;
""")
    with pytest.raises(v.VeskoError,
                       match=r"^InternalError: Processes are not supported!$"):
        v.vesko_do_smt_planning(process, 6)


def validates(problem, plan, tmp_path):
    text = tmp_path / "plan.txt"
    text.write_text(v.vesko_ttplan_get_string(plan))
    back = v.vesko_parse_ttplan(problem, str(text))
    return v.vesko_ttplan_validate(problem, back) == 1


def plans_as_expected(problem, horizon, solvable, tmp_path):
    """A plan that validates when solvable, none otherwise."""
    plan = v.vesko_do_smt_planning(problem, horizon)
    if not solvable:
        return plan is None
    return plan is not None and validates(problem, plan, tmp_path)


OBJECTS = "type Obj; instance Obj o0, o1, o2; fluent boolean g := false;\n"

# Values the problem never gives: a step that reads one is not taken, a goal
# that reads one is never met.
UNSET = {
    # A constant tuple without an entry, read by the duration.
    "constant": (True, """
constant integer d(Obj x); d(o1) := 3;
fluent boolean ok(Obj x);
[start] ok(o0) := true; [start] ok(o1) := true;
action a(Obj x) { duration := d(x); [start] ok(x); [end] g := true; };
[end] g;
"""),
    # Fluent tuples that nothing sets, read by a condition, by an effect's
    # value, and through an argument read over an interval.
    "condition": (True, """
fluent boolean ok(Obj x); [start] ok(o2) := true;
action a(Obj x) { duration := 2; [start] ok(x); [end] g := true; };
[end] g;
"""),
    "effect value": (True, """
fluent integer n(Obj x); fluent integer m := 0; [start] n(o2) := 5;
action a(Obj x) { duration := 1; [end] m := n(x); };
action b() { duration := 1; [start] m > 3; [end] g := true; };
[end] g;
"""),
    "argument": (True, """
fluent Obj cur := o0; fluent boolean ok(Obj x); [start] ok(o1) := true;
action mv(Obj y) { duration := 1; [end] cur := y; };
action a() { duration := 2; [start, end] ok(cur); [end] g := true; };
[end] g;
"""),
    "fluent never set": (False, """
fluent integer k;
action a() { duration := 2; [start] k > 0; [end] g := true; };
[end] g;
"""),
    # Over a type of one instance a reference with a parameter and one with
    # the instance read the same variable; each keeps its own condition.
    "one instance": (False, """
type One; instance One u; fluent boolean q(One x);
action a(One x) { duration := 1; [start, end] q(x); };
action b() { duration := 1; [end] g := true; };
[end] q(u); [end] g;
"""),
    # A connective that the operands with a value decide has one.
    "disjunct": (True, """
fluent integer k;
action a() { duration := 1; [end] g := true; };
[end] g or k > 0;
"""),
    "goal": (False, """
fluent boolean ok(Obj x); [start] ok(o0) := true;
action a() { duration := 1; [end] g := true; };
[end] g and ok(o1);
"""),
}


@pytest.mark.parametrize("case", sorted(UNSET))
def test_no_step_reads_a_value_the_problem_never_gives(env, tmp_path, case):
    v.vesko_env_set_boolean_option(env, "rational-precision", True)
    solvable, text = UNSET[case]
    problem = anml(env, tmp_path, OBJECTS + text)
    assert plans_as_expected(problem, 8, solvable, tmp_path)


# Values that only an effect gives: a step reads one only once an effect has
# set it, not before and not at the instant of the effect.
SET_LATER = {
    "condition": (True, """
fluent integer n;
action put() { duration := 1; [end] n := 5; };
action use() { duration := 1; [start] n > 3; [end] g := true; };
"""),
    "through a parameter": (True, """
fluent boolean ok(Obj x);
action mark(Obj x) { duration := 1; [end] ok(x) := true; };
action a(Obj x) { duration := 1; [start] ok(x); [end] g := true; };
"""),
    "through an argument expression": (True, """
fluent Obj cur := o1; fluent boolean ok(Obj x);
action mark() { duration := 1; [end] ok(cur) := true; };
action a(Obj x) { duration := 1; [start] ok(x); [end] g := true; };
"""),
    "effect value": (True, """
fluent integer n; fluent integer m := 0;
action put() { duration := 1; [end] n := 5; };
action copy() { duration := 1; [end] m := n; };
action b() { duration := 1; [start] m > 3; [end] g := true; };
"""),
    "duration": (True, """
fluent integer [0, 9] d;
action put() { duration := 1; [end] d := 2; };
action a() { duration := d; [end] g := true; };
"""),
    "goal": (True, """
fluent integer n;
action put() { duration := 1; [start] g; [end] n := 4; };
action a() { duration := 1; [end] g := true; };
[end] n > 3;
"""),
    "just after its own effect": (True, """
fluent integer n;
action a() { duration := 2; [start] n := 1; (start, end] n > 0;
             [end] g := true; };
"""),
    "at the instant of its own effect": (False, """
fluent integer n;
action a() { duration := 2; [start] n := 1; [start, end] n > 0;
             [end] g := true; };
"""),
    "only after the step that needs it": (False, """
fluent integer n;
action put() { duration := 1; [start] g; [end] n := 1; };
action use() { duration := 1; [start] n > 0; [end] g := true; };
"""),
    "initial value": (False, """
fluent integer n; fluent integer m := n;
action put() { duration := 1; [end] n := 1; };
action a() { duration := 1; [start] m > 0; [end] g := true; };
"""),
}


@pytest.mark.parametrize("optimal", [False, True])
@pytest.mark.parametrize("case", sorted(SET_LATER))
def test_a_value_set_later_is_read_only_once_set(env, tmp_path, case, optimal):
    v.vesko_env_set_boolean_option(env, "rational-precision", True)
    v.vesko_env_set_boolean_option(env, "smt-optimal", optimal)
    solvable, text = SET_LATER[case]
    problem = anml(env, tmp_path, OBJECTS + text + "[end] g;\n")
    assert plans_as_expected(problem, 8, solvable, tmp_path)


# With the makespan metric the abstract step proves a problem unsolvable; a
# value that a later action sets may still be read after the horizon.
@pytest.mark.parametrize("name, unsolvable", [
    ("duration", False), ("only after the step that needs it", True)])
def test_the_abstract_step_reads_what_may_be_set_after_the_horizon(
        env, tmp_path, capfd, name, unsolvable):
    v.vesko_env_set_boolean_option(env, "smt-optimal", True)
    text = OBJECTS + SET_LATER[name][1] + \
        '[end] g;\n:: ("metric", "minimize-makespan");\n'
    problem = anml(env, tmp_path, text)
    capfd.readouterr()
    v.vesko_set_logging_level(3)
    try:
        v.vesko_do_smt_planning(problem, 4)
    finally:
        v.vesko_set_logging_level(0)
    proved = "problem unsolvable" in capfd.readouterr().err
    assert proved == unsolvable


# At a duration of 0 a condition over an interval open at its start holds no
# instant; a closed one still holds at the instant.
ZERO_DURATION = [
    ("duration := 0; (all) p;", True),
    ("duration := 0; (start, end] p;", True),
    ("duration := d; (start, end] p;", True),
    ("duration := 0; [start, end] p;", False),
]


@pytest.mark.parametrize("body, solvable", ZERO_DURATION)
def test_an_open_interval_at_a_duration_of_0(env, tmp_path, body, solvable):
    v.vesko_env_set_boolean_option(env, "rational-precision", True)
    problem = anml(env, tmp_path, f"""
fluent integer [0, 5] d := 0;
fluent boolean p := false;
fluent boolean g := false;
action a() {{ {body} [end] g := true; }};
[end] g;
""")
    assert plans_as_expected(problem, 4, solvable, tmp_path)


def test_a_huge_horizon_runs_until_the_host_stops_it(tmp_path):
    path = tmp_path / "stuck.anml"
    path.write_text(STUCK)
    code = textwrap.dedent(f"""
        import pyvesko as v
        env = v.vesko_env_new()
        p = v.vesko_parse_anml(env, {str(path)!r})
        print("planning", flush=True)
        v.vesko_do_smt_planning(p, 2 ** 62)
    """)
    child_env = dict(os.environ, PYTHONPATH=str(BUILD / "python"))
    child = subprocess.Popen([sys.executable, "-c", code], env=child_env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             text=True)
    assert child.stdout.readline() == "planning\n"
    time.sleep(2)
    # Still searching, horizon after horizon: neither a crash nor an answer.
    assert child.poll() is None
    child.terminate()
    child.wait(timeout=10)
