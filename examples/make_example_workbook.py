#!/usr/bin/python3
"""Writes a lab workbook of an axial fan family measured at several blade
angles: a keyword sheet "Brovik" first, then one worksheet per fan.

    /usr/bin/python3 examples/make_example_workbook.py examples/example.xlsx
    /usr/bin/python3 examples/make_example_workbook.py big.xlsx --fans 40 --lines 12 --points 200

The curves follow a simple axial-fan model (pressure falling with the square
of the flow, a smooth stall dip at low flow, an efficiency hill that peaks
at a middle blade angle and a middle flow, so that the iso-efficiency
islands close inside the family) with a little seeded measurement scatter,
so the numbers look like a test stand's.
Rows of a line run from free delivery towards shut-off (falling flow), as
the stand records them. Needs python3-openpyxl.
"""
import argparse
import datetime
import math
import random

import openpyxl
from openpyxl.cell import WriteOnlyCell
from openpyxl.styles import Font

DIAMETER_IN = 24.0
RPM = 1750.0


def velocity_pressure(cfm):
    area = (DIAMETER_IN / 39.3701 * 0.5) ** 2 * 3.14
    return 0.5 * (cfm * 0.00047194745 / area) ** 2 * 1.201 / 248.84


def fan_points(fan, angle, points, rng):
    """Operating points (flow, static pressure, power, noise) of one line."""
    blades = 4 + fan
    q_max = 5200.0 * (angle / 30.0) ** 0.85 * (1.0 + 0.03 * fan)
    p_max = 1.25 * (angle / 30.0) ** 0.55 * (1.0 + 0.07 * fan)
    eta_max = 0.72 - 0.0006 * (angle - 32.0) ** 2 + 0.006 * math.sin(blades)
    rows = []
    for i in range(points):
        x = 0.97 - 0.85 * i / max(points - 1, 1)          # falling flow
        q = q_max * x
        stall = 0.10 * math.exp(-((x - 0.30) / 0.09) ** 2)
        ps = p_max * (1.0 - x * x) * (1.0 - stall)
        pt = ps + velocity_pressure(q)
        eta_t = max(eta_max * (1.0 - ((x - 0.58) / 0.62) ** 2), 0.08)
        power = q * pt / (6356.0 * eta_t)
        noise = 68.0 + 18.0 * math.log10(angle / 10.0) + 6.0 * (x - 0.6) ** 2 + 0.8 * fan
        scatter = lambda v, rel: v * (1.0 + rng.gauss(0.0, rel))
        rows.append((round(scatter(q, 0.002), 1), round(scatter(ps, 0.004), 4),
                     round(scatter(power, 0.003), 4), round(scatter(noise, 0.002), 1)))
    return rows


KEYWORDS = [
    ("Dataset Name", "AX-24 Series"),
    ("Interpolation Property", "Blade Angle"),
    ("Units", "Imperial"),
    ("Property", "A"),
    ("Volume Flow", "C"),
    ("Static Pressure", "D"),
    ("Shaft Power", "E"),
    ("Noise", "F"),
    ("Total Pressure", "none"),
    ("Fan Outlet Diameter", DIAMETER_IN),
    ("Motor Drive", "Direct"),
    ("Supply Frequency", "60 Hz"),
    ("Fan Type", "Axial"),
    ("Fan Specification", "inline"),
    ("Fan Installation", "Ducted inlet, ducted outlet"),
    ("Measured RPM", RPM),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("--fans", type=int, default=4)
    ap.add_argument("--lines", type=int, default=6)
    ap.add_argument("--points", type=int, default=18)
    ap.add_argument("--seed", type=int, default=7)
    args = ap.parse_args()
    rng = random.Random(args.seed)

    wb = openpyxl.Workbook(write_only=True)
    bold = Font(bold=True)

    kw = wb.create_sheet("Brovik")
    kw.append(["Import settings of the AX-24 test series"])
    kw.append([])
    half = (len(KEYWORDS) + 1) // 2
    for i in range(half):
        row = list(KEYWORDS[i])
        if i + half < len(KEYWORDS):
            row += [None] + list(KEYWORDS[i + half])
        kw.append(row)

    angles = [20.0 + 5.0 * k for k in range(args.lines)]
    day = datetime.date(2024, 3, 4)
    for fan in range(args.fans):
        ws = wb.create_sheet("AX-24-%dB" % (4 + fan) if args.fans <= 12 else "Fan %02d" % (fan + 1))
        title = WriteOnlyCell(ws, "Test stand 2 - AMCA 210 figure 12, %d blades, %g rpm" % (4 + fan, RPM))
        title.font = bold
        ws.append([title])
        ws.append(["Tested", day + datetime.timedelta(days=fan)])
        ws.append([])
        heads = ["Blade Angle [deg]", "Point", "Volume Flow [CFM]", "Static Pressure [in.w.g.]",
                 "Shaft Power [HP]", "Noise [dB(A)]", "Remark"]
        ws.append([WriteOnlyCell(ws, h) for h in heads])
        for angle in angles:
            for n, (q, ps, p, noise) in enumerate(fan_points(fan, angle, args.points, rng)):
                remark = "free delivery" if n == 0 else ("near stall" if n == args.points - 1 else None)
                ws.append([angle, n + 1, q, ps, p, noise, remark])
            ws.append([])
    wb.save(args.out)


if __name__ == "__main__":
    main()
