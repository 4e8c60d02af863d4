"""The ftp planner on every shared temporal PDDL instance, with its default
options and with "simultaneity", each instance in its own process with a
time limit of 60 s: time to the first plan, makespan, states expanded,
states per second, peak resident size, the grounder's time beside the time
before the first expansion, and each stage's time and peak resident size;
then how many instances each option set solved."""

import os
import pathlib
import re
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
DATA = ROOT.parent / "shared" / "data" / "pddl"
TOOL = ROOT / "build-bench" / "tests" / "planner" / "temporal" / "ftp_plan"
LIMIT = os.environ.get("VESKO_BENCH_LIMIT", "60")
OPTION_SETS = {"defaults": [], "simultaneity": ["-o", "simultaneity=true"]}

if not TOOL.exists():
    print("ftp_plan is not built:", TOOL)
    sys.exit(0)
solved = {}
for name, options in OPTION_SETS.items():
    print(f"-- ftp with {name}")
    sys.stdout.flush()
    out = subprocess.run([str(TOOL), "--bench", str(DATA), LIMIT] + options,
                         check=True, capture_output=True, text=True).stdout
    print(out, end="")
    m = re.search(r"(\d+) instances, (\d+) unsolved", out)
    if m:
        solved[name] = (int(m[1]) - int(m[2]), int(m[1]))
for name, (n, total) in solved.items():
    print(f"{name}: {n} of {total} solved within {LIMIT} s")
