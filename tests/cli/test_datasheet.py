# SPDX-License-Identifier: GPL-3.0-or-later
"""brovik-cli datasheet writes one page: a vector PDF of A4 (Metric fans) or
Letter (Imperial) with the sheet's title in its metadata and text that
pdftotext reads, holding the fan, its family and the operating point's values
as select gives them, at the sheet's decimals; PNG and SVG of the same page;
the customer's units and site air as select takes them; refusals with their
causes. The rendered PNG is kept when BROVIK_KEEP_SHEET names a file."""
import json
import os
import shutil
import subprocess
import sys
import tempfile

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]
failures = []

# The sheet's decimals per unit (flow, pressure, power) and per property.
DECIMALS = {"CFM": 0, "m3/s": 3, "m3/h": 0, "l/s": 1, "Pa": 1, "kPa": 4, "mm w.g.": 2, "in.w.g.": 3,
            "kW": 3, "W": 0, "HP": 4}
OTHER = {"Total Efficiency": 0, "Static Efficiency": 0, "FEI": 2, "Noise": 0}


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True)


def shown(key, value, units):
    if key == "Motor Efficiency":  # a fraction, shown in percent
        return f"{100 * value:.1f}"
    d = DECIMALS[units[key]] if key in ("Volume Flow", "Static Pressure", "Total Pressure", "Power") else OTHER[key]
    text = f"{value:.{d}f}"
    return "0" if text.strip("-0.") == "" and d == 0 else text


def pdf_fields(path):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True)
    return info.returncode, dict((k.strip(), v.strip()) for k, v in
                                 (line.split(":", 1) for line in info.stdout.splitlines() if ":" in line))


with tempfile.TemporaryDirectory() as tmp:
    project = os.path.join(tmp, "Customer.Brovik")
    r = run("import", os.path.join(SRC, "examples", "example.xlsx"), "--project", project)
    check(r.returncode == 0, "import: " + r.stderr)
    r = run("interpolate", "--project", project, "--options", os.path.join(SRC, "examples", "interpolation-options.json"))
    check(r.returncode == 0, "interpolate: " + r.stderr)
    run_name = "Interpolation 1"

    # A duty point inside the map: the middle of a fan's middle line.
    tree = json.loads(run("dump", "--project", project).stdout)
    families = {k: v for k, v in tree["Processed Data"][run_name].items() if isinstance(v, dict)}
    family = next(iter(families))
    fans = {k: v for k, v in families[family].items() if isinstance(v, dict)}
    fan = next(iter(fans))
    data = fans[fan]["data"]
    line = len(data[0][0]) // 2
    point = len(data) // 2
    q, p = data[point][0][line], data[point][1][line]
    units_system = fans[fan]["Units"]
    imperial = units_system == "Imperial"
    duty = ["--project", project, "--run", run_name, "--flow", repr(q), "--pressure", repr(p)]
    # The same duty point in m3/h and Pa, at a site of 0.9 times standard air.
    q_si = q * (0.00047194745 if imperial else 1.0) * 3600
    p_si = p * (248.84 if imperial else 1.0) * 0.9
    duty_si = ["--project", project, "--run", run_name, "--flow", repr(q_si), "--pressure", repr(p_si)]

    cases = [
        ("own units", duty, [], "Letter" if imperial else "A4"),
        ("site air, customer units", duty_si,
         ["--density", "0.0675" if imperial else "1.08", "--flow-unit", "m3/h", "--pressure-unit", "Pa",
          "--power-unit", "kW"], "A4"),
    ]
    for tag, point, extra, paper in cases:
        out = json.loads(run("select", *point, *extra, "--all").stdout)
        c = next(c for c in out if c["Fan"] == fan and c["Family"] == family)
        check(c["In Range"] or "Reason" not in c, f"{tag}: the fan misses the duty point: {c}")
        if paper == "A4" and imperial:
            extra = extra + ["--page", "A4"]
        pdf = os.path.join(tmp, "sheet.pdf")
        r = run("datasheet", *point, "--fan", fan, *extra, "--heading", "Example Fans Ltd", "--out", pdf)
        check(r.returncode == 0 and r.stderr == "", f"{tag}: datasheet: {r.stderr}")
        rc, fields = pdf_fields(pdf)
        check(rc == 0 and fields.get("Pages") == "1", f"{tag}: one page: {fields}")
        check(fields.get("Title") == f"Data Sheet: {family} / {fan}", f"{tag}: title {fields.get('Title')!r}")
        size = fields.get("Page size", "")
        check(("letter" in size) if paper == "Letter" else ("A4" in size), f"{tag}: paper {size!r}")
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True).stdout
        for word in (fan, family, "Example Fans Ltd", "Customer", "Operating Point"):
            check(word in text, f"{tag}: {word!r} not in the text")
        for key in ("Volume Flow", "Static Pressure", "Total Pressure", "Power", "Total Efficiency",
                    "Static Efficiency", "Motor Efficiency", "FEI", "Noise"):
            want = shown(key, c[key], c["Units"])
            check(want in text, f"{tag}: {key} {want} (select: {c[key]!r}) not in the text")
        for unit in set(c["Units"][k] for k in ("Volume Flow", "Static Pressure", "Power")):
            check(unit in text, f"{tag}: unit {unit} not in the text")
        density = f"{c['Density']:.{4 if units_system == 'Imperial' else 3}f}"
        check(density in text, f"{tag}: density {density} not in the text")
        # Vector: the page's text is text, and no full-page image stands in for it.
        images = subprocess.run(["pdfimages", "-list", pdf], capture_output=True, text=True).stdout
        check(len(images.splitlines()) <= 2, f"{tag}: images in the PDF:\n{images}")

    png = os.path.join(tmp, "sheet.png")
    r = run("datasheet", *duty, "--fan", fan, "--out", png)
    check(r.returncode == 0, "png: " + r.stderr)
    with open(png, "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "png signature")
    if os.environ.get("BROVIK_KEEP_SHEET"):
        shutil.copy(png, os.environ["BROVIK_KEEP_SHEET"])
    svg = os.path.join(tmp, "sheet.svg")
    r = run("datasheet", *duty, "--fan", fan, "--out", svg)
    with open(svg, encoding="utf-8") as f:
        body = f.read()
    check(r.returncode == 0 and "<svg" in body and f"Data Sheet: {family} / {fan}" in body, "svg: " + r.stderr)

    # A broken limit does not withhold the sheet: its reason is among the notes.
    r = run("datasheet", *duty, "--fan", fan, "--max-noise", "10", "--out", pdf)
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
    check(r.returncode == 0 and "above the limit 10.0 dB(A)" in " ".join(text.split()),
          f"limit note: {r.stderr!r}")

    # Refusals: an unknown fan, a fan that misses the duty point, a type, a unit.
    r = run("datasheet", *duty, "--fan", "No Such Fan", "--out", pdf)
    check(r.returncode == 1 and "No Such Fan" in r.stderr, f"unknown fan: {r.returncode} {r.stderr!r}")
    far = ["--project", project, "--run", run_name, "--flow", repr(q * 100), "--pressure", repr(p)]
    r = run("datasheet", *far, "--fan", fan, "--out", pdf)
    check(r.returncode == 1 and "does not reach" in r.stderr, f"missed duty: {r.returncode} {r.stderr!r}")
    r = run("datasheet", *duty, "--fan", fan, "--out", os.path.join(tmp, "sheet.docx"))
    check(r.returncode == 2 and ".docx" in r.stderr, f"type: {r.returncode} {r.stderr!r}")
    r = run("datasheet", *duty, "--fan", fan, "--flow-unit", "gpm", "--out", pdf)
    check(r.returncode == 2 and "gpm" in r.stderr, f"unit: {r.returncode} {r.stderr!r}")

if failures:
    sys.exit(f"{len(failures)} failures")
print("data sheets as expected")
