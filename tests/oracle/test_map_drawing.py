# SPDX-License-Identifier: GPL-3.0-or-later
"""Performance maps of the bundled example drawn by `brovik-cli plot --out
map.json --lines LINES.json` and checked on the drawing as data: every drawn
iso-line point lies inside the family's envelope (efficiency, power, noise
and FEI lines, "Exact", each closing choice), labels show their values (never
"0" for a value that is not zero), no two labels overlap and none leaves the
plot area, and a Metric fan's axes carry its own units. Bad line files are
refused with a message."""
import json
import os
import subprocess
import sys
import tempfile

import numpy as np
import openpyxl
from matplotlib.path import Path

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def cli(*args, ok=True):
    res = subprocess.run([CLI, *args], capture_output=True, text=True)
    if ok and res.returncode != 0:
        raise SystemExit("brovik-cli %s failed: %s" % (" ".join(args), res.stderr))
    return res


def processed_project(tmp, workbook, name):
    project = os.path.join(tmp, name + ".Brovik")
    cli("import", workbook, "--project", project)
    options = {"Interpolation Name": "Run", "Angle Interpolation": ["AX-24 Series"], "Angle Steps": "1",
               "Angle Method": "cubic", "Performance Steps": "100", "Performance Method": "cubic",
               "Extrapolate Flow": False, "Extrapolate Pressure": True, "RPM Interpolation": [],
               "RPM Steps": "100", "RPM Method": "linear", "Min RPM": "", "Max RPM": ""}
    opt = os.path.join(tmp, "options.json")
    with open(opt, "w") as f:
        json.dump(options, f)
    cli("interpolate", "--project", project, "--options", opt)
    return project


def line(prop, rng, close="Automatic", kind="Cubic", tol="2", color="#1f77b4"):
    return {"Prop": prop, "Range": rng, "Interpol": kind, "Label": "Show", "Tolerance": tol, "Color": color,
            "Close": close, "Active": True, "lw": "2", "ls": "Solid", "Precision": "0.1", "Method": "Exact"}


def envelope(d, xp, yp):
    """The outline through the first line, the last points, the last line
    backwards and the first points backwards, as the map clips to it."""
    P, L = d.shape[0], d.shape[2]
    pts = [(d[i, xp, 0], d[i, yp, 0]) for i in range(P)]
    pts += [(d[P - 1, xp, l], d[P - 1, yp, l]) for l in range(1, L)]
    pts += [(d[i, xp, L - 1], d[i, yp, L - 1]) for i in range(P - 2, -1, -1)]
    pts += [(d[0, xp, l], d[0, yp, l]) for l in range(L - 2, 0, -1)]
    return np.array([p for p in pts if np.all(np.isfinite(p))])


def outside(poly, x, y):
    """How far points lie outside the polygon, relative to its spans."""
    span = poly.max(axis=0) - poly.min(axis=0)
    p = poly / span
    q = np.column_stack([x, y]) / span
    inside = Path(p).contains_points(q)
    a, b = p, np.roll(p, -1, axis=0)
    e = b - a
    w = q[:, None, :] - a[None, :, :]
    t = np.clip((w * e).sum(-1) / np.maximum((e * e).sum(-1), 1e-300), 0, 1)
    dist = np.linalg.norm(w - t[..., None] * e, axis=-1).min(axis=1)
    return np.where(inside, 0.0, dist)


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


def check_map(project, fan, lines, page, tag, least=10):
    tmp = os.path.dirname(project)
    lf = os.path.join(tmp, "lines.json")
    with open(lf, "w") as f:
        json.dump(lines, f)
    out = os.path.join(tmp, "map.json")
    res = cli("plot", "--project", project, "--node", json.dumps(fan), "--page", page, "--out", out,
              "--lines", lf, ok=False)
    check(res.returncode == 0, "%s: plot failed: %s" % (tag, res.stderr))
    with open(out) as f:
        doc = json.load(f)
    dump = json.loads(cli("dump", "--project", project, "--node", json.dumps(fan)).stdout)
    d = np.array([[[np.nan if v is None else v for v in row] for row in pt] for pt in dump["data"]], float)
    poly = envelope(d, 0, 1)
    isos = [it for it in doc["items"] if it["kind"] == "line" and it["role"] == "iso"]
    check(len(isos) >= least, "%s: only %d iso-lines drawn" % (tag, len(isos)))
    for it in isos:
        worst = outside(poly, np.array(it["x"]), np.array(it["y"])).max()
        check(worst < 1e-7, "%s: %s %s leaves the family by %g" % (tag, it["property"], it["value"], worst))
    texts = [it for it in doc["items"] if it["kind"] == "text"]
    check(len(texts) >= least, "%s: only %d labels" % (tag, len(texts)))
    left, top, right, bottom = doc["frame"]
    for k, t in enumerate(texts):
        b = t["box"]
        check(left <= b[0] and b[2] <= right and top <= b[1] and b[3] <= bottom,
              "%s: label %r outside the plot area" % (tag, t["text"]))
        for u in texts[:k]:
            check(not overlaps(b, u["box"]), "%s: labels %r and %r overlap" % (tag, t["text"], u["text"]))
    iso_values = {(it["property"], it["value"]) for it in isos}
    for t in (t for t in texts if t["role"] == "iso-label"):
        check(not t["text"].startswith("0 "), "%s: label %r" % (tag, t["text"]))
    return doc, iso_values


with tempfile.TemporaryDirectory() as tmp:
    project = processed_project(tmp, os.path.join(SRC, "examples", "example.xlsx"), "example")
    fans = [k for k in json.loads(cli("dump", "--project", project, "--node", json.dumps(["Processed Data", "Run",
                                      "AX-24 Series"])).stdout) if k.startswith("AX-24")]
    check(len(fans) == 4, "example fans: %r" % fans)
    maps = 0
    for close in ("Automatic", "Always", "Along Limits"):
        lines = {"0": line("Blade Angle", "(min,max,5)", tol="0", kind="Linear", color="#000000"),
                 "1": line("Total Efficiency", "(40,75,5)", close),
                 "2": line("Power", "(min,max,0.25)", close, color="#d62728")}
        noise = {"0": lines["0"], "1": line("Noise", "(min,max,2)", close, color="#2ca02c"),
                 "2": line("FEI", "(0.6,1.5,0.1)", close, kind="Quadratic", color="#9467bd")}
        for fan in fans:
            path = ["Processed Data", "Run", "AX-24 Series", fan]
            doc, values = check_map(project, path, lines, "Efficiency", "%s %s" % (fan, close))
            check_map(project, path, noise, "Noise", "%s %s noise" % (fan, close))
            maps += 2
            borders = [it for it in doc["items"] if it.get("role") == "border"]
            check(len(borders) == (1 if close == "Along Limits" else 0), "%s: %d borders" % (close, len(borders)))
            check(any(v[0] == "Power" and 0 < v[1] < 1 for v in values), "power lines below 1 HP drawn")
            labels = {t["text"] for t in doc["items"] if t["kind"] == "text"}
            check(any(t.endswith("[HP]") and t.startswith("0.") for t in labels), "power labels keep decimals")

    # A Metric fan: the same workbook with the keyword sheet saying so (the
    # numbers then make other efficiencies; only the units matter here).
    wb = openpyxl.load_workbook(os.path.join(SRC, "examples", "example.xlsx"))
    for row in wb["Brovik"].iter_rows():
        for c in row:
            if c.value == "Imperial":
                c.value = "Metric"
    metric = os.path.join(tmp, "metric.xlsx")
    wb.save(metric)
    mproject = processed_project(tmp, metric, "metric")
    path = ["Processed Data", "Run", "AX-24 Series", fans[0]]
    doc, _ = check_map(mproject, path, {"0": line("Power", "(min,max,0.25)")}, "Efficiency", "metric", least=3)
    check(doc["xlabel"] == "Volume Flow [m3/s]" and doc["ylabel"] == "Static Pressure [Pa]",
          "metric axes: %r %r" % (doc["xlabel"], doc["ylabel"]))
    check(any(t["text"].endswith("[kW]") for t in doc["items"] if t["kind"] == "text"), "metric power labels")

    # Line files that cannot be used are refused with a message.
    bad = os.path.join(tmp, "bad.json")
    for content in ("[1, 2]", '{"0": {"Range": "(1,2,1)"}}', "{not json"):
        with open(bad, "w") as f:
            f.write(content)
        res = cli("plot", "--project", project, "--node", json.dumps(path), "--out", os.path.join(tmp, "x.json"),
                  "--lines", bad, ok=False)
        check(res.returncode != 0 and res.stderr.strip(), "bad lines %r accepted" % content)
    print("maps checked:", maps + 1)

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("ok")
