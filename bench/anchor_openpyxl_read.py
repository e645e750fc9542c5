#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Anchor of the import benchmark: read every cell of a workbook with
openpyxl in read-only mode (values only, streamed row by row), as a Python
tool would; it only counts the numbers, so it does less than an import
(no lines, no derived columns, no project written).

Compared as whole commands, alternating:
    build/src/cli/brovik-cli import W.xlsx --project P.Brovik --quiet
    /usr/bin/python3 bench/anchor_openpyxl_read.py W.xlsx
"""
import sys

import openpyxl

wb = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
numbers = 0
for ws in wb.worksheets:
    for row in ws.iter_rows(values_only=True):
        for v in row:
            if isinstance(v, (int, float)):
                numbers += 1
wb.close()
print(numbers)
