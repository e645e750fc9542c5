# SPDX-License-Identifier: GPL-3.0-or-later
"""brovik-cli select against the same selection written with numpy
(selection_reference.py) from the dumped processed arrays of a run: blade-angle
fans (Imperial direct drive with static FEI base, Metric belt drive at 50 Hz
with total FEI base) and a speed fan with its fan-law extension; duty points
on a line, between lines, at the edge of a line, outside every line, in regions
where flows or noise are not numbers, beyond the processed speeds, for static
and total pressure, with and without limits; at site air given as a density
or as altitude and temperature (a mixed run read in Metric units, an
Imperial run in Imperial ones), and in customer units for a run mixing both
unit systems. Every field of every candidate and the order of the list must
agree (1e-12 relative); efficiencies, motor efficiency and FEI are those of
the point's flow, pressures and power."""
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
RTOL = 1e-12
NUMBERS = ("Value",) + tuple(k for k in ref.KEYS) + ("Density",)


def array(a):
    a = np.ascontiguousarray(a, dtype="<f8")
    return cbor2.CBORTag(40, [list(a.shape), cbor2.CBORTag(86, a.tobytes())])


def encode(node):
    if isinstance(node, np.ndarray):
        return array(node)
    if isinstance(node, dict):
        return {k: encode(v) for k, v in node.items()}
    if isinstance(node, list):
        return [encode(v) for v in node]
    return node


def curve(value, n, scale):
    """A measured line: n points from 15 % to 85 % of free delivery, ascending flow."""
    x = 0.15 + 0.7 * np.arange(n) / (n - 1)
    q = 1000.0 * scale * x
    ps = 2.0 * scale * scale * (1 - x * x) + 0.002 * value
    pt = ps + 0.3 * x * x * scale * scale
    power = (0.5 + 0.4 * x) * scale ** 3 + 0.01 * value
    noise = 60 + 10 * x + 0.1 * value
    out = np.zeros((n, 9))
    out[:, 0], out[:, 1], out[:, 2], out[:, 4], out[:, 5] = q, ps, power, noise, pt
    return out


def fan(lines, prop, units="Imperial", drive="Direct", supply="60 Hz", fei_base=1):
    fields = {"Interpolation Property": prop, "Units": units, "Motor Drive": drive, "Frequency": supply,
              "FEI Base": fei_base, "Measured RPM": "1750", "Diameter": 24.0}
    record = {"e": 0, **fields}
    for value, data in lines:
        record[repr(float(value))] = {"data": array(data), "e": 0, **fields}
    return record


def project():
    blade = lambda a: curve(a, 9, 0.7 + a / 60)
    family = lambda prop, fans: {"e": 0, "Interpolation Property": prop, "Units": "Imperial", "FEI Base": 1,
                                 "Measured RPM": "1750", "Diameter": 24.0, **fans}
    return {"Input Data": {
        "e": 0,
        "Axial": family("Blade Angle", {
            "Fan B": fan([(a, blade(a)) for a in (20, 25, 30, 35, 40)], "Blade Angle"),
            "Fan M": fan([(a, blade(a) * [1.02, 1, 0.98, 1, 1, 1, 1, 1, 1]) for a in (15, 25, 35)], "Blade Angle",
                         units="Metric", drive="V-Belt", supply="50 Hz", fei_base=5)}),
        "Speeds": family("RPM", {"Fan S": fan([(s, curve(0, 8, s / 1000)) for s in (1000, 1600, 2200, 3000)], "RPM",
                                              drive="V-Belt")})},
        "Processed Data": {"e": 0}}


OPTIONS = {"Interpolation Name": "Run", "Angle Interpolation": ["Axial"], "Angle Steps": "2.5",
           "Angle Method": "linear", "Performance Steps": "40", "Performance Method": "linear",
           "Extrapolate Flow": True, "Extrapolate Pressure": False, "RPM Interpolation": ["Speeds"],
           "RPM Steps": "200", "RPM Method": "linear", "Min RPM": "600", "Max RPM": "3801"}


def cli(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True)


def number(v):
    return math.nan if v is None else {"inf": math.inf, "-inf": -math.inf}.get(v, v)


def close(a, b):
    if math.isnan(a) or math.isnan(b):
        return math.isnan(a) and math.isnan(b)
    return a == b or abs(a - b) <= RTOL * max(abs(a), abs(b)) or abs(a - b) <= 1e-15


def compare(tag, got, want, failures, all_listed=True):
    names = lambda cs: [(c["Family"], c["Fan"]) for c in cs]
    kept, rejected = want
    expected = kept + (rejected if all_listed else [])
    if names(got) != names(expected):
        failures.append(f"{tag}: order {names(got)} != {names(expected)}")
        return
    for i, (g, w) in enumerate(zip(got, expected)):
        who = f"{tag} {g['Family']}/{g['Fan']}"
        keys = ["Family", "Fan", "Interpolation Property"] + list(NUMBERS) + ["In Range"]
        if list(g) != ["Family", "Fan", "Interpolation Property", "Value", "Volume Flow", "Static Pressure",
                       "Total Pressure", "Power", "Total Efficiency", "Static Efficiency", "Noise",
                       "Motor Efficiency", "FEI", "Density", "Units", "In Range"] + (["Reason"] if i >= len(kept) else []):
            failures.append(f"{who}: keys {list(g)}")
        if g.get("Units") != w["Units"]:
            failures.append(f"{who}: units {g.get('Units')!r} != {w['Units']!r}")
        for k in keys:
            if k in NUMBERS:
                if not close(number(g[k]), w[k]):
                    failures.append(f"{who}: {k} {g[k]!r} != {w[k]!r}")
            elif g[k] != w[k]:
                failures.append(f"{who}: {k} {g[k]!r} != {w[k]!r}")
        if i >= len(kept) and not g.get("Reason"):
            failures.append(f"{who}: no reason given")
        if i >= len(kept) and w["Reason"] in ("FEI", "Noise", "Power", "Speed", "Tip speed") and w["Reason"] not in g["Reason"]:
            failures.append(f"{who}: reason {g['Reason']!r} does not name {w['Reason']}")


def cases(run):
    """Duty points (tag, Q, p, kind, limits) taken from the processed arrays."""
    b = np.asarray(run["Axial"]["Fan B"]["data"], dtype=float)
    s = np.asarray(run["Speeds"]["Fan S"]["data"], dtype=float)
    q_mid = b[20, 0, 2]
    mid = lambda l, k: ref.at_flow(b, q_mid * 1.013, k)[0][k, l]
    yield "between lines, static", q_mid * 1.013, 0.5 * (mid(2, 1) + mid(3, 1)), "static", {}
    yield "between lines, total", q_mid * 1.013, 0.3 * mid(2, 5) + 0.7 * mid(3, 5), "total", {}
    yield "on a line, static", q_mid * 1.013, mid(4, 1), "static", {}
    yield "on a line, total", q_mid * 1.013, mid(4, 5), "total", {}
    yield "on a point", b[10, 0, 1], b[10, 1, 1], "static", {}
    yield "edge: last point of the lowest line", b[-1, 0, 0], b[-1, 1, 0], "static", {}
    yield "edge: highest line", q_mid, ref.at_flow(b, q_mid, 1)[0][1, -1], "static", {}
    yield "edge: zero flow start", b[0, 0, 3] + 1e-9, b[0, 1, 3], "static", {}
    yield "above every line", q_mid, 3 * np.nanmax(b[:, 1, :]), "static", {}
    yield "beyond every flow", 10 * np.nanmax(b[:, 0, :]), 0.1, "static", {}
    hole = 0.5 * (b[10, 0, 3] + b[15, 0, 3])
    at_hole = ref.at_flow(b, hole, 1)[0]
    yield "flow hole across its line", hole, 0.5 * (at_hole[1, 2] + at_hole[1, 4]), "static", {}
    yield "flow hole, lines below it", hole, 0.5 * (at_hole[1, 0] + at_hole[1, 1]), "static", {}
    quiet = 0.5 * (b[25, 0, 5] + b[26, 0, 5])
    at_quiet = ref.at_flow(b, quiet, 1)[0]
    duty = (quiet, 0.5 * (at_quiet[1, 5] + at_quiet[1, 6]))
    yield "noise hole", *duty, "static", {}
    yield "noise hole, noise limit", *duty, "static", {"max_noise": 200.0}
    for l, i, f in ((3, 15, 1.07), (8, 30, 0.93), (0, 5, 1.0)):
        yield f"speed line {l} point {i} x{f}, static", s[i, 0, l] * f, s[i, 1, l] * f * f, "static", {}
        yield f"speed line {l} point {i} x{f}, total", s[i, 0, l] * f, s[i, 5, l] * f * f, "total", {}
    yield "speed above the processed speeds", s[20, 0, -1] * 1.5, s[20, 1, -1] * 2.25, "static", {}
    yield "speed below the processed speeds", s[20, 0, 0] * 0.5, s[20, 1, 0] * 0.25, "static", {}


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "p.Brovik")
        opts = os.path.join(tmp, "options.json")
        with open(path, "wb") as f:
            cbor2.dump(project(), f)
        with open(opts, "w") as f:
            json.dump(OPTIONS, f)
        r = cli("interpolate", "--project", path, "--options", opts)
        if r.returncode != 0:
            sys.exit(f"interpolate: {r.stderr}")
        with open(opts, "w") as f:
            json.dump({**OPTIONS, "Interpolation Name": "Imperial", "Angle Interpolation": []}, f)
        r = cli("interpolate", "--project", path, "--options", opts)
        if r.returncode != 0:
            sys.exit(f"interpolate: {r.stderr}")
        # Regions that are not numbers: flows of a few points of one line, and
        # the noise of a stretch of another.
        tree = ref.anchor.load_project(path)
        b = np.array(tree["Processed Data"]["Run"]["Axial"]["Fan B"]["data"])
        b[11:15, 0, 3] = math.nan
        b[22:30, 4, 5] = math.nan
        tree["Processed Data"]["Run"]["Axial"]["Fan B"]["data"] = b
        with open(path, "wb") as f:
            cbor2.dump(encode(tree), f)

        dumped = json.loads(cli("dump", "--project", path).stdout)
        as_array = lambda v: np.vectorize(number, otypes=[float])(np.array(v, dtype=object))
        for run_name, family in (("Run", "Axial"), ("Run", "Speeds"), ("Imperial", "Speeds")):
            for name, rec in ref.anchor.children(dumped["Processed Data"][run_name][family]):
                rec["data"] = as_array(rec["data"])
                rec["Interpolation Angles"] = as_array(rec["Interpolation Angles"])
        for name, fam in ref.anchor.children(dumped["Input Data"]):
            for _, fan_rec in ref.anchor.children(fam):
                for _, line in ref.anchor.children(fan_rec):
                    line["data"] = as_array(line["data"])

        count = 0
        for tag, q, p, kind, limits in cases(dumped["Processed Data"]["Run"]):
            want = ref.select(dumped, "Run", q, p, kind, **limits)
            args = ["select", "--project", path, "--run", "Run", "--flow", repr(float(q)), "--pressure",
                    repr(float(p)), "--pressure-kind", kind]
            for key, v in limits.items():
                args += ["--" + key.replace("_", "-"), repr(v)]
            r = cli(*args, "--all")
            if r.returncode != 0:
                failures.append(f"{tag}: exit {r.returncode}: {r.stderr.strip()}")
                continue
            compare(tag, json.loads(r.stdout), want, failures)
            count += 1
        # Limits from the kept list itself, and the list without --all.
        q, p = cases(dumped["Processed Data"]["Run"]).__next__()[1:3]
        kept, _ = ref.select(dumped, "Run", q, p)
        power = sorted(c["Power"] for c in kept)[len(kept) // 2]
        fei = sorted(c["FEI"] for c in kept)[len(kept) // 2]
        for limits in ({"max_power": power}, {"min_fei": fei}, {"max_power": power, "min_fei": fei},
                       {"max_noise": 0.0}, {"max_speed": 1800.0}, {"max_tip_speed": 11000.0}):
            want = ref.select(dumped, "Run", q, p, **limits)
            args = ["select", "--project", path, "--run", "Run", "--flow", repr(float(q)), "--pressure", repr(float(p))]
            for key, v in limits.items():
                args += ["--" + key.replace("_", "-"), repr(float(v))]
            compare(f"limits {limits}", json.loads(cli(*args).stdout), want, failures, all_listed=False)
            compare(f"limits {limits} --all", json.loads(cli(*args, "--all").stdout), want, failures)
            count += 2
        # Site air and customer units: the selection at the duty pressure
        # over r, carried back to the site; the duty point converted per fan.
        q, p = cases(dumped["Processed Data"]["Run"]).__next__()[1:3]
        s = dumped["Processed Data"]["Run"]["Speeds"]["Fan S"]["data"]
        speed_duty = (s[15, 0, 3] * 1.07, s[15, 1, 3] * 1.07 ** 2)
        site = [("density", ["--density", "1.05"], 1.05 / 1.2)]
        for h, t in ((0.0, 20.0), (1500.0, 35.0), (3000.0, -10.0)):
            site.append((f"altitude {h} m, {t} degC", ["--altitude", repr(h), "--temperature", repr(t)],
                         ref.atmosphere_density("Metric", h, t) / 1.2))
        for tag, extra, r in site:
            for dq, dp, kind in ((q, p, "static"), (*speed_duty, "static"), (q, p * 1.1, "total")):
                want = ref.select(dumped, "Run", dq, dp, kind, r)
                got = cli("select", "--project", path, "--run", "Run", "--flow", repr(float(dq)), "--pressure",
                          repr(float(dp)), "--pressure-kind", kind, *extra, "--all")
                compare(f"site air {tag} ({kind})", json.loads(got.stdout), want, failures)
                count += 1
        # Limits hold at site air.
        kept, _ = ref.select(dumped, "Run", q, p, "static", 0.8)
        power = sorted(c["Power"] for c in kept)[len(kept) // 2]
        want = ref.select(dumped, "Run", q, p, "static", 0.8, max_power=power)
        got = cli("select", "--project", path, "--run", "Run", "--flow", repr(float(q)), "--pressure",
                  repr(float(p)), "--density", repr(0.8 * 1.2), "--max-power", repr(power), "--all")
        compare("site air with a power limit", json.loads(got.stdout), want, failures)
        # An Imperial run reads the site air in lb/ft3, ft and degF.
        for h, t in ((0.0, 68.0), (5000.0, 95.0), (10000.0, 14.0)):
            r = ref.atmosphere_density("Imperial", h, t) / 0.075
            want = ref.select(dumped, "Run", *speed_duty, "static", r)
            got = json.loads(cli("select", "--project", path, "--run", "Imperial", "--flow",
                                 repr(float(speed_duty[0])), "--pressure", repr(float(speed_duty[1])),
                                 "--altitude", repr(h), "--temperature", repr(t), "--all").stdout)
            fan_s = [c for c in got if c["Fan"] == "Fan S"]
            want_s = [c for c in want[0] + want[1] if c["Fan"] == "Fan S"]
            if len(fan_s) != 1 or not close(fan_s[0]["Density"], want_s[0]["Density"]):
                failures.append(f"Imperial site air {h} ft {t} degF: {fan_s!r}")
            else:
                compare(f"Imperial site air {h} ft", fan_s, (want_s, []), failures)
            count += 1
        # Customer units over the mixed run: one duty point for every fan.
        for units in ({"flow": "m3/h", "pressure": "Pa", "power": "kW"},
                      {"flow": "CFM", "pressure": "in.w.g.", "power": "HP"},
                      {"flow": "l/s", "pressure": "mm w.g.", "power": "W"},
                      {"flow": "m3/s", "pressure": "kPa"}):
            uq = q * ref.factor("CFM", units["flow"])
            up = p * ref.factor("in.w.g.", units["pressure"])
            args = ["--flow-unit", units["flow"], "--pressure-unit", units["pressure"]]
            if "power" in units:
                args += ["--power-unit", units["power"]]
            for r, extra in ((1.0, []), (0.9, ["--density", repr(0.9 * 1.2)])):
                want = ref.select(dumped, "Run", uq, up, "static", r, units)
                got = cli("select", "--project", path, "--run", "Run", "--flow", repr(float(uq)), "--pressure",
                          repr(float(up)), *args, *extra, "--all")
                compare(f"units {units} r {r}", json.loads(got.stdout), want, failures)
                count += 1
        r = cli("select", "--project", path, "--run", "Run", "--flow", "1", "--pressure", "1", "--flow-unit", "gpm")
        if r.returncode != 2 or "CFM" not in r.stderr:
            failures.append(f"unknown unit: exit {r.returncode}, {r.stderr!r}")
        r = cli("select", "--project", path, "--run", "Run", "--flow", "1", "--pressure", "1", "--altitude", "100")
        if r.returncode != 2 or "temperature" not in r.stderr:
            failures.append(f"altitude alone: exit {r.returncode}, {r.stderr!r}")
        # No candidate at all is an empty list and success; an unknown run fails.
        r = cli("select", "--project", path, "--run", "Run", "--flow", "1e9", "--pressure", "1")
        if r.returncode != 0 or json.loads(r.stdout) != []:
            failures.append(f"empty selection: exit {r.returncode}, {r.stdout!r}")
        r = cli("select", "--project", path, "--run", "Nope", "--flow", "1", "--pressure", "1")
        if r.returncode != 1 or "Nope" not in r.stderr:
            failures.append(f"unknown run: exit {r.returncode}, {r.stderr!r}")
        r = cli("select", "--project", path, "--run", "Run", "--flow", "lots", "--pressure", "1")
        if r.returncode != 2:
            failures.append(f"unreadable flow: exit {r.returncode}")

    for f in failures:
        print(f)
    if failures:
        sys.exit(f"{len(failures)} differences")
    print(f"{count} selections agree with numpy")


if __name__ == "__main__":
    main()
