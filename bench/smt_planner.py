"""The SMT-based planner on every shared temporal PDDL instance, each in its
own process with a time limit of 120 s, beside the ftp planner on the same
instance and limit: time to the first plan, the horizon reached, peak
resident size, and per horizon the seconds spent encoding, converting and
solving with the engine's ":cnf-clauses"; ftp's time to the first plan and
makespan."""

import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
DATA = ROOT.parent / "shared" / "data" / "pddl"
TOOL = ROOT / "build-bench" / "tests" / "planner" / "smt" / "smt_plan"
LIMIT = os.environ.get("VESKO_BENCH_LIMIT", "120")

if not TOOL.exists():
    print("smt_plan is not built:", TOOL)
    sys.exit(0)
subprocess.run([str(TOOL), "--sweep", str(DATA), LIMIT, "--ftp", "--horizons"],
               check=False)
