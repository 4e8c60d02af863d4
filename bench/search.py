"""The tsimple and IW planners on the first instance of every shared PDDL
domain, each run in its own process with a time limit: expansions per
second, time to the first plan, bytes per node (growth of the resident size
per explored state), peak resident size and the processor time of the
set-up (the compilers and the heuristics) beside that of the search, from
the stages the planners log; then the cost of one call of a custom
heuristic written in Python."""

import json
import os
import pathlib
import re
import subprocess
import sys
import time

DATA = pathlib.Path(__file__).resolve().parents[2] / "shared" / "data" / "pddl"
HEURISTICS = ("blind", "hadd", "hff", "hmax", "hlandmarks", "iw")
LIMIT = float(os.environ.get("VESKO_BENCH_LIMIT", "20"))

CHILD = r"""
import json, resource, sys, time
import pyvesko as v
from pyvesko import _pyvesko as m
domain, instance, heuristic = sys.argv[1:4]
env = v.vesko_env_new()
v.vesko_env_set_string_option(env, "tsimple-heuristic",
                              "hmax" if heuristic == "iw" else heuristic)
problem = v.vesko_parse_pddl(env, domain, instance)
base = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
v.vesko_set_logging_level(4)
start = time.perf_counter()
if heuristic == "iw":
    plan = m.vesko_do_iw_planning(problem)
    found = not m.vesko_potplan_is_error(plan)
else:
    found = v.vesko_do_tsimple_planning(problem) is not None
elapsed = time.perf_counter() - start
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps({"found": found, "seconds": elapsed, "peak_kb": peak,
                  "base_kb": base}))
"""


def run(domain, heuristic):
    folder = DATA / domain
    try:
        out = subprocess.run(
            [sys.executable, "-c", CHILD, str(folder / "domain.pddl"),
             str(folder / "instance-1.pddl"), heuristic],
            capture_output=True, text=True, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        return None
    if out.returncode != 0:
        return {"error": out.stderr.strip().splitlines()[-1]}
    result = json.loads(out.stdout.strip().splitlines()[-1])
    result["explored"] = sum(int(n) for n in
                             re.findall(r"Explored (\d+) states", out.stderr))
    setup = search = 0.0
    for name, cpu in re.findall(
            r"Stage ([^:]+): [0-9.]+ s \(processor ([0-9.]+) s\)",
            out.stderr):
        if name == "search":
            search += float(cpu)
        elif name != "plan" and not name.startswith("IW("):
            setup += float(cpu)
    result["setup"], result["search"] = setup, search
    return result


def main():
    print(f"{'instance-1':<24}{'search':<12}{'result':<8}{'seconds':>9}"
          f"{'expanded/s':>12}{'bytes/node':>12}{'peak MB':>9}"
          f"{'set-up s':>10}{'search s':>10}")
    for domain in sorted(p.name for p in DATA.iterdir()):
        for heuristic in HEURISTICS:
            r = run(domain, heuristic)
            if r is None:
                print(f"{domain:<24}{heuristic:<12}{'>limit':<8}{LIMIT:9.1f}")
                continue
            if "error" in r:
                print(f"{domain:<24}{heuristic:<12}error   {r['error']}")
                continue
            n = max(r["explored"], 1)
            per_node = (r["peak_kb"] - r["base_kb"]) * 1024 / n
            print(f"{domain:<24}{heuristic:<12}"
                  f"{'plan' if r['found'] else 'none':<8}{r['seconds']:9.3f}"
                  f"{r['explored'] / max(r['seconds'], 1e-9):12.0f}"
                  f"{per_node:12.0f}{r['peak_kb'] / 1024:9.1f}"
                  f"{r['setup']:10.3f}{r['search']:10.3f}")
    custom_heuristic_cost()


def custom_heuristic_cost():
    """Microseconds per call: a heuristic that answers 0 orders states as the
    blind search does, so the difference in time is the calls' cost."""
    import pyvesko as v
    folder = DATA / "crew-planning-temporal"
    env = v.vesko_env_new()
    problem = v.vesko_parse_pddl(env, str(folder / "domain.pddl"),
                                 str(folder / "instance-1.pddl"))
    calls = [0]

    def zero(state, interpretation):
        calls[0] += 1
        return 0.0

    v.vesko_env_set_string_option(env, "tsimple-heuristic", "blind")
    best_blind = best_custom = float("inf")
    for _ in range(5):
        start = time.perf_counter()
        v.vesko_do_tsimple_planning(problem)
        best_blind = min(best_blind, time.perf_counter() - start)
        calls[0] = 0
        start = time.perf_counter()
        v.py_vesko_do_tsimple_planning_with_custom_heuristic(problem, zero)
        best_custom = min(best_custom, time.perf_counter() - start)
    print(f"custom heuristic through Python: {calls[0]} calls, "
          f"{(best_custom - best_blind) / max(calls[0], 1) * 1e6:.2f} us per call")


if __name__ == "__main__":
    main()
