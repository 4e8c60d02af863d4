"""The SMT-based planner on every shared temporal PDDL instance, each in its
own process with a time limit of 120 s, beside the ftp planner on the same
instance and limit: time to the first plan, the horizon reached, peak
resident size, and per horizon the seconds spent encoding, converting and
solving with the engine's ":cnf-clauses"; ftp's time to the first plan,
makespan and the horizon that a plan with its happenings needs. Then the crew-planning, satellite and parking domains again under
engine settings that shorten the engine's search there (planner defaults
untouched): VESKO_SMT_ENGINE_OPTIONS, a space-separated list of NAME=VALUE,
replaces that list, and an empty value skips the second pass."""

import os
import pathlib
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[1]
DATA = ROOT.parent / "shared" / "data" / "pddl"
TOOL = ROOT / "build-bench" / "tests" / "planner" / "smt" / "smt_plan"
LIMIT = os.environ.get("VESKO_BENCH_LIMIT", "120")
FAST = ("theory.la.split_rat_eq=false preprocessor.simplification=0 "
        "theory.euf.enabled=false")
OPTIONS = os.environ.get("VESKO_SMT_ENGINE_OPTIONS", FAST).split()

if not TOOL.exists():
    print("smt_plan is not built:", TOOL)
    sys.exit(0)
subprocess.run([str(TOOL), "--sweep", str(DATA), LIMIT, "--ftp", "--horizons"],
               check=False)
if OPTIONS:
    print("== engine options:", " ".join(OPTIONS))
    args = [a for o in OPTIONS for a in ("-o", o)]
    subprocess.run([str(TOOL), "--sweep", str(DATA), LIMIT, "--domains",
                    "^(crew|satellite|parking)"] + args, check=False)
