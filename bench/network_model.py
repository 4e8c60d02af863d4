"""The learned heuristic's forward pass against numpy's: one prediction of
the same 1000 -> 256 -> 256 -> 1 relu network, single input, float32."""

import json
import os
import pathlib
import subprocess
import sys
import tempfile
import time

import numpy as np

ROOT = pathlib.Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "bindings" / "python"))
from network_fixtures import Network  # noqa: E402

BENCH = ROOT / "build-bench" / "bench" / "bench_learning"


def numpy_seconds(net, x, seconds=1.0):
    kernels = [(p[0], p[1]) for _, _, p in net.layers]
    count, start = 0, time.perf_counter()
    while time.perf_counter() - start < seconds:
        a = x
        for i, (k, b) in enumerate(kernels):
            a = a @ k + b
            if i + 1 < len(kernels):
                a = np.maximum(a, np.float32(0))
        count += 1
    return (time.perf_counter() - start) / count


def main():
    net = Network(1000, [("dense", 256, "relu"), ("dense", 256, "relu"),
                         ("dense", 1, "linear")], seed=7)
    with tempfile.TemporaryDirectory() as folder:
        path = net.write(pathlib.Path(folder) / "model.json", tests=1)
        out = subprocess.run(
            [str(BENCH), "--benchmark_filter=Network|Learned",
             "--benchmark_format=json"],
            env=dict(os.environ, VESKO_BENCH_MODEL=str(path)),
            capture_output=True, text=True, check=True).stdout
    runs = {b["name"]: b for b in json.loads(out)["benchmarks"]}
    ours = runs["BM_NetworkPredict"]["real_time"] * 1e-6  # microseconds
    x = np.random.default_rng(3).uniform(0, 1, 1000).astype(np.float32)
    theirs = numpy_seconds(net, x)
    print(f"model load: {runs['BM_NetworkLoad']['real_time']:.1f} ms")
    heuristic = runs.get("BM_LearnedHeuristic")
    if heuristic is not None and "error_message" not in heuristic:
        print(f"learned heuristic: {heuristic['items_per_second']:.0f} evaluations/s")
    print(f"forward pass: ours {ours * 1e6:.1f} us, numpy {theirs * 1e6:.1f} us, "
          f"ours/numpy {ours / theirs:.2f}")


if __name__ == "__main__":
    main()
