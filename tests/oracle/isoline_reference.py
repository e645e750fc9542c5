# SPDX-License-Identifier: GPL-3.0-or-later
"""Iso-lines of a performance map written plainly with numpy and scipy: the
band search with one point per run, the greedy chain with its closing and
cutting, and one splprep/splev fit per piece. It is the reference of the
iso-line oracle test and the anchor of the iso-line benchmark, together with
a synthetic but typical processed fan (16 blade angles x 100 points)."""
import numpy as np
from scipy.interpolate import splev, splprep

SENSITIVITY = [1, 5, 5, 5, 3, 5, 5, 5, 10]
DEGREE = {"Linear": 1, "Quadratic": 2, "Cubic": 3}

# Four line settings of a typical map: property, smoothing order, smoothness, precision, closing.
SETTINGS = [
    (2, "Cubic", 0, 0.15, "Automatic"),
    (3, "Cubic", 2, 0.4, "Automatic"),
    (4, "Quadratic", 0, 0.3, "Always"),
    (8, "Linear", 0, 0.02, "Along Limits"),
]


def make_map(points=100, lines=16):
    """A processed fan in imperial units: points x 9 properties x lines."""
    d = np.full((points, 9, lines), np.nan)
    for l in range(lines):
        angle = 10.0 + 2.0 * l
        qmax = 20000.0 * (1.0 + angle / 40.0)
        p0 = 4.0 * (1.0 + angle / 30.0)
        x = np.linspace(0.05, 0.98, points)
        q = x * qmax
        ps = p0 * (1.0 - x ** 1.8)
        eff = 82.0 * 4.0 * x * (1.0 - x) * (0.9 + 0.1 * angle / 40.0) + 2.0
        pt = ps + 0.1 * (q / 10000.0) ** 2
        power = q * pt / (63.62 * eff)
        d[:, 0, l] = q
        d[:, 1, l] = ps
        d[:, 2, l] = power
        d[:, 3, l] = eff
        d[:, 4, l] = 60.0 + 10.0 * np.log10(power + 1.0) + 5.0 * x
        d[:, 5, l] = pt
        d[:, 6, l] = q * ps / (power * 63.62)
        d[:, 7, l] = 0.9
        d[:, 8, l] = eff / 60.0 * (1.0 + 0.1 * np.sin(3 * x))
    return d


def setting_values(d, prop, count=10):
    lo, hi = np.nanmin(d[:, prop, :]), np.nanmax(d[:, prop, :])
    return list(lo + (hi - lo) * (np.arange(count) + 0.5) / count)


def clean_points(idx, dist):
    kept = []
    r = 0
    while r < len(idx):
        best = idx[r]
        e = r + 1
        while e < len(idx) and idx[e] - idx[e - 1] <= 1:
            if dist[idx[e]] < dist[best]:
                best = idx[e]
            e += 1
        kept.append(best)
        r = e
    return kept


def sort_points(x, y, sens=3, connect="Automatic"):
    n = len(x)
    if n == 0:
        return [], [], []
    x = np.asarray(x, float)
    y = np.asarray(y, float)
    with np.errstate(divide="ignore", invalid="ignore"):
        px = x / abs(x.max() - x.min())
        py = y / abs(y.max() - y.min())
    start = int(np.argmin(x))
    chain, steps = [start], [0.0]
    left = [i for i in range(n) if i != start]
    cur = start
    with np.errstate(invalid="ignore"):
        while left:
            d = np.sqrt((px[left] - px[cur]) ** 2 + (py[left] - py[cur]) ** 2)
            j = int(np.nanargmin(d)) if not np.all(np.isnan(d)) else 0
            steps.append(float(d[j]))
            cur = left.pop(j)
            chain.append(cur)
        limit = sens * (sum(steps) / n)
        split = [k for k in range(1, n) if steps[k] - steps[k - 1] > limit]
        ends = np.sqrt((px[chain[-1]] - px[chain[0]]) ** 2 + (py[chain[-1]] - py[chain[0]]) ** 2)
    if ends < limit or connect == "Always":
        chain.append(chain[0])
    return list(x[chain]), list(y[chain]), split


def find_contours(d, quantity, xprop, yprop, value, band, connect):
    xs, ys = [], []
    for l in range(d.shape[2]):
        with np.errstate(invalid="ignore"):
            dist = np.abs(d[:, quantity, l] - value)
            idx = list(np.nonzero(dist < band)[0])
        if len(idx) >= 2:
            idx = clean_points(idx, dist)
        xs += list(d[idx, xprop, l])
        ys += list(d[idx, yprop, l])
    return sort_points(xs, ys, SENSITIVITY[quantity], connect)


def compute_spline(x, y, split, kind, tolerance, points=100):
    k = DEGREE[kind]
    t = float(tolerance) * 10.0
    out = {}
    bounds = [0] + list(split) + [len(x)]
    u = np.arange(points) / (points - 1.0)
    for j in range(len(bounds) - 1):
        px = np.array(x[bounds[j]:bounds[j + 1]], float)
        py = np.array(y[bounds[j]:bounds[j + 1]], float)
        m = px.size
        if m <= 3:
            continue
        closed = px[0] == px[-1]
        s = t * t * (m - 1)
        nest = m + k + 1 if (not closed and s == 0) else m + 2 * k
        tck, _ = splprep([px, py], k=k, s=s, per=int(closed), nest=max(nest, 2 * k + 3), quiet=1)
        cx, cy = splev(u, tck)
        out[str(j)] = (cx, cy)
    return out


def all_iso_lines(d, settings=SETTINGS, xprop=0, yprop=1):
    """Every iso-line of every setting: a list of curve maps."""
    maps = []
    for prop, kind, tol, band, connect in settings:
        for value in setting_values(d, prop):
            x, y, split = find_contours(d, prop, xprop, yprop, value, band, connect)
            maps.append(compute_spline(x, y, split, kind, tol))
    return maps
