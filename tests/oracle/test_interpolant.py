# SPDX-License-Identifier: GPL-3.0-or-later
"""The 1-D interpolant against scipy: the quadratic and cubic kinds against
scipy's interpolating B-splines on the same knot vectors (extrapolation
included), the linear kind against interp1d with linear extrapolation, and the
not-a-number rules. A few hundred random cases, 1e-12 relative."""
import json
import math
import os
import subprocess
import sys

import numpy as np
from scipy.interpolate import interp1d, make_interp_spline

RTOL = 1e-12


def driver():
    build = os.environ["BROVIK_BUILD_DIR"]
    path = os.path.join(build, "tests", "oracle", "oracle_interpolant")
    if not os.path.exists(path):
        sys.exit("missing driver " + path)
    return path


def knots(x, k):
    x = np.sort(np.asarray(x, dtype=float))
    if k == 2:
        mids = (x[1:] + x[:-1]) / 2.0
        inner = mids[1:-1]
    else:
        inner = x[2:-2]
    return np.r_[(x[0],) * (k + 1), inner, (x[-1],) * (k + 1)]


def reference(kind, x, y, t):
    x = np.asarray(x, dtype=float)
    y = np.asarray(y, dtype=float)
    t = np.asarray(t, dtype=float)
    if kind == "linear":
        f = interp1d(x, y, kind="linear", fill_value="extrapolate", assume_sorted=False)
        return f(t)
    k = 2 if kind == "quadratic" else 3
    if np.isnan(y).any():
        return np.full(t.shape, np.nan)
    order = np.argsort(x, kind="mergesort")
    spline = make_interp_spline(x[order], y[order], k=k, t=knots(x, k))
    return spline(t, extrapolate=True)


def jnum(v):
    return None if math.isnan(v) else float(v)


def make_cases(rng):
    cases = []
    for kind in ("linear", "quadratic", "cubic"):
        k = {"linear": 1, "quadratic": 2, "cubic": 3}[kind]
        for _ in range(120):
            n = int(rng.integers(k + 1, 25))
            # Distinct abscissae with gaps no smaller than a tenth of the mean gap, in shuffled order.
            gaps = rng.uniform(0.1, 1.0, n - 1) * 10.0 ** rng.uniform(-3, 4)
            x = rng.uniform(-1e3, 1e3) + np.r_[0.0, np.cumsum(gaps)]
            y = rng.normal(0.0, 10.0 ** rng.uniform(-3, 5), n)
            if rng.random() < 0.3:
                y = np.polyval(rng.normal(size=k + 1), (x - x.mean()) / np.ptp(x)) * 100.0
            span = x[-1] - x[0]
            t = np.r_[rng.uniform(x[0] - 0.3 * span, x[-1] + 0.3 * span, 40), x, x[0], x[-1]]
            rng.shuffle(x_perm := np.arange(n))
            cases.append((kind, x[x_perm], y[x_perm], t))
    return cases


def close(a, b, scale):
    if math.isnan(b):
        return a is None
    if a is None:
        return False
    return abs(a - b) <= RTOL * max(abs(b), scale)


def main():
    rng = np.random.default_rng(20261215)
    cases = make_cases(rng)
    # The not-a-number rules: one NaN ordinate spoils every value of a spline,
    # and only the two segments next to it for "linear".
    xs = np.arange(6.0)
    ys = np.array([1.0, 2.0, np.nan, 4.0, 3.0, 1.0])
    ts = np.array([-1.0, 0.5, 1.5, 2.5, 3.5, 4.5, 6.0])
    for kind in ("linear", "quadratic", "cubic"):
        cases.append((kind, xs, ys, ts))
        cases.append((kind, xs, np.full(6, np.nan), ts))

    payload = [{"kind": k, "x": [jnum(v) for v in x], "y": [jnum(v) for v in y], "t": [jnum(v) for v in t]}
               for k, x, y, t in cases]
    run = subprocess.run([driver()], input=json.dumps(payload), capture_output=True, text=True, check=True)
    results = json.loads(run.stdout)

    failures = 0
    worst = 0.0
    for (kind, x, y, t), got in zip(cases, results):
        if isinstance(got, dict):
            print("case failed to build:", kind, got["error"])
            failures += 1
            continue
        want = reference(kind, x, y, t)
        finite_y = np.abs(y[np.isfinite(y)])
        scale = float(finite_y.max()) if finite_y.size else 0.0
        for a, b in zip(got, want):
            if not close(a, float(b), scale):
                failures += 1
                if failures < 10:
                    print("mismatch", kind, "n =", len(x), "got", a, "want", b)
            elif a is not None and not math.isnan(b):
                worst = max(worst, abs(a - b) / max(abs(b), scale))
    linear_nan = results[len(cases) - 6]
    if not (linear_nan[0] is not None and linear_nan[1] is not None and linear_nan[2] is None
            and linear_nan[3] is None and linear_nan[4] is not None):
        print("linear NaN rule broken:", linear_nan)
        failures += 1
    print(f"{len(cases)} cases, worst relative difference {worst:.3g}")
    if failures:
        sys.exit(f"{failures} values differ from scipy")


if __name__ == "__main__":
    main()
