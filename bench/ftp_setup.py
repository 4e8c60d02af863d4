"""Instructions of the ftp planner's set-up over those of its grounder, on
instance 1 of every shared temporal PDDL domain, counted by callgrind:
ftp_plan --set-up runs the construction and the heuristic set-up without
the search. Per instance: the grounder's instructions, the parser's, the
planner's construction (compilers, grounder, events) and its heuristic
set-up (relaxation, heuristics), the relaxation and the events alone, and
(parse + construction + set-up) over the grounder, the figure to bring
down. The counts do not vary from run to run, unlike times on a shared
machine.

  bench/ftp_setup.py [BUILD-DIR] [DOMAIN...]

BUILD-DIR defaults to build-bench; the domains to every folder of
../shared/data/pddl. Instances run three at a time."""

import concurrent.futures
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[1]
DATA = ROOT.parent / "shared" / "data" / "pddl"
build = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else ROOT / "build-bench"
if not build.is_absolute():
    build = ROOT / build
TOOL = build / "tests" / "planner" / "temporal" / "ftp_plan"
if not TOOL.exists() or shutil.which("valgrind") is None:
    print("ftp_plan is not built or valgrind is missing:", TOOL)
    sys.exit(0)
domains = sys.argv[2:] or sorted(d.name for d in DATA.iterdir() if d.is_dir())

# Inclusive counts by function name prefix; the largest entry of a name
# is the outermost call.
PARTS = {
    "ground": "vesko::model::Grounder::do_computation(",
    "parse": "vesko::PddlParser::parse(",
    "build": "vesko::tp::ftp::FtpPlanner::FtpPlanner(",
    "set-up": "vesko::tp::TpPlanner::solve(",
    "relax": "vesko::model::TemporallyAwareRelaxer::relax(",
    "events": "vesko::tp::ftp::FtpPlanner::build_action_events(",
}
LINE = re.compile(r"\s*([\d,]+) \([ \d.]+%\)\s+\S*?:(.*) \[")


def measure(domain):
    folder = DATA / domain
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "callgrind.out")
        subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out,
             str(TOOL), "--set-up", str(folder / "domain.pddl"),
             str(folder / "instance-1.pddl")],
            check=True, capture_output=True)
        text = subprocess.run(
            ["callgrind_annotate", "--inclusive=yes", "--threshold=100", out],
            check=True, capture_output=True, text=True).stdout
    counts = dict.fromkeys(PARTS, 0)
    for line in text.splitlines():
        m = LINE.match(line)
        if not m:
            continue
        for part, prefix in PARTS.items():
            if m[2].startswith(prefix):
                counts[part] = max(counts[part], int(m[1].replace(",", "")))
    return domain, counts


print(f"{'domain':26s} {'ground':>9s} {'parse':>8s} {'build':>9s} "
      f"{'set-up':>9s} {'relax':>9s} {'events':>9s} {'ratio':>6s}  (M instr)")
with concurrent.futures.ThreadPoolExecutor(3) as pool:
    for domain, c in pool.map(measure, domains):
        total = c["parse"] + c["build"] + c["set-up"]
        ratio = f"{total / c['ground']:.2f}" if c["ground"] else "-"
        print(f"{domain:26s}" + "".join(
            f" {c[p] / 1e6:{9 if p not in ('parse',) else 8}.2f}"
            for p in PARTS) + f" {ratio:>6s}")
        sys.stdout.flush()
