#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The workbook benchmarks: a fixture project for brovik-cli, and the anchor,
Debian's python3-xlwt writing workbooks of the same shape, cells and styles.

    /usr/bin/python3 bench/xls_bench.py fixture DIR     # DIR/xls_bench.Brovik, DIR/catalog.json
    build/src/cli/brovik-cli catalog --project DIR/xls_bench.Brovik \\
        --node "Processed Data/Bench/Fam/Fan" --settings DIR/catalog.json --out DIR
    build/src/cli/brovik-cli export-input --project DIR/xls_bench.Brovik \\
        --node "Input Data/Fam" --out DIR/input.xls
    build/src/cli/brovik-cli catalog ... --out DIR --format xlsx
    /usr/bin/python3 bench/xls_bench.py anchor-catalog DIR/anchor_catalog.xls
    /usr/bin/python3 bench/xls_bench.py anchor-input DIR/anchor_input.xls
    /usr/bin/python3 bench/xls_bench.py anchor-catalog-xlsx DIR/anchor_catalog.xlsx

The catalog has 51 pressure columns x 5 properties (255 columns) and 5000
rows by flow; the input workbook 10 fans of 20 lines x 300 points (10 sheets
x 6000 rows). The anchors (python3-xlwt for .xls, python3-xlsxwriter for
.xlsx) write the same cells with the same formats and merges but are handed
the values: they do no point search of their own.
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


# ---- the anchors ---------------------------------------------------------------------------------
# Written as a performance-minded Python engineer would: the values are computed with numpy in whole
# arrays, each format is registered once, and the cells go in through the writer's cheapest path
# (xlwt: prebuilt cell records with format indices looked up for all rows at once; xlsxwriter:
# write_number in constant-memory mode). Catalog cells are numbers rounded half to even with a number format of their decimals; the
# input workbook holds whole values shown to the catalog decimals.

LIME, ORANGE, WHITE = 50, 53, 1
PLACES = (("medium", "dotted"), ("dotted", "dotted"), ("dotted", "medium"))
INPUT_NAMES = ["Volume Flow [CFM]", "Static Pressure [in.w.g.]", "Total Pressure [in.w.g.]", "Power [BHP]",
               "Noise [dB(A)]", "Static Efficiency [%]", "Total Efficiency [%]", "FEI"]
INPUT_INDEX = [0, 1, 5, 2, 4, 6, 3, 8]
INPUT_DECIMALS = [0, 3, 3, 4, 0, 0, 0, 2]


def fan_points(s, t):
    """fan_point over arrays: s and t broadcast; returns (..., 9)."""
    import numpy as np
    s, t = np.broadcast_arrays(np.asarray(s, float), np.asarray(t, float))
    q = s * (1000 + 9000 * t)
    sp = s * s * (4.0 - 3.6 * t * t)
    tp = sp + s * s * 0.3 * (0.1 + t)
    w = s ** 3 * (1.5 + 2.0 * t)
    return np.stack([q, sp, w, q * tp / (w * 63.62), 70 + 10 * s + 3 * t, tp, q * sp / (w * 63.62),
                     np.full_like(q, 0.9), 0.8 + 0.4 * (1 - np.abs(t - 0.5) * 2) * s], axis=-1)


def catalog_cells():
    """The catalog body: values R x C x E (rounded) and the colour (0 white, 1 lime, 2 orange) of each cell."""
    import numpy as np
    i = np.arange(2500)
    pool = fan_points(np.array(LINES)[i % 25] / LINES[-1], (i // 25) / 99)
    pick = (np.arange(R)[:, None] * 7 + np.arange(C)[None, :] * 13) % 2500
    points = pool[pick]                                       # R x C x 9
    values = points[:, :, [5, 2, 3, 4, 8]]
    for k, d in enumerate(DECIMALS):
        values[:, :, k] = np.round(values[:, :, k], d)
    colour = np.where(points[:, :, 8] >= 1, 1, 2)
    colours = np.zeros((R, C, E), dtype=int)
    colours[:, :, 2] = colour                                 # EffT
    colours[:, :, 4] = colour                                 # FEI
    return values, colours


def xlwt_style(xlwt, fill, left, top, bottom, right, centre=False, bold=False, num_format=None):
    parts = ["pattern: pattern solid, fore_colour %d" % fill,
             "borders: left %s, top %s, bottom %s, right %s" % (left, top, bottom, right)]
    if centre:
        parts.append("align: horiz centre")
    if bold:
        parts.append("font: bold on")
    return xlwt.easyxf("; ".join(parts), num_format_str=num_format)


def xlwt_number_row(ws, rowx, cols, values, xfs, first_style, last_style):
    """Numbers at ascending columns with their cached format indices. The first and the last go through the
    public path with their style objects (it keeps the row's bounds), the others as ready cell records."""
    from xlwt.Cell import NumberCell
    row = ws.row(rowx)
    row.write(cols[0], values[0], first_style)
    insert = row.insert_cell
    for colx, value, xf in zip(cols[1:-1], values[1:-1], xfs[1:-1]):
        insert(colx, NumberCell(rowx, colx, xf, value))
    row.write(cols[-1], values[-1], last_style)


def anchor_catalog(out):
    import xlwt
    wb = xlwt.Workbook()
    ws = wb.add_sheet("Catalog Data")

    def st(*args, **kw):
        style = xlwt_style(xlwt, *args, **kw)
        return style, wb.add_style(style)

    y_name = st(WHITE, "no_line", "medium", "medium", "medium")
    y_value = st(43, "no_line", "thin", "thin", "medium")
    standard = st(WHITE, "no_line", "medium", "medium", "medium", True)
    coloured = st(43, "no_line", "medium", "medium", "medium", True)
    cell = [st(WHITE, l, "medium", "medium", r, True) for l, r in PLACES]
    formats = ["0" if d == 0 else "0." + "0" * d for d in DECIMALS]
    place = [0 if k == 0 else 2 if k == E - 1 else 1 for k in range(E)]
    inner = [[st(fill, *PLACES[place[k]][:1], "thin", "thin", PLACES[place[k]][1], True, num_format=formats[k])
              for fill in (WHITE, LIME, ORANGE)] for k in range(E)]
    values, colours = catalog_cells()

    ws.write_merge(1, 3, 0, 0, "CFM", y_name[0])
    ws.write_merge(1, 1, 1, C * E, "Static Pressure in Inch W.G.", standard[0])
    for g in range(C):
        ws.write_merge(2, 2, 1 + g * E, g * E + E, 0.8 + g * 0.04, coloured[0])
        for k in range(E):
            ws.write(3, 1 + g * E + k, TITLES[k], cell[place[k]][0])
            if len(TITLES[k]) > 8:  # a title the default width would clip
                ws.col(1 + g * E + k).width = (len(TITLES[k]) + 2) * 256
    import numpy as np
    cols = list(range(1, C * E + 1))
    kinds = np.tile(np.arange(E), C)
    inner_xf = np.array([[inner[k][t][1] for t in range(3)] for k in range(E)])
    xfs = inner_xf[kinds[None, :], colours.reshape(R, -1)].tolist()  # R x (C * E), all rows at once
    tints = colours.reshape(R, -1).tolist()
    for i in range(R):
        ws.row(4 + i).write(0, repr(3000.0 + i), y_value[0])
        first, last = tints[i][0], tints[i][-1]
        xlwt_number_row(ws, 4 + i, cols, values[i].reshape(-1).tolist(), xfs[i], inner[0][first][0],
                        inner[E - 1][last][0])
    wb.save(out)


def input_values(f):
    """One fan's rows of the input workbook: (points, 8) values and the line value of each row."""
    import numpy as np
    speeds = 900.0 + 50 * np.arange(20)
    t = np.arange(300) / 299
    points = fan_points((speeds / 1900.0 * (1 + 0.01 * f))[:, None], t[None, :])  # 20 x 300 x 9
    return points[:, :, INPUT_INDEX].reshape(-1, 8), np.repeat(speeds, 300)


def anchor_input(out):
    import xlwt
    wb = xlwt.Workbook()

    def st(*args, **kw):
        style = xlwt_style(xlwt, *args, **kw)
        return style, wb.add_style(style)

    name = st(22, "medium", "medium", "medium", "medium", True, True)
    head = [st(43, l, "medium", "medium", r, True, True) for l, r in PLACES]
    formats = ["0" if d == 0 else "0." + "0" * d for d in INPUT_DECIMALS]
    left = [st(43, "medium", "thin", b, "dotted") for b in ("thin", "medium")]
    centre = [st(WHITE, "dotted", "thin", b, "dotted") for b in ("thin", "medium")]
    value = [[st(WHITE, "dotted", "thin", b, "medium" if j == 7 else "dotted", num_format=formats[j])
              for j in range(8)] for b in ("thin", "medium")]
    for f in range(10):
        title = "Fan %d" % (f + 1)
        ws = wb.add_sheet(title)
        ws.write_merge(1, 1, 2, 11, title, name[0])
        ws.write(2, 2, "Point", head[0][0])
        ws.write(2, 3, "RPM", head[1][0])
        for j, n in enumerate(INPUT_NAMES):
            ws.write(2, 4 + j, n, head[2 if j == 7 else 1][0])
        ws.col(3).width = 6144
        for j in range(8):
            ws.col(4 + j).width = 5632
        rows, speeds = input_values(f)
        rows, speeds = rows.tolist(), speeds.tolist()
        cols = list(range(2, 12))
        xfs = [[left[b][1], centre[b][1]] + [value[b][j][1] for j in range(8)] for b in (0, 1)]
        for r, (vals, speed) in enumerate(zip(rows, speeds)):
            b = 1 if r == 5999 else 0
            xlwt_number_row(ws, 3 + r, cols, [float(r % 300 + 1), speed] + vals, xfs[b], left[b][0],
                            value[b][7][0])
    wb.save(out)


def anchor_catalog_xlsx(out):
    import xlsxwriter
    wb = xlsxwriter.Workbook(out, {"constant_memory": True})
    ws = wb.add_worksheet("Catalog Data")
    colours = {WHITE: "#FFFFFF", 43: "#FFFF99", LIME: "#99CC00", ORANGE: "#FF6600"}
    lines = {"no_line": 0, "thin": 1, "medium": 2, "dotted": 4}

    def fmt(fill, left, top, bottom, right, centre=False, num_format=None):
        look = {"pattern": 1, "fg_color": colours[fill], "left": lines[left], "top": lines[top],
                "bottom": lines[bottom], "right": lines[right], "font_name": "Arial", "font_size": 10}
        if centre:
            look["align"] = "center"
        if num_format:
            look["num_format"] = num_format
        return wb.add_format(look)

    y_name = fmt(WHITE, "no_line", "medium", "medium", "medium")
    y_value = fmt(43, "no_line", "thin", "thin", "medium")
    standard = fmt(WHITE, "no_line", "medium", "medium", "medium", True)
    coloured = fmt(43, "no_line", "medium", "medium", "medium", True)
    cell = [fmt(WHITE, l, "medium", "medium", r, True) for l, r in PLACES]
    place = [0 if k == 0 else 2 if k == E - 1 else 1 for k in range(E)]
    formats = ["0" if d == 0 else "0." + "0" * d for d in DECIMALS]
    inner = [[fmt(fill, PLACES[place[k]][0], "thin", "thin", PLACES[place[k]][1], True, formats[k])
              for fill in (WHITE, LIME, ORANGE)] for k in range(E)]
    values, tints = catalog_cells()

    ws.freeze_panes(4, 1)
    ws.merge_range(1, 0, 3, 0, "CFM", y_name)
    ws.merge_range(1, 1, 1, C * E, "Static Pressure in Inch W.G.", standard)
    for g in range(C):
        ws.merge_range(2, 1 + g * E, 2, g * E + E, 0.8 + g * 0.04, coloured)
    for g in range(C):
        for k in range(E):
            ws.write_string(3, 1 + g * E + k, TITLES[k], cell[place[k]])
            if len(TITLES[k]) > 8:  # a title the default width would clip
                ws.set_column(1 + g * E + k, 1 + g * E + k, len(TITLES[k]) + 2)
    cols = list(range(1, C * E + 1))
    kinds = [k for g in range(C) for k in range(E)]
    write_number = ws.write_number
    for i in range(R):
        row = 4 + i
        ws.write_string(row, 0, repr(3000.0 + i), y_value)
        for c, v, k, t in zip(cols, values[i].reshape(-1).tolist(), kinds, tints[i].reshape(-1).tolist()):
            write_number(row, c, v, inner[k][t])
    wb.close()


if __name__ == "__main__":
    command, target = sys.argv[1], sys.argv[2]
    {"fixture": fixture, "anchor-catalog": anchor_catalog, "anchor-input": anchor_input,
     "anchor-catalog-xlsx": anchor_catalog_xlsx}[command](target)
