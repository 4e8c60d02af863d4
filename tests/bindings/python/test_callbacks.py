"""Host call-backs, run by the stand-in planners of shim.cpp in a child
interpreter."""

import json

from conftest import run_child

SETUP = """
import ctypes, json
import pyvesko
from pyvesko import _pyvesko as m
shim = ctypes.CDLL(None)
shim.vesko_shim_heuristic_value.restype = ctypes.c_double
shim.vesko_shim_effect_value.restype = ctypes.c_void_p
env = m.vesko_env_new()
problem = pyvesko.vesko_problem_new(env, [], [], [], [], [], [])
true = m.vesko_expr_make_true(env)
values = lambda: [shim.vesko_shim_heuristic_value(k) for k in range(3)]
out = {}
"""


def run(code):
    result = run_child(SETUP + code + "\nprint(json.dumps(out))\n", shim=True)
    assert result.returncode == 0, result.stderr
    return json.loads(result.stdout.splitlines()[-1])


def test_heuristic_answers_and_lent_proxies():
    out = run("""
seen = []
answers = iter([0.0, 3, 2.5])
def heuristic(state, interpretation):
    seen.append((state, interpretation))
    return next(answers)
plan = m.py_vesko_do_tsimple_planning_with_custom_heuristic(problem, heuristic)
out["plan"] = [type(plan).__name__, m.vesko_potplan_is_error(plan)]
out["values"] = values()
state, interpretation = seen[0]
out["kinds"] = [type(state).__name__, type(interpretation).__name__]
out["owned"] = [state.thisown, interpretation.thisown]
# Once the call-back has returned, its records are gone.
out["after"] = int(state.this)
try:
    m.vesko_state_get_value(state, interpretation, true)
except ValueError as e:
    out["use"] = str(e)
plan = m.py_vesko_do_ftp_planning_with_custom_heuristic(problem, lambda s, i: 1)
out["ftp"] = [type(plan).__name__, m.vesko_ttplan_is_error(plan), values()]
def deleting(state, interpretation):
    # Deleting a lent record releases nothing but the proxy's hold on it.
    m.delete_vesko_classical_state(state)
    m.delete_vesko_interpretation(interpretation)
    return int(state.this)
m.py_vesko_do_tsimple_planning_with_custom_heuristic(problem, deleting)
out["deleted"] = values()
""")
    assert out["plan"] == ["vesko_potplan", 0]
    assert out["values"] == [0.0, 3.0, 2.5]
    assert out["kinds"] == ["vesko_classical_state", "vesko_interpretation"]
    assert out["owned"] == [False, False]
    assert out["after"] == 0
    assert out["use"] == ("invalid null reference in method 'vesko_state_get_value', "
                          "argument 1 of type 'vesko_classical_state'")
    assert out["ftp"] == ["vesko_ttplan", 0, [1.0, 1.0, 1.0]]
    assert out["deleted"] == [0.0, 0.0, 0.0]


def test_failing_heuristic_raises_its_first_exception_after_the_planner():
    out = run("""
calls = []
def broken(state, interpretation):
    calls.append(1)
    raise KeyError("broken heuristic")
try:
    m.py_vesko_do_tsimple_planning_with_custom_heuristic(problem, broken)
except KeyError as e:
    out["raised"] = str(e)
out["calls"] = len(calls)
out["values"] = values()
try:
    m.py_vesko_do_ftp_planning_with_custom_heuristic(problem, lambda s, i: "three")
except TypeError:
    out["no number"] = values()
try:
    m.py_vesko_do_ftp_planning_with_custom_heuristic(problem, 5)
except TypeError:
    out["not callable"] = True
out["next call"] = m.vesko_get_version()
""")
    assert out["raised"] == "'broken heuristic'"
    assert out["calls"] == 1  # the host is not called again after a failure
    assert out["values"] == [-1.0, -1.0, -1.0]
    assert out["no number"] == [-1.0, -1.0, -1.0]
    assert out["not callable"] is True
    assert out["next call"] == "Vesko v0.0.1"


def test_failed_module_call_inside_a_heuristic_does_not_fail_the_planner():
    out = run("""
def careful(state, interpretation):
    try:
        m.vesko_boolean_type(m.new_vesko_env())
    except pyvesko.VeskoError:
        pass
    return 2.0
plan = m.py_vesko_do_tsimple_planning_with_custom_heuristic(problem, careful)
out["plan"] = m.vesko_potplan_is_error(plan)
out["values"] = values()
""")
    assert out == {"plan": 0, "values": [2.0, 2.0, 2.0]}


def test_simulated_effect_fills_its_values_and_keeps_its_callable():
    out = run("""
import gc, weakref
calls = []
def effect(state, interpretation, arguments, values):
    calls.append([type(x).__name__ for x in (state, interpretation, arguments, values)])
    m.vesko_vector_add_expr(values, m.vesko_vector_get_expr(arguments, 0))
alive = weakref.ref(effect)
made = pyvesko.vesko_simulated_effect_new(true, [], effect)
del effect
gc.collect()
out["alive"] = alive() is not None
plan = m.vesko_do_iw_planning(problem)
out["plan"] = m.vesko_potplan_is_error(plan)
out["calls"] = calls
out["count"] = shim.vesko_shim_effect_value_count()
out["value"] = shim.vesko_shim_effect_value(0) == int(m.vesko_expr_repr_get(true))
""")
    assert out["alive"] is True
    assert out["plan"] == 1
    assert out["calls"] == [["vesko_classical_state", "vesko_interpretation",
                             "vesko_vector_expr", "vesko_vector_expr"]] * 2
    assert out["count"] == 2
    assert out["value"] is True


def test_failing_effect_raises_after_the_planner():
    out = run("""
calls = []
def broken(state, interpretation, arguments, values):
    calls.append(1)
    m.vesko_vector_add_expr(values, true)
    raise RuntimeError("broken effect")
pyvesko.vesko_simulated_effect_new(true, [], broken)
try:
    m.vesko_do_iw_planning(problem)
except RuntimeError as e:
    out["raised"] = str(e)
out["calls"] = len(calls)
out["kept"] = shim.vesko_shim_effect_value_count()
m.py_vesko_simulated_effect_new(true, [], 0, "not callable")
try:
    m.vesko_do_iw_planning(problem)
except TypeError:
    out["not callable"] = shim.vesko_shim_effect_value_count()
""")
    assert out == {"raised": "broken effect", "calls": 1, "kept": 1,
                   "not callable": 0}


def test_installer_arguments():
    out = run("""
for args in [(problem, 5, None), (problem, None, "data")]:
    try:
        m.vesko_do_tsimple_planning_with_custom_heuristic(*args)
    except TypeError as e:
        out.setdefault("errors", []).append(str(e))
try:
    m.vesko_do_tsimple_planning_with_custom_heuristic(problem, None, None)
except ValueError as e:
    out["null"] = str(e)
out["no plan"] = pyvesko.vesko_do_ftp_planning(problem)
""")
    assert out["errors"] == [
        "in method 'vesko_do_tsimple_planning_with_custom_heuristic', argument 2 "
        "of type 'double (*)(vesko_classical_state,vesko_interpretation,void *)'",
        "in method 'vesko_do_tsimple_planning_with_custom_heuristic', argument 3 "
        "of type 'void *'"]
    assert out["null"] == ("invalid null call-back in method "
                           "'vesko_do_tsimple_planning_with_custom_heuristic', argument 2")
    assert out["no plan"] is None


def test_owned_and_borrowed_texts_that_are_not_utf8():
    out = run("""
try:
    m.vesko_problem_get_anml(problem)
except UnicodeDecodeError as e:
    out["owned"] = e.reason
fluent = pyvesko.vesko_fluent_new(env, "f", m.vesko_boolean_type(env), [], [])
out["borrowed"] = m.vesko_fluent_get_name(fluent) == "f\\udcff"
""")
    assert out == {"owned": "invalid start byte", "borrowed": True}


def test_defaults_of_the_compiler_and_the_simulator():
    out = run("""
arguments = lambda: [shim.vesko_shim_argument(k)
                     for k in range(shim.vesko_shim_argument_count())]
for args in [(), (0,), (0, 1), (1, 0)]:
    m.vesko_problem_ground(problem, *args)
    out.setdefault("ground", []).append(arguments())
m.vesko_new_simulator(env, problem, 50)
out["simulator"] = arguments()
m.vesko_new_simulator(env, problem, 50, 0)
out["first flag"] = arguments()
m.vesko_new_simulator(env, problem, *range(12))
out["all"] = arguments()
""")
    assert out["ground"] == [[0, 1], [0, 1], [0, 1], [1, 0]]
    assert out["simulator"] == [50] + [1] * 8 + [0] * 3
    assert out["first flag"] == [50, 0] + [1] * 7 + [0] * 3
    assert out["all"] == list(range(12))


def test_state_values_never_read_past_the_state():
    out = run("""
import struct
simulator, state = m.new_vesko_simulator(), m.new_vesko_state()
out["all"] = m.vesko_get_state_values(simulator, state, 3)
out["none"] = m.vesko_get_state_values(simulator, state, 0)
try:
    m.vesko_get_state_values(simulator, state, 4)
except ValueError as e:
    out["too many"] = str(e)
out["single"] = struct.unpack("f", struct.pack("f", 0.1))[0]
""")
    assert out["all"] == [0.5, 1.5, out["single"]]
    assert out["none"] == []
    assert out["too many"] == ("in method 'vesko_get_state_values', argument 3: "
                               "the count 4 is larger than the 3 elements given")
