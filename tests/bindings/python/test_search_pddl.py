"""The tsimple and IW planners on the shared PDDL instances, against the
breadth-first search and the plan checker of pddl_oracle, which read the
PDDL text themselves."""
import fractions
import os
import pathlib
import subprocess
import sys

import pytest

import pyvesko as v
from pyvesko import _pyvesko as m

from pddl_oracle import Task

DATA = pathlib.Path(__file__).resolve().parents[4] / "shared" / "data" / "pddl"
HEURISTICS = ("blind", "hadd", "hff", "hmax", "hlandmarks")
# Instances where every heuristic and the test's search finish in seconds.
SOLVABLE = ("crew-planning-temporal", "satellite-time", "satellite-time-simple")
UNSOLVABLE = ("match-cellar-2014", "match-cellar-temporal")

pytestmark = pytest.mark.skipif(not DATA.exists(), reason="no shared data")


def load(domain, heuristic="hmax"):
    folder = DATA / domain
    env = v.vesko_env_new()
    v.vesko_env_set_string_option(env, "tsimple-heuristic", heuristic)
    problem = v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                 str(folder / "instance-1.pddl"))
    task = Task((folder / "domain.pddl").read_text(),
                (folder / "instance-1.pddl").read_text())
    return env, problem, task


def steps_of(iterator):
    out = []
    while True:
        step = m.vesko_potplan_step_iter_next(iterator)
        if m.vesko_potplan_step_is_error(step):
            return out
        out.append(step)


def ground_step(env, step):
    name = v.vesko_action_get_name(m.vesko_potplan_step_get_action(step))
    name = name[len("action_"):] if name.startswith("action_") else name
    args = [v.vesko_instance_get_name(v.vesko_expr_get_instance(
        env, m.vesko_potplan_step_get_parameter(step, i))).lower()
        for i in range(m.vesko_potplan_step_get_num_parameters(step))]
    return (name,) + tuple(args)


def valid(env, task, plan, limit=200):
    """Up to `limit` orders of the steps that respect the precedences all
    reach the goal."""
    steps = steps_of(m.vesko_potplan_get_steps(plan))
    ids = {m.vesko_potplan_step_get_id(s): s for s in steps}
    preds = {i: {m.vesko_potplan_step_get_id(p)
                 for p in steps_of(m.vesko_potplan_get_predecessors(plan, s))}
             for i, s in ids.items()}
    table = {}
    for a in task.actions:
        table[(a[0][0].replace("-", "_"),) + a[0][1:]] = a[0]
    orders = []

    def extend(done, order):
        if len(orders) >= limit:
            return
        if len(order) == len(ids):
            orders.append(list(order))
            return
        for i in sorted(ids):
            if i not in done and preds[i] <= done:
                extend(done | {i}, order + [i])
    extend(frozenset(), [])
    assert orders
    for order in orders:
        ground = [table.get(ground_step(env, ids[i])) for i in order]
        if None in ground or not task.replay(ground):
            return False
    return True


@pytest.mark.parametrize("domain", SOLVABLE)
def test_blind_plans_are_shortest_and_every_plan_is_valid(domain):
    env, problem, task = load(domain, "blind")
    plan = v.vesko_do_tsimple_planning(problem)
    assert plan is not None
    assert m.vesko_potplan_get_size(plan) == task.shortest()
    assert valid(env, task, plan)
    for heuristic in HEURISTICS[1:]:
        v.vesko_env_set_string_option(env, "tsimple-heuristic", heuristic)
        plan = v.vesko_do_tsimple_planning(problem)
        assert plan is not None and valid(env, task, plan), heuristic
    v.vesko_env_set_string_option(env, "tsimple-heuristic", "hmax")
    plan = m.vesko_do_iw_planning(problem)
    assert not m.vesko_potplan_is_error(plan) and valid(env, task, plan)


@pytest.mark.parametrize("domain", UNSOLVABLE)
def test_unsolvable_instances_give_no_plan_and_no_message(domain):
    env, problem, task = load(domain)
    assert task.shortest() is None
    for heuristic in HEURISTICS:
        v.vesko_env_set_string_option(env, "tsimple-heuristic", heuristic)
        assert v.vesko_do_tsimple_planning(problem) is None, heuristic
    v.vesko_env_set_string_option(env, "tsimple-heuristic", "hmax")
    assert m.vesko_potplan_is_error(m.vesko_do_iw_planning(problem))


def test_durations_read_from_functions_become_step_durations():
    env, problem, task = load("satellite-time", "hff")
    plan = v.vesko_do_tsimple_planning(problem)
    assert plan is not None and valid(env, task, plan)
    text = (DATA / "satellite-time" / "instance-1.pddl").read_text().lower()
    turns = 0
    for step in steps_of(m.vesko_potplan_get_steps(plan)):
        name, *args = ground_step(env, step)
        duration = m.vesko_potplan_step_get_duration(step)
        if name == "turn_to":
            # (slew_time ?d_prev ?d_new), a rational read from the instance.
            want = f"(= (slew_time {args[2]} {args[1]})"
            line = next(l for l in text.splitlines() if want in l)
            value = line.split(")")[1].strip()
            assert fractions.Fraction(duration) == fractions.Fraction(value)
            turns += 1
    assert turns > 0


INITIAL_H = r"""
import sys
import pyvesko as v
env = v.vesko_env_new()
v.vesko_env_set_string_option(env, "tsimple-heuristic", sys.argv[3])
problem = v.vesko_parse_pddl(env, sys.argv[1], sys.argv[2])
v.vesko_set_logging_level(3)
v.vesko_do_tsimple_planning(problem)
"""


def initial_h(domain, heuristic):
    """The "Initial H=" the search logs; the search is stopped there."""
    folder = DATA / domain
    child = subprocess.Popen(
        [sys.executable, "-c", INITIAL_H, str(folder / "domain.pddl"),
         str(folder / "instance-1.pddl"), heuristic],
        stderr=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True,
        env=dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path)))
    try:
        for line in child.stderr:
            if "Initial H=" in line:
                return float(line.split("Initial H=")[1])
    finally:
        child.kill()
        child.wait()
    raise AssertionError("no Initial H= line")


ALL = sorted(p.name for p in DATA.iterdir()) if DATA.exists() else []


@pytest.mark.parametrize("domain", ALL)
def test_initial_heuristic_values_match_the_relaxations(domain):
    from pddl_oracle import relaxed_costs
    folder = DATA / domain
    task = Task((folder / "domain.pddl").read_text(),
                (folder / "instance-1.pddl").read_text())
    add = relaxed_costs(task, sum)
    layers = relaxed_costs(task, max)
    assert initial_h(domain, "hadd") == add
    hff = initial_h(domain, "hff")
    assert layers <= hff <= add
    # Every goal fact that does not hold costs 100 more.
    pos, neg, _ = task.goal
    penalty = 100 * (len(pos - task.init) + len(neg & task.init))
    assert initial_h(domain, "hmax") == (layers if layers <= 0
                                         else layers + penalty)
