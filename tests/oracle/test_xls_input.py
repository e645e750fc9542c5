# SPDX-License-Identifier: GPL-3.0-or-later
"""Input-data workbooks written by `brovik-cli export-input`, read back by xlrd
(.xls) and openpyxl (.xlsx): headers, values, blanks, merges, fills, borders,
alignment, bold, number formats and widths."""
import math
import os
import sys
import tempfile
import unittest


sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xls_oracle_common import (Array, cli, look, number_format, open_book, project, read_workbook,  # noqa: E402
                               write_project)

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
        """book: read_workbook's result. Values are stored whole and shown to the catalog decimals."""
        got, merges, widths = book[name]
        general = number_format(None)
        expected = {(1, 2): ("text", name, "stName", general)}
        for c in range(3, 12):
            expected[(1, c)] = ("blank", None, "stName", general)
        expected[(2, 2)] = ("text", "Point", "stHeadLeft", general)
        expected[(2, 3)] = ("text", prop, "stHeadCenter", general)
        for j, k in enumerate(INDEX_LIST):
            expected[(2, 4 + j)] = ("text", (NAMES[k] + " " + UNITS[units][k]).rstrip(),
                                    "stHeadRight" if j == 7 else "stHeadCenter", general)
        total = sum(len(rows) for rows in lines.values())
        row = 3
        for key, rows in lines.items():
            for p, values in enumerate(rows):
                last = row == 3 + total - 1
                expected[(row, 2)] = ("number", float(p + 1), "stLowerLeft" if last else "stInnerLeft", general)
                expected[(row, 3)] = ("number", float(key), "stLowerCenter" if last else "stInnerCenter", general)
                for j, k in enumerate(INDEX_LIST):
                    style = ("stLower" if last else "stInner") + ("Right" if j == 7 else "Center")
                    v = values[k]
                    expected[(row, 4 + j)] = (("blank", None, style, general) if math.isnan(v) else
                                              ("number", v, style, number_format(DECIMALS[units][k])))
                row += 1
        self.assertEqual(sorted(got), sorted(expected))
        for pos, (kind, value, style, fmt) in expected.items():
            got_kind, got_value, got_look = got[pos]
            self.assertEqual(got_kind, kind, pos)
            if kind != "blank":
                self.assertEqual(got_value, value, pos)
            if got_look is not None:
                self.assertEqual(got_look, STYLES[style] + (fmt,), pos)
        self.assertEqual(merges, [(1, 2, 2, 12)])
        self.assertEqual(widths, {3: 24, **{c: 22 for c in range(4, 12)}})

    def test_family_of_three_fans_one_sheet_each(self):
        a = {"20.0": points(5, 0), "25.0": points(4, 7)}
        a["25.0"][2][4] = math.nan  # noise not measured
        a["20.0"][1][0] = 3571.7123456789013  # kept whole, shown as 3572
        b = {"22.5": points(1, 3)}  # a single point; its line stays 22.5
        c = {"1450.0": points(3, 1), "1750.0": points(2, 2)}
        for name in ("report", "report.xlsx"):
            r = self.export({"Fam": family({"Fan A": fan(a), "Fan B": fan(b), "Fan C": fan(c)})}, "Input Data/Fam",
                            name)
            self.assertEqual(r.returncode, 0, r.stderr)
            path = os.path.join(self.dir, name if "." in name else name + ".xls")
            self.assertEqual(r.stdout.strip(), path)
            book = read_workbook(path)
            self.assertEqual(list(book), ["Fan A", "Fan B", "Fan C", "Brovik"])  # then the keyword sheet
            self.check_sheet(book, "Fan A", a, "Imperial", "RPM")
            self.check_sheet(book, "Fan B", b, "Imperial", "RPM")
            self.check_sheet(book, "Fan C", c, "Imperial", "RPM")
        # Rows 3 to 11; only row 11 has a medium bottom border.
        xls = open_book(os.path.join(self.dir, "report.xls"))
        sheet = xls.sheet_by_name("Fan A")
        self.assertEqual(sheet.nrows, 12)
        self.assertEqual([look(xls, sheet.cell(r, 5))[3] for r in range(3, 12)], ["thin"] * 8 + ["medium"])

    def test_one_metric_fan_as_xlsx(self):
        m = {"30.0": points(3, 0), "35.0": points(2, 0)}
        r = self.export({"Fam": family({"Fan M": fan(m, "Metric", "Blade Angle")}, "Metric", "Blade Angle")},
                        '["Input Data","Fam","Fan M"]', "report.XLSX")
        self.assertEqual(r.returncode, 0, r.stderr)
        path = os.path.join(self.dir, "report.XLSX")
        with open(path, "rb") as f:
            self.assertEqual(f.read(4), b"PK\x03\x04")  # Office Open XML
        book = read_workbook(path)
        self.assertEqual(list(book), ["Fan M", "Brovik"])
        self.check_sheet(book, "Fan M", m, "Metric", "Blade Angle")
        self.assertEqual([book["Fan M"][0][(2, c)][1] for c in range(4, 12)],
                         ["Volume Flow [m3/s]", "Static Pressure [Pa]", "Total Pressure [Pa]", "Power [kW]",
                          "Noise [dB(A)]", "Static Efficiency [%]", "Total Efficiency [%]", "FEI"])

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
