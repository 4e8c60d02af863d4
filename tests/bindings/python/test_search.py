"""The tsimple planner end to end through the package, with heuristics
written in Python. Plans are checked against a small model of the fixture
kept here: each action's preconditions, additions and deletions."""
import pathlib
import resource

import pytest

import pyvesko as v
from pyvesko import _pyvesko as m

FIXTURE = """
fluent boolean a := false;
fluent boolean b := false;
fluent boolean c := false;
fluent boolean d := false;
action make_a() { duration := 1; [end] a := true; };
action make_b() { duration := 1; [start] a; [end] b := true; };
action make_c() { duration := 1; [start] b; [end] c := true; };
action make_d() { duration := 1; [start] a; [end] d := true; };
action spoil() { duration := 1; [start] c; [end] a := false; };
[end] c and d;
"""

# name: (preconditions, additions, deletions)
MODEL = {
    "make_a": ((), ("a",), ()),
    "make_b": (("a",), ("b",), ()),
    "make_c": (("b",), ("c",), ()),
    "make_d": (("a",), ("d",), ()),
    "spoil": (("c",), (), ("a",)),
}
GOAL = ("c", "d")


def linearisations(steps, preds):
    """Every order of the steps that respects the precedences."""
    def extend(done, order):
        if len(order) == len(steps):
            yield list(order)
            return
        for s in steps:
            if s not in done and preds[s] <= done:
                yield from extend(done | {s}, order + [s])
    yield from extend(frozenset(), [])


def steps_of(iterator):
    out = []
    while True:
        step = m.vesko_potplan_step_iter_next(iterator)
        if m.vesko_potplan_step_is_error(step):
            return out
        out.append(step)


def valid(plan):
    steps = steps_of(m.vesko_potplan_get_steps(plan))
    ids = {m.vesko_potplan_step_get_id(s): s for s in steps}
    preds = {i: frozenset(m.vesko_potplan_step_get_id(p)
                          for p in steps_of(m.vesko_potplan_get_predecessors(plan, s)))
             for i, s in ids.items()}
    orders = list(linearisations(list(ids), preds))
    assert orders
    for order in orders:
        state = set()
        for i in order:
            name = v.vesko_action_get_name(m.vesko_potplan_step_get_action(ids[i]))
            pre, add, delete = MODEL[name]
            if not set(pre) <= state:
                return False
            state = (state - set(delete)) | set(add)
        if not set(GOAL) <= state:
            return False
    return True


@pytest.fixture
def problem(tmp_path):
    path = tmp_path / "chain.anml"
    path.write_text(FIXTURE)
    env = v.vesko_env_new()
    return env, v.vesko_parse_anml(env, str(path))


def refs(env, problem):
    return {v.vesko_fluent_get_name(f): v.vesko_expr_make_fluent_reference(env, f)
            for f in v.vesko_problem_get_fluents(problem)}


def test_goal_counting_heuristic_finds_a_valid_plan(problem):
    env, p = problem
    goal = [r for name, r in refs(env, p).items() if name in GOAL]
    calls = []

    def unmet(state, interpretation):
        calls.append(1)
        return float(sum(1 for r in goal
                         if not v.vesko_expr_get_boolean_constant(
                             env, v.vesko_state_get_value(state, interpretation, r))))

    plan = v.py_vesko_do_tsimple_planning_with_custom_heuristic(p, unmet)
    assert not v.vesko_potplan_is_error(plan)
    assert calls and valid(plan)
    for heuristic in ("blind", "hadd", "hff", "hmax", "hlandmarks"):
        v.vesko_env_set_string_option(env, "tsimple-heuristic", heuristic)
        plan = v.vesko_do_tsimple_planning(p)
        assert plan is not None and valid(plan), heuristic
    iw = m.vesko_do_iw_planning(p)
    assert not m.vesko_potplan_is_error(iw) and valid(iw)


def test_dead_ends_everywhere_give_no_plan_and_no_message(problem):
    env, p = problem
    plan = v.py_vesko_do_tsimple_planning_with_custom_heuristic(p, lambda s, i: -1)
    assert v.vesko_potplan_is_error(plan)


def test_a_raising_heuristic_makes_the_planning_call_raise_it(problem):
    env, p = problem

    def broken(state, interpretation):
        raise ValueError("no estimate")

    def rss():
        return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss

    for _ in range(20):
        with pytest.raises(ValueError, match="no estimate"):
            v.py_vesko_do_tsimple_planning_with_custom_heuristic(p, broken)
    before = rss()
    for _ in range(300):
        with pytest.raises(ValueError):
            v.py_vesko_do_tsimple_planning_with_custom_heuristic(p, broken)
    assert rss() - before < 20000  # kilobytes


def test_reading_a_fluent_without_a_slot_is_an_error(problem, tmp_path):
    env, p = problem
    boolean = v.vesko_boolean_type(env)
    fluent = v.vesko_fluent_new(env, "stray", boolean, [], [])
    stray = v.vesko_expr_make_fluent_reference(env, fluent)
    seen = []

    def reader(state, interpretation):
        try:
            v.vesko_state_get_value(state, interpretation, stray)
        except v.VeskoError as e:
            seen.append(str(e))
        return 0.0

    v.py_vesko_do_tsimple_planning_with_custom_heuristic(p, reader)
    assert seen and seen[0] == "InternalError: Found an unexpected fluent: stray"


def test_unsupported_input_is_refused_with_its_message(tmp_path):
    env = v.vesko_env_new()
    cases = {
        "process p() { [all] x := 1; };": "Processes are not supported!",
        "[5] x := 1;": "Search planner does not support TILs!",
    }
    for extra, message in cases.items():
        path = tmp_path / "bad.anml"
        path.write_text("fluent integer x := 0;\n" + extra + "\n[end] x == 1;\n")
        p = v.vesko_parse_anml(env, str(path))
        with pytest.raises(v.VeskoError, match=message):
            v.vesko_do_tsimple_planning(p)
        with pytest.raises(v.VeskoError, match=message):
            m.vesko_do_iw_planning(p)


# Conditions that read the action's own earlier effects: a start effect seen
# over all and at the end, and the end value of an uncertain duration, which
# the compiled problem holds in a copy set before the end; the steps after
# an uncertain one are scheduled after its longest duration.
OWN_EFFECTS = [
    """
fluent integer [0, 5] x := 0;
fluent boolean g := false;
action a() { duration := 2; [start] x := x + 1; (all) x == 1;
             [end] x >= 1; [end] g := true; };
[end] g;
""",
    """
type Color;
instance Color red, green;
fluent Color c := green;
fluent boolean g := false;
action a() { duration :in [1, 3]; [end] c != red; [end] g := true; };
[end] g;
""",
    # The second step needs the first one's end: it may start only after
    # the longest duration the first one may take.
    """
fluent boolean p := false;
fluent boolean g := false;
action a() { duration :in [1, 3]; [end] p := true; };
action b() { duration := 2; [start] p; [end] g := true; };
[end] g;
""",
]


@pytest.mark.parametrize("text", OWN_EFFECTS)
def test_conditions_see_the_actions_own_earlier_effects(tmp_path, text):
    path = tmp_path / "own.anml"
    path.write_text(text)
    env = v.vesko_env_new()
    problem = v.vesko_parse_anml(env, str(path))
    for heuristic in ("blind", "hff"):
        v.vesko_env_set_string_option(env, "tsimple-heuristic", heuristic)
        plan = v.vesko_do_tsimple_planning(problem)
        assert plan is not None, heuristic
        tt = v.vesko_ttplan_from_potplan(plan)
        assert v.vesko_ttplan_get_size(tt) == text.count("action ")
        assert v.vesko_ttplan_validate(problem, tt) == 1
    iw = v.vesko_do_iw_planning(problem)
    assert not v.vesko_potplan_is_error(iw)
    assert v.vesko_ttplan_validate(problem, v.vesko_ttplan_from_potplan(iw)) == 1


def test_an_over_all_condition_must_survive_the_actions_own_effects(tmp_path):
    # The end of an uncertain duration may come at its lower bound, before
    # the over-all condition ends; the start effect breaks it as well.
    path = tmp_path / "spoil.anml"
    for action in ("duration :in [1, 2]; (all) p; [end] p := false;",
                   "duration := 2; [start] p := false; [all] p;"):
        path.write_text("fluent boolean p := true;\nfluent boolean g := false;\n"
                        f"action a() {{ {action} [end] g := true; }};\n[end] g;\n")
        env = v.vesko_env_new()
        v.vesko_env_set_string_option(env, "tsimple-heuristic", "blind")
        assert v.vesko_do_tsimple_planning(
            v.vesko_parse_anml(env, str(path))) is None, action


def test_a_value_read_from_a_fluent_with_a_copy_is_assigned_once(tmp_path):
    # a's uncertain end gives x a copy; b's effect on y reads x and must
    # still be one assignment of y, so every planner finds b alone.
    path = tmp_path / "read.anml"
    path.write_text("""
fluent integer [0, 3] x := 1;
fluent float [0.0, 2.0] y := 0.0;
action a() { duration :in [1, 3]; [end] x := x + 1; };
action b() { duration := 3; [end] y := x + 0.0; };
[end] y == 1.0;
""")
    env = v.vesko_env_new()
    problem = v.vesko_parse_anml(env, str(path))
    plans = []
    for heuristic in ("blind", "hadd"):
        v.vesko_env_set_vector_string_option(env, "ftp-heuristic", [heuristic])
        plans.append(v.vesko_do_ftp_planning(problem))
    v.vesko_env_set_string_option(env, "tsimple-heuristic", "blind")
    plans.append(v.vesko_ttplan_from_potplan(v.vesko_do_tsimple_planning(problem)))
    for plan in plans:
        assert v.vesko_ttplan_get_string(plan) == "0: b() [3]\n"
        assert v.vesko_ttplan_validate(problem, plan) == 1


# At a duration of 0 an interval open at its start holds no instant, a
# closed one holds that instant, and the end does not see the start's
# effects (problem, whether a plan exists).
AT_DURATION_0 = [
    ("""
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 0; (start, end] p; (all) p; [end] g := true; };
[end] g;
""", True),
    ("""
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 0; [start, end] p; [end] g := true; };
[end] g;
""", False),
    ("""
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 0; [start] p := true; [end] p; [end] g := true; };
[end] g;
""", False),
]


# An action's later effects read the values of its earlier ones, and a
# value set at start must fit its fluent's bounds even when the end sets
# the fluent again: (problem, whether a plan exists).
EFFECTS_AFTER_OWN = [
    ("""
fluent integer [0, 5] x := 1;
action a() { duration := 2; [start] x := 4; [end] x := x - 1; };
[end] x == 3;
""", True),
    ("""
fluent float [0.0, 4.0] x := 1.0;
fluent boolean g := false;
action a() { duration := 1; [start] x := 4.0; [end] x := x + 1.0;
             [end] g := true; };
[end] g;
""", False),
    ("""
fluent float [0.0, 4.0] x := 0.0;
fluent boolean g := false;
action a() { duration := 3; [start] x := x - 1.0; [end] x := 4.0;
             [end] g := true; };
[end] g;
""", False),
    # At a duration of 0 both ends are one instant, which reads the state
    # before the action: an assignment at each end is two at one instant.
    ("""
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := 0; [start] p := true; [end] p := false;
             [end] g := true; };
[end] g;
""", False),
    ("""
fluent integer [0, 5] x := 1;
fluent boolean g := false;
action a() { duration := 0; [start] x := 4; [end] g := x == 1; };
[end] g;
""", True),
    *AT_DURATION_0,
    # A duration read from the state is the same instant where it is 0.
    ("""
fluent integer [0, 5] d := 0;
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := d; [start] p := true; [end] p := false;
             [end] g := true; };
[end] g;
""", False),
    ("""
fluent integer [0, 5] d := 0;
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := d; [start] p := true; [end] p := false;
             [end] g := true; };
action b() { duration := 1; [end] d := 2; };
[end] g;
[end] d == 2;
""", True),
    # ... and there reads the state before the action, as the constant 0.
    ("""
fluent integer [0, 5] d := 0;
fluent boolean q := false;
fluent boolean g := false;
action a() { duration := d; [start] q := true; [end] g := true; };
[end] g;
[end] q;
""", True),
    ("""
fluent integer [0, 5] d := 0;
fluent integer [0, 5] x := 1;
fluent boolean g := false;
action a() { duration := d; [start] x := 4; [end] g := x == 1; };
[end] g;
""", True),
]


@pytest.mark.parametrize("text, solvable", EFFECTS_AFTER_OWN)
def test_effects_see_the_actions_own_earlier_effects(tmp_path, text, solvable):
    path = tmp_path / "effects.anml"
    path.write_text(text)
    env = v.vesko_env_new()
    problem = v.vesko_parse_anml(env, str(path))
    plans = []
    for heuristic in ("blind", "hff"):
        v.vesko_env_set_string_option(env, "tsimple-heuristic", heuristic)
        plans.append(v.vesko_do_tsimple_planning(problem))
    iw = v.vesko_do_iw_planning(problem)
    plans.append(None if v.vesko_potplan_is_error(iw) else iw)
    for plan in plans:
        assert (plan is not None) == solvable
        if plan is not None:
            tt = v.vesko_ttplan_from_potplan(plan)
            assert v.vesko_ttplan_validate(problem, tt) == 1


def test_a_duration_read_as_0_leaves_an_open_interval_without_instant(
        tmp_path):
    # The relaxation that "hff" prunes with reads the action at a duration
    # other than 0, so only the blind search and IW are asked.
    path = tmp_path / "open.anml"
    path.write_text("""
fluent integer [0, 5] d := 0;
fluent boolean p := false;
fluent boolean g := false;
action a() { duration := d; (all) p; [end] g := true; };
[end] g;
""")
    env = v.vesko_env_new()
    problem = v.vesko_parse_anml(env, str(path))
    v.vesko_env_set_string_option(env, "tsimple-heuristic", "blind")
    plans = [v.vesko_do_tsimple_planning(problem), v.vesko_do_iw_planning(problem)]
    for plan in plans:
        assert plan is not None and not v.vesko_potplan_is_error(plan)
        tt = v.vesko_ttplan_from_potplan(plan)
        assert v.vesko_ttplan_validate(problem, tt) == 1


# ftp places an action's events at their true times when its duration has
# one value: at 0 an interval open at its start holds no instant, and a
# condition at the end reads the state before the start's effects (problem,
# whether a plan exists).
FTP_TRUE_TIMES = [
    *AT_DURATION_0,
    ("""
fluent boolean p := true;
fluent boolean q := true;
fluent boolean g := false;
action a() { duration := 0; [start] q := false; [end] p; [end] g := true; };
[end] g;
""", True),
    # The ordering duration puts the end after start + 1; at a duration of
    # 1 they are one instant.
    ("""
fluent boolean p := true;
fluent boolean q := true;
fluent boolean g := false;
action a() { duration := 1; [start + 1] q := false; [end] p;
             [end] g := true; };
[end] g;
""", True),
    # A duration read from the state is placed at each opening.
    ("""
fluent integer [0, 5] d := 0;
fluent boolean p := false;
fluent boolean q := true;
fluent boolean g := false;
action a() { duration := d; (start, end] p; [start] q := false; [end] q;
             [end] g := true; };
[end] g;
""", True),
]


@pytest.mark.parametrize("text, solvable", FTP_TRUE_TIMES)
def test_ftp_places_events_at_their_true_times(tmp_path, text, solvable):
    path = tmp_path / "times.anml"
    path.write_text(text)
    env = v.vesko_env_new()
    problem = v.vesko_parse_anml(env, str(path))
    for heuristic in ("blind", "hadd"):
        v.vesko_env_set_vector_string_option(env, "ftp-heuristic", [heuristic])
        plan = v.vesko_do_ftp_planning(problem)
        assert (plan is not None) == solvable, heuristic
        if plan is not None:
            assert v.vesko_ttplan_validate(problem, plan) == 1
