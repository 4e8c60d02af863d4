"""Plan validation through the package on the IPC domains: the plans the
search planner finds are valid, also after a trip through the plan text;
plans that cannot be valid are refused: the empty plan (no instance's goal
holds initially) and every plan whose steps all last one unit longer (each
PDDL action fixes its duration with an equality)."""
import pathlib
import re

import pytest

import pyvesko as v

DATA = pathlib.Path(__file__).resolve().parents[2] / "data" / "pddl"
# Domains whose first instance the search planner solves in well under a
# second.
DOMAINS = ["crew-planning-temporal", "parking-temporal",
           "peg-solitaire-temporal", "satellite-time", "satellite-time-simple"]

STEP = re.compile(r"^(\S+): (\S+?)(\(.*\))? \[(\S+)\]$")


def first_instance(folder):
    return sorted(folder.glob("instance-*.pddl"))[0]


def plan_text(env, plan):
    v.vesko_env_set_boolean_option(env, "rational-precision", True)
    return v.vesko_ttplan_get_string(plan)


def read_plan(problem, path, text):
    path.write_text(text)
    return v.vesko_parse_ttplan(problem, str(path))


@pytest.mark.parametrize("domain", DOMAINS)
def test_found_plans_validate_and_mutations_do_not(domain, tmp_path):
    env = v.vesko_env_new()
    v.vesko_env_set_string_option(env, "tsimple-heuristic", "hff")
    folder = DATA / domain
    problem = v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                 str(first_instance(folder)))
    plan = v.vesko_ttplan_from_potplan(v.vesko_do_tsimple_planning(problem))
    assert v.vesko_ttplan_validate(problem, plan) == 1

    text = plan_text(env, plan)
    assert v.vesko_ttplan_validate(
        problem, read_plan(problem, tmp_path / "same.plan", text)) == 1
    assert v.vesko_ttplan_validate(problem, v.vesko_ttplan_new(env)) == 0
    # Durations n/d + 1 are written as (n + d)/d.
    longer = []
    for line in text.splitlines():
        start, action, args, duration = STEP.match(line).groups()
        num, _, den = duration.partition("/")
        den = int(den or 1)
        longer.append(f"{start}: {action}{args or ''} "
                      f"[{int(num) + den}{'/' + str(den) if den > 1 else ''}]")
    mutated = read_plan(problem, tmp_path / "longer.plan",
                        "\n".join(longer) + "\n")
    assert v.vesko_ttplan_validate(problem, mutated) == 0


def test_validation_errors_come_back_as_the_error_value(tmp_path):
    env = v.vesko_env_new()
    path = tmp_path / "p.anml"
    path.write_text("fluent boolean a := false;\n"
                    "process tick() { [all] a; };\n")
    problem = v.vesko_parse_anml(env, str(path))
    with pytest.raises(v.VeskoError,
                       match="^InternalError: Processes are not supported!"):
        v.vesko_ttplan_validate(problem, v.vesko_ttplan_new(env))


def rename_steps(text):
    """The PDDL reader prefixes "action_" to every action name it reads."""
    return re.sub(r"^(\S+: )", r"\1action_", text, flags=re.M)


@pytest.mark.parametrize("domain", [d for d in DOMAINS if d != "satellite-time"])
def test_pddl_round_trip_keeps_problems_and_verdicts(domain, tmp_path):
    env = v.vesko_env_new()
    v.vesko_env_set_string_option(env, "tsimple-heuristic", "hff")
    folder = DATA / domain
    problem = v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                 str(first_instance(folder)))
    text = v.vesko_problem_get_pddl(problem)
    assert text.startswith("Domain:\n(define (domain pddldomain)\n")
    assert "\nProblem:\n(define (problem pddlproblem)\n" in text
    d, p = tmp_path / "d.pddl", tmp_path / "p.pddl"
    assert v.vesko_dump_pddl(problem, str(d), str(p)) == 0
    again = v.vesko_parse_pddl(env, str(d), str(p))
    for getter in (v.vesko_problem_get_actions, v.vesko_problem_get_fluents,
                   v.vesko_problem_get_instances):
        assert len(list(getter(problem))) == len(list(getter(again)))

    plan = plan_text(env, v.vesko_ttplan_from_potplan(
        v.vesko_do_tsimple_planning(problem)))
    renamed = read_plan(again, tmp_path / "renamed.plan", rename_steps(plan))
    assert v.vesko_ttplan_validate(again, renamed) == 1
    empty = v.vesko_ttplan_new(env)
    assert v.vesko_ttplan_validate(again, empty) == 0


def test_pddl_writer_refuses_what_pddl_cannot_carry(tmp_path):
    env = v.vesko_env_new()
    folder = DATA / "satellite-time"
    problem = v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                 str(first_instance(folder)))
    d, p = tmp_path / "d.pddl", tmp_path / "p.pddl"
    d.write_text("keep")
    with pytest.raises(v.VeskoError,
                       match=r"^InternalError: Found a forbidden expression' "
                             r"\(duration == "):
        v.vesko_dump_pddl(problem, str(d), str(p))
    assert d.read_text() == "keep" and not p.exists()
    with pytest.raises(v.VeskoError, match="forbidden expression"):
        v.vesko_problem_get_pddl(problem)

    anml = tmp_path / "i.anml"
    anml.write_text("fluent integer [0, 5] x := 0;\n")
    with pytest.raises(v.VeskoError,
                       match="The type of a fluent has to be boolean or "
                             "rational only!"):
        v.vesko_problem_get_pddl(v.vesko_parse_anml(env, str(anml)))
