#!/usr/bin/python3
"""Anchor of bench_app_plot_redraw: matplotlib (Agg) drawing the same input
fan (12 lines x 200 points, end labels on rounded white boxes, title, axis
labels) into a 1600 x 1000 figure.

    /usr/bin/python3 bench/plot_redraw_anchor.py           # ms per redraw and per PNG
    /usr/bin/python3 bench/plot_redraw_anchor.py OUT.png   # one figure, for timing whole processes

The whole-process counterpart of the second form is
    brovik-cli plot --project P --node "Input Data/Family/Fan" --out OUT.png --size 1600x1000
on a project holding the same fan (bench_app_plot_redraw --write-project P).
"""
import io
import math
import sys
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

LINES = []
for j in range(12):
    q = [500 + 40 * j + i * (30 + 2 * j) for i in range(200)]
    p = [(1.5 + 0.1 * j) * (1 - (i / 199) ** 2) + 0.05 * math.sin(i * 0.3) for i in range(200)]
    LINES.append((repr(20 + 2.5 * j), q, p))

BOX = dict(boxstyle="round", facecolor="white", edgecolor="none")


def draw(fig):
    fig.clf()
    ax = fig.add_subplot(111)
    for key, q, p in LINES:
        ax.plot(q, p, color="black")
        k = max(range(len(q)), key=q.__getitem__)
        ax.text(q[k], p[k], key, color="black", fontsize=9, ha="center", va="center", bbox=BOX)
    ax.set_title("Input Data: Static Pressure", fontsize=9)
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
