# SPDX-License-Identifier: GPL-3.0-or-later
"""Workbook import checked against openpyxl and an independent model.

1. Every cell our xlsx reader sees matches what openpyxl reads from workbooks
   that openpyxl wrote (inline strings, numbers, booleans, errors, ISO dates in
   the 1900 and 1904 date systems, unicode, formulas without cached values).
2. brovik-cli import gives the derived pressures, efficiencies, power, motor
   efficiency and FEI that a straightforward numpy model of the rules gives.
3. A failed import exits 1 with the message and leaves the project file alone.
"""
import datetime
import json
import math
import os
import random
import subprocess
import sys
import tempfile

import numpy as np
import openpyxl
from openpyxl.utils.datetime import CALENDAR_MAC_1904, to_excel

CLI = os.environ["BROVIK_CLI"]
BUILD = os.environ["BROVIK_BUILD_DIR"]
CELLS = os.path.join(BUILD, "tests", "oracle", "oracle_xlsx_cells")
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)


# ---------------------------------------------------------------- 1. cells

def openpyxl_cells(path):
    wb = openpyxl.load_workbook(path, data_only=True)
    out = {}
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for c in row:
                v = c.value
                if v is None:
                    continue
                if isinstance(v, bool):
                    cells[(c.row - 1, c.column - 1)] = ("bool", v)
                elif isinstance(v, (int, float)):
                    cells[(c.row - 1, c.column - 1)] = ("number", float(v))
                elif isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
                    cells[(c.row - 1, c.column - 1)] = ("number", float(to_excel(v, wb.epoch)))
                elif c.data_type == "e":
                    cells[(c.row - 1, c.column - 1)] = ("error", v)
                else:
                    cells[(c.row - 1, c.column - 1)] = ("text", v)
        out[ws.title] = cells
    return [ws.title for ws in wb.worksheets], out, wb.epoch == CALENDAR_MAC_1904


def our_cells(path):
    res = subprocess.run([CELLS, path], capture_output=True, text=True)
    if res.returncode != 0:
        raise SystemExit("oracle_xlsx_cells failed: " + res.stderr)
    doc = json.loads(res.stdout)
    out = {}
    for s in doc["sheets"]:
        out[s["name"]] = {(r, c): (k, v) for r, c, k, v in s["cells"] if k != "empty"}
    return [s["name"] for s in doc["sheets"]], out, doc["date1904"]


def compare_cells(path):
    names, theirs, epoch1904 = openpyxl_cells(path)
    our_names, ours, our1904 = our_cells(path)
    check(names == our_names, "%s: sheet order %r != %r" % (path, our_names, names))
    check(epoch1904 == our1904, "%s: date system" % path)
    for name in names:
        a, b = theirs[name], ours.get(name, {})
        check(set(a) == set(b), "%s/%s: cell positions differ: %r" % (path, name, set(a) ^ set(b)))
        for pos in set(a) & set(b):
            ka, va = a[pos]
            kb, vb = b[pos]
            same = ka == kb and (va == vb if ka != "number" else (va == vb or abs(va - vb) < 1e-9 * max(1, abs(va))))
            check(same, "%s/%s %r: openpyxl %r, ours %r" % (path, name, pos, a[pos], b[pos]))


def cell_workbooks(folder):
    rng = random.Random(11)
    paths = []
    for epoch1904 in (False, True):
        wb = openpyxl.Workbook()
        wb.iso_dates = True
        if epoch1904:
            wb.epoch = CALENDAR_MAC_1904
        ws = wb.active
        ws.title = "Zeta"
        ws.append(["Blade Angle", "Flow [m³/s]", " padded ", "line\nbreak", "Grüße", "tab\tin text"])
        # (Text such as "_x000D_" is left out: Excel reads it as an escaped
        # carriage return, as we do, while openpyxl writes and reads it verbatim.)
        for i in range(40):
            ws.append([rng.choice([10, 12.5, 15]), rng.uniform(0, 1e4), rng.uniform(-1, 1) * 10 ** rng.randint(-300, 300),
                       rng.random() < 0.5, "#DIV/0!" if i % 7 == 0 else "#N/A", i])
        ws["H2"] = datetime.datetime(2024, 3, 1, 12, 30, 15)
        ws["H3"] = datetime.date(1900, 3, 1)
        ws["H4"] = datetime.time(18, 0)
        ws["H5"] = "=1+1"  # no cached value
        ws["Z60"] = 1e-310
        kw = wb.create_sheet("Brovik", 0)
        kw["B2"], kw["C2"] = "Units", "Metric"
        kw["B3"], kw["C3"] = "Fan Outlet Diameter", 24
        wb.create_sheet("Empty")
        path = os.path.join(folder, "cells%d.xlsx" % (1904 if epoch1904 else 1900))
        wb.save(path)
        paths.append(path)
    return paths


# ---------------------------------------------------------------- 2. import model

def motor(p, units, drive, freq):
    imp = units == "Imperial"
    trans, eff = (2.2, 0.7457) if imp else (1.64, 1.0)
    h60, lo50, hi50 = (250, 1, 270) if imp else (185, 0.75, 200)
    ny = 0.96 * (p / (p + trans)) ** 0.05 if drive == "V-Belt" else 1.0
    h = p / ny
    if freq == "60 Hz":
        c = [-0.003812, 0.025834, -0.072577, 0.125559, 0.850274] if h < h60 else [0, 0, 0, 0, 0.962]
    elif freq == "50 Hz":
        c = [0, 0.076356, 0.048236, 0.210903, 0.860998] if h < lo50 else [0, 0.000773, -0.018951, 0.092984, 0.837025]
        if h > hi50:
            c = [0, 0, 0, 0, 0.96]
    else:
        c = [0] * 5
    x = math.log10(h * eff)
    return ny * sum(ci * x ** (4 - i) for i, ci in enumerate(c))


def fei(q, p, power, eta_m, units, base):
    imp = units == "Imperial"
    trans, eff, h60, q0, p0, pc = (2.2, 0.7457, 250, 250, 0.4, 6343) if imp else (1.64, 1.0, 185, 0.118, 100, 1000)
    eta0 = 0.66 if base == 5 else 0.60
    fep = power / eta_m * eff
    href = (q + q0) * (p + p0) / (pc * eta0)
    nyr = 0.96 * (href / (href + trans)) ** 0.05
    ht = href / nyr
    c = [-0.003812, 0.025834, -0.072577, 0.125559, 0.850274] if ht < h60 else [0, 0, 0, 0, 0.962]
    x = math.log10(ht * eff)
    nd = sum(ci * x ** (4 - i) for i, ci in enumerate(c))
    return href / (nyr * nd) * eff / fep


def model_line(rows, cols, a):
    """rows: worksheet rows of one line; cols: nine column numbers (-1 absent)."""
    imp = a["Units"] == "Imperial"
    d = a["Diameter"]
    area = (d / 39.3701 * 0.5) ** 2 * 3.14 if imp else (d / 2) ** 2 * 3.14
    ch = 63.62 if imp else 10.0
    arr = np.full((len(rows), 9), np.nan)
    for i, r in enumerate(rows):
        for j, c in enumerate(cols):
            if c >= 0:
                arr[i, j] = r[c]
    given = [c >= 0 for c in cols]
    for col in (3, 6):  # fractions to percent first
        if given[col] and arr[:, col].mean() < 1:
            arr[:, col] *= 100
    q = arr[:, 0]
    pv = 0.5 * (q * 0.00047194745 / area) ** 2 * 1.201 / 248.84 if imp else 0.5 * (q / area) ** 2 * 1.201
    if not given[5]:
        arr[:, 5] = arr[:, 1] + pv
    if not given[1]:
        arr[:, 1] = arr[:, 5] - pv
    if given[2] and not given[3]:
        arr[:, 3] = q * arr[:, 5] / (arr[:, 2] * ch)
    if not given[2] and given[3]:
        arr[:, 2] = q * arr[:, 5] / (arr[:, 3] * ch)
    if not given[6]:
        arr[:, 6] = q * arr[:, 1] / (arr[:, 2] * ch)
    if not given[7]:
        arr[:, 7] = [motor(p, a["Units"], a["Drive"], a["Frequency"]) for p in arr[:, 2]]
    base = a["FEI Base"]
    arr[:, 8] = [fei(arr[i, 0], arr[i, 5 if base == 5 else 1], arr[i, 2], arr[i, 7], a["Units"], base)
                 for i in range(len(rows))]
    for col in (3, 6):
        if not given[col] and arr[:, col].mean() < 1:
            arr[:, col] *= 100
    return arr


def fan_rows(rng, angles, kind):
    """Worksheet rows: A angle, B flow, C static, D total, E power, F eta_t, G eta_s, H noise, I motor."""
    rows = []
    for angle in angles:
        for k in range(rng.randint(3, 8)):
            q = rng.uniform(0.5, 12.0) if kind == "Metric" else rng.uniform(500, 20000)
            ps = rng.uniform(50, 900) if kind == "Metric" else rng.uniform(0.1, 4.0)
            pt = ps * 1.1
            p = rng.uniform(0.3, 300) if kind == "Metric" else rng.uniform(0.3, 400)
            rows.append([angle, q, ps, pt, p, rng.uniform(0.4, 0.8), rng.uniform(0.3, 0.7), rng.uniform(60, 90),
                         rng.uniform(0.8, 0.95)])
    return rows


def run(args, **kw):
    return subprocess.run([CLI] + args, capture_output=True, text=True, **kw)


def import_cases(folder):
    rng = random.Random(5)
    cases = [
        # units, diameter, drive, frequency, FEI base, Data columns (property index order)
        ("Imperial", 24.0, "Direct", "60 Hz", 1, [1, 2, 4, -1, 7, -1, -1, -1, -1]),
        ("Imperial", 36.0, "V-Belt", "50 Hz", 5, [1, -1, 4, -1, -1, 3, 6, -1, -1]),
        ("Metric", 0.8, "V-Belt", "50 Hz", 5, [1, -1, -1, 5, -1, 3, -1, -1, -1]),   # fractions, no power
        ("Metric", 1.25, "Direct", "60 Hz", 1, [1, 2, 4, 5, 7, 3, 6, 8, -1]),       # everything given
    ]
    for n, (units, diam, drive, freq, base, data) in enumerate(cases):
        wb = openpyxl.Workbook()
        ws = wb.active
        ws.title = "Notes"
        ws.append(["lab notes only"])
        fans = {}
        for f in range(2):
            ws = wb.create_sheet("Fan %d" % f)
            ws.append(["Angle", "Q", "Ps", "Pt", "P", "eta t", "eta s", "noise", "eta m"])
            rows = fan_rows(rng, rng.sample([10.0, 12.5, 15.0, 17.5, 20.0], 3), units)
            rng.shuffle(rows)
            for r in rows:
                ws.append(r)
            ws.append([])
            ws.append(["end of data"])
            fans["Fan %d" % f] = rows
        path = os.path.join(folder, "import%d.xlsx" % n)
        wb.save(path)
        args = {"Dataset Name": "Case %d" % n, "Configurations": [1, 2], "Diameter": diam, "Drive": drive,
                "Frequency": freq, "Interpolation Values": 0, "Data": data, "Interpolation Property": "Blade Angle",
                "Units": units, "FEI Base": base, "Measured RPM": "1450"}
        args_path = os.path.join(folder, "args%d.json" % n)
        with open(args_path, "w") as fh:
            json.dump(args, fh)
        project = os.path.join(folder, "import%d.Brovik" % n)
        res = run(["import", path, "--args", args_path, "--project", project])
        check(res.returncode == 0, "case %d: import failed: %s" % (n, res.stderr))
        if res.returncode != 0:
            continue
        tree = json.loads(run(["dump", "--project", project]).stdout)
        family = tree["Input Data"]["Case %d" % n]
        check(list(family)[-2:] == ["Fan 0", "Fan 1"], "case %d: fans %r" % (n, list(family)))
        for fan, rows in fans.items():
            order = []
            for r in rows:
                if r[0] not in order:
                    order.append(r[0])
            got_lines = [k for k in family[fan] if k not in ("e", "Interpolation Property", "Units", "Motor Drive",
                                                             "Frequency", "FEI Base", "Measured RPM", "Diameter")]
            check(got_lines == ["%r" % a for a in order], "case %d %s: lines %r" % (n, fan, got_lines))
            for angle in order:
                want = model_line([r for r in rows if r[0] == angle], data, args)
                got = np.array(family[fan]["%r" % angle]["data"], dtype=float)
                ok = got.shape == want.shape and np.allclose(got, want, rtol=1e-11, atol=0, equal_nan=True)
                check(ok, "case %d %s %r: derived columns differ\n%r\n%r" % (n, fan, angle, got, want))


def keyword_import(folder):
    wb = openpyxl.Workbook()
    kw = wb.active
    kw.title = "Brovik"
    pairs = [("Dataset Name", "From keywords"), ("Units", "Metric"), ("Property", "A"), ("Volume Flow", "B"),
             ("Static Pressure", "C"), ("Shaft Power", "D"), ("Fan Outlet Diameter", 0.63),
             ("Supply Frequency", "50 Hz"), ("Fan Type", "Jet fan"), ("Fan Specification", "any"),
             ("Fan Installation", "Free inlet, free outlet without partition"), ("Measured RPM", 2900)]
    for i, (k, v) in enumerate(pairs):
        kw.cell(row=2 + i, column=3, value=k)
        kw.cell(row=2 + i, column=4, value=v)
    ws = wb.create_sheet("JF-630")
    for r in ([25.0, 3.0, 200.0, 1.5], [25.0, 2.0, 300.0, 1.4], [30.0, 3.5, 250.0, 1.9]):
        ws.append(r)
    path = os.path.join(folder, "Jet.Fans.xlsx")
    wb.save(path)
    project = os.path.join(folder, "keywords.Brovik")
    res = run(["import", path, "--project", project])
    check(res.returncode == 0, "keyword import failed: " + res.stderr)
    tree = json.loads(run(["dump", "--project", project]).stdout)
    fam = tree["Input Data"].get("From keywords")
    check(fam is not None, "keyword import: dataset name not taken from the keyword sheet")
    if fam:
        check(fam["FEI Base"] == 5 and fam["Units"] == "Metric" and fam["Measured RPM"] == "2900.0"
              and fam["Diameter"] == 0.63, "keyword import fields: %r" % {k: fam[k] for k in list(fam)[:6]})
        check(fam["JF-630"]["Frequency"] == "50 Hz", "keyword frequency")
        check(list(fam["JF-630"])[-2:] == ["25.0", "30.0"], "keyword lines")
    # --name wins; the same name again replaces the family in place.
    run(["import", path, "--project", project, "--name", "Other"])
    run(["import", path, "--project", project])
    keys = list(json.loads(run(["dump", "--project", project]).stdout)["Input Data"])
    check(keys == ["e", "From keywords", "Other"], "replace in place: %r" % keys)

    # Failures: message on stderr, exit 1, project bytes unchanged.
    before = open(project, "rb").read()
    ws["C2"] = "n/a"
    bad = os.path.join(folder, "bad.xlsx")
    wb.save(bad)
    res = run(["import", bad, "--project", project])
    check(res.returncode == 1 and res.stderr.strip() == "Cannot read data for Static Pressure",
          "failure message: %r %r" % (res.returncode, res.stderr))
    missing = os.path.join(folder, "missing.xlsx")
    res = run(["import", missing, "--project", project])
    check(res.returncode == 1 and res.stderr.strip() == missing + ": no such file", "missing: %r" % res.stderr)
    check(open(project, "rb").read() == before, "a failed import changed the project file")


def legacy_xls(folder):
    """An Excel 97-2003 workbook written by xlwt reads as xlrd reads it, and imports."""
    import xlrd
    import xlwt
    wb = xlwt.Workbook()
    date_style = xlwt.easyxf(num_format_str="YYYY-MM-DD")
    ws = wb.add_sheet("Fan 1")
    ws.write(0, 0, "Blade Angle")
    ws.write(0, 1, "Volume Flow")
    rows = [[20.0, 1000.5, 1.25, 2.5], [20.0, 800.0, 1.5, 2.4], [25.0, 1200.0, 1.6, 3.1]]
    for r, row in enumerate(rows):
        for c, v in enumerate(row):
            ws.write(r + 1, c, v)
    ws.write(5, 4, datetime.date(2024, 3, 1), date_style)  # a date in column A would be a data row
    ws.write(5, 5, "Grüße")
    kw = wb.add_sheet("Brovik")
    for i, (k, v) in enumerate([("Property", "A"), ("Volume Flow", "B"), ("Static Pressure", "C"),
                                ("Shaft Power", "D"), ("Fan Outlet Diameter", 24)]):
        kw.write(i, 0, k)
        kw.write(i, 1, v)
    path = os.path.join(folder, "legacy.xls")
    wb.save(path)

    book = xlrd.open_workbook(path)
    our_names, ours, _ = our_cells(path)
    check(our_names == book.sheet_names(), "xls sheet names %r" % our_names)
    for sh in book.sheets():
        want = {}
        for r in range(sh.nrows):
            for c in range(sh.ncols):
                cell = sh.cell(r, c)
                if cell.ctype in (xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE):
                    want[(r, c)] = ("number", float(cell.value))
                elif cell.ctype == xlrd.XL_CELL_TEXT:
                    want[(r, c)] = ("text", cell.value)
        check(want == ours.get(sh.name), "xls cells of %s: %r != %r" % (sh.name, ours.get(sh.name), want))
    project = os.path.join(folder, "legacy.Brovik")
    res = run(["import", path, "--project", project])
    check(res.returncode == 0, "xls import failed: " + res.stderr)
    if res.returncode == 0:
        fam = json.loads(run(["dump", "--project", project]).stdout)["Input Data"]["legacy"]
        check(list(fam["Fan 1"])[-2:] == ["20.0", "25.0"], "xls import lines")


def main():
    with tempfile.TemporaryDirectory() as folder:
        for path in cell_workbooks(folder):
            compare_cells(path)
        legacy_xls(folder)
        import_cases(folder)
        keyword_import(folder)
    for f in failures:
        print("FAIL:", f)
    if failures:
        sys.exit(1)
    print("ok")


if __name__ == "__main__":
    main()
