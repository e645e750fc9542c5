# SPDX-License-Identifier: GPL-3.0-or-later
"""Exact iso-lines of `brovik-cli contours` against contourpy's serial
generator on the same curvilinear grid: the same number of lines, each
matched to one of contourpy's within 1e-9 of the map's extent (ends may be
reversed, a closed line may start elsewhere). Both kinds of family (blade
angles and speeds), cells with a missing value and saddle cells."""
import json
import os
import subprocess
import sys

import numpy as np
from contourpy import contour_generator

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import isoline_reference as ref  # noqa: E402

CLI = os.environ["BROVIK_CLI"]


def as_json(d):
    return [[[None if np.isnan(v) else float(v) for v in row] for row in pt] for pt in d]


def ours(data_json, quantity, value, xprop, yprop):
    rec = dict(data=data_json, quantity=quantity, xprop=xprop, yprop=yprop, value=float(value), method="Exact")
    res = subprocess.run([CLI, "contours"], input=json.dumps(rec), capture_output=True, text=True, check=True)
    out = json.loads(res.stdout)
    x = np.array(out["x"], float)
    y = np.array(out["y"], float)
    cuts = [0] + out["split"] + [len(x)]
    lines = [np.column_stack([x[a:b], y[a:b]]) for a, b in zip(cuts[:-1], cuts[1:])] if len(x) else []
    assert len(out["closed"]) == len(lines)
    for line, closed in zip(lines, out["closed"]):
        assert closed == (len(line) > 2 and np.array_equal(line[0], line[-1])), line
    return lines


def theirs(d, quantity, value, xprop, yprop):
    z = np.ma.masked_invalid(d[:, quantity, :])
    gen = contour_generator(d[:, xprop, :], d[:, yprop, :], z, name="serial", corner_mask=False,
                            line_type="Separate")
    return gen.lines(value)


def same_line(a, b, tol):
    if a.shape != b.shape:
        return False
    closed = len(b) > 2 and np.array_equal(b[0], b[-1])
    candidates = [a, a[::-1]]
    if closed:
        ring = a[:-1]
        candidates = []
        for k in range(len(ring)):
            r = np.roll(ring, -k, axis=0)
            candidates += [np.vstack([r, r[:1]]), np.vstack([r[::-1], r[-1:]])]
    return any(np.max(np.abs(c - b)) <= tol for c in candidates)


def check(d, quantity, values, xprop=0, yprop=1):
    data_json = as_json(d)
    extent = max(np.nanmax(d[:, xprop, :]) - np.nanmin(d[:, xprop, :]),
                 np.nanmax(d[:, yprop, :]) - np.nanmin(d[:, yprop, :]))
    tol = 1e-9 * extent
    count = 0
    for value in values:
        mine, ref_lines = ours(data_json, quantity, value, xprop, yprop), theirs(d, quantity, value, xprop, yprop)
        assert len(mine) == len(ref_lines), (quantity, value, len(mine), len(ref_lines))
        free = list(range(len(mine)))
        for line in ref_lines:
            hit = next((k for k in free if same_line(mine[k], line, tol)), None)
            assert hit is not None, (quantity, value, line)
            free.remove(hit)
        count += len(ref_lines)
    return count


def speed_family(points=60, speeds=(600, 900, 1200, 1500, 1800, 2100)):
    """One fan measured at several speeds: fan laws along each curve."""
    d = np.full((points, 9, len(speeds)), np.nan)
    base = ref.make_map(points=points, lines=1)[:, :, 0]
    for l, n in enumerate(speeds):
        r = n / 1200.0
        d[:, 0, l] = base[:, 0] * r
        d[:, 1, l] = base[:, 1] * r ** 2
        d[:, 2, l] = base[:, 2] * r ** 3
        # a small speed dependence, as the Reynolds effect gives real fans
        d[:, 3, l] = base[:, 3] * (0.97 + 0.03 * r)
        d[:, 4, l] = base[:, 4] + 50 * np.log10(r)
        d[:, 8, l] = base[:, 8] * (0.97 + 0.03 * r)
    return d


blade = ref.make_map(points=50, lines=12)
speed = speed_family()
lines = 0
for name, d in (("blade angle", blade), ("speed", speed)):
    for q in (2, 3, 4, 8):
        lines += check(d, q, ref.setting_values(d, q, count=25))
    # power lines in the flow / power axes
    lines += check(d, 3, ref.setting_values(d, 3, count=8), xprop=0, yprop=2)

# Cells with a missing value: a hole inside and a bite out of the border.
holed = blade.copy()
holed[20:23, 3, 4:6] = np.nan
holed[0:3, 3, 0:2] = np.nan
holed[45:, 3, 10] = np.nan
lines += check(holed, 3, ref.setting_values(holed, 3, count=25))

# Saddles: a value that rises and falls both along and across the lines.
saddle = blade.copy()
P, L = saddle.shape[0], saddle.shape[2]
ii, ll = np.meshgrid(np.arange(P), np.arange(L), indexing="ij")
saddle[:, 3, :] = np.sin(ii * 0.9) * np.cos(ll * 1.3) + 0.05 * np.sin(ii * 0.37 + ll)
lines += check(saddle, 3, list(np.linspace(-0.9, 0.9, 37)) + [0.0])

# A value on the nodes exactly, and values outside the data.
lines += check(blade, 3, [float(blade[10, 3, 3]), float(blade[30, 3, 7]), 1e6, -1e6])
print("lines matched:", lines)
print("ok")
