"""Peak memory and CPU time of the SMT-LIB driver where the congruence
closure holds most of the heap: integer definition chains (every argument
list of the substituted sums becomes graph nodes), the Petri-net
SharedMemory files of the real-world corpus, plain, with model generation
only ("model_generation" on, no model asked for) and with --check-model
(the model store builds a second closure over the same atoms), and z3 on
the same files in the same run.

Each run is limited to SMT_BENCH_MEM_KB of address space (default
4000000) and SMT_BENCH_TIMEOUT CPU seconds (default 60). Columns: answer,
CPU seconds (user + system), peak resident KB, and the closure's node
count from --stats. SMT_EUF_BASE names a second driver (for example one
built before a change) that runs beside ours on every file.

Build tree: SMT_BENCH_BUILD (default build-bench).

With --check-model, against the build before the model store's merges kept
what failed occurrence walks found (SMT_EUF_BASE, 4000000 KB, 400 s,
load 35 on 15 cores):

  file             ours cpu s / peak KB    base cpu s / peak KB
  def_chains 2000   5.53 /   652540         7.04 /   664664
  RC-12            42.08 /  3614692       158.31 /  3686788
  RF-14            50.91 /  3665608       out of memory after 135 s
  RF-01            27.32 /  3752692       out of memory after 98 s

(RF-01 answered only once the selector's slots were kept in blocks.)

Peak resident KB against the build before the EUF model tables kept classes
of one term as bits and the model store's closure stopped keeping the undo
cells of its base level (4294967296 B address space, load 28 on 15 cores):

  file    plain      model generation only    --check-model
  RF-01   2011708    2374644 -> 2012544       3755488 -> 3094044
  RC-12   1873504    2239928 -> 1872432       3611660 -> 2952472
  RF-14   1943396    2293900 -> 1943472       3666024 -> 3022912
"""

import os
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import speed_families  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SHARED = os.path.normpath(os.path.join(ROOT, "..", "shared", "data"))
BUILD = os.environ.get("SMT_BENCH_BUILD", os.path.join(ROOT, "build-bench"))
DRIVER = os.path.join(BUILD, "tests", "engine", "env", "smt_driver")
BASE = os.environ.get("SMT_EUF_BASE")
TIMEOUT = int(os.environ.get("SMT_BENCH_TIMEOUT", "60"))
MEM_KB = int(os.environ.get("SMT_BENCH_MEM_KB", "4000000"))
SHARED_MEMORY = ["QF_LIA/20220307-SMPT-SharedMemory-PT-000050-%s.smt2" % n
                 for n in ("RC-12", "RF-01", "RF-14")]


def limits():
    resource.setrlimit(resource.RLIMIT_CPU, (TIMEOUT, TIMEOUT))
    resource.setrlimit(resource.RLIMIT_AS, (MEM_KB * 1024, MEM_KB * 1024))


def run(cmd):
    """(answer, CPU s, peak KB, nodes) of one run in a fresh process."""
    # Files, not pipes: a child that fills a pipe before it ends would block.
    with tempfile.TemporaryFile("w+") as o, tempfile.TemporaryFile("w+") as e:
        p = subprocess.Popen(cmd, stdout=o, stderr=e, text=True,
                             preexec_fn=limits)
        _, status, usage = os.wait4(p.pid, 0)
        o.seek(0)
        e.seek(0)
        out, err = o.read(), e.read()
    cpu = usage.ru_utime + usage.ru_stime
    lines = out.split()
    answer = lines[0] if lines else "-"
    if "out of memory" in out or "bad_alloc" in err:
        answer = "memout"
    elif os.WIFSIGNALED(status) or cpu >= TIMEOUT:
        answer = "timeout"
    elif "model check failed" in out:
        answer = "badmodel"
    nodes = "-"
    for line in err.splitlines():
        if line.startswith(":euf-egraph-nodes-created"):
            nodes = line.split()[1]
    return answer, cpu, usage.ru_maxrss, nodes


def main():
    tmp = tempfile.mkdtemp(prefix="euf_memory_")
    files = []
    for n in (500, 1000, 2000):
        path = os.path.join(tmp, "def_chains_%d.smt2" % n)
        with open(path, "w") as f:
            f.write(speed_families.def_chains(n, 1))
        files.append(("def_chains %d" % n, path))
    for name in SHARED_MEMORY:
        files.append((name.split("PT-000050-")[1],
                      os.path.join(SHARED, "smt2-real", name)))
    drivers = [("ours", DRIVER)] + ([("base", BASE)] if BASE else [])
    print("%-16s %-6s %-12s %-9s %8s %10s %9s" %
          ("file", "model", "solver", "answer", "cpu s", "peak KB", "nodes"))
    modes = [("no", []), ("gen", ["-o", "model_generation=true"]),
             ("check", ["--check-model"])]
    for label, path in files:
        for mode, extra in modes:
            flags = ["--stats"] + extra
            rows = [(name, run([drv] + flags + [path]))
                    for name, drv in drivers]
            if mode == "no":
                rows.append(("z3", run(["z3", "-smt2", path])))
            for name, (answer, cpu, peak, nodes) in rows:
                print("%-16s %-6s %-12s %-9s %8.2f %10d %9s" %
                      (label, mode, name, answer, cpu, peak, nodes),
                      flush=True)


if __name__ == "__main__":
    main()
