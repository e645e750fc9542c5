# SPDX-License-Identifier: GPL-3.0-or-later
"""Shared pieces of the workbook checks: project files written with cbor2,
brovik-cli runs, and the cell formats read back by xlrd."""
import math
import os
import struct
import subprocess

import cbor2
import xlrd

CLI = os.environ["BROVIK_CLI"]
LINE = {0: "none", 1: "thin", 2: "medium", 4: "dotted"}
ALIGN = {0: "general", 2: "centre"}


class Array:
    """A numeric array of the project file: shape and row-major values."""

    def __init__(self, shape, values):
        self.shape, self.values = tuple(shape), [float(v) for v in values]
        assert math.prod(self.shape) == len(self.values)


def to_cbor(v):
    if isinstance(v, Array):
        data = struct.pack("<%dd" % len(v.values), *v.values)
        return cbor2.CBORTag(40, [list(v.shape), cbor2.CBORTag(86, data)])
    if isinstance(v, dict):
        return {k: to_cbor(x) for k, x in v.items()}
    if isinstance(v, list):
        return [to_cbor(x) for x in v]
    return v


def write_project(path, tree):
    with open(path, "wb") as f:
        cbor2.dump(to_cbor(tree), f)


def axis():
    return {"Xlab": "Volume Flow [CFM]", "Ylab": "Static Pressure [in.w.g.]", "Xchoice": "Volume Flow",
            "Ychoice": "Static Pressure", "Title": "", "rawData": "None", "rpmScale": "", "diameterScale": "",
            "scaleOption": "Original only", "colormap": "Brovik"}


def entries(prop=None):
    e = {"axis": axis(), "properties": {}}
    if prop:
        e["Interpolation Property"] = prop
    return [dict(e) for _ in range(4)]


def project(input_families=None, processed_runs=None):
    inp = {"e": 0}
    inp.update(input_families or {})
    proc = {"e": 0}
    proc.update(processed_runs or {})
    return {"Input Data": inp, "Processed Data": proc}


def processed_fan(family, key, data, lines, units="Imperial", prop="RPM"):
    """data[p][k][l] nested lists (points x 9 x lines)."""
    P, L = len(data), len(lines)
    flat = [data[p][k][l] for p in range(P) for k in range(9) for l in range(L)]
    return {"e": 0, "data": Array((P, 9, L), flat), "Interpolation Angles": Array((L,), lines),
            "Input Angles": [float(lines[0]), float(lines[-1])], "Units": units, "Motor Drive": "Direct",
            "Frequency": "60 Hz", "Measured RPM": "1750", "Diameter": 24.0, "Entries": entries(prop),
            "FEI Base": 1, "rawData": [family, key]}


def cli(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True)


def open_book(path):
    return xlrd.open_workbook(path, formatting_info=True, ragged_rows=True)


def look(book, cell):
    """The format of a cell as (fill, left, top, bottom, right, alignment, bold)."""
    xf = book.xf_list[cell.xf_index]
    fill = xf.background.pattern_colour_index if xf.background.fill_pattern == 1 else None
    b = xf.border
    font = book.font_list[xf.font_index]
    assert (font.name, font.height) == ("Arial", 200), (font.name, font.height)
    return (fill, LINE[b.left_line_style], LINE[b.top_line_style], LINE[b.bottom_line_style],
            LINE[b.right_line_style], ALIGN[xf.alignment.hor_align], bool(font.bold))


def cells_of(sheet):
    """Every cell xlrd sees that is not empty: (row, col) -> cell."""
    out = {}
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            cell = sheet.cell(r, c)
            if cell.ctype != xlrd.XL_CELL_EMPTY:
                out[(r, c)] = cell
    return out


def decode_range(text, data):
    """Range texts as the export screen's fields give them: (a,b,c) with min/max, or a list."""
    is_range = "(" in text and ")" in text
    parts = text.replace("(", "").replace(")", "").split(",")
    values = []
    for part in parts:
        if part == "min":
            values.append(min(data))
        elif part == "max":
            values.append(max(data))
        else:
            values.append(float(part))
    if not is_range:
        return values
    a, b, c = values[:3]
    n = math.ceil((b + 0.001 - a) / c)
    if n <= 0:
        return []
    delta = (a + c) - a
    return [a + i * delta if i >= 2 else (a if i == 0 else a + c) for i in range(n)]


# ---- one reading of both formats -----------------------------------------------------------------
# A workbook as {sheet name: (cells, merges, widths)}: cells maps (row, col) to (kind, value, look) with
# kind "text" / "number" / "blank" and look (fill, left, top, bottom, right, alignment, bold, number
# format); merges are (first row, last row + 1, first col, last col + 1) as xlrd gives them; widths
# map a column to its width in characters.

PALETTE_RGB = {"FFFFFFFF": 1, "FFC0C0C0": 22, "FFFFFF99": 43, "FF99CC00": 50, "FFFF6600": 53}


def read_xls(path):
    book = open_book(path)
    kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_BLANK: "blank"}
    out = {}
    for sheet in book.sheets():
        cells = {}
        for pos, cell in cells_of(sheet).items():
            fmt = book.format_map[book.xf_list[cell.xf_index].format_key].format_str
            value = None if cell.ctype == xlrd.XL_CELL_BLANK else cell.value
            cells[pos] = (kinds[cell.ctype], value, look(book, cell) + (fmt,))
        widths = {c: info.width / 256 for c, info in sheet.colinfo_map.items()}
        out[sheet.name] = (cells, sorted(sheet.merged_cells), widths)
    return out


def read_xlsx(path):
    import openpyxl
    from openpyxl.cell.cell import MergedCell
    book = openpyxl.load_workbook(path)
    out = {}
    for ws in book.worksheets:
        cells = {}
        for (r, c), cell in ws._cells.items():
            v = cell.value
            kind = "blank" if v is None else "text" if isinstance(v, str) else "number"
            if isinstance(cell, MergedCell):
                cells[(r - 1, c - 1)] = (kind, v, None)  # openpyxl keeps no format of covered cells
                continue
            assert (cell.font.name, cell.font.sz) == ("Arial", 10), (cell.font.name, cell.font.sz)
            fill = PALETTE_RGB[cell.fill.fgColor.rgb] if cell.fill.fill_type == "solid" else None
            b = cell.border
            side = [s.style or "none" for s in (b.left, b.top, b.bottom, b.right)]
            align = {None: "general", "general": "general", "center": "centre"}[cell.alignment.horizontal]
            cells[(r - 1, c - 1)] = (kind, v, (fill, *side, align, bool(cell.font.b), cell.number_format))
        merges = sorted((m.min_row - 1, m.max_row, m.min_col - 1, m.max_col) for m in ws.merged_cells.ranges)
        widths = {openpyxl.utils.column_index_from_string(k) - 1: d.width for k, d in ws.column_dimensions.items()
                  if d.customWidth}
        out[ws.title] = (cells, merges, widths)
    return out


def read_workbook(path):
    return read_xlsx(path) if path.lower().endswith(".xlsx") else read_xls(path)


def number_format(decimals):
    return "General" if decimals is None else "0" if decimals == 0 else "0." + "0" * decimals
