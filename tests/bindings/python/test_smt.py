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
