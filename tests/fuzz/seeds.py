#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets.

    seeds.py OUT [--per-logic N] [--per-domain M] [--smtlib-tool TOOL]

OUT/seeds/<target>/ receives the seeds of each target and OUT/new/<target>/
is emptied for what a short fuzzing run adds. The seeds are the test data of
the repository and files of ../shared/data, read here and never copied into
the repository: the N smallest SMT-LIB 2 files of each logic (for the two
SMT-LIB 2 targets, and through TOOL --smt1 for the SMT-LIB 1 reader), the
ANML files, each PDDL domain followed by each of its M smallest problems,
and plans.
"""

import argparse
import pathlib
import shutil
import subprocess
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
TEST_DATA = ROOT / "tests" / "data"
SHARED_DATA = ROOT.parent / "shared" / "data"
TARGETS = ["smtlib2", "smtlib1", "driver", "anml", "pddl", "plan"]

# Plans of the plan target's own problem: type t with instances a and b,
# actions go(), move(t, rational), set(integer, boolean) and a.up().
PLANS = {
    "steps.ttplan": "; a plan\n0: go() [1]\n1.5 : move(a, 3/2) [ 2 ]\r\n"
                    "1.5:move(b, 3.0)[1/3]\n0010:set(0, true)[1]\n",
    "method.ttplan": "0: a.up() [0]\n2/3: b.up() [4.25]\n7:set(42,false)[1]\n",
}


def smt2_sample(per_logic):
    files = sorted((TEST_DATA.parent / "engine").rglob("*.smt2"))
    corpus = SHARED_DATA / "smt2"
    if corpus.is_dir():
        for logic in sorted(p for p in corpus.iterdir() if p.is_dir()):
            small = sorted(logic.glob("*.smt2"),
                           key=lambda p: (p.stat().st_size, p.name))
            files += small[:per_logic]
    return files


def write(folder, name, data):
    (folder / name).write_bytes(data)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out", type=pathlib.Path)
    ap.add_argument("--per-logic", type=int, default=3)
    ap.add_argument("--per-domain", type=int, default=1)
    ap.add_argument("--smtlib-tool")
    args = ap.parse_args()

    seeds = {}
    for target in TARGETS:
        for kind in ("seeds", "new"):
            folder = args.out / kind / target
            shutil.rmtree(folder, ignore_errors=True)
            folder.mkdir(parents=True)
        seeds[target] = args.out / "seeds" / target

    for path in smt2_sample(args.per_logic):
        name = f"{path.parent.name}-{path.name}"
        data = path.read_bytes()
        write(seeds["smtlib2"], name, data)
        write(seeds["driver"], name, data)
        if args.smtlib_tool:
            printed = subprocess.run([args.smtlib_tool, "--smt1", str(path)],
                                     capture_output=True)
            if printed.returncode == 0:
                write(seeds["smtlib1"], name[:-1], printed.stdout)

    for path in sorted(TEST_DATA.rglob("*.anml")):
        write(seeds["anml"], path.name, path.read_bytes())

    for domain in sorted(SHARED_DATA.glob("pddl/*/domain.pddl")):
        problems = sorted(domain.parent.glob("instance-*.pddl"),
                          key=lambda p: (p.stat().st_size, p.name))
        for problem in problems[:args.per_domain]:
            write(seeds["pddl"], f"{domain.parent.name}-{problem.name}",
                  domain.read_bytes() + b"\n" + problem.read_bytes())

    for path in sorted(TEST_DATA.rglob("*.ttplan")):
        write(seeds["plan"], path.name, path.read_bytes())
    for name, text in PLANS.items():
        write(seeds["plan"], name, text.encode())

    for target in TARGETS:
        count = len(list(seeds[target].iterdir()))
        print(f"{target}: {count} seeds")
        if count == 0:
            sys.exit(f"seeds.py: no seeds for {target}")


if __name__ == "__main__":
    main()
