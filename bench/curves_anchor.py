#!/usr/bin/python3
"""Anchor of bench_curves: the same curve fits with scipy's splprep + splev,
and all iso-lines of one typical performance map done with numpy and scipy,
timed in this process; then bench_curves on the same inputs, and the ratios.
Both sides count processor time (the machine may be shared), the best of a
few repeats for the anchor.

    /usr/bin/python3 bench/curves_anchor.py [--build build] [--cases 1500]
"""
import argparse
import json
import os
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


def best_of(fn, repeats):
    best = float("inf")
    for _ in range(repeats):
        t0 = time.process_time()
        fn()
        best = min(best, time.process_time() - t0)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    ap.add_argument("--cases", type=int, default=1500)
    ap.add_argument("--repeats", type=int, default=3)
    args = ap.parse_args()

    cs = list(cases(args.cases))
    prepared = [([np.array(c["x"]), np.array(c["y"])], c) for c in cs]
    u = np.arange(100) / 99.0

    def fits(smoothing):
        def run():
            for xy, c in prepared:
                if (c["s"] > 0) != smoothing:
                    continue
                tck, _ = splprep(xy, k=c["k"], s=c["s"], per=int(c["closed"]), nest=c["nest"], quiet=1)
                splev(u, tck)
        return run

    warnings.simplefilter("ignore")
    n_smooth = sum(1 for c in cs if c["s"] > 0)
    n_interp = len(cs) - n_smooth
    t_smooth = best_of(fits(True), args.repeats)
    t_interp = best_of(fits(False), args.repeats)
    fan = ref.make_map()
    t_map = best_of(lambda: ref.all_iso_lines(fan), args.repeats)

    with tempfile.TemporaryDirectory() as tmp:
        corpus = os.path.join(tmp, "cases.jsonl")
        with open(corpus, "w") as f:
            for c in cs:
                f.write(json.dumps(dict(x=c["x"], y=c["y"], k=c["k"], s=c["s"], closed=c["closed"],
                                        nest=c["nest"])) + "\n")
        fan_file = os.path.join(tmp, "map.json")
        with open(fan_file, "w") as f:
            json.dump([[[None if np.isnan(v) else float(v) for v in row] for row in pt] for pt in fan], f)
        out = subprocess.run([os.path.join(args.build, "bench", "bench_curves"), "--corpus", corpus, "--map",
                              fan_file, "--benchmark_format=json"], capture_output=True, text=True, check=True)
    ours = {b["name"]: b for b in json.loads(out.stdout)["benchmarks"]}

    def per_second(name):
        return ours[name]["items_per_second"]

    scipy_smooth = n_smooth / t_smooth
    scipy_interp = n_interp / t_interp
    map_ms = ours["IsoLinesOfOneMap"]["cpu_time"]
    print("smoothing fits/s:     ours %10.0f  scipy %8.0f  ratio %.1f" % (per_second("FitSmoothing"), scipy_smooth,
                                                                        per_second("FitSmoothing") / scipy_smooth))
    print("interpolating fits/s: ours %10.0f  scipy %8.0f  ratio %.1f" % (
        per_second("FitInterpolating"), scipy_interp, per_second("FitInterpolating") / scipy_interp))
    print("iso-lines of one map: ours %8.2f ms  numpy+scipy %8.2f ms  ratio %.1f" % (map_ms, t_map * 1e3,
                                                                                  t_map * 1e3 / map_ms))


if __name__ == "__main__":
    main()
