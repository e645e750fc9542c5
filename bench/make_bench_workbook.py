#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the import benchmark workbook: a keyword sheet and 40 fan worksheets
of 12 blade-angle lines with 200 points each (the example family's model).

    /usr/bin/python3 bench/make_bench_workbook.py build/bench/bench40.xlsx
    build/src/cli/brovik-cli import build/bench/bench40.xlsx --project build/bench/bench40.Brovik
"""
import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1] if len(sys.argv) > 1 else "bench40.xlsx"
subprocess.run([sys.executable, os.path.join(here, "..", "examples", "make_example_workbook.py"), out,
                "--fans", "40", "--lines", "12", "--points", "200", "--seed", "40"], check=True)
