#!/usr/bin/python3
"""Anchor of bench_app_perfmap_redraw: the same performance map (13 blade
angles x 100 points; curves (min,max,5), total-efficiency iso-lines 50..80
step 5, power iso-lines (min,max,2), static-pressure lines 0.5..2.5 step 0.5)
with scipy's splprep/splev through the iso-points and matplotlib (Agg) into a
1600 x 1000 figure.

    /usr/bin/python3 bench/perfmap_anchor.py           # ms per redraw and per PNG
    /usr/bin/python3 bench/perfmap_anchor.py OUT.png   # one figure
"""
import io
import sys
import time

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
from scipy.interpolate import splev, splprep  # noqa: E402

P, L = 100, 13
ANGLES = 10.0 + 2.5 * np.arange(L)
Q = np.empty((P, L))
PS = np.empty((P, L))
PW = np.empty((P, L))
ET = np.empty((P, L))
for l, theta in enumerate(ANGLES):
    qmax = 10000 + 1000 * (theta - 10)
    q = qmax * np.arange(P) / (P - 1)
    ps = (2 + 0.05 * theta) * (1 - (q / qmax) ** 2)
    pt = ps + 1e-9 * q * q
    power = 0.5 + 0.0004 * q + 0.01 * theta
    Q[:, l], PS[:, l], PW[:, l], ET[:, l] = q, ps, power, q * pt / (power * 63.62)


def crossings(z, c):
    """Points of every line where z crosses c (linear between points)."""
    xs, ys = [], []
    for l in range(L):
        d = z[:, l] - c
        idx = np.nonzero(d[:-1] * d[1:] <= 0)[0]
        for i in idx:
            t = 0.0 if d[i] == d[i + 1] else d[i] / (d[i] - d[i + 1])
            xs.append(Q[i, l] + t * (Q[i + 1, l] - Q[i, l]))
            ys.append(PS[i, l] + t * (PS[i + 1, l] - PS[i, l]))
    return np.array(xs), np.array(ys)


def spline(x, y, k=1):
    if len(x) <= k:
        return x, y
    tck, _ = splprep([x, y], k=k, s=0)
    return splev(np.linspace(0, 1, 100), tck)


def draw(fig):
    fig.clf()
    ax = fig.add_subplot(111)
    for l, theta in enumerate(ANGLES[::2]):
        l *= 2
        x, y = spline(Q[:, l], PS[:, l])
        ax.plot(x, y, color="black", lw=0.5)
        ax.text(x[-1], y[-1], str(int(theta)), fontsize=9)
    for z, values, unit in [(ET, np.arange(50, 81, 5), "[%]"),
                            (PW, np.arange(PW.min(), PW.max(), 2), "[HP]")]:
        for c in values:
            # Iso-points ordered from one blade angle to the next.
            x, y = crossings(z, c)
            if len(x) < 2:
                continue
            order = np.argsort(y)
            x, y = spline(x[order], y[order])
            ax.plot(x, y, color="black", lw=0.5)
            ax.text(x[len(x) // 2], y[len(y) // 2], f"{int(c)} {unit}", fontsize=9)
    for c in np.arange(0.5, 2.51, 0.5):
        x, y = crossings(PS, c)
        order = np.argsort(x)
        ax.plot(x[order], y[order], color="black", lw=0.5)
    ax.set_xlabel("Volume Flow [CFM]", fontsize=9)
    ax.set_ylabel("Static Pressure [in.w.g.]", fontsize=9)
    return ax


def main():
    fig = plt.figure(figsize=(16, 10), dpi=100)
    if len(sys.argv) > 1:
        draw(fig)
        fig.savefig(sys.argv[1], dpi=100)
        return
    for name, finish in [("redraw", lambda: fig.canvas.draw()),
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
