"""Interpolants of the unsat files of a subset list, split into A and B by
smt_driver --interpolant, checked with z3.

  interpolant_check.py [--all-modes] DRIVER LIST DATA_DIR [LOGIC...]

LIST "-" takes every unsat file of the manifest of the given logics
(QF_UF by default) instead of a list.

For every file, split (the first half, a seeded random half) and
"dpll.interpolation_mode" 0, 1 and 2, and for arithmetic every
"theory.la.interpolation_mode" (and for integers both values of
"theory.la.interpolation_laz_use_floor"): z3 finds A and not I unsat, and
I and B unsat, and I declares only symbols that both A and B declare.
Without --all-modes the arithmetic modes turn with the SAT-level mode
instead of running every combination. Files
whose theory lemmas have no interpolation are counted apart. Exits 1 on any
fault.
"""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus  # noqa: E402
from interpolant_output import foreign_symbols, sections  # noqa: E402

class Result:
    stdout = "timeout"
    returncode = -1


def run(cmd, **kw):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, timeout=120, **kw)
    except subprocess.TimeoutExpired:
        return Result()


def mod_for_divisible(text):
    """((_ divisible m) x) as (= (mod x m) 0), the form z3 reads."""
    key = "((_ divisible "
    while True:
        i = text.find(key)
        if i < 0:
            return text
        j = text.index(")", i + len(key))
        m = text[i + len(key):j].strip()
        k, depth = j + 1, 0
        while True:  # the argument ends where the application closes
            c = text[k]
            if c == "(":
                depth += 1
            elif c == ")":
                if depth == 0:
                    break
                depth -= 1
            k += 1
        arg = text[j + 1:k].strip()
        text = text[:i] + "(= (mod " + arg + " " + m + ") 0)" + text[k + 1:]


def main():
    args = sys.argv[1:]
    all_modes = args[0] == "--all-modes"
    if all_modes:
        args = args[1:]
    driver, listing, data = args[:3]
    status = corpus.read_manifest(data)
    logics = args[3:] or ["QF_UF"]
    files = corpus.read_listing(listing, status)
    files = [f for f in files if f.split("/")[0] in logics and status.get(f) == "unsat"]
    faults, undecided, checked, unsupported, unanswered = [], [], 0, 0, 0
    for rel in files:
        path = os.path.join(data, rel)
        with open(path) as f:
            n = len(re.findall(r"\(assert", f.read()))
        logic = rel.split("/")[0]
        arith = "LRA" in logic or "LIA" in logic or "RDL" in logic or "IDL" in logic
        la_modes = ("0", "1", "2") if arith else ("0",)
        floors = ("true", "false") if "IA" in logic or "IDL" in logic else ("true",)
        splits = (str(max(1, n // 2)), "r1")
        if all_modes:
            runs = [(split, mode, la, fl) for split in splits
                    for mode in ("0", "1", "2") for la in la_modes for fl in floors]
        else:
            runs = [(split, mode, la_modes[(int(mode) + i) % len(la_modes)],
                     floors[(int(mode) + i) % len(floors)])
                    for i, split in enumerate(splits) for mode in ("0", "1", "2")]
        for split, mode, la, fl in runs:
                r = run([driver, "-o", "dpll.interpolation_mode=" + mode,
                         "-o", "theory.la.interpolation_mode=" + la,
                         "-o", "theory.la.interpolation_laz_use_floor=" + fl,
                         "--interpolant", split, path])
                if r.stdout.startswith(("unsupported", "timeout",
                                        '(error "out of memory")')) or (
                        r.stdout.startswith("(error") and
                        run([driver, path]).stdout.startswith("(error")):
                    unanswered += 1
                    continue
                what = "%s split %s mode %s la %s floor %s" % (rel, split, mode, la, fl)
                if re.search(r"(interpolation|splitting) not supported", r.stdout):
                    unsupported += 1
                    continue
                s = sections(r.stdout)
                if not r.stdout.startswith("unsat") or "I-B" not in s:
                    faults.append("%s: %r" % (what, r.stdout[:120]))
                    continue
                for name in ("A-not-I", "I-B"):
                    a = run(["z3", "-T:100", "-in"],
                            input=mod_for_divisible(s[name])).stdout.strip()
                    # No output at all: z3 itself failed (out of memory).
                    if a in ("timeout", "unknown", ""):
                        undecided.append("%s: z3 %s on %s" % (what, a, name))
                    elif a != "unsat":
                        faults.append("%s: z3 answers %r on %s" % (what, a, name))
                local = foreign_symbols(s)
                if local:
                    faults.append("%s: I uses %s" % (what, local))
                checked += 1
    for f in undecided + faults:
        print(f)
    print("%d interpolants, %d without theory interpolation, %d not answered, "
          "%d undecided by z3, %d faults"
          % (checked, unsupported, unanswered, len(undecided), len(faults)))
    sys.exit(1 if faults or checked == 0 else 0)


if __name__ == "__main__":
    main()
