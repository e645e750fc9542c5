# SPDX-License-Identifier: GPL-3.0-or-later
"""The input-data workbook describes itself: its keyword sheet "Brovik" lets
`brovik-cli import written.xlsx` (no --args) read it back into the same
family (name, fields, fans, lines and every measured value), for a family and
for one fan of it."""
import json
import math
import os
import subprocess
import sys
import tempfile

import openpyxl

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def cli(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True)


def dump(project, node):
    return json.loads(cli("dump", "--project", project, "--node", node).stdout)


def same(a, b, where):
    """Equal trees; numbers equal to the last bits a decimal workbook keeps."""
    if isinstance(a, dict) and isinstance(b, dict):
        check(list(a) == list(b), f"{where}: keys {list(a)} != {list(b)}")
        for k in a:
            if k in b:
                same(a[k], b[k], f"{where}/{k}")
    elif isinstance(a, list) and isinstance(b, list):
        check(len(a) == len(b), f"{where}: {len(a)} != {len(b)} items")
        for i, (x, y) in enumerate(zip(a, b)):
            same(x, y, f"{where}[{i}]")
    elif isinstance(a, float) and isinstance(b, float):
        check(a == b or (math.isnan(a) and math.isnan(b)) or math.isclose(a, b, rel_tol=1e-12),
              f"{where}: {a!r} != {b!r}")
    else:
        check(a == b, f"{where}: {a!r} != {b!r}")


with tempfile.TemporaryDirectory() as tmp:
    first = os.path.join(tmp, "first.Brovik")
    r = cli("import", os.path.join(SRC, "examples", "example.xlsx"), "--project", first, "--name", "Example")
    check(r.returncode == 0, "import the example: " + r.stderr)
    family = dump(first, "Input Data/Example")
    fans = [k for k, v in family.items() if isinstance(v, dict)]

    for node, name in [("Input Data/Example", "family"), ("Input Data/Example/" + fans[1], "fan")]:
        written = os.path.join(tmp, name + ".xlsx")
        r = cli("export-input", "--project", first, "--node", node, "--out", written, "--quiet")
        check(r.returncode == 0, f"export the {name}: {r.stderr}")
        book = openpyxl.load_workbook(written)
        check(book.sheetnames[-1] == "Brovik", f"the keyword sheet comes last: {book.sheetnames}")
        keywords = {row[0]: row[1] for row in book["Brovik"].iter_rows(values_only=True)}
        check(keywords.get("Dataset Name") == "Example" and keywords.get("Property") == "D",
              f"keywords of the {name}: {keywords}")

        second = os.path.join(tmp, name + ".Brovik")
        r = cli("import", written, "--project", second)
        check(r.returncode == 0 and r.stdout.startswith('Imported "Example"'), f"import the {name}: {r.stdout}{r.stderr}")
        back = dump(second, "Input Data/Example")
        if name == "family":
            same(family, back, "family")
        else:
            same(family[fans[1]], back[fans[1]], "fan")
            check([k for k, v in back.items() if isinstance(v, dict)] == [fans[1]], f"one fan read back: {list(back)}")

print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
