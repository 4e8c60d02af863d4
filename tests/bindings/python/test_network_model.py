"""The learned heuristic over model files written by numpy: the stored tests
pass at load, the heuristic of every successor is 2 minus numpy's forward
pass, and a search guided by it reaches the goal."""
import heapq
import pathlib

import numpy as np
import pytest

import pyvesko as v
from pyvesko import _pyvesko as m
from network_fixtures import FIXTURES, Network

SHARED = pathlib.Path(__file__).resolve().parents[3] / ".." / "shared" / "data" / "pddl"

CHAIN = """
fluent boolean a := false;
fluent boolean b := false;
fluent integer [0, 4] n := 0;
action make_a() { duration := 1; [end] a := true; [end] n := 2; };
action make_b() { duration := 2; [start] a; [end] b := true; };
action undo_a() { duration := 1; [start] a; [end] a := false; };
[end] a == true;
[end] b == true;
"""


def make_simulator(tmp_path, text=CHAIN, max_plan_size=50):
    path = tmp_path / "problem.anml"
    path.write_text(text)
    env = v.vesko_env_new()
    problem = v.vesko_parse_anml(env, str(path))
    return env, problem, v.vesko_new_simulator(env, problem, max_plan_size)


def values(sim, state):
    return m.vesko_get_state_values(sim, state, m.vesko_get_state_size(sim))


def successors(sim, state):
    """Every successor of the moves the simulator calls applicable."""
    out, i = [], 0
    while True:
        try:
            applicable = m.vesko_simulation_is_action_applicable(sim, state, i)
        except v.VeskoError:
            break  # past the actions and the to-do lists
        if applicable == -1:
            break
        if applicable:
            try:
                out.append(m.vesko_do_step(sim, state, i, 1))
            except v.VeskoError:
                pass  # a dead end by the heuristics
        i += 1
    return out


def use_model(env, path, mode="rlvalue"):
    v.vesko_env_set_vector_string_option(env, "ftp-heuristic", [mode])
    v.vesko_env_set_string_option(env, "rlftp-model", str(path))


@pytest.mark.parametrize("fixture", sorted(FIXTURES))
def test_successors_carry_numpys_prediction(tmp_path, fixture):
    env, problem, sim = make_simulator(tmp_path)
    layers, options = FIXTURES[fixture]
    net = Network(m.vesko_get_state_size(sim), layers, seed=len(fixture))
    use_model(env, net.write(tmp_path / "model.json", **options))
    state = m.vesko_get_initial_state(sim)  # runs the stored tests
    frontier, checked = [state], 0
    for _ in range(3):
        frontier = [t for s in frontier for t in successors(sim, s)]
        for t in frontier:
            assert m.vesko_get_heuristic_value(sim, t) == pytest.approx(
                2 - net.predict(values(sim, t)), abs=1e-4)
            checked += 1
    assert checked >= 3


def test_a_bad_model_fails_cleanly_and_a_good_one_works_after(tmp_path):
    env, problem, sim = make_simulator(tmp_path)
    net = Network(m.vesko_get_state_size(sim) + 1, FIXTURES["dense"][0])
    use_model(env, net.write(tmp_path / "wide.json"))
    with pytest.raises(v.VeskoError, match="takes .* inputs"):
        m.vesko_get_initial_state(sim)
    bad = tmp_path / "bad.json"
    bad.write_text('{"architecture": ')
    use_model(env, bad)
    with pytest.raises(v.VeskoError, match="bad.json.*not valid JSON"):
        m.vesko_simulator_get_memory_from_a_ftp_run(sim, 10, 1)
    net = Network(m.vesko_get_state_size(sim), FIXTURES["dense"][0])
    use_model(env, net.write(tmp_path / "good.json"))
    assert not m.vesko_state_is_error(m.vesko_get_initial_state(sim))


def greedy_walk(sim, limit=200):
    """Follows the successor of least learned heuristic value; the final
    state, or None when the walk gets stuck."""
    state = m.vesko_get_initial_state(sim)
    for _ in range(limit):
        if m.vesko_simulation_done(sim, state):
            return state
        nexts = successors(sim, state)
        if not nexts:
            return None
        state = min(nexts, key=lambda t: m.vesko_get_heuristic_value(sim, t))
    return None


def best_first(sim, limit, seen_values=None):
    """Greedy best-first search over the simulator's successors by heuristic
    value; appends (state vector, h) of each new state to `seen_values`."""
    heap, seen, count = [(0, 0, m.vesko_get_initial_state(sim))], set(), 1
    while heap and count < limit:
        _, _, state = heapq.heappop(heap)
        if m.vesko_simulation_done(sim, state):
            if m.vesko_state_goal_eval(state):
                return state
            continue
        for t in successors(sim, state):
            vector = tuple(values(sim, t))
            if vector in seen:
                continue
            seen.add(vector)
            h = m.vesko_get_heuristic_value(sim, t)
            if seen_values is not None and h >= 0:
                seen_values.append((vector, h))
            if h != -1:
                heapq.heappush(heap, (h, count, t))
                count += 1
    return None


def test_a_model_trained_on_hadd_values(tmp_path):
    """A network fitted by least squares to 2 - h-add on the states of an
    h-add search loads, passes its stored tests and gives 2 minus numpy's
    prediction on every state of a search guided by it."""
    domain = SHARED / "satellite-time-simple" / "domain.pddl"
    if not domain.exists():
        pytest.skip("the shared PDDL data is not at hand")
    env = v.vesko_env_new()
    problem = v.vesko_parse_pddl(env, str(domain), str(domain.parent / "instance-1.pddl"))
    sim = v.vesko_new_simulator(env, problem, 100)
    n = m.vesko_get_state_size(sim)
    v.vesko_env_set_vector_string_option(env, "ftp-heuristic", ["hadd"])
    data = []
    assert best_first(sim, 3000, data) is not None
    # Random ReLU features, then the output layer by least squares.
    rng = np.random.default_rng(0)
    kernel = rng.normal(0, 1 / np.sqrt(n), (n, 32)).astype(np.float32)
    bias = rng.normal(0, 0.5, 32).astype(np.float32)
    x = np.array([d[0] for d in data], np.float32)
    features = np.hstack([np.maximum(x @ kernel + bias, 0), np.ones((len(x), 1))])
    out, *_ = np.linalg.lstsq(features, 2 - np.array([d[1] for d in data]), rcond=None)
    net = Network(n, [("dense", 32, "relu"), ("dense", 1, "linear")],
                  weights={0: [kernel, bias], 1: [out[:-1].reshape(-1, 1), out[-1:]]})
    use_model(env, net.write(tmp_path / "trained.json"))
    m.vesko_simulator_reset(sim)
    learned = []
    best_first(sim, 200, learned)
    assert len(learned) > 50
    for vector, h in learned:
        assert h == pytest.approx(2 - net.predict(vector), rel=1e-4, abs=1e-4)


def test_the_rover_of_the_example_with_a_learned_heuristic(tmp_path):
    import importlib.util
    example = pathlib.Path(__file__).resolve().parents[3] / "examples" / "plan.py"
    found = importlib.util.spec_from_file_location("plan_example", example)
    plan = importlib.util.module_from_spec(found)
    found.loader.exec_module(plan)
    env = v.vesko_env_new()
    sim = v.vesko_new_simulator(env, plan.build_rover(env), 10)
    net = Network(m.vesko_get_state_size(sim), FIXTURES["dense"][0])
    use_model(env, net.write(tmp_path / "rover.json"))
    final = greedy_walk(sim, 20)
    assert final is not None and m.vesko_state_goal_eval(final)
