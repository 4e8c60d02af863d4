"""Candidate default settings of the vesko tool on the shared IPC domains:
plans found and accepted by `vesko validate`, median time to the plan and
geometric-mean makespan over the instances every setting solves.

    cli_defaults.py [SECONDS] [JOBS]     (defaults: 20 s per run, 4 at once)
"""
import concurrent.futures
import math
import pathlib
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parents[1]
VESKO = next((b / "bin" / "vesko" for b in (ROOT / "build-bench", ROOT / "build")
              if (b / "bin" / "vesko").exists()), ROOT / "build-bench" / "bin" / "vesko")
DATA = ROOT / ".." / "shared" / "data" / "pddl"
SETTINGS = {
    "library defaults": ["-o", "simultaneity=false", "-o", "weak-equality=false"],
    "simultaneity": ["-o", "simultaneity=true", "-o", "weak-equality=false"],
    "simultaneity, weak equality": ["-o", "simultaneity=true", "-o", "weak-equality=true"],
    "simultaneity, hadd+hff": ["-o", "simultaneity=true", "-o", "weak-equality=false",
                               "-o", "ftp-heuristic=hadd+hff"],
}


def run(setting, domain, problem, limit):
    with tempfile.NamedTemporaryFile("r", suffix=".plan") as plan:
        start = time.monotonic()
        p = subprocess.run([str(VESKO), "plan", "-q", "-T", str(limit), *SETTINGS[setting],
                            domain, problem, "--out", plan.name],
                           capture_output=True, text=True)
        seconds = time.monotonic() - start
        if p.returncode != 0:
            return setting, problem, None, None
        text = open(plan.name).read()
        check = subprocess.run([str(VESKO), "validate", domain, problem, plan.name],
                               capture_output=True, text=True)
        if check.returncode != 0:
            return setting, problem, "invalid", None
        makespan = max(float(a) + float(d) for a, d in
                       re.findall(r"^([\d.]+): .*\[([\d.]+)\]$", text, re.M))
        return setting, problem, seconds, makespan


def main():
    limit = float(sys.argv[1]) if len(sys.argv) > 1 else 20
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    instances = [(str(d / "domain.pddl"), str(p)) for d in sorted(DATA.iterdir())
                 for p in sorted(d.glob("instance-*.pddl"))]
    results = {s: {} for s in SETTINGS}
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        futures = [pool.submit(run, s, d, p, limit) for s in SETTINGS for d, p in instances]
        for f in concurrent.futures.as_completed(futures):
            s, p, seconds, makespan = f.result()
            results[s][p] = (seconds, makespan)
    common = [p for _, p in instances
              if all(isinstance(results[s][p][0], float) for s in SETTINGS)]
    print(f"{len(instances)} instances, {limit:g} s each; "
          f"{len(common)} solved by every setting")
    print(f"{'setting':32} {'valid':>6} {'invalid':>8} {'median s':>9} {'makespan':>9}")
    for s in SETTINGS:
        r = results[s]
        valid = [p for p in r if isinstance(r[p][0], float)]
        invalid = sum(1 for p in r if r[p][0] == "invalid")
        median = statistics.median(r[p][0] for p in valid) if valid else float("nan")
        geo = (math.exp(statistics.mean(math.log(r[p][1]) for p in common))
               if common else float("nan"))
        print(f"{s:32} {len(valid):6} {invalid:8} {median:9.2f} {geo:9.1f}")


if __name__ == "__main__":
    main()
