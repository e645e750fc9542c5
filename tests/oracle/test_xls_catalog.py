# SPDX-License-Identifier: GPL-3.0-or-later
"""Rating catalogs written by `brovik-cli catalog`, as .xls read back by xlrd
and as .xlsx read back by openpyxl.

Every cell of each catalog (value, kind, fill, the four borders, alignment,
bold, number format) and every merged range is compared with model(), an
independent brute-force statement of the catalog rules: the row axis title
merged over three header rows, the column axis title over all groups, one
merged pressure value per group over its property titles; row keys as numbers
shown with the decimals the column's values need. Each body cell is the fan
at its operating point ("Cells": "Operating Point", the default): rows by line
value where the line's stable side (from its pressure peak to its greatest
flow) reaches the column's pressure, linear between the two points around
it, with the derived columns recomputed, blank above the peak or below the
lowest pressure; rows by flow the duty point as the numpy selection reference
finds it, blank where the fan cannot deliver it. With "Nearest Point" each
cell is the data point nearest to its operating point (on the row's line, or
by the least sum of the normalised pressure and flow distances over all
points), blank at a line's least flow (rows by line value) or on the first
and last line (rows by flow). Values are rounded half to even with a number
format of their decimals, efficiency and FEI cells lime when the point's FEI
is at least 1 and orange otherwise. Both formats must match the same model.
"""
import json
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
from decimal import Decimal, ROUND_HALF_EVEN

import numpy as np
import xlrd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xls_oracle_common import (cli, decode_range, entries, look, number_format, open_book,  # noqa: E402
                               processed_fan, project, read_workbook, write_project)
import selection_reference as selection  # noqa: E402

WHITE, YELLOW, LIME, ORANGE = 1, 43, 50, 53
STYLES = {
    "stYName": (WHITE, "none", "medium", "medium", "medium", "general", False),
    "stYValue": (YELLOW, "none", "thin", "thin", "medium", "general", False),
    "stStandard": (WHITE, "none", "medium", "medium", "medium", "centre", False),
    "stStandardColored": (YELLOW, "none", "medium", "medium", "medium", "centre", False),
    "stCellRight": (WHITE, "medium", "medium", "medium", "dotted", "centre", False),
    "stCellCenter": (WHITE, "dotted", "medium", "medium", "dotted", "centre", False),
    "stCellLeft": (WHITE, "dotted", "medium", "medium", "medium", "centre", False),
}
for place, (left, right) in {"Right": ("medium", "dotted"), "Center": ("dotted", "dotted"),
                             "Left": ("dotted", "medium")}.items():
    for suffix, fill in {"": WHITE, "Green": LIME, "Red": ORANGE}.items():
        STYLES["stInnerCell" + place + suffix] = (fill, left, "thin", "thin", right, "centre", False)

IMPERIAL = (["CFM", "Static Pressure in Inch W.G.", "BHP", "EffT", "Noise", "Total Pressure in Inch W.G.", "EFFM",
             "EFFS", "FEI"], [0, 3, 4, 0, 0, 3, 0, 0, 2], "CFM")
METRIC = (["m3/s", "Static Pressure in Pa", "kW", "EffT", "Noise", "Total Pressure in Pa", "EFFM", "EFFS", "FEI"],
          [3, 1, 3, 0, 0, 1, 0, 0, 2], "m3/s")
ALL_PROPS = [0, 1, 5, 2, 6, 3, 4, 8]


def rounded(value, decimals):
    """Half to even on the exact binary value, exactly `decimals` digits, no "-0"."""
    text = str(Decimal(value).quantize(Decimal(1).scaleb(-decimals), rounding=ROUND_HALF_EVEN))
    if text.startswith("-") and set(text[1:]) <= set("0."):
        text = text[1:]
    return text


def fan_data(lines, points, scale_q=1.0, scale_p=1.0, scale_w=1.0, ch=63.62, humped=False):
    """points x 9 x lines of a plausible fan: pressure falls with flow on every
    line, or (humped) rises from shut-off to a peak at a third of the flow first."""
    vmax = max(lines)
    data = [[[0.0] * len(lines) for _ in range(9)] for _ in range(points)]
    for l, v in enumerate(lines):
        s = v / vmax
        for p in range(points):
            t = p / (points - 1)
            q = s * (1000 + 9000 * t) * scale_q
            sp = s * s * ((2.0 + 4.0 * t - 6.0 * t * t) if humped else (4.0 - 3.6 * t * t)) * scale_p
            tp = sp + s * s * 0.3 * (0.1 + t) * scale_p
            w = s ** 3 * (1.5 + 2.0 * t) * scale_w
            row = [q, sp, w, q * tp / (w * ch), 70 + 10 * s + 3 * t, tp, q * sp / (w * ch), 0.9,
                   0.8 + 0.4 * (1 - abs(t - 0.5) * 2) * s]
            for k in range(9):
                data[p][k][l] = row[k]
    return data


def value_decimals(v, most=6):
    """The fewest decimals that show v to within 1e-9 of its magnitude."""
    for d in range(most):
        if abs(float(rounded(v, d)) - v) <= 1e-9 * max(1.0, abs(v)):
            return d
    return most


def operating_point_on_line(d, l, x, cv, fan):
    """Where line l's stable side delivers the column pressure cv, or None."""
    col = d[:, x, l]
    finite = np.where(np.isfinite(col))[0]
    if len(finite) == 0:
        return None
    peak = int(finite[np.argmax(col[finite])])
    if not cv <= col[peak]:
        return None
    for p in range(d.shape[0] - 1, peak, -1):
        a, b = col[p - 1], col[p]
        if not (math.isfinite(a) and math.isfinite(b)) or not min(a, b) <= cv <= max(a, b):
            continue
        w = 0.0 if a == b else (cv - a) / (b - a)
        point = selection.lerp(d[p - 1, :, l], d[p, :, l], w)
        point[x] = cv
        return selection.derive_point(point, selection.anchor.settings(fan))
    return d[peak, :, l].copy() if cv == col[peak] else None


def duty_point(d, lines, x, q, cv, fan, prop):
    values = np.asarray(lines, dtype=float)
    if prop == "RPM":
        _, props, why = selection.speed(d, values, fan, q, cv, x)
    else:
        _, props, why = selection.blade_angle(d, values, fan, q, cv, x)
    return None if props is None or why is not None else props


def model(data, lines, settings, units, prop="RPM"):
    """The cells {(row, col): (kind, value, look)} and merges of a catalog."""
    nearest = settings.get("Cells", "Operating Point") == "Nearest Point"
    fan = {"Units": units, "Motor Drive": "Direct", "Frequency": "60 Hz", "FEI Base": 1}
    arr = np.asarray(data, dtype=float)
    P, L = len(data), len(lines)
    titles, decimals, flow_title = METRIC if units == "Metric" else IMPERIAL
    x = 1 if settings["x"] == "Static Pressure" else 5
    by_flow = settings["y"] == "Volume Flow"
    xlist = decode_range(settings["xValue"], [data[p][x][l] for p in range(P) for l in range(L)])
    ylist = decode_range(settings["yValue"], [data[p][0][l] for p in range(P) for l in range(L)]
                         if by_flow else list(lines))
    export = [e for e in settings["props"] if e != x and not (by_flow and e == 0)]
    C, E, R = len(xlist), len(export), len(ylist)
    names = [titles[e] for e in export]
    cells, merges = {}, []

    def put(r, c, kind, value, style, decimals=None):
        cells[(r, c)] = (kind, value, STYLES[style] + (number_format(decimals),))

    def merge(r1, r2, c1, c2):
        if (r1, c1) != (r2, c2):  # a single cell is no merge
            merges.append((r1, r2 + 1, c1, c2 + 1))

    line_title = "Blade Angle [deg]" if prop == "Blade Angle" else "RPM"
    put(1, 0, "text", flow_title if by_flow else line_title, "stYName")
    put(2, 0, "blank", None, "stYName")
    put(3, 0, "blank", None, "stYName")
    merge(1, 3, 0, 0)
    put(1, 1, "text", titles[x], "stStandard")
    for c in range(2, C * E + 1):
        put(1, c, "blank", None, "stStandard")
    merge(1, 1, 1, C * E)
    place = ["Right" if n == names[0] else "Left" if n == names[-1] else "Center" for n in names]
    for g, cv in enumerate(xlist):
        put(2, 1 + g * E, "number", cv, "stStandardColored")
        for k in range(1, E):
            put(2, 1 + g * E + k, "blank", None, "stStandardColored")
        merge(2, 2, 1 + g * E, g * E + E)
        for k, n in enumerate(names):
            put(3, 1 + g * E + k, "text", n, {"Right": "stCellRight", "Left": "stCellLeft"}.get(place[k],
                                                                                            "stCellCenter"))
    def line_of(rv):
        return next(l for l, v in enumerate(lines) if abs(v - rv) <= 1e-9 * max(abs(v), abs(rv)))

    keys = [float(rv) if by_flow else float(lines[line_of(rv)]) for rv in ylist]
    key_decimals = max(value_decimals(k) for k in keys)
    for i, rv in enumerate(ylist):
        row = 4 + i
        put(row, 0, "number", float(rounded(keys[i], key_decimals)), "stYValue", key_decimals)
        li = None if by_flow else line_of(rv)
        for g, cv in enumerate(xlist):
            if not nearest:
                point = duty_point(arr, lines, x, rv, cv, fan, prop) if by_flow else \
                    operating_point_on_line(arr, li, x, cv, fan)
                for k, e in enumerate(export):
                    colour = ""
                    if point is not None and e in (3, 8):
                        colour = "Green" if point[8] >= 1 else "Red"
                    style = "stInnerCell" + place[k] + colour
                    if point is None or math.isnan(point[e]):
                        put(row, 1 + g * E + k, "blank", None, style)
                    else:
                        put(row, 1 + g * E + k, "number", float(rounded(float(point[e]), decimals[e])), style,
                            decimals[e])
                continue
            if by_flow:
                xf = max(data[p][x][l] for p in range(P) for l in range(L))
                qf = max(data[p][0][l] for p in range(P) for l in range(L))
                dist = [(abs(data[p][x][l] / xf - cv / xf) + abs(data[p][0][l] / qf - rv / qf), p, l)
                        for p in range(P) for l in range(L)]
                _, p, l = min(dist)
                blank = l in (0, L - 1)
            else:
                l = li
                _, p = min((abs(data[p][x][l] - cv), p) for p in range(P))
                blank = data[p][0][l] == min(data[q][0][l] for q in range(P))
            for k, e in enumerate(export):
                colour = ""
                if not blank and e in (3, 8):
                    colour = "Green" if data[p][8][l] >= 1 else "Red"
                style = "stInnerCell" + place[k] + colour
                v = data[p][e][l]
                if blank or math.isnan(v):
                    put(row, 1 + g * E + k, "blank", None, style)
                else:
                    put(row, 1 + g * E + k, "number", float(rounded(v, decimals[e])), style, decimals[e])
    return cells, merges


class CatalogCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def export(self, fans, settings, node=("Processed Data", "Run"), same_results=True):
        """fans: {family: {key: fan record}}. Writes .xls into out and .xlsx into
        out_xlsx; both runs must say the same. Returns the .xls run's result."""
        run = {"e": 1}
        for family, members in fans.items():
            fam = {"e": 0, "Entries": entries()}
            fam.update(members)
            run[family] = fam
        proj = os.path.join(self.dir, "p.Brovik")
        write_project(proj, project(processed_runs={"Run": run}))
        spath = os.path.join(self.dir, "settings.json")
        with open(spath, "w") as f:
            json.dump(dict(settings, path="/nowhere"), f)
        results = []
        for fmt, folder in (("xls", "out"), ("xlsx", "out_xlsx")):
            out = os.path.join(self.dir, folder)
            os.makedirs(out, exist_ok=True)
            results.append(cli("catalog", "--project", proj, "--node", json.dumps(list(node)), "--settings", spath,
                               "--out", out, "--format", fmt))
        xls_run, self.xlsx_run = results
        if same_results:
            self.assertEqual((self.xlsx_run.returncode, self.xlsx_run.stdout, self.xlsx_run.stderr),
                             (xls_run.returncode, xls_run.stdout, xls_run.stderr))
        return xls_run, os.path.join(self.dir, "out")

    def check_catalog(self, path, data, lines, settings, units="Imperial", prop="RPM"):
        """Checks the catalog at path and, for an .xls, its .xlsx twin; returns the .xls sheet."""
        cells, merges = model(data, lines, settings, units, prop)
        paths = [path] if path.endswith(".xlsx") else [path, os.path.join(self.dir, "out_xlsx",
                                                                          os.path.basename(path) + "x")]
        for p in paths:
            book = read_workbook(p)
            self.assertEqual(list(book), ["Catalog Data"], p)
            got, got_merges, widths = book["Catalog Data"]
            self.assertEqual(sorted(got), sorted(cells), p)
            for pos, (kind, value, style) in cells.items():
                got_kind, got_value, got_style = got[pos]
                self.assertEqual(got_kind, kind, (p, pos))
                if kind != "blank":
                    self.assertEqual(got_value, value, (p, pos))
                if got_style is not None:
                    self.assertEqual(got_style, style, (p, pos))
            self.assertEqual(got_merges, sorted(merges), p)
            # Default widths, but for titles longer than a default column shows:
            # the row title's column and every column of a long property title.
            wide = {c: len(v) + 2 for (r, c), (kind, v, _) in cells.items()
                    if kind == "text" and (r, c) != (1, 1) and r in (1, 3) and len(v) > 8}
            self.assertEqual(widths, wide, p)
        return None if path.endswith(".xlsx") else open_book(path).sheet_by_index(0)


class TestCatalog(CatalogCase):
    DEFAULT = {"x": "Static Pressure", "xValue": "(min,max,0.125)", "y": "RPM / Blade Pitch",
               "yValue": "(min,max,25)", "props": ALL_PROPS}

    def test_speed_lines_with_the_screen_defaults(self):
        lines = [900.0 + 25 * i for i in range(25)]
        data = fan_data(lines, 40)
        for p in range(40):
            data[p][8][3] = 1.0            # FEI exactly 1: lime
            data[p][4][5] = math.nan       # noise not measured: blank cells
            data[p][6][7] = -0.3           # rounds to zero: "0", not "-0"
        r, out = self.export({"Fam": {"Fan 1": processed_fan("Fam", "Fan 1", data, lines)}}, self.DEFAULT)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout.strip(), "1 catalog written.")
        sheet = self.check_catalog(os.path.join(out, "Fan 1.xls"), data, lines, self.DEFAULT)
        self.assertEqual([sheet.cell_value(4 + i, 0) for i in range(25)], lines)
        self.assertEqual(sheet.row_values(3, 1, 8), ["CFM", "Total Pressure in Inch W.G.", "BHP", "EFFM", "EffT",
                                                     "Noise", "FEI"])
        fills = {look(sheet.book, sheet.cell(4 + 3, c))[0] for c in range(1, sheet.row_len(7))
                 if sheet.row_values(3)[c] in ("EffT", "FEI") and sheet.cell(7, c).ctype == xlrd.XL_CELL_NUMBER}
        self.assertEqual(fills, {LIME})

    def test_total_pressure_columns_and_a_value_list(self):
        lines = [20.0, 25.0, 30.0, 35.0]
        data = fan_data(lines, 30)
        settings = {"x": "Total Pressure", "xValue": "1,2.5,3,0.2", "y": "RPM / Blade Pitch",
                    "yValue": "35,20", "props": [0, 1, 5, 2, 8]}
        r, out = self.export({"Fam": {"Fan": processed_fan("Fam", "Fan", data, lines, prop="Blade Angle")}},
                             settings)
        self.assertEqual(r.returncode, 0, r.stderr)
        sheet = self.check_catalog(os.path.join(out, "Fan.xls"), data, lines, settings, prop="Blade Angle")
        self.assertEqual(sheet.cell_value(1, 0), "Blade Angle [deg]")
        self.assertEqual(sheet.cell_value(1, 1), "Total Pressure in Inch W.G.")
        self.assertEqual(sheet.row_values(3, 1, 5), ["CFM", "Static Pressure in Inch W.G.", "BHP", "FEI"])

    def test_rows_by_flow(self):
        lines = [1000.0, 1200.0, 1400.0, 1600.0, 1800.0]
        data = fan_data(lines, 25)
        for cells, prop in (("Operating Point", "RPM"), ("Operating Point", "Blade Angle"), ("Nearest Point", "RPM")):
            settings = {"x": "Static Pressure", "xValue": "(0.5,3.5,0.25)", "y": "Volume Flow",
                        "yValue": "(2000,11000,500)", "props": ALL_PROPS, "Cells": cells}
            r, out = self.export({"Fam": {"F": processed_fan("Fam", "F", data, lines, prop=prop)}}, settings)
            self.assertEqual(r.returncode, 0, r.stderr)
            sheet = self.check_catalog(os.path.join(out, "F.xls"), data, lines, settings, prop=prop)
            self.assertEqual(sheet.cell_value(1, 0), "CFM")

    def test_humped_lines_rate_their_stable_side_only(self):
        # Pressure rises from shut-off (2.0 s^2) to a peak (2.667 s^2) at a
        # third of the flow, then falls to zero: columns above the peak and
        # on the shut-off side's level must not rate the unstable side.
        lines = [20.0, 25.0, 30.0]
        data = fan_data(lines, 31, humped=True)
        for cells in ("Operating Point", "Nearest Point"):
            settings = {"x": "Static Pressure", "xValue": "(0.25,3.0,0.25)", "y": "RPM / Blade Pitch",
                        "yValue": "(min,max,5)", "props": ALL_PROPS, "Cells": cells}
            r, out = self.export({"Fam": {"C": processed_fan("Fam", "C", data, lines, prop="Blade Angle")}},
                                 settings)
            self.assertEqual(r.returncode, 0, r.stderr)
            sheet = self.check_catalog(os.path.join(out, "C.xls"), data, lines, settings, prop="Blade Angle")
            if cells == "Operating Point":
                # Row 30 deg peaks at 2.667: 2.75 and 3.0 are blank; 2.0 (the
                # shut-off pressure) is rated on the stable side, at high flow.
                row30 = sheet.row_values(6)
                self.assertEqual(row30[1 + 10 * 7], "")
                self.assertEqual(row30[1 + 11 * 7], "")
                self.assertGreater(row30[1 + 7 * 7], 1000 + 9000 * 0.6)

    def test_a_single_property_and_line_values_with_rounding_error(self):
        # Blade angles stepped by 0.1: the row range ends at 40.00000000000021-ish.
        lines = [round(30 + 0.1 * i, 10) for i in range(101)]
        data = fan_data(lines, 12)
        settings = {"x": "Static Pressure", "xValue": "(0.5,3.5,0.5)", "y": "RPM / Blade Pitch",
                    "yValue": "(min,max,0.1)", "props": [8]}
        self.assertNotEqual(decode_range("(min,max,0.1)", lines)[-1], 40.0)
        r, out = self.export({"Fam": {"F": processed_fan("Fam", "F", data, lines, prop="Blade Angle")}}, settings)
        self.assertEqual(r.returncode, 0, r.stderr)
        sheet = self.check_catalog(os.path.join(out, "F.xls"), data, lines, settings, prop="Blade Angle")
        self.assertEqual(sheet.cell_value(4 + 100, 0), 40.0)
        self.assertEqual(sheet.cell_value(4 + 71, 0), 37.1)
        self.assertEqual(look(sheet.book, sheet.cell(3, 1))[1:5], ("medium", "medium", "medium", "dotted"))

    def test_metric_fan_keeps_its_units_and_decimals(self):
        lines = [900.0, 1200.0, 1500.0]
        data = fan_data(lines, 20, scale_q=0.00047, scale_p=249.0, scale_w=0.746, ch=10.0)
        settings = {"x": "Static Pressure", "xValue": "(min,max,100)", "y": "Volume Flow",
                    "yValue": "(1,4.5,0.5)", "props": ALL_PROPS}
        r, out = self.export({"Fam": {"M": processed_fan("Fam", "M", data, lines, units="Metric")}}, settings)
        self.assertEqual(r.returncode, 0, r.stderr)
        sheet = self.check_catalog(os.path.join(out, "M.xls"), data, lines, settings, units="Metric")
        self.assertEqual(sheet.cell_value(1, 0), "m3/s")
        self.assertEqual(sheet.cell_value(1, 1), "Static Pressure in Pa")
        self.assertIn("kW", sheet.row_values(3))

    def test_fans_beyond_the_limits_are_reported_and_the_others_written(self):
        good = [900.0, 1000.0, 1100.0]
        other = [900.0, 950.0, 1100.0]
        settings = dict(self.DEFAULT, yValue="900,1000")
        r, out = self.export({"Fam": {"Good": processed_fan("Fam", "Good", fan_data(good, 10), good),
                                      "Odd": processed_fan("Fam", "Odd", fan_data(other, 10), other)}}, settings)
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stdout.strip(), "1 catalog written.")
        self.assertEqual(r.stderr.strip().splitlines(),
                         ['Fan "Odd" of "Fam": the row value 1000.0 is no line value of the fan.'])
        self.assertEqual(sorted(os.listdir(out)), ["Good.xls"])

    def test_a_catalog_too_wide_for_xls_is_written_as_xlsx(self):
        lines = [900.0, 1000.0, 1100.0]
        data = fan_data(lines, 30)
        settings = dict(self.DEFAULT, xValue="(0.02,4,0.02)", yValue="(min,max,100)")  # 199 groups x 7
        r, out = self.export({"Fam": {"F": processed_fan("Fam", "F", data, lines)}}, settings, same_results=False)
        self.assertEqual(r.returncode, 1)
        self.assertRegex(r.stderr.strip(), r'^Fan "F" of "Fam": the catalog needs 1 \+ \d+ x 7 = \d+ columns; a sheet '
                                           r'holds at most 256 \(an \.xlsx catalog holds it\)\.$')
        self.assertEqual(os.listdir(out), [])
        self.assertEqual((self.xlsx_run.returncode, self.xlsx_run.stdout.strip()), (0, "1 catalog written."))
        self.check_catalog(os.path.join(self.dir, "out_xlsx", "F.xlsx"), data, lines, settings)
        import openpyxl
        self.assertEqual(openpyxl.load_workbook(os.path.join(self.dir, "out_xlsx", "F.xlsx")).active.freeze_panes,
                         "B5")

    @unittest.skipUnless(shutil.which("soffice"), "LibreOffice is not installed")
    def test_catalogs_print_landscape_one_page_wide_with_heading_rows_and_the_fan_name(self):
        import openpyxl
        lines = [900.0, 1000.0, 1100.0]
        data = fan_data(lines, 10)
        settings = dict(self.DEFAULT, yValue="(min,max,100)", xValue="1,2")
        r, out = self.export({"Fam": {"Fan & Co": processed_fan("Fam", "Fan & Co", data, lines)}}, settings)
        self.assertEqual(r.returncode, 0, r.stderr)
        xls = os.path.join(out, "Fan & Co.xls")
        # The .xls as LibreOffice reads it, written again as .xlsx for openpyxl to read.
        conv = subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + self.dir + "/lo",
                               "--convert-to", "xlsx", "--outdir", os.path.join(self.dir, "lo"), xls],
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(conv.returncode, 0, conv.stderr)
        for path in (os.path.join(self.dir, "out_xlsx", "Fan & Co.xlsx"), os.path.join(self.dir, "lo", "Fan & Co.xlsx")):
            ws = openpyxl.load_workbook(path).active
            self.assertEqual(ws.page_setup.orientation, "landscape", path)
            self.assertTrue(ws.sheet_properties.pageSetUpPr.fitToPage, path)
            self.assertEqual((int(ws.page_setup.fitToWidth), int(ws.page_setup.fitToHeight)), (1, 0), path)
            self.assertEqual(ws.print_title_rows.replace("$", ""), "1:4", path)
            self.assertIn("Fan && Co", ws.oddHeader.center.text, path)
        # xlrd finds the heading rows as the sheet's built-in name.
        names = [(n.name, n.scope, n.builtin) for n in open_book(xls).name_obj_list]
        self.assertEqual(names, [("Print_Titles", 0, 1)])

    # UTF-8, comma-separated, cells written as the sheet shows them (number formats applied).
    CSV_AS_SHOWN = "Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true"

    @unittest.skipUnless(shutil.which("soffice"), "LibreOffice is not installed")
    def test_libreoffice_converts_both_formats_to_the_same_numbers(self):
        lines = [900.0, 1000.0, 1100.0]
        data = fan_data(lines, 10)
        settings = dict(self.DEFAULT, yValue="(min,max,100)", xValue="1,2")
        r, out = self.export({"Fam": {"F": processed_fan("Fam", "F", data, lines)}}, settings)
        self.assertEqual(r.returncode, 0, r.stderr)
        csv_dir = os.path.join(self.dir, "csv")
        texts = {}
        for fmt, path in (("xls", os.path.join(out, "F.xls")), ("xlsx", os.path.join(self.dir, "out_xlsx", "F.xlsx"))):
            # One conversion per format, each into its own folder (both give F.csv).
            conv = subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + self.dir + "/lo",
                                   "--convert-to", "csv:" + self.CSV_AS_SHOWN, "--outdir", os.path.join(csv_dir, fmt), path],
                                  capture_output=True, text=True, timeout=300)
            self.assertEqual(conv.returncode, 0, conv.stderr)
            self.assertNotIn("Error", conv.stderr)
            with open(os.path.join(csv_dir, fmt, "F.csv"), encoding="utf-8") as f:
                texts[fmt] = [row.split(",") for row in f.read().splitlines()]
        self.assertEqual(texts["xls"], texts["xlsx"])
        cells, _ = model(data, lines, settings, "Imperial")
        rows = texts["xls"]
        for (r_, c), (kind, value, style) in cells.items():
            if kind == "number" and r_ >= 4:
                decimals = style[-1].count("0") - 1
                self.assertEqual(rows[r_][c], "%.*f" % (decimals, value), (r_, c))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
