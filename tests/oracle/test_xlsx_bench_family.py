# SPDX-License-Identifier: GPL-3.0-or-later
"""Catalogs of the 40-fan benchmark family, the export screen's settings
unchanged (static pressure in steps of 0.125, rows every 25 degrees, all
properties listed): most are too wide for .xls (the message names .xlsx),
and as .xlsx every one of the 40 is written and read back by openpyxl with
its full width.

The family is the one bench/make_bench_workbook.py writes (the example
workbook's model with 40 fans of 12 blade angles x 200 points, seed 40). The
same cells are written here as a minimal package of inline strings and
numbers, many times faster than the openpyxl writer the script uses. As for
the interpolation benchmark, a point whose flow repeats the flow of its
line's previous point is left out (interpolating along the flow needs
distinct flows).
"""
import glob
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest
import zipfile
from xml.sax.saxutils import escape as xml_escape

import openpyxl

SOURCE = os.environ["BROVIK_SOURCE_DIR"]
CLI = os.environ["BROVIK_CLI"]
FANS, LINES, POINTS, SEED = 40, 12, 200, 40
STEP = 0.125
SETTINGS = {"x": "Static Pressure", "xValue": "(min,max,%g)" % STEP, "y": "RPM / Blade Pitch",
            "yValue": "(min,max,25)", "props": [0, 1, 5, 2, 6, 3, 4, 8], "path": "."}
# The interpolation benchmark's run (bench/make_interpolation_bench.py).
OPTIONS = {"Interpolation Name": "Run", "Angle Interpolation": ["AX-24 Series"], "Angle Steps": "0.5",
           "Angle Method": "cubic", "Performance Steps": "100", "Performance Method": "cubic",
           "Extrapolate Flow": False, "Extrapolate Pressure": False, "RPM Interpolation": [], "RPM Steps": "100",
           "RPM Method": "cubic", "Min RPM": "", "Max RPM": ""}


def example_model():
    sys.path.insert(0, os.path.join(SOURCE, "examples"))
    import make_example_workbook
    return make_example_workbook


MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
SHEET_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"


def cell(ref, value):
    if isinstance(value, str):
        return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, xml_escape(value))
    return '<c r="%s"><v>%r</v></c>' % (ref, float(value))


def sheet_xml(rows):
    """rows: {row number: [values from column A]}."""
    out = ['<worksheet xmlns="%s"><sheetData>' % MAIN]
    for r in sorted(rows):
        cells = "".join(cell("%s%d" % ("ABCDEFG"[c], r), v) for c, v in enumerate(rows[r]) if v is not None)
        out.append('<row r="%d">%s</row>' % (r, cells))
    out.append("</sheetData></worksheet>")
    return "".join(out)


def write_package(path, sheets):
    """A minimal .xlsx of the named sheets, inline strings only."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
        z.writestr("[Content_Types].xml", (
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
            "".join('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="%s"/>' % (i + 1, SHEET_TYPE)
                    for i in range(len(sheets))) + "</Types>"))
        z.writestr("_rels/.rels", '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
                                  'Target="xl/workbook.xml"/></Relationships>' % (PKG_REL, REL))
        z.writestr("xl/workbook.xml", '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>' % (
            MAIN, REL, "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (xml_escape(name), i + 1, i + 1)
                               for i, (name, _) in enumerate(sheets))))
        z.writestr("xl/_rels/workbook.xml.rels", '<Relationships xmlns="%s">%s</Relationships>' % (
            PKG_REL, "".join('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>'
                             % (i + 1, REL, i + 1) for i in range(len(sheets)))))
        for i, (_, xml) in enumerate(sheets):
            z.writestr("xl/worksheets/sheet%d.xml" % (i + 1), xml)


def write_family(path):
    """The benchmark workbook's keyword sheet and fan sheets; returns the points left out."""
    m = example_model()
    rng = random.Random(SEED)
    half = (len(m.KEYWORDS) + 1) // 2
    keywords = {1: ["Import settings of the AX-24 test series"]}
    for i in range(half):
        keywords[3 + i] = list(m.KEYWORDS[i]) + ([None] + list(m.KEYWORDS[i + half]) if i + half < len(m.KEYWORDS)
                                                 else [])
    sheets = [("Brovik", sheet_xml(keywords))]
    heads = ["Blade Angle [deg]", "Point", "Volume Flow [CFM]", "Static Pressure [in.w.g.]", "Shaft Power [HP]",
             "Noise [dB(A)]"]
    dropped = 0
    for fan in range(FANS):
        rows = {1: ["Test stand 2, %d blades" % (4 + fan)], 4: heads}
        r = 5
        for k in range(LINES):
            angle = 20.0 + 5.0 * k
            last = None
            for n, (q, ps, p, noise) in enumerate(m.fan_points(fan, angle, POINTS, rng)):
                if q == last:
                    dropped += 1
                    continue
                last = q
                rows[r] = [angle, n + 1, q, ps, p, noise]
                r += 1
            r += 1
        sheets.append(("Fan %02d" % (fan + 1), sheet_xml(rows)))
    write_package(path, sheets)
    return dropped


def cli(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=300)


class BenchFamilyCatalogs(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        d = cls.dir = cls.tmp.name
        write_family(os.path.join(d, "bench40.xlsx"))
        cls.project = os.path.join(d, "bench40.Brovik")
        run = cli("import", os.path.join(d, "bench40.xlsx"), "--project", cls.project, "--quiet")
        assert run.returncode == 0, run.stderr
        with open(os.path.join(d, "options.json"), "w") as f:
            json.dump(OPTIONS, f)
        run = cli("interpolate", "--project", cls.project, "--options", os.path.join(d, "options.json"))
        assert run.returncode == 0, run.stdout + run.stderr
        with open(os.path.join(d, "export.json"), "w") as f:
            json.dump(SETTINGS, f)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def catalogs(self, fmt):
        out = os.path.join(self.dir, fmt)
        os.makedirs(out, exist_ok=True)
        run = cli("catalog", "--project", self.project, "--node", "Processed Data/Run", "--settings",
                  os.path.join(self.dir, "export.json"), "--out", out, "--format", fmt)
        return run, sorted(glob.glob(os.path.join(out, "*." + fmt)))

    def test_xls_refuses_the_wide_ones_and_names_xlsx(self):
        run, files = self.catalogs("xls")
        refused = run.stderr.splitlines()
        self.assertEqual(run.returncode, 1, "a fan not exported fails the command")
        self.assertGreater(len(refused), 0)
        self.assertGreater(len(files), 0)
        self.assertEqual(len(files) + len(refused), FANS)
        for line in refused:
            self.assertRegex(line, r"needs 1 \+ \d+ x 7 = \d+ columns; a sheet holds at most 256 "
                                   r"\(an \.xlsx catalog holds it\)\.$")

    def test_xlsx_writes_all_40_and_openpyxl_reads_them(self):
        run, files = self.catalogs("xlsx")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn("40 catalogs written.", run.stdout)
        self.assertEqual(len(files), FANS)
        widest = 0
        for path in files:
            with self.subTest(os.path.basename(path)):
                book = openpyxl.load_workbook(path, read_only=True)
                rows = list(book["Catalog Data"].iter_rows(values_only=True))
                book.close()
                # Row 3 holds one pressure value per group of 7 columns, STEP apart.
                groups = [v for v in rows[2][1:] if v is not None]
                self.assertEqual(len(rows[2]), 1 + 7 * len(groups))
                for a, b in zip(groups, groups[1:]):
                    self.assertAlmostEqual(b - a, STEP, places=9)
                self.assertEqual(rows[4][0], 20)  # row keys are numbers
                body = [v for row in rows[4:] for v in row[1:] if v is not None]
                self.assertTrue(body and all(isinstance(v, (int, float)) for v in body))
                widest = max(widest, len(rows[2]))
        self.assertGreater(widest, 256)


if __name__ == "__main__":
    unittest.main()
