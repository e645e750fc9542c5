#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Anchor of bench_app_plot_redraw: matplotlib (Agg) drawing the same input
fan (12 lines x 200 points, end labels on rounded white boxes, title, axis
labels) into a 1600 x 1000 figure, written as a practised matplotlib user
would: the object API without pyplot, the data built as whole numpy arrays,
the 12 lines as one LineCollection.

    /usr/bin/python3 bench/plot_redraw_anchor.py           # ms per redraw and per PNG
    /usr/bin/python3 bench/plot_redraw_anchor.py OUT.png   # one figure, for timing whole processes

The whole-process counterpart of the second form is
    brovik-cli plot --project P --node "Input Data/Family/Fan" --out OUT.png --size 1600x1000
on a project holding the same fan (bench_app_plot_redraw --write-project P).
"""
import io
import sys
import time

import numpy as np
from matplotlib.backends.backend_agg import FigureCanvasAgg
from matplotlib.collections import LineCollection
from matplotlib.figure import Figure

J = np.arange(12)[:, None]
I = np.arange(200)[None, :]
Q = 500 + 40 * J + I * (30 + 2 * J)
P = (1.5 + 0.1 * J) * (1 - (I / 199) ** 2) + 0.05 * np.sin(I * 0.3)
KEYS = [repr(20 + 2.5 * j) for j in range(12)]
SEGMENTS = np.stack([Q, P], axis=-1)
END = Q.argmax(axis=1)
BOX = dict(boxstyle="round", facecolor="white", edgecolor="none")


def draw(fig):
    fig.clf()
    ax = fig.add_subplot(111)
    ax.add_collection(LineCollection(SEGMENTS, colors="black"))
    ax.autoscale_view()
    rows = np.arange(12)
    for key, x, y in zip(KEYS, Q[rows, END], P[rows, END]):
        ax.text(x, y, key, color="black", fontsize=9, ha="center", va="center", bbox=BOX)
    ax.set_title("Input Data: Static Pressure", fontsize=9)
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
