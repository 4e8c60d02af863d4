"""The problem compilers through the host package: what they make of a
scoped problem, and the errors they raise for input they refuse."""

import pytest

import pyvesko as v

SCOPED = """\
type Robot with { fluent boolean ok; action fix() { [end] ok := true; }; };
instance Robot r1, r2;
[end] r1.ok;
"""

UNCERTAIN = """\
fluent integer f := 0;
action a() { duration :in [2, 5]; [end] f := 1; };
[end] f == 1;
"""


def parse(env, tmp_path, text):
    path = tmp_path / "problem.anml"
    path.write_text(text)
    return v.vesko_parse_anml(env, str(path))


def action_names(problem):
    return sorted(v.vesko_action_get_name(a)
                  for a in v.vesko_problem_get_actions(problem))


def test_scoped_problems_flatten_then_ground(env, tmp_path):
    p = parse(env, tmp_path, SCOPED)
    assert v.vesko_problem_is_flat(p) == 0
    flat = v.vesko_problem_flatten(p)
    assert v.vesko_problem_is_flat(flat) == 1
    assert action_names(flat) == ["_Robot_fix"]
    assert action_names(v.vesko_problem_ground(flat, 1, 1)) == [
        "_Robot_fix_0", "_Robot_fix_1"]
    uncertain = v.vesko_problem_temporal_uncertainty_compiler(
        parse(env, tmp_path, UNCERTAIN))
    assert sorted(v.vesko_fluent_get_name(f)
                  for f in v.vesko_problem_get_fluents(uncertain)) == [
        "f", "f_sigma"]


@pytest.mark.parametrize("compile, message", [
    (lambda p: v.vesko_problem_ground(p, 0, 1),
     "InternalError: The grounding phase can be only applied to flattened "
     "models!"),
    (lambda p: v.vesko_problem_bound(p, p),
     "InternalError: The bounding phase can be only applied to flattened "
     "models!"),
    (v.vesko_problem_temporal_uncertainty_compiler,
     "InternalError: The compile away uncertainty phase can be only applied "
     "to flattened models!"),
])
def test_non_flat_problems_are_refused(env, tmp_path, compile, message):
    p = parse(env, tmp_path, SCOPED)
    with pytest.raises(v.VeskoError) as raised:
        compile(p)
    assert str(raised.value) == message


def test_simulated_effects_and_lifted_actions_are_refused(env, tmp_path):
    true = v.vesko_expr_make_true(env)
    effect = v.vesko_simulated_effect_new(true, [], lambda *args: None)
    action = v.vesko_action_new(env, "a", [], [], [], [effect])
    p = v.vesko_problem_new(env, [action], [], [], [], [], [])
    for compile, message in [
        (v.vesko_problem_flatten,
         "InternalError: Flattening cannot be applied to problem with "
         "simulated effects"),
        (v.vesko_problem_temporal_uncertainty_compiler,
         "InternalError: Temporal uncertainty compiler cannot be applied to "
         "problem with simulated effects"),
        (lambda q: v.vesko_problem_ground(q, 1, 1),
         "InternalError: Grounding on fluents cannot be applied to problem "
         "with simulated effects"),
    ]:
        with pytest.raises(v.VeskoError) as raised:
            compile(p)
        assert str(raised.value) == message
    lifted = parse(env, tmp_path, "type R; instance R a; fluent R at;\n"
                   "action go(R x) { [end] at := x; };\n")
    with pytest.raises(v.VeskoError) as raised:
        v.vesko_problem_usertype_fluents_compiler(lifted)
    assert str(raised.value) == (
        "InternalError: UserTypeFluentsCompiler transformer only works with "
        "ground actions!")


def test_intermediate_effects_need_a_positive_epsilon(env, tmp_path):
    text = ("fluent integer x := 0;\n"
            "action a() { duration := 4; [start + 1] x := 1; };\n")
    p = parse(env, tmp_path, text)
    assert action_names(v.vesko_problem_intermediate_effects_compiler(p)) == [
        "a_c", "a_e", "a_s"]
    v.vesko_env_set_string_option(env, "plan-epsilon", "0")
    with pytest.raises(v.VeskoError) as raised:
        v.vesko_problem_intermediate_effects_compiler(p)
    assert str(raised.value) == (
        "InternalError: The time separation must be positive, not 0")
    metric = parse(env, tmp_path, text + ':: ("metric", "minimize-makespan");\n')
    v.vesko_env_set_string_option(env, "plan-epsilon", "0.01")
    with pytest.raises(v.VeskoError) as raised:
        v.vesko_problem_intermediate_effects_compiler(metric)
    assert str(raised.value) == (
        "InternalError: The intermediate effects compiler does not support "
        "metrics")
