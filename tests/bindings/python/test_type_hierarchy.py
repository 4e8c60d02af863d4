"""Type hierarchies through the package: a declaration that makes a type its
own ancestor is refused, naming the cycle, in ANML, in PDDL and through the
C API; a long valid chain parses quickly; the environment stays usable."""
import time

import pytest

import pyvesko as v

PDDL_DOMAIN = """(define (domain d)
  (:requirements :typing :durative-actions)
  (:types {types})
  (:predicates (p ?x - {member}))
  (:durative-action act :parameters (?x - {member}) :duration (= ?duration 1)
    :condition (at start (p ?x)) :effect (at end (not (p ?x)))))
"""
PDDL_PROBLEM = """(define (problem q) (:domain d) (:objects o - {member})
  (:init (p o)) (:goal (not (p o))))
"""

ANML_CASES = [
    ("type A < B;\ntype B < A;\n", r"A < B < A at line 2"),
    ("type A < A;\n", r"A < A at line 1"),
    ("type A < B;\ntype B < C;\n\ntype C < A;\n", r"A < B < C < A at line 4"),
    ("type T with { type A < B; type B < A; };\n", r"A < B < A at line 1"),
]

PDDL_CASES = [
    ("a - b b - a", "a", r"cycle in the type hierarchy: a < b < a"),
    ("a - a", "a", r"cycle in the type hierarchy: a < a"),
    ("a - b b - c c - a", "a", r"a < b < c < a"),
    ("a - b a - c b c - object", "a", r"two parent types of type a: b and c"),
    ("a - b\n a - object b", "a", r"two parent types of type a: b and object"),
]


def parse_anml(env, tmp_path, text):
    path = tmp_path / "p.anml"
    path.write_text(text)
    return v.vesko_parse_anml(env, str(path))


def parse_pddl(env, tmp_path, types, member):
    domain, problem = tmp_path / "d.pddl", tmp_path / "p.pddl"
    domain.write_text(PDDL_DOMAIN.format(types=types, member=member))
    problem.write_text(PDDL_PROBLEM.format(member=member))
    return v.vesko_parse_pddl(env, str(domain), str(problem))


@pytest.mark.parametrize("text,message", ANML_CASES)
def test_anml_cycles_are_refused(tmp_path, text, message):
    env = v.vesko_env_new()
    with pytest.raises(v.VeskoError, match="cycle in the type hierarchy: " +
                       message):
        parse_anml(env, tmp_path, text)
    ok = parse_anml(env, tmp_path, "type A;\ntype B < A;\ninstance B b;\n")
    assert "type B < A;" in v.vesko_problem_get_anml(ok)


@pytest.mark.parametrize("types,member,message", PDDL_CASES)
def test_pddl_cycles_and_double_parents_are_refused(tmp_path, types, member,
                                                    message):
    env = v.vesko_env_new()
    with pytest.raises(v.VeskoError, match=message):
        parse_pddl(env, tmp_path, types, member)
    ok = parse_pddl(env, tmp_path, "a - b b", "a")
    assert "type a < b;" in v.vesko_problem_get_anml(ok)


def test_pddl_parent_declared_later_keeps_its_own_parent(tmp_path):
    env = v.vesko_env_new()
    problem = parse_pddl(env, tmp_path, "a - b b - c c", "a")
    text = v.vesko_problem_get_anml(problem)
    assert "type a < b;" in text and "type b < c;" in text


def test_api_refuses_a_base_type_that_closes_a_cycle():
    env = v.vesko_env_new()
    a = v.vesko_user_type_new(env, "A")
    b = v.vesko_user_type_new(env, "B")
    v.vesko_user_type_add_base_type(b, a)
    for child, base, cycle in [(a, b, "A < B < A"), (a, a, "A < A")]:
        with pytest.raises(v.VeskoError,
                           match="cycle in the type hierarchy: " + cycle):
            v.vesko_user_type_add_base_type(child, base)
    c = v.vesko_user_type_new(env, "C")
    v.vesko_user_type_add_base_type(c, b)
    v.vesko_user_type_add_base_type(c, a)


def text_has_chain_end(text, n):
    return f"type T{n - 1} < T{n - 2};" in text and "instance T" in text


def test_long_chain_parses_in_linear_time(tmp_path):
    def seconds(n):
        lines = ["type T0;"] + [f"type T{i} < T{i - 1};" for i in range(1, n)]
        lines.append(f"instance T{n - 1} x;")
        env = v.vesko_env_new()
        start = time.perf_counter()
        problem = parse_anml(env, tmp_path, "\n".join(lines) + "\n")
        elapsed = time.perf_counter() - start
        assert text_has_chain_end(v.vesko_problem_get_anml(problem), n)
        return elapsed

    small, large = seconds(1000), seconds(10000)
    assert large < 30 * small + 0.5
