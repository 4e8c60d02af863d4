import os
import pathlib
import subprocess
import sys

from conftest import BUILD

EXAMPLE = pathlib.Path(__file__).resolve().parents[3] / "examples" / "plan.py"


def test_example_prints_the_problem_it_built_and_reads_it_back_unchanged():
    result = subprocess.run([sys.executable, str(EXAMPLE)], capture_output=True,
                            text=True, timeout=60,
                            env=dict(os.environ, PYTHONPATH=str(BUILD / "python")))
    assert result.returncode == 0, result.stderr
    built, _, rest = result.stdout.partition("// The problem as read back from ANML:\n")
    read, _, rest = rest.partition("// fluents:")
    names, _, planning = rest.partition("// planning:")
    built = built.removeprefix("// The problem as built:\n")
    assert "action move()" in built and "[end] (at_b == true);" in built
    assert read == built
    assert names.split() == ["at_a,", "at_b,", "battery"]
    assert planning.strip()
    # The rover's plan: one step `move` that lasts 5 time units.
    steps = [line.split() for line in planning.splitlines()[1:] if line.strip()]
    assert planning.startswith(" a plan of 1 steps"), planning
    assert len(steps) == 1 and steps[0][1].startswith("move"), planning
    assert float(steps[0][-1].strip("[]")) == 5.0, planning
