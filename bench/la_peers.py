"""Linear arithmetic against z3 and cvc5 in one run, one timeout: the
corpus's QF_LRA, QF_RDL and QF_IDL files, generated random QF_LRA systems
and generated job-shop QF_RDL and QF_IDL problems through the SMT-LIB
driver. Per set: solved counts, PAR-2 (a timeout counts twice the limit),
the time ratios ours/z3 and ours/cvc5, our simplex pivots per second of
check time (from the driver's --stats) and answers that differ from z3's. The square sets
have as many rows as variables; the banded sets, with 1,000 to 5,000
variables, draw each row's variables from a window of ten. The last rows
total each logic over its sets run with the default options.

Build tree: SMT_BENCH_BUILD (default build-bench); per-file timeout:
SMT_BENCH_TIMEOUT seconds (default 10).
"""

import os
import random
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import smt_peers  # noqa: E402


def lit(v):
    return str(v) if v >= 0 else "(- %d)" % -v


def random_lra(n, m, seed, width=None):
    """m random rows of five variables each over n boxed variables; with a
    `width`, each row's variables come from a window of that many
    consecutive variables, so pivots stay local and thousands of variables
    stay solvable."""
    r = random.Random(seed)
    out = ["(set-logic QF_LRA)"]
    out += ["(declare-fun x%d () Real)" % j for j in range(n)]
    for _ in range(m):
        if width is None:
            pool = range(n)
        else:
            base = r.randrange(n - width)
            pool = range(base, base + width)
        terms = ["(* %s x%d)" % (lit(r.randint(-9, 9) or 1), j)
                 for j in r.sample(pool, min(len(pool), 5))]
        out.append("(assert (<= (+ %s) %s))" %
                   (" ".join(terms), lit(r.randint(-20, 100))))
    for j in range(n):
        out.append("(assert (and (<= (- 50) x%d) (<= x%d 50)))" % (j, j))
    out.append("(check-sat)")
    return "\n".join(out) + "\n"


def job_shop(jobs, machines, seed, slack):
    """Each job visits every machine in a random order; two tasks on one
    machine do not overlap; the makespan bound is the longest job times
    `slack`."""
    r = random.Random(seed)
    dur = [[r.randint(1, 9) for _ in range(machines)] for _ in range(jobs)]
    order = [r.sample(range(machines), machines) for _ in range(jobs)]
    out = ["(set-logic QF_RDL)"]
    s = lambda j, k: "s_%d_%d" % (j, k)  # noqa: E731
    for j in range(jobs):
        for k in range(machines):
            out.append("(declare-fun %s () Real)" % s(j, k))
    bound = int(max(sum(d) for d in dur) * slack)
    for j in range(jobs):
        for i, k in enumerate(order[j]):
            out.append("(assert (>= %s 0))" % s(j, k))
            out.append("(assert (<= (- %s 0) %d))" %
                       (s(j, k), bound - dur[j][k]))
            if i + 1 < len(order[j]):
                nxt = order[j][i + 1]
                out.append("(assert (>= (- %s %s) %d))" %
                           (s(j, nxt), s(j, k), dur[j][k]))
    for k in range(machines):
        for a in range(jobs):
            for b in range(a + 1, jobs):
                out.append("(assert (or (>= (- %s %s) %d) (>= (- %s %s) %d)))"
                           % (s(b, k), s(a, k), dur[a][k], s(a, k), s(b, k),
                              dur[b][k]))
    out.append("(check-sat)")
    return "\n".join(out) + "\n"


def int_version(text):
    """The job-shop script over Int instead of Real."""
    return text.replace("QF_RDL", "QF_IDL").replace("() Real)", "() Int)")


def timed_stats(cmd):
    """The answer, the wall time, the pivots and the check's time of a
    driver run with --stats (zeros when it does not finish)."""
    t0 = time.monotonic()
    try:
        p = subprocess.run(cmd, capture_output=True, text=True,
                           timeout=smt_peers.TIMEOUT)
    except subprocess.TimeoutExpired:
        return "timeout", smt_peers.TIMEOUT, 0, 0.0
    secs = min(time.monotonic() - t0, smt_peers.TIMEOUT)
    out = p.stdout.strip().splitlines()
    pivots = re.search(r"^:la-num-pivot-operations (\d+)", p.stderr, re.M)
    check = re.search(r"^:check-time (\S+)", p.stderr, re.M)
    return (out[0] if out else "", secs, int(pivots.group(1)) if pivots else 0,
            float(check.group(1)) if check else 0.0)


class Tally:
    """Times, PAR-2 and solved counts per solver, pivots and check time of
    ours, and answers that differ from z3's, over a set of files."""

    RUNS = ("ours", "z3", "cvc5")

    def __init__(self):
        self.files = 0
        self.tot = {k: 0.0 for k in self.RUNS}
        self.par2 = {k: 0.0 for k in self.RUNS}
        self.solved = {k: 0 for k in self.RUNS}
        self.differ = 0
        self.pivots, self.check_secs = 0, 0.0

    def add(self, other):
        self.files += other.files
        for k in self.RUNS:
            self.tot[k] += other.tot[k]
            self.par2[k] += other.par2[k]
            self.solved[k] += other.solved[k]
        self.differ += other.differ
        self.pivots += other.pivots
        self.check_secs += other.check_secs

    def print_row(self, name):
        tot, par2, solved = self.tot, self.par2, self.solved
        print("%-16s %5d %9.2f %9.2f %9.2f %7.2f %7.2f %4d %4d %4d %9.0f %6d" %
              (name, self.files, par2["ours"], par2["z3"], par2["cvc5"],
               tot["ours"] / max(tot["z3"], 1e-9),
               tot["ours"] / max(tot["cvc5"], 1e-9), solved["ours"],
               solved["z3"], solved["cvc5"],
               self.pivots / max(self.check_secs, 1e-9), self.differ))
        sys.stdout.flush()


def run_set(name, paths, options=()):
    """One row; `options` are key=value settings for our driver. Returns
    the row's tally."""
    t = Tally()
    for path in paths:
        ours = [smt_peers.DRIVER, "--stats"]
        for kv in options:
            ours += ["-o", kv]
        cmds = {"ours": ours + [path],
                "z3": ["z3", "-T:%d" % int(smt_peers.TIMEOUT), path],
                "cvc5": ["cvc5", "--tlimit=%d" % int(smt_peers.TIMEOUT * 1000),
                         path]}
        answers = {}
        for k, cmd in cmds.items():
            if k == "ours":
                answers[k], secs, p, c = timed_stats(cmd)
                t.pivots += p
                t.check_secs += c
            else:
                answers[k], secs = smt_peers.timed(cmd)
            t.tot[k] += secs
            ok = answers[k] in ("sat", "unsat")
            t.solved[k] += ok
            t.par2[k] += secs if ok else 2 * smt_peers.TIMEOUT
        if (answers["ours"] in ("sat", "unsat") and
                answers["z3"] in ("sat", "unsat") and
                answers["ours"] != answers["z3"]):
            t.differ += 1
    t.files = len(paths)
    t.print_row(name)
    return t


def main():
    print("%-16s %5s %9s %9s %9s %7s %7s %4s %4s %4s %9s %6s" %
          ("set", "files", "par2_ours", "par2_z3", "par2_cvc5", "/z3",
           "/cvc5", "ours", "z3", "cvc5", "pivots/s", "differ"))
    # Per logic, every set run with the default options.
    logic_total = {"QF_LRA": Tally(), "QF_RDL": Tally(), "QF_IDL": Tally()}
    rows = smt_peers.manifest()
    for logic in logic_total:
        logic_total[logic].add(
            run_set(logic, smt_peers.decided_files(rows, logic)))
    lra = logic_total["QF_LRA"]
    with tempfile.TemporaryDirectory() as tmp:
        write = smt_peers.file_writer(tmp)
        for n in (20, 40, 60):
            lra.add(run_set("lra-%dx%d" % (n, 2 * n),
                            [write("lra_%d_%d.smt2" % (n, s),
                                   random_lra(n, 2 * n, s))
                             for s in range(3)]))
        for n in (100, 300, 500):
            lra.add(run_set("lra-sq-%d" % n,
                            [write("lra_sq_%d_%d.smt2" % (n, s),
                                   random_lra(n, n, s)) for s in range(4)]))
        # The same square systems with the greedy pivot rule throughout
        # instead of handing over to the smallest-variable rule.
        for n in (300, 500):
            run_set("sq-%d-greedy" % n,
                    [write("lra_sq_%d_%d.smt2" % (n, s), random_lra(n, n, s))
                     for s in range(4)],
                    ("theory.la.pivoting_greedy_threshold=100000",))
        for n in (1000, 2000, 5000):
            lra.add(run_set("lra-band-%d" % n,
                            [write("lra_band_%d_%d.smt2" % (n, s),
                                   random_lra(n, n, s, width=10))
                             for s in range(3)]))
        for sort in ("rdl", "idl"):
            for jobs, machines in ((4, 4), (6, 5)):
                paths = []
                for s in range(2):
                    for sl in (1.0, 1.6):
                        text = job_shop(jobs, machines, s, sl)
                        if sort == "idl":
                            text = int_version(text)
                        paths.append(write("js_%s_%d_%d_%d_%s.smt2" %
                                           (sort, jobs, machines, s, sl),
                                           text))
                logic_total["QF_" + sort.upper()].add(run_set(
                    "jobshop-%s-%dx%d" % (sort, jobs, machines), paths))
    for logic, t in logic_total.items():
        t.print_row(logic + " all")


if __name__ == "__main__":
    main()
