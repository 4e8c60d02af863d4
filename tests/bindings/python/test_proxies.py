import pytest

import pyvesko
from pyvesko import _pyvesko as m


def test_new_record_is_a_bare_owning_proxy_with_a_null_repr():
    problem = m.new_vesko_problem()
    assert type(problem).__name__ == "SwigPyObject"
    assert problem.own()
    assert m.vesko_problem_repr_get(problem) is None
    assert m.vesko_problem_is_error(problem) == 1


def test_handle_results_are_instances_of_the_registered_classes():
    env = m.vesko_env_new()
    assert type(env) is pyvesko.vesko_env
    assert env.thisown
    assert type(m.vesko_boolean_type(env)) is pyvesko.vesko_type


def test_repr_set_takes_raw_pointers_only():
    env = m.vesko_env_new()
    boolean = m.vesko_boolean_type(env)
    copy = m.new_vesko_type()
    # A record proxy would store the address of its own heap record.
    with pytest.raises(TypeError) as caught:
        m.vesko_type_repr_set(copy, boolean)
    assert str(caught.value) == ("in method 'vesko_type_repr_set', "
                                 "argument 2 of type 'void *'")
    assert boolean.thisown
    with pytest.raises(TypeError):
        m.vesko_type_repr_set(copy, 5)
    m.vesko_type_repr_set(copy, m.vesko_type_repr_get(boolean))
    assert m.vesko_type_equality(copy, boolean) == 1
    m.vesko_type_repr_set(copy, None)  # so that the type is released once
    assert m.vesko_type_is_error(copy) == 1
    with pytest.raises(TypeError) as caught:
        m.vesko_type_repr_get(env)
    assert str(caught.value) == ("in method 'vesko_type_repr_get', "
                                 "argument 1 of type 'vesko_type *'")


def test_delete_releases_once_and_leaves_a_null_reference():
    env = m.vesko_env_new()
    assert m.delete_vesko_env(env) is None
    assert not env.thisown
    assert int(env.this) == 0
    with pytest.raises(ValueError, match="invalid null reference in method "
                                         "'vesko_boolean_type', argument 1"):
        m.vesko_boolean_type(env)
    assert m.delete_vesko_env(env) is None  # nothing left to release
    assert m.vesko_env_repr_get(env) is None
    m.vesko_env_repr_set(env, None)
    assert m.delete_vesko_env(None) is None
    with pytest.raises(TypeError) as caught:
        m.delete_vesko_env(m.new_vesko_problem())
    assert str(caught.value) == ("in method 'delete_vesko_env', "
                                 "argument 1 of type 'vesko_env *'")


def test_expression_proxies_share_their_node():
    env = m.vesko_env_new()
    first, second = m.vesko_expr_make_true(env), m.vesko_expr_make_true(env)
    assert first is not second
    assert m.vesko_expr_equality(first, second) == 1
    assert m.vesko_expr_get_hash(first) == m.vesko_expr_get_hash(second)
    m.delete_vesko_expr(first)
    assert m.vesko_expr_get_anml(second) == "true"


def test_swiginit_adopts_or_chains_a_proxy():
    env = m.vesko_env_new()
    with pytest.raises(TypeError):
        m.vesko_env_swiginit(env, 5)
    with pytest.raises(TypeError, match="already held"):
        m.vesko_env_swiginit(env, env.this)
    extra = m.new_vesko_problem()
    m.vesko_env_swiginit(env, extra)
    assert m.vesko_problem_is_error(env) == 1  # found in the chain
    with pytest.raises(TypeError, match="already held"):
        m.vesko_env_swiginit(env, extra)

    class Plain:
        pass

    holder = Plain()
    m.vesko_problem_swiginit(holder, m.new_vesko_problem())
    assert m.vesko_problem_is_error(holder) == 1
    instance = pyvesko.vesko_problem()
    assert m.vesko_problem_is_error(instance) == 1
    with pytest.raises(AttributeError):  # an int has no attribute dictionary
        m.vesko_env_swiginit(5, m.new_vesko_env())


def test_registration_replaces_the_class_of_results():
    env = m.vesko_env_new()

    class Fluent(pyvesko.vesko_fluent):
        pass

    try:
        m.vesko_fluent_swigregister(Fluent)
        fluent = m._vesko_fluent_new(env, "f", m.vesko_boolean_type(env), [], 0, [], 0)
        assert type(fluent) is Fluent
    finally:
        m.vesko_fluent_swigregister(pyvesko.vesko_fluent)
    with pytest.raises(TypeError, match="swigregister expected 1 arguments, got 2"):
        m.vesko_fluent_swigregister((Fluent, Fluent))
