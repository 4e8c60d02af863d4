"""The reinforcement-learning simulator through the package: episodes,
state vectors, rewards and the memory text of an ftp run."""
import pathlib
import random

import pytest

import pyvesko as v
from pyvesko import _pyvesko as m

DATA = pathlib.Path(__file__).resolve().parents[4] / "shared" / "data" / "pddl"

CHAIN = """
fluent boolean a := false;
fluent boolean b := false;
fluent integer [0, 4] n := 0;
action make_a() { duration := 1; [end] a := true; [end] n := 2; };
action make_b() { duration := 2; [start] a; [end] b := true; };
[end] a == true;
[end] b == true;
"""


@pytest.fixture
def simulator(tmp_path):
    path = tmp_path / "chain.anml"
    path.write_text(CHAIN)
    env = v.vesko_env_new()
    problem = v.vesko_parse_anml(env, str(path))
    return env, problem, v.vesko_new_simulator(env, problem, 50)


def values(sim, state):
    return m.vesko_get_state_values(sim, state, m.vesko_get_state_size(sim))


def move_table(sim, state):
    """Per move number of `state`, whether the simulator calls it
    applicable; the table ends at the first number past the to-do lists."""
    out = []
    for i in range(10000):
        try:
            out.append(bool(
                m.vesko_simulation_is_action_applicable(sim, state, i)))
        except v.VeskoError as e:
            assert "InvalidParameterError: The move %d is out of range" % i \
                in str(e)
            return out
    pytest.fail("every move number is in range")


def moves(sim, state):
    return [i for i, ok in enumerate(move_table(sim, state)) if ok]


@pytest.mark.parametrize("domain", ["satellite-time-simple",
                                    "crew-planning-temporal"])
def test_applicable_moves_are_the_moves_that_step_accepts(domain):
    folder = DATA / domain
    env = v.vesko_env_new()
    problem = v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                 str(folder / "instance-1.pddl"))
    sim = v.vesko_new_simulator(env, problem, 40)
    actions = m.vesko_get_action_number(sim) - 1
    rng = random.Random(6)
    for _ in range(3):
        state = m.vesko_get_initial_state(sim)
        while not m.vesko_simulation_done(sim, state):
            table = move_table(sim, state)
            assert len(table) >= actions
            for i, ok in enumerate(table):
                if not ok:
                    with pytest.raises(v.VeskoError,
                                       match="The move %d cannot be made" % i):
                        m.vesko_do_step(sim, state, i, 0)
            applicable = [i for i, ok in enumerate(table) if ok]
            if not applicable:
                break  # a dead end of the walk
            state = m.vesko_do_step(sim, state, rng.choice(applicable), 0)
            assert not m.vesko_state_is_error(state)
            m.vesko_get_state_values(sim, state, 0)
    with pytest.raises(v.VeskoError, match="out of range"):
        m.vesko_do_step(sim, state, 99999, 0)


def test_random_episodes_end_with_the_final_reward(simulator):
    env, problem, sim = simulator
    size = m.vesko_get_state_size(sim)
    assert size == sum(f(sim) for f in (
        m.vesko_get_fluent_number, m.vesko_get_action_number,
        m.vesko_get_is_applicable_number, m.vesko_get_was_applied_number,
        m.vesko_get_will_be_applicable_number, m.vesko_get_constant_number,
        m.vesko_get_goal_number, m.vesko_get_tn_vec_size))
    rng = random.Random(3)
    finals = 0
    for _ in range(20):
        m.vesko_simulator_reset(sim)
        state = m.vesko_get_initial_state(sim)
        # Fluents a, b, n: n = 0 in [0, 4].
        assert values(sim, state)[:3] == [0.0, 0.0, 0.0]
        while not m.vesko_simulation_done(sim, state):
            nexts = [m.vesko_do_step(sim, state, i, 0)
                     for i in moves(sim, state)]
            assert nexts
            nxt = rng.choice(nexts)
            assert len(values(sim, nxt)) == size
            reward = m.vesko_simulation_reward(sim, state, nxt)
            assert (reward == 1.0) == bool(m.vesko_state_goal_eval(nxt))
            state = nxt
        finals += m.vesko_state_goal_eval(state)
    assert finals > 0
    assert m.vesko_simulator_get_goal_index(sim, "n") == 2
    with pytest.raises(v.VeskoError, match="Found an unknown fluent: z"):
        m.vesko_simulator_get_goal_index(sim, "z")


def test_memory_text_of_an_ftp_run(simulator):
    env, problem, sim = simulator
    size = m.vesko_get_state_size(sim)
    text = m.vesko_simulator_get_memory_from_a_ftp_run(sim, 0, 1)
    goal_part, other_part = text.split("|")
    assert goal_part
    for line in (goal_part + other_part).splitlines():
        assert line.startswith("[") and line.endswith(";")
        for field in line.split(";")[:-1]:
            vector = field.split(":", 1)[-1]
            if vector != "None":
                assert len(vector.strip("[]").split(",")) == size
    assert m.vesko_simulator_get_memory_from_a_ftp_run(sim, 1, 1) == "|"


def test_a_model_file_that_cannot_be_read_fails_cleanly(simulator):
    env, problem, sim = simulator
    v.vesko_env_set_vector_string_option(env, "ftp-heuristic", ["rlvalue"])
    v.vesko_env_set_string_option(env, "rlftp-model", "no-such-model.json")
    with pytest.raises(v.VeskoError, match="no-such-model.json"):
        m.vesko_get_initial_state(sim)
    with pytest.raises(v.VeskoError, match="not a readable file"):
        m.vesko_simulator_get_memory_from_a_ftp_run(sim, 10, 1)
    v.vesko_env_set_string_option(env, "rlftp-model", "")
    state = m.vesko_get_initial_state(sim)
    assert not m.vesko_state_is_error(state)


def test_the_rover_of_the_example(env):
    import importlib.util
    import pathlib
    path = pathlib.Path(__file__).resolve().parents[3] / "examples" / "plan.py"
    found = importlib.util.spec_from_file_location("plan_example", path)
    example = importlib.util.module_from_spec(found)
    found.loader.exec_module(example)
    problem = example.build_rover(env)
    sim = v.vesko_new_simulator(env, problem, 20)
    state = m.vesko_get_initial_state(sim)
    # at_a, at_b, battery = 100 in [0, 100]
    assert values(sim, state)[:3] == [1.0, 0.0, 1.0]
    while not m.vesko_simulation_done(sim, state):
        # Start or continue move, else the goal's event.
        nxt = m.vesko_do_step(sim, state, 0 if 0 in moves(sim, state) else 1,
                              0)
        reward = m.vesko_simulation_reward(sim, state, nxt)
        state = nxt
    assert m.vesko_state_goal_eval(state) == 1 and reward == 1.0
    assert values(sim, state)[:3] == [0.0, 1.0, pytest.approx(0.9)]
