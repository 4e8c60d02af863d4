import fractions
import struct

import pytest

import pyvesko
from pyvesko import _pyvesko as m


def raises(kind, text, function, *args):
    with pytest.raises(kind) as caught:
        function(*args)
    assert str(caught.value) == text
    return caught.value


def test_argument_counts():
    env = m.vesko_env_new()
    p = m.new_vesko_problem()
    cases = [
        (m.vesko_env_set_float_option, (env, "weight"),
         "vesko_env_set_float_option expected 3 arguments, got 2"),
        (m.vesko_expr_make_and, (env, None),
         "vesko_expr_make_and expected 3 arguments, got 2"),
        (m.vesko_problem_ground, (p, 0, 1, 2),
         "vesko_problem_ground expected at most 3 arguments, got 4"),
        (m.vesko_new_simulator, (env,),
         "vesko_new_simulator expected at least 3 arguments, got 1"),
        (m.vesko_new_simulator, (env, p) + (1,) * 13,
         "vesko_new_simulator expected at most 14 arguments, got 15"),
        (m._vesko_expr_make_fluent_reference, (env,),
         "_vesko_expr_make_fluent_reference expected at least 2 arguments, got 1"),
        (m.vesko_expr_make_constant_reference, (env, 1, 2, 3, 4),
         "vesko_expr_make_constant_reference expected at most 4 arguments, got 5"),
        (m.vesko_env_repr_set, (env,),
         "vesko_env_repr_set expected 2 arguments, got 1"),
        (m.vesko_env_swiginit, (env,), "swiginit expected 2 arguments, got 1"),
    ]
    for function, args, text in cases:
        raises(TypeError, text, function, *args)
    with pytest.raises(TypeError, match="takes no arguments"):
        m.vesko_env_new(1)
    with pytest.raises(TypeError, match="takes exactly one argument"):
        m.vesko_expr_make_true(env, env)


def test_handle_arguments():
    env = m.vesko_env_new()
    raises(ValueError,
           "invalid null reference in method 'vesko_do_smt_planning', "
           "argument 1 of type 'vesko_problem'",
           m.vesko_do_smt_planning, None, 1)
    raises(TypeError,
           "in method 'vesko_do_smt_planning', argument 1 of type 'vesko_problem'",
           m.vesko_do_smt_planning, env, 1)
    raises(TypeError,
           "in method 'vesko_type_is_boolean', argument 1 of type 'vesko_type'",
           m.vesko_type_is_boolean, m.new_vesko_fluent())
    # Arguments are converted left to right and the first failure is raised.
    raises(ValueError,
           "invalid null reference in method 'vesko_expr_make_not', "
           "argument 1 of type 'vesko_env'",
           m.vesko_expr_make_not, None, "no proxy")
    raises(TypeError,
           "in method 'vesko_expr_is_and', argument 2 of type 'vesko_expr'",
           m.vesko_expr_is_and, env, env)


def test_integer_conversions():
    env = m.vesko_env_new()
    bound = lambda t: m._vesko_type_get_integer_lower_bound(t)[1]  # noqa: E731
    assert bound(m.vesko_integer_type_lb(env, True)) == 1
    assert bound(m.vesko_integer_type_lb(env, 2147483647)) == 2147483647
    assert bound(m.vesko_integer_type_lb(env, -2147483648)) == -2147483648
    int_text = "in method 'vesko_integer_type_lb', argument 2 of type 'int'"
    for value, kind in [(2147483648, OverflowError), (-2147483649, OverflowError),
                        (10 ** 30, OverflowError), (2.0, TypeError),
                        ("1", TypeError), (None, TypeError)]:
        raises(kind, int_text, m.vesko_integer_type_lb, env, value)

    uint_text = "in method 'vesko_env_get_warning', argument 2 of type 'unsigned int'"
    for value, kind in [(-1, OverflowError), (4294967296, OverflowError),
                        (1.0, TypeError)]:
        raises(kind, uint_text, m.vesko_env_get_warning, env, value)

    long_text = ("in method 'vesko_expr_make_integer_constant', "
                 "argument 2 of type 'long'")
    raises(OverflowError, long_text, m.vesko_expr_make_integer_constant, env, 2 ** 63)
    raises(TypeError, long_text, m.vesko_expr_make_integer_constant, env, 1.5)
    low = m.vesko_expr_make_integer_constant(env, -2 ** 63)
    assert m._vesko_expr_get_integer_constant(env, low) == [0, -2 ** 63]

    size_text = ("in method 'vesko_simulator_get_memory_from_a_ftp_run', "
                 "argument 2 of type 'size_t'")
    raises(OverflowError, size_text,
           m.vesko_simulator_get_memory_from_a_ftp_run, m.new_vesko_simulator(), -1, 1)
    raises(OverflowError,
           "in method 'vesko_do_smt_planning', argument 2 of type 'long'",
           m.vesko_do_smt_planning, m.new_vesko_problem(), 2 ** 63)
    raises(TypeError,
           "in method 'vesko_do_smt_planning', argument 2 of type 'long'",
           m.vesko_do_smt_planning, m.new_vesko_problem(), 2.0)


def single(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def test_floating_point_conversions():
    env = m.vesko_env_new()
    double_text = ("in method 'vesko_expr_make_rational_constant_from_float', "
                   "argument 2 of type 'double'")
    raises(TypeError, double_text,
           m.vesko_expr_make_rational_constant_from_float, env, 10 ** 400)
    raises(TypeError, double_text,
           m.vesko_expr_make_rational_constant_from_float, env, "1.0")
    three = m.vesko_expr_make_rational_constant_from_float(env, 3)
    assert m._vesko_expr_get_rational_constant(env, three) == [0, 3, 1]

    float_text = "in method 'vesko_rational_type_lb', argument 2 of type 'float'"
    raises(OverflowError, float_text, m.vesko_rational_type_lb, env, 1e39)
    raises(OverflowError, float_text, m.vesko_rational_type_lb, env, -1e39)
    raises(TypeError, float_text, m.vesko_rational_type_lb, env, None)
    # Infinity passes the conversion; the C function refuses it.
    with pytest.raises(pyvesko.VeskoError):
        m.vesko_rational_type_lb(env, float("inf"))
    # The bound arrives in single precision, exactly.
    _, numerator, denominator = m._vesko_type_get_rational_lower_bound(
        m.vesko_rational_type_lb(env, 0.1))
    assert fractions.Fraction(numerator, denominator) == fractions.Fraction(single(0.1))


def test_string_arguments():
    env = m.vesko_env_new()
    text = "in method 'vesko_user_type_new', argument 2 of type 'char const *'"
    for value in [b"robot", "robot\udc80", 5]:
        raises(TypeError, text, m.vesko_user_type_new, env, value)
    robot = m.vesko_user_type_new(env, "r\u00f6bot")
    assert m.vesko_type_get_name(robot) == "r\u00f6bot"


def test_none_for_a_text_is_refused_before_the_call():
    env = m.vesko_env_new()
    problem = m.new_vesko_problem()
    cases = [
        (m.vesko_user_type_new, (env, None), 2, "name"),
        (m.vesko_env_set_string_option, (env, "ftp-heuristic", None), 3,
         "value"),
        (m.vesko_env_set_string_option, (env, None, "hff"), 2, "name"),
        (m.vesko_parse_anml, (env, None), 2, "filename"),
        (m.vesko_parse_pddl, (env, "domain.pddl", None), 3,
         "problem_filename"),
        (m.vesko_dump_anml, (problem, None), 2, "filename"),
        (m.vesko_parse_ttplan, (problem, None), 2, "filename"),
        (m.vesko_expr_make_contains_with_label,
         (env, m.vesko_expr_make_true(env), None), 3, "label"),
    ]
    for function, args, number, name in cases:
        raises(TypeError,
               "in method '%s', argument %d (%s) of type 'char const *' "
               "may not be None" % (function.__name__, number, name),
               function, *args)
    # The package's own wrappers pass the refusal on.
    with pytest.raises(TypeError, match=r"argument 2 \(domain_filename\)"):
        pyvesko.vesko_parse_pddl(env, None, "problem.pddl")


def test_stored_error_becomes_vesko_error_and_is_cleared_by_the_next_call():
    env = m.vesko_env_new()
    with pytest.raises(pyvesko.VeskoError) as caught:
        m.vesko_env_set_boolean_option(env, "no-such-option", 1)
    assert "no-such-option" in str(caught.value)
    assert m.vesko_env_set_boolean_option(env, "pddl", True) == 0


def test_results_are_host_ints_and_texts():
    env = m.vesko_env_new()
    boolean = m.vesko_boolean_type(env)
    assert type(m.vesko_type_is_boolean(boolean)) is int
    assert m.vesko_type_is_boolean(boolean) == 1
    assert type(m.vesko_type_equality(boolean, m.vesko_boolean_type(env))) is int
    assert m.vesko_type_equality(boolean, m.vesko_boolean_type(env)) == 1
    assert m.vesko_get_version() == "Vesko v0.0.1"
    for record in [m.vesko_expr_make_true(env), m.vesko_expr_make_false(env)]:
        value = m.vesko_expr_get_hash(record)
        assert type(value) is int and 0 <= value < 2 ** 32
    assert m.vesko_expr_get_anml(m.vesko_expr_make_true(env)) == "true"


def test_iterator_end_is_a_proxy_without_exception():
    env = m.vesko_env_new()
    problem = m._vesko_problem_new(env, [], 0, [], 0, [], 0, [], 0, [], 0, [], 0)
    iterator = m._vesko_problem_get_fluents(problem)
    end = m.vesko_fluent_iter_next(iterator)
    assert isinstance(end, pyvesko.vesko_fluent)
    assert m.vesko_fluent_is_error(end) == 1
