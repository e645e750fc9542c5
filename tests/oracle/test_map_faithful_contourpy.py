# SPDX-License-Identifier: GPL-3.0-or-later
"""Iso-lines as the map draws them, under every line setting, against
contourpy's contours of the same processed grid: a table over Method x
smoothing order x smoothness on a blade-angle family (the bundled example)
and a Metric speed family. For every drawn value:
- every drawn point lies within 1 % of the axes (each axis's range counts
  as 1) of contourpy's contour of its value;
- every part of that contour above the map's floor (y > 0) that is longer
  than 5 % of the axes is drawn: each of its points lies
  within 1 % of a drawn line of the value;
- a contour that closes inside the map is drawn closed, and the drawing
  has no more pieces than the clipped contour.
Prints the table's worst distance and coverage per family."""
import os
import sys
import tempfile

import numpy as np
from contourpy import contour_generator

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import map_families as fam  # noqa: E402

LIMIT = 0.01
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


PROPS = {"Total Efficiency": (3, "(40,75,5)"), "Power": (2, None), "Noise": (4, None), "FEI": (8, "(0.6,1.5,0.1)")}
COLORS = {"Total Efficiency": "#0072B2", "Power": "#D55E00", "Noise": "#009E73", "FEI": "#CC79A7"}


def line(prop, rng, method, kind, tol, close="Automatic"):
    return {"Prop": prop, "Range": rng, "Interpol": kind, "Label": "Show", "Tolerance": str(tol),
            "Color": COLORS[prop], "Close": close, "Active": True, "lw": "2", "ls": "Solid", "Precision": "0.1",
            "Method": method}


def power_range(d):
    lo, hi = np.nanmin(d[:, 2, :]), np.nanmax(d[:, 2, :])
    step = (hi - lo) / 8
    return "(%r,%r,%r)" % (lo + step / 2, hi, step)


def noise_range(d):
    lo, hi = np.nanmin(d[:, 4, :]), np.nanmax(d[:, 4, :])
    return "(%r,%r,2)" % (np.ceil(lo), hi)


def seg_dist(p, line):
    """Distance of each point in p (n x 2) to the polyline (m x 2)."""
    if len(line) == 1:
        return np.linalg.norm(p - line[0], axis=1)
    a, b = line[:-1], line[1:]
    e = b - a
    w = p[:, None, :] - a[None, :, :]
    t = np.clip((w * e).sum(-1) / np.maximum((e * e).sum(-1), 1e-300), 0, 1)
    return np.linalg.norm(w - t[..., None] * e, axis=-1).min(axis=1)


def dist_to_set(p, lines):
    if not lines:
        return np.full(len(p), np.inf)
    return np.min([seg_dist(p, l) for l in lines], axis=0)


def runs_above(line, floor):
    """The runs of a contour strictly above the floor, a cut loop kept whole
    through its first point; each with whether it is the whole closed loop."""
    closed = len(line) > 2 and np.array_equal(line[0], line[-1])
    keep = floor(line)
    if keep.all():
        return [(line, closed)]
    runs, cur = [], []
    for k, ok in enumerate(keep):
        if ok:
            cur.append(k)
        elif cur:
            runs.append(cur)
            cur = []
    if cur:
        runs.append(cur)
    if closed and len(runs) >= 2 and runs[0][0] == 0 and runs[-1][-1] == len(line) - 1:
        runs = [runs[-1] + runs[0][1:]] + runs[1:-1]
    return [(line[r], False) for r in runs if len(r) >= 2]


def length(line):
    return float(np.linalg.norm(np.diff(line, axis=0), axis=1).sum()) if len(line) > 1 else 0.0


def range_values(text, d, q):
    a, b, c = [float(v) if v not in ("min", "max") else
               (np.nanmin(d[:, q, :]) if v == "min" else np.nanmax(d[:, q, :]))
               for v in text.strip("()").split(",")]
    n = int(np.ceil((b + 0.001 - a) / c))
    delta = (a + c) - a
    return [a, a + c] + [a + i * delta for i in range(2, n)] if n >= 2 else [a][:n]


def compare(d, doc, tag, stats, expected):
    """Checks the drawn iso-lines of every expected value; returns the drawn values."""
    (x0, x1), (y0, y1) = doc["x"]["range"], doc["y"]["range"]
    scale = np.array([x1 - x0, y1 - y0])
    origin = np.array([x0, y0])
    norm = lambda xy: (xy - origin) / scale
    floor = lambda pts: pts[:, 1] > 0
    drawn = {}
    for it in doc["items"]:
        if it["kind"] == "line" and it["role"] == "iso":
            drawn.setdefault((it["property"], it["value"]), []).append(np.column_stack([it["x"], it["y"]]))
    for prop, values in expected.items():
        q = PROPS[prop][0]
        gen = contour_generator(d[:, 0, :], d[:, 1, :], np.ma.masked_invalid(d[:, q, :]), name="serial",
                                corner_mask=False, line_type="Separate")
        for value in values:
            pieces = next((v for (p, w), v in drawn.items() if p == prop and abs(w - value) <= 1e-9 * abs(value)), [])
            ref = [l for l in gen.lines(value) if len(l) >= 2]
            ref_n = [norm(l) for l in ref]
            got_n = [norm(p) for p in pieces]
            what = "%s: %s %g" % (tag, prop, value)
            # Drawn points (and the middles of drawn segments) near the contour.
            if got_n:
                pts = np.vstack([np.vstack([g, (g[1:] + g[:-1]) / 2]) for g in got_n])
                worst = float(dist_to_set(pts, ref_n).max())
                stats["distance"] = max(stats["distance"], worst)
                check(worst <= LIMIT, "%s drawn %.4f of the axes from its contour" % (what, worst))
            # Every long part of the contour drawn, a closed one closed.
            runs = [(norm(r), whole) for l in ref for r, whole in runs_above(l, floor)]
            for r, whole in runs:
                if length(r) <= 0.05:
                    continue
                near = dist_to_set(r, got_n) <= LIMIT
                stats["coverage"] = min(stats["coverage"], float(near.mean()))
                check(near.all(), "%s: %.1f %% of a contour part of length %.3f drawn" % (
                    what, 100 * near.mean(), length(r)))
                if whole:
                    check(any(len(g) > 2 and np.array_equal(g[0], g[-1]) and dist_to_set(g, [r]).max() <= LIMIT
                              for g in got_n), "%s: a closed contour is not drawn closed" % what)
            check(len(pieces) <= len(runs), "%s drawn in %d pieces, the clipped contour has %d" % (
                what, len(pieces), len(runs)))
    return drawn


with tempfile.TemporaryDirectory() as tmp:
    for name, project, paths in fam.families(tmp):
        stats = {"distance": 0.0, "coverage": 1.0}
        maps = 0
        for path in paths[:2]:
            d, dump = fam.fan_data(project, path)
            ranges = {"Total Efficiency": PROPS["Total Efficiency"][1], "Power": power_range(d),
                      "Noise": noise_range(d), "FEI": PROPS["FEI"][1]}
            for method in ("Exact", "Band"):
                for kind in ("Linear", "Quadratic", "Cubic"):
                    for tol in (0, 2, 10, 40):
                        lines = {str(i): line(p, ranges[p], method, kind, tol) for i, p in enumerate(PROPS)}
                        tag = "%s %s %s/%s/%s" % (name, path[-1], method, kind, tol)
                        doc = fam.draw(project, path, lines, os.path.join(tmp, "map.json"))
                        expected = {p: range_values(ranges[p], d, PROPS[p][0]) for p in PROPS}
                        drawn = compare(d, doc, tag, stats, expected)
                        check(len(drawn) >= 12, "%s: only %d values drawn" % (tag, len(drawn)))
                        maps += 1
        print("%s: %d maps, largest distance %.4f of the axes, coverage %.4f" % (
            name, maps, stats["distance"], stats["coverage"]))

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("ok")
