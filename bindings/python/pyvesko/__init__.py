"""Vesko: automated planning for temporal and numeric problems.

The package offers every function of the extension module under its own
name. Whatever is made from an environment keeps that environment alive, so
the environment is destroyed after everything made from it, also when the
interpreter exits. The functions that the module offers with a leading
underscore are wrapped here: they take plain sequences (their lengths are
passed for the caller), give lists instead of iterators, give plain values
instead of out-parameter lists, and give None when a planner found no plan;
so does vesko_do_smt_planning.
"""

import atexit as _atexit
import functools as _functools
import gc as _gc
import inspect as _inspect
import types as _types


class VeskoError(Exception):
    """A failure reported by the planner; the message is the planner's text."""


# The extension module looks VeskoError up in this package, so it is defined
# before anything calls into the module.
from . import _pyvesko  # noqa: E402
from . import pyvesko as _proxy  # noqa: E402

_RECORD_NAMES = (
    "env", "expr", "vector_expr", "action", "type", "problem", "fluent",
    "constant", "function_value", "param", "instance", "simulated_effect",
    "interpretation", "ttplan", "ttplan_step", "potplan", "simulator",
    "state", "classical_state", "potplan_step", "action_iter", "fluent_iter",
    "constant_iter", "param_iter", "instance_iter", "expr_iter",
    "ttplan_step_iter", "potplan_step_iter")

_RECORD_CLASSES = {}
for _name in _RECORD_NAMES:
    _RECORD_CLASSES["vesko_" + _name] = getattr(_proxy, "vesko_" + _name)
globals().update(_RECORD_CLASSES)
_RECORD_TYPES = frozenset(_RECORD_CLASSES.values())
_ENV_TYPE = _RECORD_CLASSES["vesko_env"]

# The attribute through which a record keeps its environment alive.
_ENV = "_vesko_env"


def _environment_of(args):
    """The environment behind the first argument that has one, or None."""
    for arg in args:
        kind = type(arg)
        if kind is _ENV_TYPE:
            return arg
        if kind in _RECORD_TYPES:
            env = arg.__dict__.get(_ENV)
            if env is not None:
                return env
    return None


def _keeping(function, generated):
    """`function` whose record result (and record arguments that have none
    yet) keep the environment of the arguments alive. It bears the name,
    signature and docstring of `generated`, the generated Python function of
    the same name, when there is one, and takes keywords as that does."""

    def call(*args, **keywords):
        if keywords and generated is not None:
            args = _inspect.signature(generated).bind(*args, **keywords).args
            keywords = {}
        result = function(*args, **keywords)
        env = _environment_of(args)
        if env is not None:
            if type(result) in _RECORD_TYPES and result is not env:
                result.__dict__.setdefault(_ENV, env)
            for arg in args:
                if type(arg) in _RECORD_TYPES and arg is not env:
                    arg.__dict__.setdefault(_ENV, env)
        return result

    if _inspect.isfunction(generated):
        call = _functools.wraps(generated)(call)
    else:
        call.__name__ = call.__qualname__ = function.__name__
    call.__module__ = __name__
    return call


# The module's functions, each keeping environments alive.
_c = _types.SimpleNamespace(**{
    name: _keeping(getattr(_pyvesko, name), getattr(_proxy, name, None))
    for name in dir(_pyvesko)
    if name.startswith(("vesko_", "_vesko_", "py_vesko_"))})
globals().update(vars(_c))
del _name


def _delete(record):
    """Releases the record now, when its proxy still owns it."""
    try:
        owned = record.thisown
    except (AttributeError, TypeError):
        return
    if owned:
        getattr(_pyvesko, "delete_" + type(record).__name__)(record)


def _release_all():
    """Releases every record still alive, the environments last, before the
    interpreter takes the module apart."""
    records = [obj for obj in _gc.get_objects() if type(obj) in _RECORD_TYPES]
    for record in records:
        if type(record) is not _ENV_TYPE:
            _delete(record)
    for record in records:
        if type(record) is _ENV_TYPE:
            _delete(record)


_atexit.register(_release_all)


def version():
    """The planner's version text."""
    return _c.vesko_get_version()


# Wrappers of the underscore functions.


def _collect(iterator, next_element, is_error):
    items = []
    try:
        while True:
            item = next_element(iterator)
            if is_error(item):
                return items
            items.append(item)
    finally:
        _delete(iterator)


def vesko_env_set_vector_string_option(env, name, values):
    return _c._vesko_env_set_vector_string_option(
        env, name, values, len(values))


def vesko_problem_new(env, actions, fluents, constants, instances, types,
                      expressions):
    return _c._vesko_problem_new(
        env, actions, len(actions), fluents, len(fluents), constants,
        len(constants), instances, len(instances), types, len(types),
        expressions, len(expressions))


def vesko_fluent_new(env, name, type, path, params):
    return _c._vesko_fluent_new(
        env, name, type, path, len(path), params, len(params))


def vesko_constant_new(env, name, type, path, params, value):
    return _c._vesko_constant_new(
        env, name, type, path, len(path), params, len(params), value)


def vesko_constant_field_new(env, name, type, path, params, instances, value):
    """A constant field whose instances share the one function value
    `value` (or None when `instances` is empty)."""
    return _c._vesko_constant_field_new(
        env, name, type, path, len(path), params, len(params), instances,
        value, len(instances))


def vesko_function_value_add_assignment(value, args, result):
    return _c._vesko_function_value_add_assignment(
        value, args, len(args), result)


def vesko_action_new(env, name, path, params, expressions, effects):
    return _c._vesko_action_new(
        env, name, path, len(path), params, len(params), expressions,
        len(expressions), effects, len(effects))


def vesko_expr_make_fluent_reference(env, fluent, args=()):
    return _c._vesko_expr_make_fluent_reference(
        env, fluent, args, len(args))


def vesko_type_get_integer_lower_bound(type):
    return _c._vesko_type_get_integer_lower_bound(type)[1]


def vesko_type_get_integer_upper_bound(type):
    return _c._vesko_type_get_integer_upper_bound(type)[1]


def vesko_type_get_rational_lower_bound(type):
    """The bound as (numerator, denominator)."""
    return tuple(_c._vesko_type_get_rational_lower_bound(type)[1:])


def vesko_type_get_rational_upper_bound(type):
    """The bound as (numerator, denominator)."""
    return tuple(_c._vesko_type_get_rational_upper_bound(type)[1:])


def vesko_expr_get_integer_constant(env, expr):
    return _c._vesko_expr_get_integer_constant(env, expr)[1]


def vesko_expr_get_rational_constant(env, expr):
    """The constant as (numerator, denominator)."""
    return tuple(_c._vesko_expr_get_rational_constant(env, expr)[1:])


def vesko_problem_get_actions(problem):
    return _collect(_c._vesko_problem_get_actions(problem),
                    _c.vesko_action_iter_next, _c.vesko_action_is_error)


def vesko_problem_get_expressions(problem):
    return _collect(_c._vesko_problem_get_expressions(problem),
                    _c.vesko_expr_iter_next, _c.vesko_expr_is_error)


def vesko_problem_get_fluents(problem):
    return _collect(_c._vesko_problem_get_fluents(problem),
                    _c.vesko_fluent_iter_next, _c.vesko_fluent_is_error)


def vesko_problem_get_constants(problem):
    return _collect(_c._vesko_problem_get_constants(problem),
                    _c.vesko_constant_iter_next,
                    _c.vesko_constant_is_error)


def vesko_problem_get_instances(problem):
    return _collect(_c._vesko_problem_get_instances(problem),
                    _c.vesko_instance_iter_next,
                    _c.vesko_instance_is_error)


def vesko_problem_get_user_type_instances(problem, type):
    return _collect(
        _c._vesko_problem_get_user_type_instances(problem, type),
        _c.vesko_instance_iter_next, _c.vesko_instance_is_error)


def vesko_action_get_expressions(action):
    return _collect(_c._vesko_action_get_expressions(action),
                    _c.vesko_expr_iter_next, _c.vesko_expr_is_error)


def vesko_action_get_parameters(action):
    return _collect(_c._vesko_action_get_parameters(action),
                    _c.vesko_param_iter_next, _c.vesko_param_is_error)


def vesko_fluent_get_parameters(fluent):
    return _collect(_c._vesko_fluent_get_parameters(fluent),
                    _c.vesko_param_iter_next, _c.vesko_param_is_error)


def vesko_constant_get_parameters(constant):
    return _collect(_c._vesko_constant_get_parameters(constant),
                    _c.vesko_param_iter_next, _c.vesko_param_is_error)


def vesko_simulated_effect_new(timing, fluents, function):
    """An effect whose values the host callable `function` appends, given
    (state, interpretation, arguments, values)."""
    return _c.py_vesko_simulated_effect_new(
        timing, fluents, len(fluents), function)


def vesko_ttplan_step_new(start_time, action, params, duration,
                          post_condition):
    return _c._vesko_ttplan_step_new(
        start_time, action, params, len(params), duration, post_condition)


def vesko_ttplan_step_new_object_action(start_time, action, params, duration,
                                        post_condition, instance):
    return _c._vesko_ttplan_step_new_object_action(
        start_time, action, params, len(params), duration, post_condition,
        instance)


def vesko_ttplan_get_steps(plan):
    return _collect(_c._vesko_ttplan_get_steps(plan),
                    _c.vesko_ttplan_step_iter_next,
                    _c.vesko_ttplan_step_is_error)


def vesko_potplan_add_step(plan, delay, action, params, duration,
                           post_condition):
    return _c._vesko_potplan_add_step(
        plan, delay, action, params, len(params), duration, post_condition)


def vesko_potplan_add_step_object_action(plan, delay, action, params,
                                         duration, post_condition, instance):
    return _c._vesko_potplan_add_step_object_action(
        plan, delay, action, params, len(params), duration, post_condition,
        instance)


def vesko_do_tsimple_planning(problem):
    """The plan, or None when there is none."""
    plan = _c._vesko_do_tsimple_planning(problem)
    return None if _c.vesko_potplan_is_error(plan) else plan


def vesko_do_ftp_planning(problem):
    """The plan, or None when there is none."""
    plan = _c._vesko_do_ftp_planning(problem)
    return None if _c.vesko_ttplan_is_error(plan) else plan


def vesko_do_smt_planning(problem, max_horizon):
    """The plan, or None when no horizon below `max_horizon` gives one."""
    plan = _c.vesko_do_smt_planning(problem, max_horizon)
    return None if _c.vesko_ttplan_is_error(plan) else plan
