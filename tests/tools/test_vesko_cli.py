"""The vesko command line as a user runs it: plans of the shared domains
that its own validator accepts, limits, interruption and bad input."""
import pathlib
import re
import signal
import subprocess
import time

import pytest
from pyvesko import _pyvesko

BUILD = pathlib.Path(_pyvesko.__file__).resolve().parents[2]
VESKO = BUILD / "bin" / "vesko"
ROOT = pathlib.Path(__file__).resolve().parents[2]
PDDL = ROOT / ".." / "shared" / "data" / "pddl"

pytestmark = pytest.mark.skipif(not VESKO.exists(), reason="vesko is not built")

# The smallest instance of each shared domain that the tool's defaults
# solve within seconds.
QUICK = ["crew-planning-temporal", "match-cellar-temporal", "parking-temporal",
         "peg-solitaire-temporal", "satellite-time-simple"]


def vesko(*args, timeout=60):
    return subprocess.run([str(VESKO), *map(str, args)], capture_output=True,
                          text=True, timeout=timeout)


def files(domain, instance=1):
    return PDDL / domain / "domain.pddl", PDDL / domain / f"instance-{instance}.pddl"


@pytest.fixture(autouse=True)
def shared_data():
    if not PDDL.exists():
        pytest.skip("the shared PDDL data is not at hand")


@pytest.mark.parametrize("domain", QUICK)
def test_plans_validate(tmp_path, domain):
    plan = tmp_path / "plan.txt"
    run = vesko("plan", "-q", "-T", 90, *files(domain), "--out", plan, timeout=120)
    assert run.returncode == 0, run.stderr
    lines = plan.read_text().splitlines()
    assert lines
    step = re.compile(r"^\d+\.\d{3,}: \([a-zA-Z][\w-]*( [\w-]+)*\) \[\d+\.\d{3,}\]$")
    assert all(step.match(line) for line in lines), lines[:3]
    check = vesko("validate", *files(domain), plan)
    assert (check.returncode, check.stdout) == (0, "valid\n"), check.stderr


def test_names_keep_their_spelling_and_a_broken_plan_is_invalid(tmp_path):
    run = vesko("plan", "-q", "-T", 90, *files("parking-temporal"), timeout=120)
    assert run.returncode == 0, run.stderr
    assert "(move-" in run.stdout and "action_" not in run.stdout
    lines = run.stdout.splitlines()
    broken = tmp_path / "broken.txt"
    broken.write_text("\n".join(lines[1:]) + "\n")  # the first move is gone
    check = vesko("validate", *files("parking-temporal"), broken)
    assert check.returncode == 1
    assert check.stdout.startswith("invalid: ") and len(check.stdout) > 10


def test_an_anml_problem_in_the_planners_plan_text():
    run = vesko("plan", "-q", "-T", 90, "--format", "anml",
                ROOT / "tests" / "data" / "search" / "chain.anml")
    assert run.returncode == 0, run.stderr
    assert run.stdout and not re.search(r"\[\d+\.\d{3}\]$", run.stdout.splitlines()[0])


@pytest.mark.parametrize("planner", ["ftp", "smt"])
def test_an_uncertain_duration_prints_its_upper_bound(tmp_path, planner):
    """The planners leave the duration of such a step open; the plan holds
    for the longest one, which the val form names, and a line without a
    duration means it too."""
    problem = tmp_path / "u.anml"
    problem.write_text("fluent boolean g := false;\n"
                       "action a() { duration :in [2, 5]; [end] g := true; };\n"
                       "goal [end] g;\n")
    plan = tmp_path / "plan.txt"
    run = vesko("plan", "-q", "--planner", planner, problem, "--out", plan)
    assert run.returncode == 0, run.stderr
    assert re.fullmatch(r"\d+\.\d{3}: \(a\) \[5\.000\]\n", plan.read_text())
    bare = tmp_path / "bare.txt"
    bare.write_text("0.000: (a)\n")
    for text in (plan, bare):
        check = vesko("validate", problem, text)
        assert (check.returncode, check.stdout) == (0, "valid\n"), check.stderr


def test_number_and_truth_parameters_in_the_val_form(tmp_path):
    """A step's integer and Boolean parameters are printed as the plan text
    writes them and read back; a wrong one makes the plan invalid."""
    problem = tmp_path / "p.anml"
    problem.write_text(
        "fluent integer [0, 5] x := 0;\n"
        "fluent boolean done := false;\n"
        "action inc(integer [1, 2] k, boolean b) { duration := 1;"
        " [start] b; [end] x := x + k; };\n"
        "action fin() { duration := 1; [start] x == 3; [end] done := true; };\n"
        "goal [end] done;\n")
    plan = tmp_path / "plan.txt"
    run = vesko("plan", "-q", problem, "--out", plan)
    assert run.returncode == 0, run.stderr
    text = plan.read_text()
    assert re.search(r"\(inc [12] true\)", text), text
    check = vesko("validate", problem, plan)
    assert (check.returncode, check.stdout) == (0, "valid\n"), check.stderr
    wrong = tmp_path / "wrong.txt"
    wrong.write_text(text.replace("1 true", "1 false", 1))
    check = vesko("validate", problem, wrong)
    assert check.returncode == 1 and check.stdout.startswith("invalid: ")


@pytest.mark.parametrize("text", [
    "0.000: (a) [0.500]\n1.000: (b 0.10) [1.000]\n",
    "0.010: (a) [0.5]\n0.520: (b 0.1) [1]\n",
    "0.000: (a) [0.5]\n0.590: (b 1/010) [1]\n",
])
def test_numbers_with_leading_zeros_read_as_decimals(tmp_path, text):
    """0.500, 0.520 and 010 are decimal numbers, not octal digits."""
    problem = tmp_path / "p.anml"
    problem.write_text(
        "fluent boolean g := false;\n"
        "fluent boolean h := false;\n"
        "action a() { duration := 0.5; [end] g := true; };\n"
        "action b(float [0.0, 1.0] w) { duration := 1; [start] g;"
        " [start] w == 0.1; [end] h := true; };\n"
        "goal [end] g and h;\n")
    plan = tmp_path / "plan.txt"
    plan.write_text(text)
    check = vesko("validate", problem, plan)
    assert (check.returncode, check.stdout) == (0, "valid\n"), check.stderr


@pytest.mark.parametrize("step, count", [("(go r1 r2)", 2), ("(go)", 0)])
def test_a_step_with_the_wrong_number_of_parameters_is_refused(tmp_path, step,
                                                               count):
    """The validator binds only the parameters an action has, so the tool
    refuses the line rather than judging a step that names others."""
    problem = tmp_path / "p.anml"
    problem.write_text("type Robot;\ninstance Robot r1, r2;\n"
                       "fluent boolean done := false;\n"
                       "action go(Robot r) { duration := 1; [end] done := true; };\n"
                       "goal [end] done;\n")
    plan = tmp_path / "plan.txt"
    plan.write_text(f"0.000: (go r1) [1.000]\n1.000: {step} [1.000]\n")
    check = vesko("validate", problem, plan)
    assert check.returncode == 1 and check.stdout == "", check.stdout
    assert check.stderr == (f"vesko: {plan}:2: action go takes 1 parameters,"
                            f" not {count}\n")


def test_a_time_limit_ends_the_search():
    start = time.monotonic()
    run = vesko("plan", "-q", "-T", 2, *files("match-cellar-2014", 1))
    assert time.monotonic() - start < 5  # 2 s and the start-up, on a loaded machine
    assert run.returncode == 2
    assert "no plan within the limit" in run.stderr


def test_ctrl_c_stops_the_search():
    child = subprocess.Popen([str(VESKO), "plan", "-q", *files("match-cellar-2014", 1)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    time.sleep(0.5)
    child.send_signal(signal.SIGINT)
    out, err = child.communicate(timeout=5)
    assert child.returncode == 2
    assert "interrupted" in err and "core" not in err


@pytest.mark.parametrize("args, message", [
    (["plan", PDDL, files("parking-temporal")[1]], "cannot read the file"),
    (["plan", "/no/such.pddl", files("parking-temporal")[1]], "/no/such.pddl: cannot read"),
    (["plan", "-o", "ftp-heuristic=foo", *files("parking-temporal")],
     "unknown heuristic 'foo' (known: hadd"),
    (["plan", "-o", "no-such-option=1", *files("parking-temporal")], "option no-such-option"),
    (["plan", "-o", "simultaneity", *files("parking-temporal")], "NAME=VALUE"),
    (["plan", "--planner", "astar", *files("parking-temporal")], "unknown planner"),
    (["plan", "-T", "soon", *files("parking-temporal")], "-T expects"),
    (["frobnicate"], "unknown command"),
])
def test_bad_input_gives_one_line_and_exit_1(args, message):
    run = vesko(*args, timeout=20)
    assert run.returncode == 1
    assert run.stderr.count("\n") == 1 and message in run.stderr, run.stderr


def test_a_syntax_error_names_the_file_and_its_line(tmp_path):
    domain, _ = files("parking-temporal")
    problem = tmp_path / "problem.pddl"
    problem.write_text("(define (problem p)\n(:domain parking)\n (:objects\n ((\n")
    run = vesko("plan", domain, problem)
    assert run.returncode == 1
    assert run.stderr.startswith(f"vesko: {problem}:4: "), run.stderr


@pytest.mark.parametrize("value", ["yes", "1", "true", "no", "0", "false"])
def test_booleans_read_every_spelling(value):
    run = vesko("plan", "-q", "-T", 90, "-o", f"simultaneity={value}",
                *files("satellite-time-simple"))
    assert run.returncode == 0, run.stderr


def test_help_prints_the_tool_defaults():
    run = vesko("--help")
    assert run.returncode == 0 and "simultaneity=true" in run.stdout
