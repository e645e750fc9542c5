# SPDX-License-Identifier: GPL-3.0-or-later
"""The Excel 97-2003 writer, read back by xlrd with formatting info.

Each case describes a workbook as JSON, has oracle_xls_sample write it and
compares what xlrd reads: values and cell kinds, merged ranges, fills, the
four borders, alignment, bold and column widths.
"""
import json
import os
import random
import subprocess
import sys
import tempfile
import unittest

import xlrd

BUILD = os.environ["BROVIK_BUILD_DIR"]
DRIVER = os.path.join(BUILD, "tests", "oracle", "oracle_xls_sample")
LINES = {"none": 0, "thin": 1, "medium": 2, "dotted": 4}
ALIGN = {"general": 0, "left": 1, "centre": 2, "right": 3}


def write(spec, path):
    run = subprocess.run([DRIVER, path], input=json.dumps(spec).encode(), capture_output=True)
    return run.returncode, run.stderr.decode()


NUMBERS = [0, -0.0, 1, -5, 2 ** 29 - 1, -2 ** 29, 2 ** 29, -2 ** 29 - 1, 0.01, -12.34, 1.25, 0.5, 123456.78,
           5368709.12, 5368709.13, 1e-300, 0.1, 1 / 3, 3.0e9, -0.07, 2.675, 1e15 + 0.25, float(2 ** 52), 43.21e-2]


class WriterCase(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.tmp.cleanup()

    def roundtrip(self, spec, name="book.xls"):
        path = os.path.join(self.tmp.name, name)
        code, err = write(spec, path)
        self.assertEqual(code, 0, err)
        return xlrd.open_workbook(path, formatting_info=True, ragged_rows=True)

    def check_style(self, book, cell, style):
        xf = book.xf_list[cell.xf_index]
        fill = style.get("fill", 0)
        if fill:
            self.assertEqual(xf.background.fill_pattern, 1)
            self.assertEqual(xf.background.pattern_colour_index, fill)
        else:
            self.assertEqual(xf.background.fill_pattern, 0)
        for side in ("left", "top", "bottom", "right"):
            self.assertEqual(getattr(xf.border, side + "_line_style"), LINES[style.get(side, "none")], side)
        self.assertEqual(xf.alignment.hor_align, ALIGN[style.get("align", "general")])
        font = book.font_list[xf.font_index]
        self.assertEqual(font.name, "Arial")
        self.assertEqual(font.height, 200)
        self.assertEqual(bool(font.bold), bool(style.get("bold", False)))

    def check_sheet(self, book, sheet_spec, styles):
        sh = book.sheet_by_name(sheet_spec["name"])
        expected = {}
        for r, c, v, s in sheet_spec["cells"]:
            expected[(r, c)] = (v, s)  # the last write wins
        for (r, c), (v, s) in expected.items():
            cell = sh.cell(r, c)
            if v is None:
                self.assertEqual(cell.ctype, xlrd.XL_CELL_BLANK, (r, c))
            elif isinstance(v, str):
                self.assertEqual(cell.ctype, xlrd.XL_CELL_TEXT, (r, c))
                self.assertEqual(cell.value, v, (r, c))
            else:
                self.assertEqual(cell.ctype, xlrd.XL_CELL_NUMBER, (r, c))
                self.assertEqual(cell.value, float(v), (r, c))
            self.check_style(book, cell, styles[s])
        # Nothing written elsewhere.
        for r in range(sh.nrows):
            for c in range(sh.row_len(r)):
                if (r, c) not in expected:
                    self.assertEqual(sh.cell(r, c).ctype, xlrd.XL_CELL_EMPTY, (r, c))
        merges = sorted((r1, r2 + 1, c1, c2 + 1) for r1, r2, c1, c2 in sheet_spec.get("merges", [])
                        if (r1, c1) != (r2, c2))
        self.assertEqual(sorted(sh.merged_cells), merges)
        widths = dict(sheet_spec.get("widths", []))
        for col, width in widths.items():
            self.assertEqual(sh.colinfo_map[col].width, width)
        self.assertEqual(set(sh.colinfo_map), set(widths))
        return sh


class TestXlsWriter(WriterCase):
    STYLES = [
        {},
        {"fill": 1, "left": "medium", "top": "medium", "bottom": "medium", "right": "dotted", "align": "centre"},
        {"fill": 43, "top": "thin", "bottom": "thin", "right": "medium"},
        {"fill": 22, "left": "medium", "top": "medium", "bottom": "medium", "right": "medium", "align": "centre",
         "bold": True},
        {"fill": 50, "left": "dotted", "top": "thin", "bottom": "thin", "right": "dotted", "align": "centre"},
        {"fill": 53, "left": "dotted", "top": "thin", "bottom": "medium", "right": "medium", "align": "right"},
        {"left": "thin", "align": "left", "bold": True},
    ]

    def test_cells_styles_merges_widths_on_two_sheets(self):
        spec = {
            "styles": self.STYLES,
            "sheets": [
                {"name": "Catalog Data",
                 "cells": [[1, 0, "RPM", 1], [2, 0, None, 1], [3, 0, None, 1], [1, 1, "Static Pressure", 3],
                           [1, 2, None, 3], [2, 1, 0.125, 2], [4, 0, "1450.0", 2], [4, 1, "10235", 4],
                           [4, 2, "-0.000", 5], [5, 1, -2.5e-7, 0], [6, 3, 1e300, 6], [7, 0, "m³/s Δp 日本 😀", 6],
                           [4, 1, "replaced", 4]] +
                          # Every compact number form and its limits, and numbers that have none:
                          # one a row, and all in one row (runs of compact numbers share a record).
                          [[10 + i, 0, v, 0] for i, v in enumerate(NUMBERS)] +
                          [[40, i, v, i % 3] for i, v in enumerate(NUMBERS)] +
                          # Runs of blanks of mixed formats, broken by a gap, a text and a number.
                          [[41, c, None, c % 4] for c in [0, 1, 2, 3, 5, 6, 8, 9, 10, 12]] +
                          [[41, 7, "t", 0], [41, 11, 2.5, 1], [42, 0, None, 0], [42, 1, 7, 0]],
                 "merges": [[1, 3, 0, 0], [1, 1, 1, 2], [2, 2, 1, 1]],
                 "widths": [[3, 6144], [4, 5632], [11, 5632]]},
                {"name": "Lüfter 2 Δ", "cells": [[0, 0, "x", 0], [65535, 255, 42, 3]]},
            ],
        }
        book = self.roundtrip(spec)
        self.assertEqual(book.sheet_names(), ["Catalog Data", "Lüfter 2 Δ"])
        for s in spec["sheets"]:
            self.check_sheet(book, s, self.STYLES)
        # The default palette gives the fills their colours.
        for index, rgb in {1: (255, 255, 255), 22: (0xC0, 0xC0, 0xC0), 43: (0xFF, 0xFF, 0x99),
                           50: (0x99, 0xCC, 0x00), 53: (0xFF, 0x66, 0x00)}.items():
            self.assertEqual(book.colour_map[index], rgb)

    def test_long_shared_strings_continue_across_records(self):
        rnd = random.Random(7)
        cells = []
        # Lengths chosen so strings straddle the 8,224-byte record limit, in
        # one-byte and two-byte form, plus many short ones in between.
        for i in range(60):
            n = rnd.choice([1, 2, 3, 700, 2999, 8221, 8224, 9000, 20000])
            alphabet = "abcdefgh" if i % 3 else "äöüΔλ"
            text = "".join(rnd.choice(alphabet) for _ in range(n)) + str(i)
            cells.append([i, 0, text, 0])
            cells.append([i, 1, "", 0])
        spec = {"styles": [{}], "sheets": [{"name": "S", "cells": cells}]}
        self.check_sheet(self.roundtrip(spec), spec["sheets"][0], [{}])

    def test_large_file_needs_the_extended_allocation_table(self):
        rows, cols = 1500, 250
        spec = {"styles": [{"fill": 43}], "sheets": [{"name": "Big", "cells": [], "grid": [rows, cols, 0]}]}
        path = os.path.join(self.tmp.name, "big.xls")
        code, err = write(spec, path)
        self.assertEqual(code, 0, err)
        # More than 109 FAT sectors: the header's table alone cannot hold them.
        self.assertGreater(os.path.getsize(path), 109 * 128 * 512)
        book = xlrd.open_workbook(path, formatting_info=True)
        sh = book.sheet_by_index(0)
        self.assertEqual((sh.nrows, sh.ncols), (rows, cols))
        rnd = random.Random(3)
        for _ in range(2000):
            r, c = rnd.randrange(rows), rnd.randrange(cols)
            self.assertEqual(sh.cell_value(r, c), f"{r}:{c}")
        self.assertEqual(book.xf_list[sh.cell(rows - 1, cols - 1).xf_index].background.pattern_colour_index, 43)

    def test_random_sheets_read_back_unchanged(self):
        rnd = random.Random(11)
        styles = self.STYLES
        for trial in range(5):
            sheets = []
            for k in range(rnd.randint(1, 4)):
                cells = []
                for _ in range(rnd.randint(0, 400)):
                    r, c = rnd.randrange(300), rnd.randrange(40)
                    v = rnd.choice([None, rnd.uniform(-1e6, 1e6), f"t{rnd.randrange(50)}", rnd.randrange(-9, 9)])
                    cells.append([r, c, v, rnd.randrange(len(styles))])
                if not cells:
                    cells.append([0, 0, "only", 0])
                sheets.append({"name": f"Fan {trial}-{k}", "cells": cells,
                               "widths": [[c, rnd.randrange(256, 20000)] for c in rnd.sample(range(40), 3)]})
            spec = {"styles": styles, "sheets": sheets}
            book = self.roundtrip(spec, f"r{trial}.xls")
            for s in sheets:
                self.check_sheet(book, s, styles)

    def test_refuses_what_the_format_cannot_hold(self):
        cases = [
            {"name": "a/b", "cells": []},
            {"name": "x" * 32, "cells": []},
            {"name": "", "cells": []},
            {"name": "ok", "cells": [[65536, 0, "x", 0]]},
            {"name": "ok", "cells": [[0, 256, "x", 0]]},
            {"name": "ok", "cells": [], "merges": [[0, 2, 0, 2], [1, 1, 1, 4]]},
        ]
        for sheet in cases:
            path = os.path.join(self.tmp.name, "refused.xls")
            code, err = write({"styles": [{}], "sheets": [sheet]}, path)
            self.assertEqual(code, 1, sheet)
            self.assertTrue(err.strip(), sheet)
            self.assertFalse(os.path.exists(path), sheet)
        code, _ = write({"styles": [{}], "sheets": [{"name": "Fan", "cells": []}, {"name": "FAN", "cells": []}]},
                        os.path.join(self.tmp.name, "dup.xls"))
        self.assertEqual(code, 1)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
