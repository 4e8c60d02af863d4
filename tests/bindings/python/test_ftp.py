"""The ftp planner through the module: host call-backs inside the search
and what the host sees when they fail."""

import pytest

import pyvesko as v
from pyvesko import _pyvesko as m


def tank(env, effect_function=None, effect_timing=None):
    """A tank filled in one step of 4 time units from 0 to 7; the level at
    the end is computed by `effect_function` when one is given, at
    `effect_timing` (by default the point interval of the end)."""
    level_type = v.vesko_integer_type_lub(env, 0, 10)
    level = v.vesko_fluent_new(env, "level", level_type, [], [])
    full = v.vesko_fluent_new(env, "full", v.vesko_boolean_type(env), [], [])
    ref = lambda f: v.vesko_expr_make_fluent_reference(env, f)
    number = lambda n: v.vesko_expr_make_integer_constant(env, n)
    at = lambda anchor, e: v.vesko_expr_make_temporal_expression(
        env, v.vesko_expr_make_point_interval(env, anchor(env)), e)
    start, end = v.vesko_expr_make_start_anchor, v.vesko_expr_make_end_anchor
    assign = v.vesko_expr_make_assign
    body = [
        assign(env, v.vesko_expr_make_duration_anchor(env), number(4)),
        at(start, v.vesko_expr_make_equals(env, ref(level), number(0))),
        at(end, assign(env, ref(full), v.vesko_expr_make_true(env))),
    ]
    effects = []
    if effect_function is None:
        body.append(at(end, assign(env, ref(level), number(7))))
    else:
        at_end = effect_timing or v.vesko_expr_make_point_interval(env, end(env))
        effects.append(v.vesko_simulated_effect_new(
            at_end, [ref(level)], effect_function))
    fill = v.vesko_action_new(env, "fill", [], [], body, effects)
    return v.vesko_problem_new(env, [fill], [level, full], [], [], [], [
        at(start, assign(env, ref(level), number(0))),
        at(start, assign(env, ref(full), v.vesko_expr_make_false(env))),
        at(end, v.vesko_expr_make_equals(env, ref(level), number(7))),
        at(end, v.vesko_expr_make_equals(env, ref(full), v.vesko_expr_make_true(env))),
    ]), level


def test_simulated_effect_sets_its_fluent_inside_the_step():
    env = v.vesko_env_new()
    seen = []

    def effect(state, interpretation, arguments, values):
        now = m.vesko_state_get_value(state, interpretation, reference[0])
        seen.append(v.vesko_expr_get_integer_constant(env, now))
        m.vesko_vector_add_expr(values, v.vesko_expr_make_integer_constant(env, 7))

    reference = []
    problem, level = tank(env, effect)
    reference.append(v.vesko_expr_make_fluent_reference(env, level))
    plan = v.vesko_do_ftp_planning(problem)
    assert plan is not None
    assert v.vesko_ttplan_get_size(plan) == 1
    assert seen and set(seen) == {0}
    assert v.vesko_ttplan_validate(problem, plan) == 1


def test_a_simulated_effect_timed_by_a_bare_anchor_is_refused(tmp_path):
    env = v.vesko_env_new()
    bare = v.vesko_expr_make_end_anchor(env)
    problem, _ = tank(env, lambda *args: None, bare)
    path = tmp_path / "plan.txt"
    path.write_text("0: fill() [4]\n")
    plan = v.vesko_parse_ttplan(problem, str(path))
    message = ("InvalidParameterError: The timing of a simulated effect must "
               "be a point interval")
    for call in (lambda: v.vesko_do_ftp_planning(problem),
                 lambda: v.vesko_ttplan_validate(problem, plan)):
        try:
            call()
            raise AssertionError("no exception")
        except v.VeskoError as error:
            assert str(error) == message


def test_heuristic_failures_reach_the_host():
    env = v.vesko_env_new()
    problem, _ = tank(env)

    class Refused(v.VeskoError):
        pass

    def raising(state, interpretation):
        raise Refused("no estimate")

    try:
        m.py_vesko_do_ftp_planning_with_custom_heuristic(problem, raising)
        raise AssertionError("no exception")
    except Refused as error:
        assert "no estimate" in str(error)
    # Every state a dead end: no plan, and no message (which would raise).
    plan = m.py_vesko_do_ftp_planning_with_custom_heuristic(problem, lambda s, i: -1)
    assert m.vesko_ttplan_is_error(plan) == 1
    # The module still plans afterwards.
    plan = m.py_vesko_do_ftp_planning_with_custom_heuristic(problem, lambda s, i: 1.0)
    assert m.vesko_ttplan_is_error(plan) == 0
    assert v.vesko_ttplan_validate(problem, plan) == 1


ACHIEVE = """
fluent boolean p := true;
fluent boolean a := false;
action make_a() { duration := 1; [end] a := true; };
"""


@pytest.mark.parametrize("condition, supported", [
    ("[start + 5] a == true;", False),
    ("[start + 5, end] a == true;", False),
    ("[end - 1] a == true;", False),
    ("(start, end] p;", False),
    ("[start] p; [end] a == true;", True),
    ("[all] p; [end] a == true;", True),
    ("[start, end - 1) p; [end] a == true;", True),
])
def test_problem_conditions_away_from_start_and_end(tmp_path, condition,
                                                   supported):
    path = tmp_path / "condition.anml"
    path.write_text(ACHIEVE + condition + "\n")
    for heuristic in ("hadd", "hff", "blind"):
        env = v.vesko_env_new()
        v.vesko_env_set_vector_string_option(env, "ftp-heuristic", [heuristic])
        problem = v.vesko_parse_anml(env, str(path))
        if supported:
            plan = v.vesko_do_ftp_planning(problem)
            assert plan is not None, heuristic
            assert v.vesko_ttplan_validate(problem, plan) == 1
        else:
            with pytest.raises(v.VeskoError, match=(
                    "InternalError: Search planner supports problem "
                    "conditions only at the start or the end")):
                v.vesko_do_ftp_planning(problem)
