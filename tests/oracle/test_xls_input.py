"""Input-data workbooks written by `brovik-cli export-input`, read back by xlrd:
headers, values, blanks, merges, fills, borders, alignment, bold and widths."""
import math
import os
import sys
import tempfile
import unittest
from decimal import Decimal, ROUND_HALF_EVEN

import xlrd

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xls_oracle_common import Array, cells_of, cli, look, open_book, project, write_project  # noqa: E402

WHITE, SILVER, YELLOW = 1, 22, 43
M, T, D = "medium", "thin", "dotted"
STYLES = {
    "stName": (SILVER, M, M, M, M, "centre", True),
    "stHeadLeft": (YELLOW, M, M, M, D, "centre", True),
    "stHeadCenter": (YELLOW, D, M, M, D, "centre", True),
    "stHeadRight": (YELLOW, D, M, M, M, "centre", True),
    "stInnerLeft": (YELLOW, M, T, T, D, "general", False),
    "stInnerCenter": (WHITE, D, T, T, D, "general", False),
    "stInnerRight": (WHITE, D, T, T, M, "general", False),
    "stLowerLeft": (YELLOW, M, T, M, D, "general", False),
    "stLowerCenter": (WHITE, D, T, M, D, "general", False),
    "stLowerRight": (WHITE, D, T, M, M, "general", False),
}
INDEX_LIST = [0, 1, 5, 2, 4, 6, 3, 8]
NAMES = ["Volume Flow", "Static Pressure", "Power", "Total Efficiency", "Noise", "Total Pressure",
         "Static Efficiency", "Motor Efficiency", "FEI"]
UNITS = {"Imperial": ["[CFM]", "[in.w.g.]", "[BHP]", "[%]", "[dB(A)]", "[in.w.g.]", "[%]", "[%]", " "],
         "Metric": ["[m3/s]", "[Pa]", "[kW]", "[%]", "[dB(A)]", "[Pa]", "[%]", "[%]", " "]}
DECIMALS = {"Imperial": [0, 3, 4, 0, 0, 3, 0, 0, 2], "Metric": [3, 1, 3, 0, 0, 1, 0, 0, 2]}


def half_even(v, d):
    return float(Decimal(v).quantize(Decimal(1).scaleb(-d), rounding=ROUND_HALF_EVEN))


def line(rows, units="Imperial", prop="RPM"):
    return {"data": Array((len(rows), 9), [v for r in rows for v in r]), "e": 0, "Interpolation Property": prop,
            "Units": units, "Motor Drive": "Direct", "Frequency": "60 Hz", "FEI Base": 1, "Measured RPM": "",
            "Diameter": 24.0}


def points(n, seed):
    out = []
    for i in range(n):
        q = 1000.0 + 517.3 * i + seed
        out.append([q, 3.0 - 0.21234 * i, 1.2 + 0.03125 * i, 60.5 + i, 80.0 + 0.5 * i, 3.25 - 0.2 * i,
                    55.5 + i, 0.91, 0.985 + 0.0049 * i])
    return out


def fan(lines, units="Imperial", prop="RPM"):
    f = {"e": 0, "Interpolation Property": prop, "Units": units, "Motor Drive": "Direct", "Frequency": "60 Hz",
         "FEI Base": 1, "Measured RPM": "", "Diameter": 24.0}
    for key, rows in lines.items():
        f[key] = line(rows, units, prop)
    return f


def family(fans, units="Imperial", prop="RPM"):
    fam = {"e": 0, "Interpolation Property": prop, "Units": units, "FEI Base": 1, "Measured RPM": "",
           "Diameter": 24.0}
    fam.update(fans)
    return fam


class TestInputWorkbook(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def export(self, families, node, out):
        proj = os.path.join(self.dir, "p.Brovik")
        write_project(proj, project(input_families=families))
        return cli("export-input", "--project", proj, "--node", node, "--out", os.path.join(self.dir, out))

    def check_sheet(self, book, name, lines, units, prop):
        sheet = book.sheet_by_name(name)
        got = cells_of(sheet)
        expected = {(1, 2): ("text", name, "stName")}
        for c in range(3, 12):
            expected[(1, c)] = ("blank", None, "stName")
        expected[(2, 2)] = ("text", "Point", "stHeadLeft")
        expected[(2, 3)] = ("text", prop, "stHeadCenter")
        for j, k in enumerate(INDEX_LIST):
            expected[(2, 4 + j)] = ("text", NAMES[k] + " " + UNITS[units][k], "stHeadRight" if j == 7 else
                                    "stHeadCenter")
        total = sum(len(rows) for rows in lines.values())
        row = 3
        for key, rows in lines.items():
            for p, values in enumerate(rows):
                last = row == 3 + total - 1
                expected[(row, 2)] = ("number", float(p + 1), "stLowerLeft" if last else "stInnerLeft")
                expected[(row, 3)] = ("number", float(math.trunc(float(key))),
                                      "stLowerCenter" if last else "stInnerCenter")
                for j, k in enumerate(INDEX_LIST):
                    style = ("stLower" if last else "stInner") + ("Right" if j == 7 else "Center")
                    v = values[k]
                    expected[(row, 4 + j)] = (("blank", None, style) if math.isnan(v) else
                                              ("number", half_even(v, DECIMALS[units][k]), style))
                row += 1
        self.assertEqual(sorted(got), sorted(expected))
        kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_BLANK: "blank"}
        for pos, (kind, value, style) in expected.items():
            self.assertEqual(kinds[got[pos].ctype], kind, pos)
            if kind != "blank":
                self.assertEqual(got[pos].value, value, pos)
            self.assertEqual(look(book, got[pos]), STYLES[style], pos)
        self.assertEqual(sheet.merged_cells, [(1, 2, 2, 12)])
        self.assertEqual({c: i.width for c, i in sheet.colinfo_map.items()},
                         {3: 6144, **{c: 5632 for c in range(4, 12)}})
        return sheet

    def test_family_of_three_fans_one_sheet_each(self):
        a = {"20.0": points(5, 0), "25.0": points(4, 7)}
        a["25.0"][2][4] = math.nan  # noise not measured
        b = {"22.5": points(1, 3)}  # a single point
        c = {"1450.0": points(3, 1), "1750.0": points(2, 2)}
        r = self.export({"Fam": family({"Fan A": fan(a), "Fan B": fan(b), "Fan C": fan(c)})}, "Input Data/Fam",
                        "report")
        self.assertEqual(r.returncode, 0, r.stderr)
        path = os.path.join(self.dir, "report.xls")
        self.assertEqual(r.stdout.strip(), path)
        book = open_book(path)
        self.assertEqual(book.sheet_names(), ["Fan A", "Fan B", "Fan C"])
        sheet = self.check_sheet(book, "Fan A", a, "Imperial", "RPM")
        # Rows 3 to 11; only row 11 has a medium bottom border.
        self.assertEqual(sheet.nrows, 12)
        bottoms = [look(book, sheet.cell(r, 5))[3] for r in range(3, 12)]
        self.assertEqual(bottoms, ["thin"] * 8 + ["medium"])
        self.assertEqual(sheet.cell(10, 8).ctype, xlrd.XL_CELL_BLANK)
        self.check_sheet(book, "Fan B", b, "Imperial", "RPM")
        self.check_sheet(book, "Fan C", c, "Imperial", "RPM")
        self.assertEqual(book.sheet_by_name("Fan B").cell_value(3, 3), 22.0)

    def test_one_metric_fan_keeps_the_chosen_name_and_format(self):
        m = {"30.0": points(3, 0), "35.0": points(2, 0)}
        r = self.export({"Fam": family({"Fan M": fan(m, "Metric", "Blade Angle")}, "Metric", "Blade Angle")},
                        '["Input Data","Fam","Fan M"]', "report.xlsx")
        self.assertEqual(r.returncode, 0, r.stderr)
        path = os.path.join(self.dir, "report.xlsx")
        with open(path, "rb") as f:
            self.assertEqual(f.read(8), bytes.fromhex("D0CF11E0A1B11AE1"))  # still Excel 97-2003
        book = open_book(path)
        self.assertEqual(book.sheet_names(), ["Fan M"])
        sheet = self.check_sheet(book, "Fan M", m, "Metric", "Blade Angle")
        self.assertEqual(sheet.row_values(2, 4), ["Volume Flow [m3/s]", "Static Pressure [Pa]", "Total Pressure [Pa]",
                                                  "Power [kW]", "Noise [dB(A)]", "Static Efficiency [%]",
                                                  "Total Efficiency [%]", "FEI  "])

    def test_refusals(self):
        fam = family({"F": fan({"20.0": points(2, 0)})})
        r = self.export({"Fam": fam}, "Input Data/Fam/F/20.0", "x")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.strip(), "Please select an imported fan family or fan.")
        os.mkdir(os.path.join(self.dir, "held.xls"))
        r = self.export({"Fam": fam}, "Input Data/Fam", "held.xls")
        self.assertEqual(r.returncode, 1)
        self.assertEqual(r.stderr.strip(), "Cannot write %s: a folder of that name is in the way"
                         % os.path.join(self.dir, "held.xls"))
        self.assertEqual(sorted(os.listdir(self.dir)), ["held.xls", "p.Brovik"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
