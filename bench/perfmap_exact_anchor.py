#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Anchor of BM_RedrawExactMap (bench_app_perfmap_redraw): the map with four
iso-line settings of ten values each (total efficiency 44..80 step 4, static
efficiency 35..80 step 5, power 1.5..15 step 1.5, FEI 0.75..1.2 step 0.05)
over the curves (min,max,5) of 13 blade angles x 100 points, drawn as a
strong Python engineer would: matplotlib's contour on the family's own grid,
each contour path smoothed by scipy's splprep/splev (cubic, smoothness 2 as
the settings' "Tolerance"), clabel for the labels, Agg into 1600 x 1000.

    /usr/bin/python3 bench/perfmap_exact_anchor.py [ROUNDS]   # ms per redraw
    /usr/bin/python3 bench/perfmap_exact_anchor.py OUT.png    # one figure
"""
import sys
import time

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from scipy.interpolate import splev, splprep  # noqa: E402

P, L = 100, 13
theta = 10.0 + 2.5 * np.arange(L)
qmax = 10000 + 1000 * (theta - 10)
frac = (np.arange(P) / (P - 1))[:, None]
Q = frac * qmax[None, :]
PS = (2 + 0.05 * theta)[None, :] * (1 - frac ** 2)
PT = PS + 1e-9 * Q * Q
PW = 0.5 + 0.0004 * Q + 0.01 * theta[None, :]
ET = Q * PT / (PW * 63.62)
ES = Q * PS / (PW * 63.62)
FEI = 0.7 + 1.2 * frac * (1 - frac) + 0.002 * theta[None, :]

SETTINGS = [(ET, np.arange(44, 80.1, 4), "%d [%%]"), (ES, np.arange(35, 80.1, 5), "%d [%%]"),
            (PW, np.arange(1.5, 15.01, 1.5), "%.1f [HP]"), (FEI, np.arange(0.75, 1.201, 0.05), "%.2f")]
TOL = 2.0


def smooth(v):
    # contour paths may repeat a point where the value meets a node exactly
    keep = np.ones(len(v), bool)
    keep[1:] = np.any(np.diff(v, axis=0) != 0, axis=1)
    v = v[keep]
    m = len(v)
    if m <= 3:
        return v[:, 0], v[:, 1]
    closed = np.array_equal(v[0], v[-1])
    tck, _ = splprep([v[:, 0], v[:, 1]], k=3, s=100 * TOL ** 2 * (m - 1), per=closed, quiet=2)
    return splev(np.linspace(0, 1, 100), tck)


def draw(fig):
    fig.clf()
    ax = fig.add_subplot(111)
    for l in range(0, L, 2):
        ax.plot(Q[:, l], PS[:, l], color="black", lw=0.5)
        ax.text(Q[-1, l], PS[-1, l], str(int(theta[l])), fontsize=9)
    for z, levels, fmt in SETTINGS:
        cs = ax.contour(Q, PS, z, levels=levels, colors="none")
        for segs in cs.allsegs:
            for v in segs:
                x, y = smooth(v)
                ax.plot(x, y, color="black", lw=0.5)
        ax.clabel(cs, fmt=fmt, fontsize=9, colors="black")
    ax.set_xlim(0, 1.1 * Q.max())
    ax.set_ylim(0, 1.1 * PS.max())
    ax.set_xlabel("Volume Flow [CFM]", fontsize=9)
    ax.set_ylabel("Static Pressure [in.w.g.]", fontsize=9)


def main():
    fig = plt.figure(figsize=(16, 10), dpi=100)
    if len(sys.argv) > 1 and not sys.argv[1].isdigit():
        draw(fig)
        fig.savefig(sys.argv[1], dpi=100)
        return
    runs = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    draw(fig)
    fig.canvas.draw()
    wall, cpu = time.perf_counter(), time.process_time()
    for _ in range(runs):
        draw(fig)
        fig.canvas.draw()
    wall, cpu = time.perf_counter() - wall, time.process_time() - cpu
    print(f"exact map redraw: {wall / runs * 1000:.1f} ms wall, {cpu / runs * 1000:.1f} ms cpu")


if __name__ == "__main__":
    main()
