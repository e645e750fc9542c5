# SPDX-License-Identifier: GPL-3.0-or-later
"""Processed projects for the map oracles: the bundled blade-angle example
and a Metric speed family written here (one fan measured at four speeds, in
m3/s, Pa and kW), each imported and interpolated by brovik-cli."""
import json
import math
import os
import subprocess

import numpy as np
import openpyxl

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]


def cli(*args, ok=True):
    res = subprocess.run([CLI, *args], capture_output=True, text=True, errors="replace")
    if ok and res.returncode != 0:
        raise SystemExit("brovik-cli %s failed: %s" % (" ".join(args), res.stderr))
    return res


OPTIONS = {"Interpolation Name": "Run", "Angle Interpolation": [], "Angle Steps": "1",
           "Angle Method": "cubic", "Performance Steps": "100", "Performance Method": "cubic",
           "Extrapolate Flow": False, "Extrapolate Pressure": True, "RPM Interpolation": [],
           "RPM Steps": "100", "RPM Method": "linear", "Min RPM": "", "Max RPM": ""}


def speed_workbook(path):
    """A centrifugal fan measured at 900 to 1800 rpm: pressure, power and
    noise by the fan laws from one base curve, with a small Reynolds effect
    on the efficiency, as a test stand gives them."""
    wb = openpyxl.Workbook()
    kw = wb.active
    kw.title = "Brovik"
    for row in [("Dataset Name", "CF-5 Speeds"), ("Interpolation Property", "RPM"), ("Units", "Metric"),
                ("Property", "A"), ("Volume Flow", "B"), ("Static Pressure", "C"), ("Shaft Power", "D"),
                ("Noise", "E"), ("Total Pressure", "none"), ("Fan Outlet Diameter", 0.5),
                ("Motor Drive", "V-Belt"), ("Supply Frequency", "50 Hz"), ("Fan Type", "Centrifugal"),
                ("Measured RPM", 1500)]:
        kw.append(list(row))
    ws = wb.create_sheet("CF-5")
    ws.append(["Speed [rpm]", "Volume Flow [m3/s]", "Static Pressure [Pa]", "Shaft Power [kW]", "Noise [dB(A)]"])
    for rpm in (900, 1200, 1500, 1800):
        r = rpm / 1500.0
        for i in range(16):
            x = 0.1 + 0.85 * i / 15
            q = 4.0 * x * r
            ps = 1100.0 * (1.0 - 0.35 * x - 0.65 * x ** 2.2) * r * r
            eta = (0.80 * (1 - ((x - 0.55) / 0.6) ** 2) + 0.05) * (0.97 + 0.03 * r)
            power = q * (ps + 30 * q * q) / (1000.0 * eta)
            noise = 78.0 + 50.0 * math.log10(r) + 8.0 * (x - 0.5) ** 2
            ws.append([rpm, round(q, 4), round(ps, 2), round(power, 4), round(noise, 2)])
    wb.save(path)


def processed(tmp, workbook, name, family, prop):
    project = os.path.join(tmp, name + ".Brovik")
    cli("import", workbook, "--project", project)
    options = dict(OPTIONS)
    if prop == "Blade Angle":
        options["Angle Interpolation"] = [family]
    else:
        options.update({"RPM Interpolation": [family], "Min RPM": "900", "Max RPM": "1800"})
    opt = os.path.join(tmp, name + "-options.json")
    with open(opt, "w") as f:
        json.dump(options, f)
    cli("interpolate", "--project", project, "--options", opt)
    node = ["Processed Data", "Run", family]
    tree = json.loads(cli("dump", "--project", project, "--node", json.dumps(node)).stdout)
    fans = [k for k, v in tree.items() if isinstance(v, dict)]
    return project, [node + [f] for f in fans]


def families(tmp):
    """(name, project, fan paths) of both families."""
    blade = processed(tmp, os.path.join(SRC, "examples", "example.xlsx"), "blade", "AX-24 Series", "Blade Angle")
    wb = os.path.join(tmp, "speed.xlsx")
    speed_workbook(wb)
    speed = processed(tmp, wb, "speed", "CF-5 Speeds", "RPM")
    return [("blade angle", *blade), ("Metric speed", *speed)]


def fan_data(project, path):
    dump = json.loads(cli("dump", "--project", project, "--node", json.dumps(path)).stdout)
    return np.array([[[np.nan if v is None else v for v in row] for row in pt] for pt in dump["data"]], float), dump


def draw(project, path, lines, out, page="Efficiency", size=None):
    """The map drawn with the given line settings (None: the stored ones), as data."""
    args = ["plot", "--project", project, "--node", json.dumps(path), "--page", page, "--out", out]
    if lines is not None:
        lf = out + ".lines.json"
        with open(lf, "w") as f:
            json.dump(lines, f)
        args += ["--lines", lf]
    if size:
        args += ["--size", size]
    res = cli(*args, ok=False)
    if res.returncode != 0:
        raise SystemExit("plot failed: %s" % res.stderr)
    with open(out) as f:
        return json.load(f)
