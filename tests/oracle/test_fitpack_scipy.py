# SPDX-License-Identifier: GPL-3.0-or-later
"""Differential check of our parametric curve fits against scipy's FITPACK
(splprep, then splev), over generated fan curves, iso-line arcs and closed
loops in imperial and metric scales, degrees 1 to 3, tolerances 0 to 98.

Evaluated points must agree to 1e-9 of the data's extent. Where a smoothing
fit differs more, both fits must meet FITPACK's stopping rule
|fp - s| <= 0.001 s with the same number of knots, and such cases must stay
rare. A few cases also go through `brovik-cli fit-curve` to check the piece
rules (closed pieces, the smoothing factor, the knot limit) end to end."""
import json
import os
import subprocess
import sys
import warnings

import numpy as np
from scipy.interpolate import splev, splprep

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from fitpack_cases import cases  # noqa: E402

CASES = 1500
POINTS = 100
AGREE = 1e-9


def driver():
    build = os.environ["BROVIK_BUILD_DIR"]
    return os.path.join(build, "tests", "oracle", "oracle_fit_curves")


def scipy_fit(x, y, k, s, closed, nest):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        (tck, _), fp, ier, _ = splprep([np.array(x), np.array(y)], k=k, s=s, per=int(closed), nest=nest,
                                       full_output=1, quiet=1)
    return tck, fp, ier


def deviation(x, y, ours_x, ours_y, ref_x, ref_y):
    ex = np.ptp(x) or 1.0
    ey = np.ptp(y) or 1.0
    return max(np.max(np.abs(np.asarray(ours_x) - ref_x)) / ex, np.max(np.abs(np.asarray(ours_y) - ref_y)) / ey)


def check_fits():
    cs = list(cases(CASES))
    # The same smoothing fits again under a tight knot limit, where the knot
    # search stops at the limit.
    for i, c in enumerate([c for c in cs if c["s"] > 0][:300]):
        tight = dict(c)
        tight["nest"] = 2 * c["k"] + 3 + i % 12
        tight["label"] = c["label"] + " nest=%d" % tight["nest"]
        cs.append(tight)
    lines = "\n".join(json.dumps(dict(x=c["x"], y=c["y"], k=c["k"], s=c["s"], closed=c["closed"], nest=c["nest"],
                                      points=POINTS)) for c in cs)
    out = subprocess.run([driver()], input=lines, capture_output=True, text=True, check=True).stdout.splitlines()
    assert len(out) == len(cs), "the driver answered %d of %d cases" % (len(out), len(cs))
    u = np.arange(POINTS) / (POINTS - 1.0)
    worst = (0.0, "")
    loose = []
    kinds = {"open": 0, "closed": 0, "smoothing": 0, "interpolating": 0}
    statuses = {}
    for c, line in zip(cs, out):
        ours = json.loads(line)
        assert "error" not in ours, (c["label"], ours)
        tck, fp, ier = scipy_fit(c["x"], c["y"], c["k"], c["s"], c["closed"], c["nest"])
        ref_x, ref_y = splev(u, tck)
        dev = deviation(c["x"], c["y"], ours["x"], ours["y"], ref_x, ref_y)
        kinds["closed" if c["closed"] else "open"] += 1
        kinds["smoothing" if c["s"] > 0 else "interpolating"] += 1
        statuses[ier] = statuses.get(ier, 0) + 1
        assert ours["ier"] == ier or dev <= AGREE, (c["label"], ours["ier"], ier)
        if dev > worst[0]:
            worst = (dev, c["label"])
        if dev <= AGREE:
            continue
        s = c["s"]
        ok = (s > 0 and abs(fp - s) <= 0.001 * s and abs(ours["fp"] - s) <= 0.001 * s
              and len(ours["t"]) == len(tck[0]))
        assert ok, "%s: deviation %.3g, knots %d vs %d, fp %r vs %r, status %d vs %d" % (
            c["label"], dev, len(ours["t"]), len(tck[0]), ours["fp"], fp, ours["ier"], ier)
        loose.append((dev, c["label"]))
    print("cases: %d %s; FITPACK's flags seen: %s" % (len(cs), kinds, dict(sorted(statuses.items()))))
    print("worst deviation: %.3g of the extent (%s)" % worst)
    print("smoothing fits beyond %.0e but both within the stopping rule: %d" % (AGREE, len(loose)))
    assert len(cs) >= 500
    assert len(loose) <= len(cs) // 100, "too many fits differ beyond rounding: %d" % len(loose)


def check_cli_pieces():
    """computeSpline's own rules against splprep called the way they describe."""
    cli = os.environ["BROVIK_CLI"]
    rng = np.random.default_rng(7)
    for i in range(30):
        kind, k = [("Linear", 1), ("Quadratic", 2), ("Cubic", 3)][i % 3]
        tol = [0, 1, 4, 20, 98][i % 5]
        m = int(rng.integers(4, 30))
        if i % 2:
            th = np.linspace(0, 2 * np.pi, m)
            x = 20000 + 8000 * np.cos(th) + rng.normal(0, 50, m)
            y = 3 + 1.5 * np.sin(th) + rng.normal(0, 0.02, m)
            x[-1] = x[0]  # closed: the last y differs and is replaced
        else:
            x = np.sort(rng.uniform(1, 15, m))
            y = 900 - 3 * x ** 2 + rng.normal(0, 5, m)
        x = np.concatenate([[0.5, 0.7], x])  # a two-point piece that is dropped
        y = np.concatenate([[1.0, 2.0], y])
        rec = dict(x=list(map(float, x)), y=list(map(float, y)), split=[2], kind=kind, tolerance=str(tol),
                   points=50)
        res = subprocess.run([cli, "fit-curve"], input=json.dumps(rec), capture_output=True, text=True, check=True)
        curves = json.loads(res.stdout)["curves"]
        assert list(curves) == ["1"], curves.keys()
        px, py = x[2:].copy(), y[2:].copy()
        closed = px[0] == px[-1]
        if closed:
            py[-1] = py[0]
        s = (10.0 * tol) ** 2 * (m - 1)
        nest = m + k + 1 if (not closed and s == 0) else m + 2 * k
        tck, _, _ = scipy_fit(px, py, k, s, closed, max(nest, 2 * k + 3))
        ref_x, ref_y = splev(np.arange(50) / 49.0, tck)
        dev = deviation(px, py, curves["1"]["x"], curves["1"]["y"], ref_x, ref_y)
        assert dev <= 1e-8, (i, kind, tol, dev)

    bad = subprocess.run([cli, "fit-curve"], input=json.dumps(dict(x=[0, 1, 1, 2], y=[0, 1, 1, 2], kind="Cubic",
                                                                    tolerance=0)),
                         capture_output=True, text=True)
    assert bad.returncode == 1 and "error" in json.loads(bad.stdout), bad.stdout


check_fits()
check_cli_pieces()
print("ok")
