# SPDX-License-Identifier: GPL-3.0-or-later
"""What Brovik writes stays the same bytes: a project made from the example
workbook (import, interpolation, line settings), rating catalogs (.xls and
.xlsx, rows by line value and by flow) and input-data workbooks, compared
with digests recorded when they were last checked by hand. A .xlsx is
compared entry by entry, uncompressed, so that another zlib's packing does
not count. A change that means to alter these files updates the digests
(run with BROVIK_PRINT_DIGESTS=1) and says why."""
import hashlib
import json
import os
import subprocess
import sys
import tempfile
import zipfile

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]
EXAMPLES = os.path.join(SRC, "examples")
RUN = json.dumps(["Processed Data", "Interpolation 1"])

EXPECTED = {
    "run.Brovik": "1963e928b3bb368bf96c319d789aabd49d0eacf30efeae13502a380a1aa17d0d",
    "lines.Brovik": "e6df23dbf922391ee9a79c7c87347d7f90626b840f796dbc7365d5d9e1481667",
    "input.xls": "9639d28d4edb837d271239b38432667240f73e1d5489d83ec6c0ffe3e2c04daf",
    "input.xlsx": "d064b3b47a24523b0772599a6e2933f9f6ae5c83cf219d9bf0750d1adf08fd9d",
    "line-xls/AX-24-4B.xls": "0507da7d774f15e54389af8cb13bc5a4e7940ee0600ec9c26d506ab1b2eeee0c",
    "line-xls/AX-24-5B.xls": "707a8f6545b3aaf4c1b90193d7fdf41c20e053dd881c00c1df390292ee3b7e2a",
    "line-xls/AX-24-6B.xls": "f51deb8f351318809268be0c1c9dd4d58a37e975067c991a78834b75191171fd",
    "line-xls/AX-24-7B.xls": "3fae609da358946e56678f4030007558d6e03218f83c07c16dde10386786b60f",
    "line-xlsx/AX-24-4B.xlsx": "571687c92d9a3213c31e103bf07e4e03b48d43c2cd2aa64a47350bf1a6fc9483",
    "line-xlsx/AX-24-5B.xlsx": "cce04f0efd0e958a3b3f408d94ee995f4b84b93f14cbcd728e8ca0c21b8008a6",
    "line-xlsx/AX-24-6B.xlsx": "308af6a779dcbf585f15c17d0412d83a94b4cced24ce85ea58588b9f68e593da",
    "line-xlsx/AX-24-7B.xlsx": "d670b3bb4591b46c423381076ab86fe397aa2e1d59eb7fe296f0214a360da54e",
    "flow-xlsx/AX-24-4B.xlsx": "5215d13828ff984496327cccf542a3e1ec3c808b0a86228b0a8785002ab2b35d",
    "flow-xlsx/AX-24-5B.xlsx": "615002fd307b12b22f7bd59994347e78e7b29438ce0ae7fc83a23777e0552423",
    "flow-xlsx/AX-24-6B.xlsx": "d4ac27580cfc0622a4f3e9f81ac11c2a172dc6c76f81d30afa776af1e0cd344c",
    "flow-xlsx/AX-24-7B.xlsx": "9b9ae139ac9723a955422901bf6eeda4c29eaedc2b2cc038737bb2b3baca55cb",
}


def cli(*args):
    r = subprocess.run([CLI, *args], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"brovik-cli {' '.join(args)}: {r.stderr}")


def digest(path):
    h = hashlib.sha256()
    if path.endswith(".xlsx"):
        with zipfile.ZipFile(path) as z:
            for info in z.infolist():
                h.update(info.filename.encode() + b"\0" + z.read(info) + b"\0")
    else:
        with open(path, "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def make(tmp):
    os.chdir(tmp)
    cli("import", os.path.join(EXAMPLES, "example.xlsx"), "--project", "run.Brovik", "--quiet")
    cli("interpolate", "--project", "run.Brovik", "--options", os.path.join(EXAMPLES, "interpolation-options.json"),
        "--quiet")
    with open(os.path.join(EXAMPLES, "map-lines.json")) as f:
        pages = {"Efficiency": json.load(f)}
    with open("pages.json", "w") as f:
        json.dump(pages, f)
    subprocess.run(["cp", "run.Brovik", "lines.Brovik"], check=True)
    cli("lines", "--project", "lines.Brovik", "--node", RUN, "--lines", "pages.json", "--quiet")
    by_line = {"x": "Static Pressure", "xValue": "(min,max,0.25)", "y": "RPM / Blade Pitch",
               "yValue": "(min,max,1)", "props": list(range(9)), "path": "unused"}
    by_flow = {"x": "Static Pressure", "xValue": "(0.25,3,0.25)", "y": "Volume Flow",
               "yValue": "(1000,6000,250)", "props": [0, 2, 3, 5, 8], "path": "unused"}
    for name, settings, fmt in (("line-xls", by_line, "xls"), ("line-xlsx", by_line, "xlsx"),
                                ("flow-xlsx", by_flow, "xlsx")):
        with open(name + ".json", "w") as f:
            json.dump(settings, f)
        os.mkdir(name)
        cli("catalog", "--project", "run.Brovik", "--node", RUN, "--settings", name + ".json", "--out", name,
            "--format", fmt, "--quiet")
    for fmt in ("xls", "xlsx"):
        cli("export-input", "--project", "run.Brovik", "--node", json.dumps(["Input Data", "AX-24 Series"]),
            "--out", "input." + fmt, "--quiet")
    files = ["run.Brovik", "lines.Brovik", "input.xls", "input.xlsx"]
    for folder in ("line-xls", "line-xlsx", "flow-xlsx"):
        files += [os.path.join(folder, n) for n in sorted(os.listdir(folder))]
    return {f: digest(f) for f in files}


with tempfile.TemporaryDirectory() as tmp:
    got = make(tmp)
if os.environ.get("BROVIK_PRINT_DIGESTS"):
    for name, d in got.items():
        print(f'    "{name}": "{d}",')
    sys.exit(0)
changed = [n for n in sorted(set(got) | set(EXPECTED)) if got.get(n) != EXPECTED.get(n)]
for n in changed:
    print(f"FAIL: {n}: {got.get(n)} != {EXPECTED.get(n)}")
sys.exit(1 if changed else 0)
