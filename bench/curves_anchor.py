#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Anchor of bench_curves: the same curve fits with scipy's splprep + splev,
and all iso-lines of one typical performance map done with numpy and scipy,
timed in this process; then bench_curves on the same inputs, and the ratios.

Three fit families: the generated corpus of tests/oracle/fitpack_cases.py,
split into its smoothing (s > 0) and interpolating (s = 0) fits, and noisy
fan curves: 1,000 curves of 100 points, flow 0-40,000 CFM and pressure
0-8 in.w.g. shaped 8 (1 - t^2)(1 + h t) with h uniform in -0.3 ... 0.6, normal
noise of 1 % of each axis's span on both axes, fitted "Cubic" at smoothness 5
(s = (10 x 5)^2 (m - 1), as the performance map asks for it).

Both sides count processor time (the machine may be shared). The two sides
alternate, scipy then bench_curves, for --rounds rounds; every ratio is the
pair's, and the median of the pairs is printed with their range.

    /usr/bin/python3 bench/curves_anchor.py [--build build] [--cases 1500] [--rounds 5]
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import warnings

import numpy as np
from scipy.interpolate import splev, splprep

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "oracle"))
from fitpack_cases import cases  # noqa: E402
import isoline_reference as ref  # noqa: E402


def noisy_fan_curves(count=1000, m=100, seed=18):
    """The noisy family: dicts like fitpack_cases' (k 3, smoothness 5)."""
    rng = np.random.default_rng(seed)
    t = np.linspace(0.0, 1.0, m)
    out = []
    for _ in range(count):
        h = rng.uniform(-0.3, 0.6)
        x = 40000.0 * t + rng.normal(0.0, 400.0, m)
        y = 8.0 * (1.0 - t * t) * (1.0 + h * t) + rng.normal(0.0, 0.08, m)
        s = (10.0 * 5) ** 2 * (m - 1)
        out.append(dict(x=x.tolist(), y=y.tolist(), k=3, s=s, closed=False, nest=m + 6))
    return out


def fit_all(prepared, u):
    for xy, c in prepared:
        tck, _ = splprep(xy, k=c["k"], s=c["s"], per=int(c["closed"]), nest=c["nest"], quiet=1)
        splev(u, tck)


def cpu_of(fn):
    t0 = time.process_time()
    fn()
    return time.process_time() - t0


def write_corpus(path, cs):
    with open(path, "w") as f:
        for c in cs:
            f.write(json.dumps(dict(x=c["x"], y=c["y"], k=c["k"], s=c["s"], closed=c["closed"],
                                    nest=c["nest"])) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--cases", type=int, default=1500)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    warnings.simplefilter("ignore")

    cs = list(cases(args.cases))
    noisy = noisy_fan_curves()
    u = np.arange(100) / 99.0
    prep = lambda group: [([np.array(c["x"]), np.array(c["y"])], c) for c in group]
    families = {
        "FitSmoothing": prep([c for c in cs if c["s"] > 0]),
        "FitInterpolating": prep([c for c in cs if c["s"] == 0]),
        "FitNoisy": prep(noisy),
    }
    fan = ref.make_map()

    ratios = {name: [] for name in list(families) + ["IsoLinesOfOneMap"]}
    with tempfile.TemporaryDirectory() as tmp:
        corpus, noisy_file = os.path.join(tmp, "cases.jsonl"), os.path.join(tmp, "noisy.jsonl")
        write_corpus(corpus, cs)
        write_corpus(noisy_file, noisy)
        fan_file = os.path.join(tmp, "map.json")
        with open(fan_file, "w") as f:
            json.dump([[[None if np.isnan(v) else float(v) for v in row] for row in pt] for pt in fan], f)
        for _ in range(args.rounds):
            scipy_s = {name: cpu_of(lambda p=p: fit_all(p, u)) / len(p) for name, p in families.items()}
            scipy_s["IsoLinesOfOneMap"] = cpu_of(lambda: ref.all_iso_lines(fan))
            out = subprocess.run([os.path.join(args.build, "bench", "bench_curves"), "--corpus", corpus,
                                  "--noisy", noisy_file, "--map", fan_file, "--benchmark_format=json"],
                                 capture_output=True, text=True, check=True)
            ours = {b["name"]: b for b in json.loads(out.stdout)["benchmarks"]}
            for name in families:
                ratios[name].append(scipy_s[name] * ours[name]["items_per_second"])
            ratios["IsoLinesOfOneMap"].append(scipy_s["IsoLinesOfOneMap"] * 1e3 / ours["IsoLinesOfOneMap"]["cpu_time"])

    for name, r in ratios.items():
        print("%-18s scipy cpu / ours: median %5.1f  (min %.1f, max %.1f, %d pairs)" % (
            name, statistics.median(r), min(r), max(r), len(r)))


if __name__ == "__main__":
    main()
