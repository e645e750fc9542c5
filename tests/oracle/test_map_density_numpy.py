# SPDX-License-Identifier: GPL-3.0-or-later
"""Maps at site air: `brovik-cli plot --density RHO` against numpy.

The example fan is processed, its site-air data made with numpy by the
selection reference's rule for a point (pressures and power times
r = rho/rho_std, sound power + 20 log10 r, efficiencies, motor efficiency and
the FEI of ANSI/AMCA 208 at site air recomputed), and the drawing as data
(--out .json) checked against it: the blade-angle curves (drawn as they are,
linear without smoothing) are the site lines in the chart's axes (pressure and
power times r, the same flow); every point of an iso-line of efficiency,
power, noise or FEI lies on an edge of the site grid where the site value is
the line's; efficiency iso-lines are the standard map's with pressures times
r. The title names the air. Without a density nothing changes: an empty
"Density" draws the same bytes as none, and the standard density the same
lines as none. Bad values are usage errors.
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import cbor2
import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import selection_reference as ref  # noqa: E402

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]
RHO = 0.065  # lb/ft3: the example fan is Imperial
R = RHO / 0.075
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def cli(*args, ok=True):
    res = subprocess.run([CLI, *args], capture_output=True, text=True, timeout=300)
    if ok and res.returncode != 0:
        raise SystemExit("brovik-cli %s failed: %s" % (" ".join(args), res.stderr))
    return res


def line(prop, rng, color="#000000"):
    """A line drawn as found: linear, no smoothing."""
    return {"Prop": prop, "Range": rng, "Interpol": "Linear", "Label": "Show", "Tolerance": "0", "Color": color,
            "Close": "Automatic", "Active": True, "lw": "1", "ls": "Solid", "Precision": "0.1", "Method": "Exact"}


def site_data(d, settings):
    """The processed fan at site air, point by point as the selection reference rates one."""
    s = d.copy()
    for i in range(s.shape[0]):
        for l in range(s.shape[2]):
            p = s[i, :, l]
            if np.isnan(p[0]):
                continue
            p[[1, 2, 5]] *= R
            p[4] += 20.0 * math.log10(R)
            ref.derive_point(p, settings, R)
    return s


def edges(x, y):
    """The grid's cell edges along the lines and across them: (a, b) index pairs and their ends."""
    n, m = x.shape
    idx = np.arange(n * m).reshape(n, m)
    pairs = np.concatenate([np.column_stack([idx[:-1].ravel(), idx[1:].ravel()]),
                            np.column_stack([idx[:, :-1].ravel(), idx[:, 1:].ravel()])])
    return pairs, x.ravel(), y.ravel()


def off_value(item, grid, z, span):
    """The largest miss of the line's value over its points, each read on the grid edge it lies on."""
    pairs, gx, gy = grid
    zf = z.ravel()
    ax, ay, bx, by = gx[pairs[:, 0]] / span[0], gy[pairs[:, 0]] / span[1], gx[pairs[:, 1]] / span[0], gy[pairs[:, 1]] / span[1]
    ex, ey = bx - ax, by - ay
    worst = 0.0
    for px, py in zip(np.array(item["x"]) / span[0], np.array(item["y"]) / span[1]):
        with np.errstate(all="ignore"):
            t = np.clip(((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0)
        dist = np.hypot(ax + t * ex - px, ay + t * ey - py)
        near = np.isfinite(dist) & (dist < 1e-9)
        if not near.any():
            return math.inf
        v = zf[pairs[near, 0]] + t[near] * (zf[pairs[near, 1]] - zf[pairs[near, 0]])
        worst = max(worst, float(np.nanmin(np.abs(v - item["value"]))))
    return worst


def gap_to(p, q):
    """The largest distance of a point of polyline p from polyline q."""
    a, e = q[:-1], q[1:] - q[:-1]
    worst = 0.0
    for pt in p:
        with np.errstate(all="ignore"):
            t = np.nan_to_num(np.clip(((pt - a) * e).sum(1) / (e * e).sum(1), 0.0, 1.0))
        worst = max(worst, float(np.min(np.linalg.norm(a + t[:, None] * e - pt, axis=1))))
    return worst


def draw(project, fan, page, out, *extra):
    res = cli("plot", "--project", project, "--node", json.dumps(fan), "--page", page, "--out", out, *extra, ok=False)
    check(res.returncode == 0, "plot %s %s: %s" % (page, extra, res.stderr))
    if out.endswith(".json"):
        with open(out) as f:
            return json.load(f)
    with open(out, "rb") as f:
        return f.read()


def items(doc, role, prop=None):
    return [it for it in doc["items"] if it.get("role") == role and (prop is None or it.get("property") == prop)]


with tempfile.TemporaryDirectory() as tmp:
    project = os.path.join(tmp, "example.Brovik")
    cli("import", os.path.join(SRC, "examples", "example.xlsx"), "--project", project)
    cli("interpolate", "--project", project, "--options", os.path.join(SRC, "examples", "interpolation-options.json"))
    fan = ["Processed Data", "Interpolation 1", "AX-24 Series", "AX-24-5B"]
    record = json.loads(cli("dump", "--project", project, "--node", json.dumps(fan)).stdout)
    d = np.array([[[np.nan if v is None else v for v in row] for row in pt] for pt in record["data"]], float)
    angles = [float(a) for a in np.ravel(record["Interpolation Angles"])]
    site = site_data(d, ref.anchor.settings(record))

    # Standard values whose site values are round: power w/r is w at the site, noise v - 20 log10 r is v.
    power = [0.5, 0.75, 1.0]
    noise = [70.0, 75.0, 80.0]
    lines = {"0": line("Blade Angle", "(min,max,5)"), "1": line("Total Efficiency", "(45,70,5)", "#0072B2"),
             "2": line("Power", ", ".join(map(repr, power)), "#D55E00"),
             "3": line("Noise", ", ".join(map(repr, noise)), "#009E73"),
             "4": line("FEI", "(0.8,1.4,0.2)", "#CC79A7")}
    lines_file = os.path.join(tmp, "lines.json")
    with open(lines_file, "w") as f:
        json.dump(lines, f)
    std_lines = dict(lines)
    std_lines["2"] = line("Power", ", ".join(repr(w / R) for w in power), "#D55E00")
    std_lines["3"] = line("Noise", ", ".join(repr(v - 20.0 * math.log10(R)) for v in noise), "#009E73")
    std_file = os.path.join(tmp, "std-lines.json")
    with open(std_file, "w") as f:
        json.dump(std_lines, f)

    at_site = draw(project, fan, "Pressure", os.path.join(tmp, "site.json"), "--lines", lines_file, "--density", repr(RHO))
    standard = draw(project, fan, "Pressure", os.path.join(tmp, "std.json"), "--lines", std_file)
    check(at_site["title"] == "Air of 0.065 lb/ft3", "site title %r" % at_site["title"])
    check(standard["title"] == "", "standard title %r" % standard["title"])

    # Blade-angle curves: the site lines, pressures times r at the same flow.
    curves = items(at_site, "curve")
    check(len(curves) >= 5, "%d curves at site air" % len(curves))
    for it in curves:
        l = angles.index(it["value"])
        ok = np.allclose(it["x"], d[:, 0, l], rtol=1e-12) and np.allclose(it["y"], site[:, 1, l], rtol=1e-12)
        check(ok, "curve %s is not the site line" % it["value"])
        check(np.allclose(it["y"], R * d[:, 1, l], rtol=1e-12), "curve %s: pressure not times r" % it["value"])

    # Iso-lines: every point on the site grid at the line's value.
    grid = edges(d[:, 0, :], site[:, 1, :])
    span = (np.nanmax(d[:, 0, :]), np.nanmax(site[:, 1, :]))
    for prop, q, tol in (("Total Efficiency", 3, 1e-6), ("Power", 2, 1e-9), ("Noise", 4, 1e-6), ("FEI", 8, 1e-7)):
        drawn = items(at_site, "iso", prop)
        values = sorted({it["value"] for it in drawn})
        check(len(values) >= 2, "%s: only %s drawn at site air" % (prop, values))
        worst = max((off_value(it, grid, site[:, q, :], span) for it in drawn), default=math.inf)
        check(worst < tol, "%s: iso-lines miss the site values by %g" % (prop, worst))
    check(sorted({it["value"] for it in items(at_site, "iso", "Power")}) == power, "site power lines")

    # Efficiency, power and noise lines: the standard map's with pressures
    # times r (the same polylines, give or take a point repeated where a line
    # meets the family's border).
    for prop in ("Total Efficiency", "Power", "Noise"):
        a, b = items(standard, "iso", prop), items(at_site, "iso", prop)
        check(len(a) == len(b) and len(a) >= 2, "%s: %d pieces at standard air, %d at site air" % (prop, len(a), len(b)))
        for u, v in zip(a, b):
            p = np.column_stack([u["x"], R * np.array(u["y"])]) / span
            q = np.column_stack([v["x"], v["y"]]) / span
            gap = max(gap_to(p, q), gap_to(q, p))
            check(gap < 1e-9, "%s %s: the site line is the standard one times r but for %g" % (prop, v["value"], gap))
    check([it["value"] for it in items(standard, "iso", "Noise")] ==
          [it["value"] - 20.0 * math.log10(R) for it in items(at_site, "iso", "Noise")], "site noise values")

    # Power on the y axis: times r.
    with open(project, "rb") as f:
        tree = cbor2.load(f)
    root = tree.value if isinstance(tree, cbor2.CBORTag) else tree
    node = root
    for key in fan:
        node = node[key]
    node["Entries"][1]["axis"].update({"Ychoice": "Power", "Ylab": "Power [HP]"})
    power_project = os.path.join(tmp, "power.Brovik")
    with open(power_project, "wb") as f:
        cbor2.dump(tree, f)
    power_map = draw(power_project, fan, "Power", os.path.join(tmp, "power.json"), "--density", repr(RHO))
    drawn = items(power_map, "curve")
    check(len(drawn) >= 5, "%d power curves" % len(drawn))
    for it in drawn:
        l = angles.index(it["value"])
        check(np.allclose(it["y"], R * d[:, 2, l], rtol=1e-12) and np.allclose(it["y"], site[:, 2, l], rtol=1e-12),
              "power curve %s is not times r" % it["value"])

    # Without a density nothing changes: an empty "Density" is standard air,
    # and the standard density draws what none draws, with the air in the title.
    node["Entries"][1]["axis"]["Density"] = ""
    empty_project = os.path.join(tmp, "empty.Brovik")
    with open(empty_project, "wb") as f:
        cbor2.dump(tree, f)
    for page in ("Pressure", "Power"):
        a = draw(power_project, fan, page, os.path.join(tmp, "a.png"))
        b = draw(empty_project, fan, page, os.path.join(tmp, "b.png"))
        check(a == b, "%s: an empty Density changes the picture" % page)
    plain = draw(project, fan, "Efficiency", os.path.join(tmp, "plain.json"))
    same_air = draw(project, fan, "Efficiency", os.path.join(tmp, "same.json"), "--density", "0.075")
    check(same_air["title"] == "Air of 0.075 lb/ft3", "title at the standard density %r" % same_air["title"])
    drawn_lines = [[it for it in doc["items"] if it["kind"] == "line"] for doc in (plain, same_air)]
    check(drawn_lines[0] == drawn_lines[1] and len(drawn_lines[0]) > 10, "the standard density draws other lines")

    # Bad values: usage errors, nothing written.
    out = os.path.join(tmp, "bad.png")
    for bad in ("0", "-1", "thin", "inf", "nan", ""):
        res = cli("plot", "--project", project, "--node", json.dumps(fan), "--out", out, "--density", bad, ok=False)
        check(res.returncode == 2 and res.stderr.startswith("--density must be a number greater than 0\n"),
              "--density %r: exit %d, %r" % (bad, res.returncode, res.stderr))
    res = cli("plot", "--project", project, "--node", json.dumps(["Input Data", "AX-24 Series", "AX-24-5B"]),
              "--out", out, "--density", "1", ok=False)
    check(res.returncode == 1 and res.stderr == '--density needs a fan under "Processed Data".\n',
          "--density on an input fan: exit %d, %r" % (res.returncode, res.stderr))
    check(not os.path.exists(out), "a refused plot wrote its picture")

print("%d failures" % len(failures))
sys.exit(1 if failures else 0)
