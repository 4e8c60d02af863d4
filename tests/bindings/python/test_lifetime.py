import gc
import inspect
import json
import weakref

import pytest

import pyvesko
from pyvesko import _pyvesko as m

from conftest import run_child


def test_records_keep_their_environment_alive():
    env = pyvesko.vesko_env_new()
    alive = weakref.ref(env)
    boolean = pyvesko.vesko_boolean_type(env)
    fluent = pyvesko.vesko_fluent_new(env, "f", boolean, [], [])
    value = pyvesko.vesko_function_value_new()  # made without an environment
    pyvesko.vesko_function_value_set_default_value(
        value, pyvesko.vesko_expr_make_true(env))
    del env, boolean
    gc.collect()
    assert alive() is not None
    assert m.vesko_fluent_get_name(fluent) == "f"
    del fluent
    gc.collect()
    assert alive() is not None  # the function value holds it now
    del value
    gc.collect()
    assert alive() is None


def test_everything_is_released_once_at_exit_the_environment_last():
    result = run_child("""
        import atexit, json
        log = []
        atexit.register(lambda: print(json.dumps(log)))  # runs after pyvesko's
        import pyvesko
        from pyvesko import _pyvesko as m
        for name in dir(m):
            if name.startswith("delete_vesko_"):
                def logged(obj, original=getattr(m, name), name=name[7:]):
                    log.append(name)
                    return original(obj)
                setattr(m, name, logged)
        spare = pyvesko.vesko_env_new()
        m.delete_vesko_env(spare)
        env = pyvesko.vesko_env_new()
        boolean = pyvesko.vesko_boolean_type(env)
        fluent = pyvesko.vesko_fluent_new(env, "f", boolean, [], [])
        problem = pyvesko.vesko_problem_new(env, [], [fluent], [], [], [], [])
        fluents = m._vesko_problem_get_fluents(problem)
        true = pyvesko.vesko_expr_make_true(env)
        del env
        """)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert not [line for line in lines if "leak" in line]
    log = json.loads(lines[-1])
    assert log[0] == "vesko_env"  # the spare, deleted by hand
    assert log[-1] == "vesko_env"
    assert sorted(log[1:-1]) == sorted(["vesko_type", "vesko_fluent",
                                        "vesko_problem", "vesko_fluent_iter",
                                        "vesko_expr"])



def test_wrapped_functions_keep_the_generated_faces():
    generated = {name: function for name, function in
                 vars(pyvesko.pyvesko).items() if inspect.isfunction(function)}
    wrapped = vars(pyvesko._c)
    assert len(generated.keys() & wrapped.keys()) > 280
    for name in generated.keys() & wrapped.keys():
        face = wrapped[name]
        assert face.__name__ == name
        assert inspect.signature(face) == inspect.signature(generated[name])
        assert face.__doc__ == generated[name].__doc__
        assert face.__module__ == "pyvesko"
    assert pyvesko.vesko_parse_anml is wrapped["vesko_parse_anml"]
    assert str(inspect.signature(pyvesko.vesko_parse_anml)) == "(env, filename)"


def test_wrapped_functions_take_the_generated_keywords():
    env = pyvesko.vesko_env_new()
    robot = pyvesko.vesko_user_type_new(env=env, name="Robot")
    assert pyvesko.vesko_type_get_name(type=robot) == "Robot"
    # The record result keeps its environment alive as with positions.
    assert robot.__dict__["_vesko_env"] is env
    with pytest.raises(TypeError):
        pyvesko.vesko_user_type_new(env, title="Robot")
