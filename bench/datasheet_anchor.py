#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Anchor of bench_app_datasheet: selecting the fans of the 40-fan run for a
duty point with numpy (tests/oracle/selection_reference.py) and writing the
first candidate's one-page data sheet as a PDF with matplotlib, as a
practised matplotlib user would: the object API without pyplot, one A4
figure with the heading and facts as text, the operating point as a table,
the pressure chart (the neighbouring lines, efficiency islands by contour on
the fan's own curvilinear grid, the curve at the selected angle, the system
curve, the duty point) and the power chart. The project is loaded once; a
sheet (selection and PDF) is timed alone.

    /usr/bin/python3 bench/datasheet_anchor.py PROJECT DUTY.json          # "cpu wall" seconds per sheet
    /usr/bin/python3 bench/datasheet_anchor.py PROJECT DUTY.json OUT.pdf  # one sheet into OUT.pdf
"""
import io
import json
import os
import sys
import time

import numpy as np
from matplotlib.backends.backend_pdf import FigureCanvasPdf
from matplotlib.figure import Figure

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "oracle"))
import selection_reference as ref  # noqa: E402

ROWS = ("Volume Flow", "Static Pressure", "Total Pressure", "Power", "Total Efficiency", "Static Efficiency",
        "Motor Efficiency", "FEI", "Noise")
DECIMALS = (0, 3, 3, 4, 0, 0, 0, 2, 0)


def sheet(project, duty, out):
    run = duty["run"]
    kept, _ = ref.select(project, run, duty["flow"], duty["pressure"])
    c = kept[0]
    record = project["Processed Data"][run][c["Family"]][c["Fan"]]
    d = np.asarray(record["data"], dtype=float)
    values = np.asarray(record["Interpolation Angles"], dtype=float).ravel()
    lower = int(np.searchsorted(values, c["Value"], side="right")) - 1
    lower = min(max(lower, 0), len(values) - 2)
    w = (c["Value"] - values[lower]) / (values[lower + 1] - values[lower])

    fig = Figure(figsize=(8.27, 11.69))
    FigureCanvasPdf(fig)
    fig.text(0.07, 0.955, "Fan Data Sheet", fontsize=16, weight="bold")
    fig.text(0.07, 0.93, f"Data Sheet: {c['Family']} / {c['Fan']}", fontsize=11, weight="bold")
    facts = [("Program", "anchor"), ("Project", "sel40"), ("Fan", c["Fan"]), ("Family", c["Family"]),
             ("Blade Angle", f"{c['Value']:.1f}\u00b0"),
             ("Duty Point", f"{duty['flow']} CFM at {duty['pressure']} in.w.g. static pressure"),
             ("Site Air", "0.0750 lb/ft3 (standard air)")]
    for k, (label, text) in enumerate(facts):
        fig.text(0.07, 0.9 - 0.017 * k, label, fontsize=8.5, weight="bold")
        fig.text(0.2, 0.9 - 0.017 * k, text, fontsize=8.5)
    units = ref.UNITS["Imperial"]
    cells = [[key, f"{c[key]:.{dec}f}", units[ref.KEYS.index(key)]] for key, dec in zip(ROWS, DECIMALS)]
    table_ax = fig.add_axes([0.55, 0.71, 0.38, 0.2])
    table_ax.axis("off")
    table_ax.table(cellText=cells, loc="upper center", colWidths=[0.55, 0.27, 0.18]).set_fontsize(8.5)

    # The pressure chart: neighbours, islands, the selected curve, system curve, duty.
    ax = fig.add_axes([0.1, 0.3, 0.85, 0.38])
    lo, hi = max(lower - 2, 0), min(lower + 4, d.shape[2])
    ax.plot(d[:, 0, lo:hi], d[:, 1, lo:hi], color="0.7", linewidth=1)
    eff = d[:, 6, :]
    best = np.nanmax(eff)
    top = np.floor(best / 5) * 5
    levels = sorted(v for v in (top - 30, top - 20, top - 10, top - 5, top) if 0 < v < best)
    ax.contour(d[:, 0, :], d[:, 1, :], np.where(np.isfinite(eff), eff, np.nan), levels=levels, colors="seagreen",
               linewidths=1)
    curve = (1 - w) * d[:, :, lower] + w * d[:, :, lower + 1]
    ax.plot(curve[:, 0], curve[:, 1], color="navy", linewidth=2)
    q = np.linspace(0, np.nanmax(curve[:, 0]) * 1.05, 41)
    ax.plot(q, duty["pressure"] * (q / duty["flow"]) ** 2, "k--", linewidth=1)
    ax.plot([duty["flow"]], [duty["pressure"]], "o", color="orange")
    ax.set_xlim(0, q[-1])
    ax.set_ylim(0, np.nanmax(curve[:, 1]) * 1.1)
    ax.set_xlabel("Volume Flow [CFM]")
    ax.set_ylabel("Static Pressure [in.w.g.]")
    # The power chart.
    px = fig.add_axes([0.1, 0.06, 0.85, 0.2])
    px.plot(curve[:, 0], curve[:, 2], color="navy", linewidth=2)
    px.plot([duty["flow"]], [c["Power"]], "o", color="orange")
    px.set_xlabel("Volume Flow [CFM]")
    px.set_ylabel("Power [HP]")
    fig.savefig(out, format="pdf", metadata={"Title": f"Data Sheet: {c['Family']} / {c['Fan']}"})


def main():
    project = ref.anchor.load_project(sys.argv[1])
    with open(sys.argv[2]) as f:
        duty = json.load(f)
    if len(sys.argv) > 3:
        sheet(project, duty, sys.argv[3])
        return
    sheet(project, duty, io.BytesIO())  # warm-up
    reps = 5
    cpu, wall = time.process_time(), time.perf_counter()
    for _ in range(reps):
        sheet(project, duty, io.BytesIO())
    print((time.process_time() - cpu) / reps, (time.perf_counter() - wall) / reps)


if __name__ == "__main__":
    main()
