#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The interpolation run in process against its numpy/scipy anchor, the two
alternating in one run: each round times the anchor's run() in this process
(processor and wall time, the project loaded beforehand), then
bench_interpolation's run on one thread and on all cores, and prints every
pair's ratio (anchor time / ours) and the medians.

    /usr/bin/python3 bench/make_interpolation_bench.py build    # once
    /usr/bin/python3 bench/interpolation_compare.py [--build build] [--rounds 5]

On one thread the processor-time ratio is the work each side does; on all
cores the wall-time ratio is what a user waits for (the anchor runs on one
core either way).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import interpolation_anchor as anchor  # noqa: E402


def ours(build, threads):
    env = dict(os.environ, BROVIK_BENCH_DIR=os.path.join(build, "bench"))
    if threads:
        env["BROVIK_THREADS"] = str(threads)
    else:
        env.pop("BROVIK_THREADS", None)
    out = subprocess.run([os.path.join(build, "bench", "bench_interpolation"), "--benchmark_filter=BM_InterpolationRun",
                          "--benchmark_min_time=0.5", "--benchmark_format=json"], env=env, capture_output=True,
                         text=True, check=True)
    b = json.loads(out.stdout)["benchmarks"][0]
    scale = {"ms": 1e-3, "us": 1e-6, "ns": 1e-9, "s": 1.0}[b["time_unit"]]
    return b["cpu_time"] * scale, b["real_time"] * scale


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    bench = os.path.join(args.build, "bench")
    project = anchor.load_project(os.path.join(bench, "interp40.Brovik"))
    with open(os.path.join(bench, "interp40_options.json")) as f:
        opts = json.load(f)
    pairs = {"one thread, cpu": [], "one thread, wall": [], "all cores, wall": []}
    for _ in range(args.rounds):
        start, start_cpu = time.perf_counter(), time.process_time()
        with np.errstate(all="ignore"):
            anchor.run(project, opts)
        cpu, wall = time.process_time() - start_cpu, time.perf_counter() - start
        one_cpu, one_wall = ours(args.build, 1)
        _, all_wall = ours(args.build, 0)
        pairs["one thread, cpu"].append(cpu / one_cpu)
        pairs["one thread, wall"].append(wall / one_wall)
        pairs["all cores, wall"].append(wall / all_wall)
        print("anchor %.3f s cpu %.3f s wall; ours %.4f s cpu %.4f s wall on one thread, %.4f s wall on all" % (
            cpu, wall, one_cpu, one_wall, all_wall))
    for name, r in pairs.items():
        print("%-17s anchor / ours: median %5.1f  (min %.1f, max %.1f, %d pairs)" % (
            name, statistics.median(r), min(r), max(r), len(r)))


if __name__ == "__main__":
    main()
