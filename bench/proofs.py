"""Unsat cores, proofs and interpolants on the unsat files of the corpus,
per logic (QF_UF and QF_LRA, or the logics named on the command line), in
one run: our solve time with cores (modes 1 and 3), with proofs
and with proof export, each over our plain solving; the same for z3 and
cvc5 with :produce-unsat-cores and :produce-proofs over their own plain
runs. Then interpolation time over solve time, the sizes of the proof and
interpolant DAGs and the resolution steps the simplifier removes.

Build tree: SMT_BENCH_BUILD (default build-bench); per-run timeout:
SMT_BENCH_TIMEOUT seconds (default 10).
"""

import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.normpath(os.path.join(ROOT, "..", "shared", "data", "smt2"))
BUILD = os.environ.get("SMT_BENCH_BUILD", os.path.join(ROOT, "build-bench"))
DRIVER = os.path.join(BUILD, "tests", "engine", "env", "smt_driver")
CHECKER = os.path.join(ROOT, "tests", "engine", "proofs", "proof_checker.py")
TIMEOUT = float(os.environ.get("SMT_BENCH_TIMEOUT", "10"))


def timed(cmd, stdin=None):
    t0 = time.monotonic()
    try:
        p = subprocess.run(cmd, input=stdin, capture_output=True, text=True,
                           errors="replace",
                           timeout=TIMEOUT)
        out = p.stdout
    except subprocess.TimeoutExpired:
        out = "timeout"
    return out, min(time.monotonic() - t0, TIMEOUT)


def main():
    for logic in sys.argv[1:] or ["QF_UF", "QF_LRA"]:
        bench(logic)


def bench(logic):
    files = []
    with open(os.path.join(DATA, "manifest.tsv")) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            r = dict(zip(header, line.rstrip("\n").split("\t")))
            if r["logic"] == logic and r["status"] == "unsat":
                files.append(os.path.join(DATA, r["file"]))
    tmp = tempfile.mkdtemp()
    proof = os.path.join(tmp, "proof")
    ours = {k: 0.0 for k in ("plain", "core1", "core3", "proofs", "export",
                             "itp")}
    peers = {k: 0.0 for k in ("z3", "z3_core", "z3_proof", "cvc5",
                              "cvc5_core", "cvc5_proof")}
    sizes = {"proof_nodes": 0, "itp_defs": 0, "steps": 0, "steps_simpl": 0}
    used = 0
    for path in files:
        text = open(path).read()
        if "(push" in text or "(pop" in text or text.count("(check-sat") > 1:
            continue
        runs = {
            "plain": [DRIVER, path],
            "core1": [DRIVER, "--core", path],
            "core3": [DRIVER, "-o", "unsat_core_generation=3", "--core", path],
            "proofs": [DRIVER, "-o", "proof_generation=true", path],
            "export": [DRIVER, "--proof", proof, path],
            "itp": [DRIVER, "--interpolant", "r1", path],
        }
        got = {}
        for k, cmd in runs.items():
            got[k] = timed(cmd)
        if any(not out.startswith("unsat") for out, _ in got.values()):
            continue
        body = re.sub(r"\(set-option[^\n]*\n", "", text)
        body = body.replace("(exit)", "")
        peer_in = {
            "z3": (["z3", "-in"], body),
            "z3_core": (["z3", "-in"], "(set-option :produce-unsat-cores true)\n"
                        + body + "\n(get-unsat-core)\n"),
            "z3_proof": (["z3", "-in"], "(set-option :produce-proofs true)\n"
                         + body + "\n(get-proof)\n"),
            "cvc5": (["cvc5", "--lang=smt2"], body),
            "cvc5_core": (["cvc5", "--lang=smt2"],
                          "(set-option :produce-unsat-cores true)\n" + body
                          + "\n(get-unsat-core)\n"),
            "cvc5_proof": (["cvc5", "--lang=smt2"],
                           "(set-option :produce-proofs true)\n" + body
                           + "\n(get-proof)\n"),
        }
        pt = {}
        for k, (cmd, stdin) in peer_in.items():
            out, secs = timed(cmd, stdin)
            if not out.startswith("unsat"):
                break
            pt[k] = secs
        if len(pt) != len(peer_in):
            continue
        used += 1
        for k in ours:
            ours[k] += got[k][1]
        for k in peers:
            peers[k] += pt[k]
        sizes["proof_nodes"] += len(open(proof).read().splitlines())
        itp = got["itp"][0].split("; A\n")[0]
        sizes["itp_defs"] += itp.count("(let ((") + 1
        for simp, key in (("false", "steps"), ("true", "steps_simpl")):
            subprocess.run([DRIVER, "-o", "dpll.proof_simplification=" + simp,
                            "--proof", proof, path], capture_output=True)
            c = subprocess.run([sys.executable, CHECKER, proof, path],
                               capture_output=True, text=True).stdout.split()
            if c and c[0] == "steps":
                sizes[key] += int(c[1])
    if used == 0:
        print("%s: no file solved by all" % logic)
        return

    def ratio(a, b):
        return a / b if b > 0 else float("nan")

    print("%d unsat %s files, totals in seconds" % (used, logic))
    print("%-22s %8s %8s %8s" % ("", "ours", "z3", "cvc5"))
    print("%-22s %8.2f %8.2f %8.2f" % ("plain", ours["plain"], peers["z3"], peers["cvc5"]))
    print("%-22s %8.2f %8.2f %8.2f" % ("cores / plain (mode 1)",
          ratio(ours["core1"], ours["plain"]), ratio(peers["z3_core"], peers["z3"]),
          ratio(peers["cvc5_core"], peers["cvc5"])))
    print("%-22s %8.2f" % ("cores / plain (mode 3)", ratio(ours["core3"], ours["plain"])))
    print("%-22s %8.2f %8.2f %8.2f" % ("proofs / plain",
          ratio(ours["proofs"], ours["plain"]), ratio(peers["z3_proof"], peers["z3"]),
          ratio(peers["cvc5_proof"], peers["cvc5"])))
    print("%-22s %8.2f" % ("export / plain", ratio(ours["export"], ours["plain"])))
    print("%-22s %8.2f" % ("interpolant / plain", ratio(ours["itp"], ours["plain"])))
    print("proof DAG nodes %d, interpolant DAG definitions %d" %
          (sizes["proof_nodes"], sizes["itp_defs"]))
    print("resolution steps %d, after simplification %d (%d removed)" %
          (sizes["steps"], sizes["steps_simpl"], sizes["steps"] - sizes["steps_simpl"]))


if __name__ == "__main__":
    main()
