#!/usr/bin/python3
"""The workbook benchmarks: a fixture project for brovik-cli, and the anchor,
Debian's python3-xlwt writing workbooks of the same shape, cells and styles.

    /usr/bin/python3 bench/xls_bench.py fixture DIR     # DIR/xls_bench.Brovik, DIR/catalog.json
    build/src/cli/brovik-cli catalog --project DIR/xls_bench.Brovik \\
        --node "Processed Data/Bench/Fam/Fan" --settings DIR/catalog.json --out DIR
    build/src/cli/brovik-cli export-input --project DIR/xls_bench.Brovik \\
        --node "Input Data/Fam" --out DIR/input.xls
    /usr/bin/python3 bench/xls_bench.py anchor-catalog DIR/anchor_catalog.xls
    /usr/bin/python3 bench/xls_bench.py anchor-input DIR/anchor_input.xls

The catalog has 51 pressure columns x 5 properties (255 columns) and 5000
rows by flow; the input workbook 10 fans of 20 lines x 300 points (10 sheets
x 6000 rows). The anchor writes the same cells with the same styles and
merges but is handed the values: it does no point search of its own.
"""
import json
import math
import os
import struct
import sys

LINES = [1000.0 + 50 * i for i in range(25)]
POINTS = 100
CATALOG_SETTINGS = {"x": "Static Pressure", "xValue": "(0.8,2.8,0.04)", "y": "Volume Flow",
                    "yValue": "(3000,7999,1)", "props": [5, 2, 3, 4, 8], "path": "."}
C, E, R = 51, 5, 5000
DECIMALS = [3, 4, 0, 0, 2]
TITLES = ["Total Pressure in Inch W.G.", "BHP", "EffT", "Noise", "FEI"]


def fan_point(s, t):
    q = s * (1000 + 9000 * t)
    sp = s * s * (4.0 - 3.6 * t * t)
    tp = sp + s * s * 0.3 * (0.1 + t)
    w = s ** 3 * (1.5 + 2.0 * t)
    return [q, sp, w, q * tp / (w * 63.62), 70 + 10 * s + 3 * t, tp, q * sp / (w * 63.62), 0.9,
            0.8 + 0.4 * (1 - abs(t - 0.5) * 2) * s]


# ---- the fixture project ------------------------------------------------------------------------

def cbor_head(major, n):
    if n < 24:
        return bytes([major << 5 | n])
    for size, code in ((1, 24), (2, 25), (4, 26), (8, 27)):
        if n < 1 << (8 * size):
            return bytes([major << 5 | code]) + n.to_bytes(size, "big")
    raise ValueError(n)


def cbor(v):
    if isinstance(v, bool):
        return b"\xf5" if v else b"\xf4"
    if isinstance(v, int):
        return cbor_head(0, v) if v >= 0 else cbor_head(1, -1 - v)
    if isinstance(v, float):
        return b"\xfb" + struct.pack(">d", v)
    if isinstance(v, str):
        b = v.encode()
        return cbor_head(3, len(b)) + b
    if isinstance(v, list):
        return cbor_head(4, len(v)) + b"".join(cbor(x) for x in v)
    if isinstance(v, dict):
        return cbor_head(5, len(v)) + b"".join(cbor(k) + cbor(x) for k, x in v.items())
    if isinstance(v, tuple):  # (shape, flat values): a float64 array
        shape, values = v
        data = struct.pack("<%dd" % len(values), *values)
        return (cbor_head(6, 40) + cbor_head(4, 2) + cbor(list(shape)) + cbor_head(6, 86) +
                cbor_head(2, len(data)) + data)
    raise TypeError(type(v))


def entries(prop=None):
    axis = {"Xlab": "Volume Flow [CFM]", "Ylab": "Static Pressure [in.w.g.]", "Xchoice": "Volume Flow",
            "Ychoice": "Static Pressure", "Title": "", "rawData": "None", "rpmScale": "", "diameterScale": "",
            "scaleOption": "Original only", "colormap": "Brovik"}
    e = {"axis": axis, "properties": {}}
    if prop:
        e["Interpolation Property"] = prop
    return [dict(e) for _ in range(4)]


def fields(units="Imperial"):
    return {"Interpolation Property": "RPM", "Units": units, "Motor Drive": "Direct", "Frequency": "60 Hz",
            "FEI Base": 1, "Measured RPM": "1750", "Diameter": 24.0}


def fixture(folder):
    vmax = max(LINES)
    flat = []
    for p in range(POINTS):
        rows = [fan_point(v / vmax, p / (POINTS - 1)) for v in LINES]
        for k in range(9):
            flat.extend(row[k] for row in rows)
    fan = {"e": 0, "data": ((POINTS, 9, len(LINES)), flat), "Interpolation Angles": ((len(LINES),), LINES),
           "Input Angles": [LINES[0], LINES[-1]], "Units": "Imperial", "Motor Drive": "Direct",
           "Frequency": "60 Hz", "Measured RPM": "1750", "Diameter": 24.0, "Entries": entries("RPM"),
           "FEI Base": 1, "rawData": ["Fam", "Fan"]}
    family = {"e": 0, "Interpolation Property": "RPM", "Units": "Imperial", "FEI Base": 1, "Measured RPM": "1750",
              "Diameter": 24.0}
    for f in range(10):
        fan_node = {"e": 0, **fields()}
        for li in range(20):
            speed = 900.0 + 50 * li
            values = []
            for p in range(300):
                values.extend(fan_point(speed / 1900.0 * (1 + 0.01 * f), p / 299))
            fan_node["%.1f" % speed] = {"data": ((300, 9), values), "e": 0, **fields()}
        family["Fan %d" % (f + 1)] = fan_node
    root = {"Input Data": {"e": 0, "Fam": family},
            "Processed Data": {"e": 0, "Bench": {"e": 1, "Fam": {"e": 0, "Entries": entries(), "Fan": fan}}}}
    with open(os.path.join(folder, "xls_bench.Brovik"), "wb") as f:
        f.write(cbor(root))
    with open(os.path.join(folder, "catalog.json"), "w") as f:
        json.dump(CATALOG_SETTINGS, f)


# ---- the anchor ---------------------------------------------------------------------------------

def style(xlwt, fill, left, top, bottom, right, centre=False, bold=False):
    parts = ["pattern: pattern solid, fore_colour %d" % fill,
             "borders: left %s, top %s, bottom %s, right %s" % (left, top, bottom, right)]
    if centre:
        parts.append("align: horiz centre")
    if bold:
        parts.append("font: bold on")
    return xlwt.easyxf("; ".join(parts))


def anchor_catalog(out):
    import xlwt
    wb = xlwt.Workbook()
    ws = wb.add_sheet("Catalog Data")
    st = {
        "yName": style(xlwt, 1, "no_line", "medium", "medium", "medium"),
        "yValue": style(xlwt, 43, "no_line", "thin", "thin", "medium"),
        "standard": style(xlwt, 1, "no_line", "medium", "medium", "medium", True),
        "colored": style(xlwt, 43, "no_line", "medium", "medium", "medium", True),
        "cell": [style(xlwt, 1, l, "medium", "medium", r, True) for l, r in
                 (("medium", "dotted"), ("dotted", "dotted"), ("dotted", "medium"))],
        "inner": [[style(xlwt, fill, l, "thin", "thin", r, True) for fill in (1, 50, 53)] for l, r in
                  (("medium", "dotted"), ("dotted", "dotted"), ("dotted", "medium"))],
    }
    ws.write_merge(1, 3, 0, 0, "CFM", st["yName"])
    ws.write_merge(1, 1, 1, C * E, "Static Pressure in Inch W.G.", st["standard"])
    # The values of 2,500 grid points, as the catalog draws its cells from them.
    pool = [fan_point(LINES[i % 25] / LINES[-1], (i // 25) / 99) for i in range(2500)]
    props = [5, 2, 3, 4, 8]
    for g in range(C):
        ws.write_merge(2, 2, 1 + g * E, g * E + E, 0.8 + g * 0.04, st["colored"])
        for k in range(E):
            ws.write(3, 1 + g * E + k, TITLES[k], st["cell"][0 if k == 0 else 2 if k == E - 1 else 1])
    for i in range(R):
        row = 4 + i
        ws.write(row, 0, repr(3000.0 + i), st["yValue"])
        for g in range(C):
            point = pool[(i * 7 + g * 13) % 2500]
            colour = 1 if point[8] >= 1 else 2
            for k in range(E):
                place = 0 if k == 0 else 2 if k == E - 1 else 1
                c = colour if props[k] in (3, 8) else 0
                ws.write(row, 1 + g * E + k, "%.*f" % (DECIMALS[k], point[props[k]]), st["inner"][place][c])
    wb.save(out)


def anchor_input(out):
    import xlwt
    wb = xlwt.Workbook()
    names = ["Volume Flow [CFM]", "Static Pressure [in.w.g.]", "Total Pressure [in.w.g.]", "Power [BHP]",
             "Noise [dB(A)]", "Static Efficiency [%]", "Total Efficiency [%]", "FEI  "]
    index = [0, 1, 5, 2, 4, 6, 3, 8]
    decimals = [0, 3, 3, 4, 0, 0, 0, 2]
    st = {
        "name": style(xlwt, 22, "medium", "medium", "medium", "medium", True, True),
        "headLeft": style(xlwt, 43, "medium", "medium", "medium", "dotted", True, True),
        "headCenter": style(xlwt, 43, "dotted", "medium", "medium", "dotted", True, True),
        "headRight": style(xlwt, 43, "dotted", "medium", "medium", "medium", True, True),
        "innerLeft": style(xlwt, 43, "medium", "thin", "thin", "dotted"),
        "innerCenter": style(xlwt, 1, "dotted", "thin", "thin", "dotted"),
        "innerRight": style(xlwt, 1, "dotted", "thin", "thin", "medium"),
        "lowerLeft": style(xlwt, 43, "medium", "thin", "medium", "dotted"),
        "lowerCenter": style(xlwt, 1, "dotted", "thin", "medium", "dotted"),
        "lowerRight": style(xlwt, 1, "dotted", "thin", "medium", "medium"),
    }
    for f in range(10):
        name = "Fan %d" % (f + 1)
        ws = wb.add_sheet(name)
        ws.write_merge(1, 1, 2, 11, name, st["name"])
        ws.write(2, 2, "Point", st["headLeft"])
        ws.write(2, 3, "RPM", st["headCenter"])
        for j, n in enumerate(names):
            ws.write(2, 4 + j, n, st["headRight"] if j == 7 else st["headCenter"])
        ws.col(3).width = 6144
        for j in range(8):
            ws.col(4 + j).width = 5632
        row = 3
        for li in range(20):
            speed = 900.0 + 50 * li
            for p in range(300):
                last = row == 3 + 6000 - 1
                values = fan_point(speed / 1900.0 * (1 + 0.01 * f), p / 299)
                ws.write(row, 2, p + 1, st["lowerLeft" if last else "innerLeft"])
                centre = st["lowerCenter" if last else "innerCenter"]
                ws.write(row, 3, math.trunc(speed), centre)
                for j, k in enumerate(index):
                    s = st["lowerRight" if last else "innerRight"] if j == 7 else centre
                    ws.write(row, 4 + j, round(values[k], decimals[j]), s)
                row += 1
    wb.save(out)


if __name__ == "__main__":
    command, target = sys.argv[1], sys.argv[2]
    {"fixture": fixture, "anchor-catalog": anchor_catalog, "anchor-input": anchor_input}[command](target)
