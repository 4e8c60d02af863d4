"""Runs the SMT-LIB driver with --check-model on the files of a subset list
and compares each answer with the status agreed in the manifest.

  smt_subset.py DRIVER LIST DATA_DIR [DRIVER_ARG...]

LIST names one file per line, relative to DATA_DIR (blank lines and lines
starting with # are skipped); DRIVER_ARGs (such as -o key=value) go to
every run. Exits 1 on any wrong answer, failed model
check, error or timeout.
"""

import concurrent.futures
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import corpus  # noqa: E402


def main():
    driver, listing, data = sys.argv[1:4]
    extra = sys.argv[4:]
    status = corpus.read_manifest(data)
    files = corpus.read_listing(listing, status)

    def run(name):
        cmd = [driver, "--check-model"] + extra + [os.path.join(data, name)]
        try:
            p = subprocess.run(cmd, capture_output=True, text=True, timeout=30)
        except subprocess.TimeoutExpired:
            return name, "timeout"
        want = {"sat": 10, "unsat": 20}.get(status.get(name))
        if want is None:
            return name, "no agreed status in the manifest"
        if p.returncode != want:
            return name, "exit %d, want %d: %s" % (p.returncode, want,
                                                  p.stdout.strip()[-300:])
        return name, None

    failures = 0
    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        for name, problem in pool.map(run, files):
            if problem is not None:
                failures += 1
                print("FAIL %s: %s" % (name, problem))
    print("%d files, %d failures" % (len(files), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
