#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Anchor of bench_app_perfmap_redraw: the same performance map (13 blade
angles x 100 points; curves (min,max,5), total-efficiency iso-lines 50..80
step 5, power iso-lines (min,max,2), static-pressure lines 0.5..2.5 step 0.5)
with scipy's splprep/splev through the iso-points and matplotlib (Agg) into a
1600 x 1000 figure, written as a practised numpy/matplotlib user would: the
fan family as whole arrays, the crossings of all lines found at once, the
object API without pyplot, and each family of lines drawn as one
LineCollection.

    /usr/bin/python3 bench/perfmap_anchor.py           # ms per redraw and per PNG
    /usr/bin/python3 bench/perfmap_anchor.py OUT.png   # one figure
"""
import io
import sys
import time

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.collections import LineCollection
from matplotlib.figure import Figure
from scipy.interpolate import splev, splprep

P, L = 100, 13
ANGLES = 10.0 + 2.5 * np.arange(L)
QMAX = 10000 + 1000 * (ANGLES - 10)
Q = QMAX[None, :] * (np.arange(P) / (P - 1))[:, None]
PS = (2 + 0.05 * ANGLES)[None, :] * (1 - (Q / QMAX[None, :]) ** 2)
PT = PS + 1e-9 * Q * Q
PW = 0.5 + 0.0004 * Q + 0.01 * ANGLES[None, :]
ET = Q * PT / (PW * 63.62)
U = np.linspace(0, 1, 100)


def crossings(z, c):
    """Points of every line where z crosses c (linear between points), line by line."""
    d = z - c
    i, l = np.nonzero(d[:-1] * d[1:] <= 0)
    d0, d1 = d[i, l], d[i + 1, l]
    same = d0 == d1
    t = np.where(same, 0.0, d0 / np.where(same, 1.0, d0 - d1))
    return Q[i, l] + t * (Q[i + 1, l] - Q[i, l]), PS[i, l] + t * (PS[i + 1, l] - PS[i, l])


def spline(x, y, k=1):
    if len(x) <= k:
        return np.column_stack([x, y])
    tck, _ = splprep([x, y], k=k, s=0)
    return np.column_stack(splev(U, tck))


def draw(fig):
    fig.clf()
    ax = fig.add_subplot(111)
    curves = [spline(Q[:, l], PS[:, l]) for l in range(0, L, 2)]
    for curve, theta in zip(curves, ANGLES[::2]):
        ax.text(curve[-1, 0], curve[-1, 1], str(int(theta)), fontsize=9)
    isolines = []
    for z, values, unit in [(ET, np.arange(50, 81, 5), "[%]"),
                            (PW, np.arange(PW.min(), PW.max(), 2), "[HP]")]:
        for c in values:
            # Iso-points ordered from one blade angle to the next.
            x, y = crossings(z, c)
            if len(x) < 2:
                continue
            order = np.argsort(y)
            line = spline(x[order], y[order])
            isolines.append(line)
            mid = line[len(line) // 2]
            ax.text(mid[0], mid[1], f"{int(c)} {unit}", fontsize=9)
    pressures = []
    for c in np.arange(0.5, 2.51, 0.5):
        x, y = crossings(PS, c)
        order = np.argsort(x)
        pressures.append(np.column_stack([x[order], y[order]]))
    ax.add_collection(LineCollection(curves + isolines + pressures, colors="black", linewidths=0.5))
    ax.autoscale_view()
    ax.set_xlabel("Volume Flow [CFM]", fontsize=9)
    ax.set_ylabel("Static Pressure [in.w.g.]", fontsize=9)
    return ax


def main():
    fig = Figure(figsize=(16, 10), dpi=100)
    canvas = FigureCanvasAgg(fig)
    if len(sys.argv) > 1:
        draw(fig)
        fig.savefig(sys.argv[1], dpi=100)
        return
    for name, finish in [("redraw", canvas.draw),
                         ("to png", lambda: fig.savefig(io.BytesIO(), format="png", dpi=100))]:
        runs = 20
        draw(fig)
        finish()
        wall, cpu = time.perf_counter(), time.process_time()
        for _ in range(runs):
            draw(fig)
            finish()
        wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
        print(f"{name}: {wall / runs * 1000:.1f} ms wall, {cpu / runs * 1000:.1f} ms cpu")


if __name__ == "__main__":
    main()
