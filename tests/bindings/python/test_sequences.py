import pytest

import pyvesko
from pyvesko import _pyvesko as m


def raises(kind, text, function, *args, **kwargs):
    with pytest.raises(kind) as caught:
        function(*args, **kwargs)
    assert str(caught.value) == text


@pytest.fixture
def world():
    env = m.vesko_env_new()
    boolean = m.vesko_boolean_type(env)
    fluents = [m._vesko_fluent_new(env, name, boolean, [], 0, [], 0)
               for name in ("f", "g")]
    return env, boolean, fluents


def empty_problem(env, **given):
    args = [env]
    for kind in ("actions", "fluents", "constants", "instances", "types",
                 "expressions"):
        items = given.get(kind, [])
        args += [items, given.get(kind + "_count", len(items))]
    return m._vesko_problem_new(*args)


def test_record_sequences(world):
    env, boolean, (f, g) = world
    assert m.vesko_problem_is_error(empty_problem(env)) == 0
    problem = empty_problem(env, fluents=(f, g))  # a tuple serves as well
    assert len(pyvesko.vesko_problem_get_fluents(problem)) == 2
    # A smaller count passes only the first elements.
    problem = empty_problem(env, fluents=[f, g], fluents_count=1)
    assert len(pyvesko.vesko_problem_get_fluents(problem)) == 1
    wrong_fluent = "Invalid type for argument, vesko_fluent object expected"
    deleted = m._vesko_fluent_new(env, "d", boolean, [], 0, [], 0)
    m.delete_vesko_fluent(deleted)
    for bad in ([boolean], ["f"], [None], [f, deleted]):
        raises(TypeError, wrong_fluent, empty_problem, env, fluents=bad)
    with pytest.raises(TypeError, match="^Sequence object required$"):
        empty_problem(env, fluents={f: 1})
    raises(TypeError, "Sequence object required",
           m._vesko_function_value_add_assignment, m.vesko_function_value_new(),
           5, 1, m.vesko_expr_make_true(env))
    raises(TypeError, "in method '_vesko_problem_new', argument 5 of type 'int'",
           empty_problem, env, fluents=[f], fluents_count="1")


def test_counts_may_not_exceed_the_elements_given(world):
    env, boolean, (f, g) = world
    true = m.vesko_expr_make_true(env)
    value = m.vesko_function_value_new_default_value(true)
    instance = m.vesko_instance_new(env, "i", m.vesko_user_type_new(env, "T"))
    cases = [
        (empty_problem, (env,), {"fluents": [f], "fluents_count": 2},
         "'_vesko_problem_new', argument 5: the count 2 is larger than the 1"),
        (m._vesko_fluent_new, (env, "h", boolean, ["a"], 2, [], 0), {},
         "'_vesko_fluent_new', argument 5: the count 2 is larger than the 1"),
        (m._vesko_fluent_new, (env, "h", boolean, [], 0, [], 1), {},
         "'_vesko_fluent_new', argument 7: the count 1 is larger than the 0"),
        (m._vesko_expr_make_fluent_reference, (env, f, [], 1), {},
         "'_vesko_expr_make_fluent_reference', argument 4: the count 1"),
        (m._vesko_env_set_vector_string_option,
         (env, "ftp-heuristic", ["hadd"], 3), {},
         "'_vesko_env_set_vector_string_option', argument 4: the count 3"),
        (m._vesko_constant_field_new,
         (env, "c", boolean, [], 0, [], 0, [instance, instance], value, 2), {},
         "'_vesko_constant_field_new', argument 10: the count 2 is larger than "
         "the 1"),
        (m._vesko_constant_field_new,
         (env, "c", boolean, [], 0, [], 0, [instance], None, 1), {},
         "'_vesko_constant_field_new', argument 10: the count 1 is larger than "
         "the 0"),
        (m._vesko_ttplan_step_new, ("0", m.new_vesko_action(), [], 1, "1", true),
         {}, "'_vesko_ttplan_step_new', argument 4: the count 1"),
        (m.py_vesko_simulated_effect_new, (true, [true], 2, print), {},
         "'py_vesko_simulated_effect_new', argument 3: the count 2"),
        (m._vesko_action_new, (env, "a", [], 0, [], 0, [], 0, [], 1), {},
         "'_vesko_action_new', argument 10: the count 1"),
    ]
    for function, args, given, text in cases:
        with pytest.raises(ValueError) as caught:
            function(*args, **given)
        assert text in str(caught.value), text
    # A negative count reads nothing.
    assert m.vesko_fluent_is_error(
        m._vesko_fluent_new(env, "h", boolean, [], -4, [], 0)) == 0


def test_constant_field_values_are_one_record_or_none(world):
    env, boolean, _ = world
    raises(TypeError,
           "in method '_vesko_constant_field_new', argument 9 of type "
           "'vesko_function_value []'",
           m._vesko_constant_field_new, env, "c", boolean, [], 0, [], 0, [], [], 0)
    field = m._vesko_constant_field_new(env, "c", boolean, [], 0, [], 0, [], None, 0)
    assert m.vesko_constant_is_error(field) == 0


def test_string_lists(world):
    env, boolean, _ = world
    raises(TypeError, "not a list", m._vesko_fluent_new,
           env, "h", boolean, ("a",), 1, [], 0)
    raises(TypeError, "list must contain strings", m._vesko_fluent_new,
           env, "h", boolean, ["a", 1], 2, [], 0)
    with pytest.raises(UnicodeEncodeError):
        m._vesko_fluent_new(env, "h", boolean, ["\udc80"], 1, [], 0)
    assert m._vesko_env_set_vector_string_option(
        env, "ftp-heuristic", ["hadd", "hff"], 2) == 0


def test_out_parameters(world):
    env, _, _ = world
    assert m._vesko_type_get_integer_lower_bound(m.vesko_integer_type_lb(env, 3)) == [0, 3]
    assert m._vesko_type_get_integer_upper_bound(m.vesko_integer_type_ub(env, -7)) == [0, -7]
    assert m._vesko_type_get_rational_upper_bound(
        m.vesko_rational_type_ub(env, 0.75)) == [0, 3, 4]
    with pytest.raises(pyvesko.VeskoError, match="not an integer"):
        m._vesko_type_get_integer_lower_bound(m.vesko_rational_type(env))
    half = m.vesko_expr_make_rational_constant(env, 3, 4)
    assert m._vesko_expr_get_rational_constant(env, half) == [0, 3, 4]
    assert m._vesko_expr_get_integer_constant(
        env, m.vesko_expr_make_integer_constant(env, 12)) == [0, 12]


def test_optional_argument_sequence(world):
    env, boolean, (f, _) = world
    bare = m._vesko_expr_make_fluent_reference(env, f)
    also = m._vesko_expr_make_fluent_reference(env, f, [m.vesko_expr_make_true(env)])
    assert m.vesko_expr_equality(bare, also) == 1
    assert m.vesko_expr_get_anml(bare) == "f"


def test_package_wrappers_pass_lengths_and_give_lists(world):
    env, boolean, (f, g) = world
    true = m.vesko_expr_make_true(env)
    problem = pyvesko.vesko_problem_new(env, [], [f, g], [], [], [], [true])
    names = [m.vesko_fluent_get_name(x) for x in pyvesko.vesko_problem_get_fluents(problem)]
    assert sorted(names) == ["f", "g"]
    assert len(pyvesko.vesko_problem_get_expressions(problem)) == 1
    assert pyvesko.vesko_problem_get_actions(problem) == []
    assert pyvesko.vesko_type_get_integer_lower_bound(m.vesko_integer_type_lb(env, 4)) == 4
    assert pyvesko.vesko_expr_get_rational_constant(
        env, m.vesko_expr_make_rational_constant(env, 1, 3)) == (1, 3)
    assert pyvesko.vesko_env_set_vector_string_option(env, "ftp-heuristic", ["hff"]) == 0


def test_package_wraps_every_underscore_function():
    underscored = [name for name in dir(m) if name.startswith("_vesko_")]
    assert len(underscored) == 32
    for name in underscored:
        assert callable(getattr(pyvesko, name[1:], None)), name
