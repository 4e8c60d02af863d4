"""Difference logic against z3 and cvc5 in one run, one timeout: the
corpus's QF_RDL and QF_IDL files and generated job-shop problems (Real and
Int) through the SMT-LIB driver, with theory.la.dl_enabled on and off. Per
set: solved counts, PAR-2 (a timeout counts twice the limit), the time
ratios on/z3, on/cvc5 and on/off, and answers that differ from z3's.

Build tree: SMT_BENCH_BUILD (default build-bench); per-file timeout:
SMT_BENCH_TIMEOUT seconds (default 10).
"""

import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import la_peers  # noqa: E402
import smt_peers  # noqa: E402

RUNS = ("on", "off", "z3", "cvc5")


def command(run, path):
    t = smt_peers.TIMEOUT
    if run in ("on", "off"):
        flag = "true" if run == "on" else "false"
        return [smt_peers.DRIVER, "-o", "theory.la.dl_enabled=" + flag, path]
    if run == "z3":
        return ["z3", "-T:%d" % int(t), path]
    return ["cvc5", "--tlimit=%d" % int(t * 1000), path]


def run_set(name, paths):
    tot = {k: 0.0 for k in RUNS}
    par2 = {k: 0.0 for k in RUNS}
    solved = {k: 0 for k in RUNS}
    differ = 0
    for path in paths:
        answers = {}
        for k in RUNS:
            answers[k], secs = smt_peers.timed(command(k, path))
            tot[k] += secs
            ok = answers[k] in ("sat", "unsat")
            solved[k] += ok
            par2[k] += secs if ok else 2 * smt_peers.TIMEOUT
        for k in ("on", "off"):
            if (answers[k] in ("sat", "unsat") and
                    answers["z3"] in ("sat", "unsat") and
                    answers[k] != answers["z3"]):
                differ += 1

    def ratio(a, b):
        return tot[a] / max(tot[b], 1e-9)

    print("%-16s %5d %8.2f %8.2f %8.2f %8.2f %6.2f %6.2f %6.2f %3d %3d %3d "
          "%3d %6d" %
          (name, len(paths), par2["on"], par2["off"], par2["z3"],
           par2["cvc5"], ratio("on", "z3"), ratio("on", "cvc5"),
           ratio("on", "off"), solved["on"], solved["off"], solved["z3"],
           solved["cvc5"], differ))
    sys.stdout.flush()


def main():
    print("%-16s %5s %8s %8s %8s %8s %6s %6s %6s %3s %3s %3s %3s %6s" %
          ("set", "files", "par2_on", "par2_off", "par2_z3", "par2_cv5",
           "on/z3", "on/cv5", "on/off", "on", "off", "z3", "cv5", "differ"))
    rows = smt_peers.manifest()
    for logic in ("QF_RDL", "QF_IDL"):
        run_set(logic, smt_peers.decided_files(rows, logic))
    with tempfile.TemporaryDirectory() as tmp:
        write = smt_peers.file_writer(tmp)
        for sort in ("rdl", "idl"):
            for jobs, machines in ((6, 5), (10, 6), (12, 8), (15, 10)):
                paths = []
                for s in range(3):
                    for sl in (1.0, 1.3, 2.0):
                        text = la_peers.job_shop(jobs, machines, s, sl)
                        if sort == "idl":
                            text = la_peers.int_version(text)
                        paths.append(write("js_%s_%d_%d_%d_%s.smt2" %
                                           (sort, jobs, machines, s, sl),
                                           text))
                run_set("js-%s-%dx%d" % (sort, jobs, machines), paths)


if __name__ == "__main__":
    main()
