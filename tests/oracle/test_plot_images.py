# SPDX-License-Identifier: GPL-3.0-or-later
"""brovik-cli plot writes images that independent readers open: the PNG read
by matplotlib's image reader at the asked size, the SVG parsed as XML with
every drawn curve inside the plot area (curves are clipped before drawing,
so no SVG reader has to honour clip paths). Bad requests fail with a message."""
import json
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import cbor2
import matplotlib

matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]
SVG = "{http://www.w3.org/2000/svg}"
FAN = "Input Data/Example/AX-24-4B"
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True)


def matrix(text):
    m = re.match(r"matrix\(([^)]*)\)", text or "")
    return [float(v) for v in m.group(1).split(",")] if m else [1, 0, 0, 1, 0, 0]


def svg_curves(path):
    """The plot area (the white rectangle) and the points of every polyline
    drawn wider than the axes' 1-pixel lines, in figure coordinates."""
    root = ET.parse(path).getroot()
    area = None
    curves = []
    for g in root.iter(SVG + "g"):
        a, b, c, d, e, f = matrix(g.get("transform"))
        for rect in g.findall(SVG + "rect"):
            if g.get("fill") == "#ffffff":
                x, y = float(rect.get("x")) + e, float(rect.get("y")) + f
                area = (x, y, x + float(rect.get("width")), y + float(rect.get("height")))
        if float(g.get("stroke-width", "1")) < 1.5:
            continue
        for pl in g.findall(SVG + "polyline"):
            pts = [tuple(map(float, p.split(","))) for p in pl.get("points").split()]
            curves.append([(a * x + c * y + e, b * x + d * y + f) for x, y in pts])
    return root, area, curves


with tempfile.TemporaryDirectory() as tmp:
    project = os.path.join(tmp, "p.Brovik")
    r = run("import", os.path.join(SRC, "examples", "example.xlsx"), "--name", "Example", "--project", project)
    check(r.returncode == 0, "import: " + r.stderr)

    png = os.path.join(tmp, "fan.png")
    r = run("plot", "--project", project, "--node", FAN, "--page", "Pressure", "--out", png, "--size", "900x600")
    check(r.returncode == 0 and r.stderr == "", "plot png: " + r.stderr)
    img = mpimg.imread(png)
    check(img.shape[:2] == (600, 900), f"png size {img.shape}")
    check(abs(img[2, 2, 0] - 0xF3 / 255) < 1e-3, "figure background is bglight")
    check((img[:, :, :3].max(axis=2) < 0.2).sum() > 2000, "black curves drawn")

    # A name without an extension gets ".png".
    r = run("plot", "--project", project, "--node", FAN + "/30.0", "--page", "Power", "--out",
            os.path.join(tmp, "line"), "--size", "400x300")
    check(r.returncode == 0 and os.path.exists(os.path.join(tmp, "line.png")), "plot without extension")

    # Log y starts at 1 and cuts most of the pressure curves: none may leave the plot area.
    for options in ["", "grid,xlog,ylog"]:
        svg = os.path.join(tmp, f"fan{options}.svg")
        r = run("plot", "--project", project, "--node", FAN, "--page", "Pressure", "--out", svg,
                "--size", "900x600", *(["--options", options] if options else []))
        check(r.returncode == 0, "plot svg: " + r.stderr)
        root, area, curves = svg_curves(svg)
        check(root.get("viewBox") == "0 0 900 600", "svg viewBox " + str(root.get("viewBox")))
        check(area is not None, "svg has the white plot area")
        check(len(curves) >= 6, f"svg curves {len(curves)} ({options})")
        x0, y0, x1, y1 = area
        outside = [p for c in curves for p in c if not (x0 - 1 <= p[0] <= x1 + 1 and y0 - 1 <= p[1] <= y1 + 1)]
        check(not outside, f"svg points outside the plot area ({options}): {outside[:3]}")
        texts = [t.text for t in root.iter(SVG + "text")]
        check("Input Data: Static Pressure" in texts, "svg title")

    # A point of a line, on the efficiency page.
    r = run("plot", "--project", project, "--node", FAN + "/30.0", "--point", "2", "--page", "Efficiency",
            "--out", os.path.join(tmp, "point.svg"))
    check(r.returncode == 0, "plot point: " + r.stderr)
    root = ET.parse(os.path.join(tmp, "point.svg")).getroot()
    check(root.get("viewBox") == "0 0 1600 1000", "default size")

    # Failures: a missing node, an unknown page, an unwritable file.
    r = run("plot", "--project", project, "--node", FAN + "/99.0", "--out", os.path.join(tmp, "x.png"))
    check(r.returncode == 1 and "No node" in r.stderr, "missing node: " + r.stderr)
    r = run("plot", "--project", project, "--node", FAN, "--page", "Speed", "--out", os.path.join(tmp, "x.png"))
    check(r.returncode == 2, "unknown page exits 2")
    r = run("plot", "--project", project, "--node", FAN, "--out", os.path.join(tmp, "none", "x.png"))
    check(r.returncode == 1 and r.stderr.strip() == "Cannot write %s: the folder does not exist" %
          os.path.join(tmp, "none", "x.png"), "unwritable: " + r.stderr)
    r = run("plot", "--project", project, "--node", FAN, "--out", os.path.join(tmp, "x.png"), "--options", "zoom")
    check(r.returncode == 2, "unknown option exits 2")

    # A processed fan: the map of the page as its entry stores it. A line
    # setting that cannot be drawn is said on stderr with exit 1, and the rest
    # of the map is still written.
    opts = {"Interpolation Name": "Run", "Angle Interpolation": ["Example"], "Angle Steps": "2",
            "Angle Method": "cubic", "Performance Steps": "25", "Performance Method": "cubic",
            "Extrapolate Flow": False, "Extrapolate Pressure": False, "RPM Interpolation": [],
            "RPM Steps": "100", "RPM Method": "cubic", "Min RPM": "500", "Max RPM": "4000"}
    opts_path = os.path.join(tmp, "options.json")
    with open(opts_path, "w") as f:
        json.dump(opts, f)
    r = run("interpolate", "--project", project, "--options", opts_path)
    check(r.returncode == 0, "interpolate: " + r.stderr)
    with open(project, "rb") as f:
        tree = cbor2.load(f)
    fan = tree["Processed Data"]["Run"]["Example"]["AX-24-4B"]
    line = {"Prop": "Blade Angle", "Range": "(min,max,5)", "Interpol": "Linear", "Label": "Show", "Tolerance": "0",
            "Color": "#ff0000", "Close": "Automatic", "Active": True, "lw": "2", "ls": "Solid", "Precision": "0.1"}
    fan["Entries"][0]["properties"] = {"0": line}
    fan["Entries"][1]["properties"] = {"0": dict(line, Range="not a range"), "1": line}
    with open(project, "wb") as f:
        cbor2.dump(tree, f)
    PFAN = "Processed Data/Run/Example/AX-24-4B"
    good, bad = os.path.join(tmp, "map.png"), os.path.join(tmp, "bad.png")
    r = run("plot", "--project", project, "--node", PFAN, "--page", "Pressure", "--out", good, "--size", "900x600")
    check(r.returncode == 0 and r.stderr == "", "processed map: " + r.stderr)
    if os.path.exists(good):
        img = mpimg.imread(good)
        red = (img[:, :, 0] > 0.8) & (img[:, :, 1] < 0.3) & (img[:, :, 2] < 0.3)
        check(img.shape[:2] == (600, 900) and red.sum() > 200, "processed map shows the red blade-angle curves")
    r = run("plot", "--project", project, "--node", PFAN, "--page", "Power", "--out", bad)
    check(r.returncode == 1 and r.stderr.strip() != "" and os.path.exists(bad), "bad line setting: " + r.stderr)
    r = run("plot", "--project", project, "--node", "Processed Data/Run/Example", "--out", bad)
    check(r.returncode == 1 and "Processed Data" in r.stderr, "processed family refused: " + r.stderr)

print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
