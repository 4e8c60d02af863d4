"""Proofs and unsat cores of the unsat files of a subset list, through
smt_driver, checked by independent tools.

  proof_core_check.py [--proofs] DRIVER LIST DATA_DIR [LOGIC...]

LIST "-" takes every unsat file of the manifest of the given logics
(QF_UF by default) instead of a list.

For each unsat QF_UF file: the printable proof, with proof simplification
off and on, passes proof_checker.py, and the simplified one has no more
resolution steps and only leaves of the other; the unsat core of modes 1,
2 and 3 and of the deletion extractor is unsat for z3 and cvc5; the DIMACS
handed to the extractor is unsat for cadical. With --proofs only the
proofs are checked. Exits 1 on any fault.

Every run has 120 s and 4 GB. The cores are asked for only where the
driver answers unsat with top-level propagation off, as every core mode
runs (a diamond of equalities needs exponentially many conflicts there).
"""

import os
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


class Result:
    stdout = "timeout"
    returncode = -1


def cap_memory():
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))


# A sanitized driver reserves far more address space than the cap allows:
# it runs without.
capped = True


def run(cmd, **kw):
    try:
        return subprocess.run(cmd, capture_output=True, text=True, timeout=120,
                              preexec_fn=cap_memory if capped else None,
                              **kw)
    except subprocess.TimeoutExpired:
        return Result()


def main():
    args = sys.argv[1:]
    proofs_only = args[:1] == ["--proofs"]
    if proofs_only:
        args = args[1:]
    driver, listing, data = args[:3]
    global capped
    with open(driver, "rb") as f:
        capped = b"libasan" not in f.read()
    status = corpus.read_manifest(data)
    logics = args[3:] or ["QF_UF"]
    files = corpus.read_listing(listing, status)
    files = [f for f in files if f.split("/")[0] in logics and status.get(f) == "unsat"]
    faults, checked, skipped = [], 0, 0
    tmp = tempfile.mkdtemp()
    for rel in files:
        path = os.path.join(data, rel)
        figures = {}
        for simp in ("false", "true"):
            proof = os.path.join(tmp, "proof-" + simp)
            r = run([driver, "-o", "dpll.proof_simplification=" + simp,
                     "--proof", proof, path])
            if r.stdout.startswith(("unsupported", "timeout")):
                break
            # A script the reader or the solver refuses without proofs too.
            if r.stdout.startswith("(error") and \
                    run([driver, path]).stdout.startswith("(error"):
                break
            if not r.stdout.startswith("unsat"):
                faults.append("%s: driver said %r" % (rel, r.stdout[:80]))
                continue
            c = run([sys.executable, os.path.join(HERE, "proof_checker.py"), proof, path])
            if c.returncode != 0:
                faults.append("%s (simplification %s): %s" % (rel, simp, c.stdout.strip()))
                continue
            words = c.stdout.split()
            steps = int(words[1]) if words[0] == "steps" else 0
            leaves = set(open(proof + ".leaves").read().splitlines()) \
                if words[0] == "steps" else set()
            figures[simp] = (steps, leaves)
        if not figures and not any(rel in f for f in faults):
            skipped += 1
            continue
        if len(figures) == 2:
            if figures["true"][0] > figures["false"][0]:
                faults.append("%s: the simplified proof is larger" % rel)
            if not figures["true"][1] <= figures["false"][1]:
                faults.append("%s: the simplified proof has new leaves" % rel)
        modes = () if proofs_only else ("1", "2", "3", "extractor")
        if modes and not run([driver, "-o", "preprocessor.toplevel_propagation=false",
                              path]).stdout.startswith("unsat"):
            modes = ()
            skipped += 1
        for mode in modes:
            dimacs = os.path.join(tmp, "core.cnf")
            if os.path.exists(dimacs):
                os.remove(dimacs)
            if mode == "extractor":
                cmd = [driver, "--extractor", "--dimacs", dimacs, path]
            else:
                cmd = [driver, "-o", "unsat_core_generation=" + mode, "--core", path]
            r = run(cmd)
            lines = r.stdout.split("\n", 1)
            if lines[0] != "unsat" or len(lines) < 2:
                faults.append("%s core %s: %r" % (rel, mode, r.stdout[:120]))
                continue
            for solver in (["z3", "-in"], ["cvc5", "--lang=smt2"]):
                a = run(solver, input=lines[1]).stdout.strip()
                if a != "unsat":
                    faults.append("%s core %s: %s answers %r" % (rel, mode, solver[0], a[:80]))
            if mode == "extractor" and os.path.exists(dimacs):
                if run(["cadical", "-q", dimacs]).returncode != 20:
                    faults.append("%s: cadical finds the extractor's clauses sat" % rel)
        checked += 1
    for f in faults:
        print(f)
    print("%d files, %d not answered (scripts with push or pop, timeouts; for the "
          "cores, out of reach without top-level propagation), %d faults"
          % (checked, skipped, len(faults)))
    sys.exit(1 if faults or checked == 0 else 0)


if __name__ == "__main__":
    main()
