"""The ftp planner with its default options on every shared temporal PDDL
instance, each in its own process with a time limit of 60 s: time to the
first plan, makespan, states expanded, states per second and peak resident
size, grouped by domain in instance order."""

import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
DATA = ROOT.parent / "shared" / "data" / "pddl"
TOOL = ROOT / "build-bench" / "tests" / "planner" / "temporal" / "ftp_plan"
LIMIT = os.environ.get("VESKO_BENCH_LIMIT", "60")

if not TOOL.exists():
    print("ftp_plan is not built:", TOOL)
    sys.exit(0)
subprocess.run([str(TOOL), "--bench", str(DATA), LIMIT], check=True)
