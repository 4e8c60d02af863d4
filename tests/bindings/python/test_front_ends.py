"""End to end through the package: every shared IPC domain is
parsed from PDDL and printed as ANML; that text must parse back into a
problem with the same statements."""
import pathlib
import re

import pytest

import pyvesko as v

DATA = pathlib.Path(__file__).resolve().parents[4] / "shared" / "data" / "pddl"
DOMAINS = sorted(p for p in DATA.iterdir() if (p / "domain.pddl").exists())


def first_instance(folder):
    return sorted(folder.glob("instance-*.pddl"))[0]


def reparse(env, text, path):
    path.write_text(text)
    return v.vesko_parse_anml(env, str(path))


def sorted_blocks(text):
    """The lines of a problem text, the statements of each block sorted."""
    lines, block = [], []
    for line in text.splitlines():
        if line in ("", "};", "}") or line.startswith(("action ", "type ")):
            lines += sorted(block) + [line]
            block = []
        else:
            block.append(line)
    return lines + sorted(block)


@pytest.mark.parametrize("folder", DOMAINS, ids=lambda p: p.name)
def test_pddl_problem_survives_anml(folder, tmp_path):
    env = v.vesko_env_new()
    domain = folder / "domain.pddl"
    problem = v.vesko_parse_pddl(env, str(domain), str(first_instance(folder)))

    declared = re.findall(r"\(\s*:durative-action\s+(\S+)", domain.read_text(),
                          re.IGNORECASE)
    actions = v.vesko_problem_get_actions(problem)
    assert sorted(v.vesko_action_get_name(a) for a in actions) == sorted(
        "action_" + name.replace("-", "_") for name in declared)

    first = v.vesko_problem_get_anml(problem)
    # Read into a new environment, the text gives the problem it came from;
    # only the order of the statements in a block may differ.
    second = v.vesko_problem_get_anml(
        reparse(v.vesko_env_new(), first, tmp_path / "a.anml"))
    assert sorted_blocks(second) == sorted_blocks(first)


def test_missing_files_raise_the_planner_errors(tmp_path):
    env = v.vesko_env_new()
    missing = str(tmp_path / "none")
    with pytest.raises(v.VeskoError, match=r"^File '.*none' does not exist!$"):
        v.vesko_parse_anml(env, missing)
    with pytest.raises(v.VeskoError,
                       match=r"^InvalidParameterError: Input file '.*none' "
                             r"does not exist!\n$"):
        v.vesko_parse_pddl(env, missing, missing)
    # A directory is no problem file: it would read as an empty problem.
    folder = str(tmp_path)
    with pytest.raises(v.VeskoError,
                       match=r"^File '.*' is not a regular file!$"):
        v.vesko_parse_anml(env, folder)
    with pytest.raises(v.VeskoError,
                       match=r"^InvalidParameterError: Input file '.*' "
                             r"is not a regular file!\n$"):
        v.vesko_parse_pddl(env, folder, missing)
