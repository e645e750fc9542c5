# SPDX-License-Identifier: GPL-3.0-or-later
"""brovik-cli interpolate against the same run scripted with numpy/scipy
(bench/interpolation_anchor.py): blade-angle fans with points in falling flow
order, lines in falling order and a missing noise value, a speed family with
its fan-law extension, under several kinds and extrapolation choices. A
refused run exits 1 with one line on stderr and leaves the file as it was."""
import json
import math
import os
import struct
import subprocess
import sys
import tempfile

import cbor2
import numpy as np

sys.path.insert(0, os.path.join(os.environ["BROVIK_SOURCE_DIR"], "bench"))
import interpolation_anchor as anchor  # noqa: E402

CLI = os.environ["BROVIK_CLI"]
RTOL = 1e-9


def array(a):
    a = np.ascontiguousarray(a, dtype="<f8")
    return cbor2.CBORTag(40, [list(a.shape), cbor2.CBORTag(86, a.tobytes())])


def curve(value, n, scale, rng, falling=True):
    q_max, p0 = 1000.0 * scale, 2.0 * scale * scale
    rows = []
    for j in range(n):
        x = 0.1 + 0.8 * j / (n - 1)
        q = q_max * x * (1 + 0.01 * rng.uniform(-1, 1))
        ps = p0 * (1 - x * x) + 0.001 * value
        pv = 0.3 * x * x * scale * scale
        power = (0.5 + 0.4 * x) * scale ** 3 + 0.01 * value
        rows.append([q, ps, power, 50.0, 60 + 10 * x + 0.1 * value, ps + pv, 40.0, 0.9, 1.0])
    if falling:
        rows.reverse()
    return np.array(rows)


def fan(lines, prop, units="Imperial", drive="Direct", supply="60 Hz", fei_base=1):
    fields = {"Interpolation Property": prop, "Units": units, "Motor Drive": drive, "Frequency": supply,
              "FEI Base": fei_base, "Measured RPM": "1750", "Diameter": 24.0}
    record = {"e": 0, **fields}
    for value, data in lines:
        record[repr(float(value))] = {"data": array(data), "e": 0, **fields}
    return record


def project():
    rng = np.random.default_rng(4)
    noisy = curve(30, 9, 1.2, rng)
    noisy[4, 4] = math.nan
    fan_b = fan([(a, noisy if a == 30 else curve(a, 8 + int(a) % 3, 0.6 + a / 50, rng)) for a in (25, 30, 35, 40)],
                "Blade Angle")
    fan_a = fan([(a, curve(a, 7, 0.6 + a / 50, rng, falling=False)) for a in (40, 35, 30, 20)], "Blade Angle",
                units="Metric", drive="V-Belt", supply="50 Hz", fei_base=5)
    fan_s = fan([(s, curve(0, 8, s / 1000, rng)) for s in (1000, 1600, 2200, 3600)], "RPM", drive="V-Belt")
    family = lambda prop, fans: {"e": 0, "Interpolation Property": prop, "Units": "Imperial", "FEI Base": 1,
                                 "Measured RPM": "1750", "Diameter": 24.0, **fans}
    return {"Input Data": {"e": 0, "Axial": family("Blade Angle", {"Fan B": fan_b, "Fan A": fan_a}),
                           "Speeds": family("RPM", {"Fan S": fan_s})},
            "Processed Data": {"e": 0}}


def options(flow_kind, line_kind, extrapolation, step):
    return {"Interpolation Name": "Run", "Angle Interpolation": ["Axial"], "Angle Steps": step,
            "Angle Method": line_kind, "Performance Steps": "25", "Performance Method": flow_kind,
            "Extrapolate Flow": "Flow" in extrapolation, "Extrapolate Pressure": "Pressure" in extrapolation,
            "RPM Interpolation": ["Speeds"], "RPM Steps": "100", "RPM Method": line_kind,
            "Min RPM": "500", "Max RPM": "4001"}


def as_array(nested):
    conv = lambda v: math.nan if v is None else (math.inf if v == "inf" else (-math.inf if v == "-inf" else v))
    return np.vectorize(conv, otypes=[float])(np.array(nested, dtype=object))


def cli(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True)


def main():
    failures = []
    worst = 0.0
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "p.Brovik")
        opts_path = os.path.join(tmp, "options.json")
        cases = [("linear", "linear", "No", "2"), ("quadratic", "cubic", "Zero Pressure and Flow", "0.7"),
                 ("cubic", "quadratic", "Zero Flow", "1"), ("cubic", "cubic", "Zero Pressure", "2.5")]
        for flow_kind, line_kind, extrapolation, step in cases:
            tag = f"{flow_kind}/{line_kind}/{extrapolation}/{step}"
            with open(path, "wb") as f:
                cbor2.dump(project(), f)
            opts = options(flow_kind, line_kind, extrapolation, step)
            with open(opts_path, "w") as f:
                json.dump(opts, f)
            r = cli("interpolate", "--project", path, "--options", opts_path)
            if r.returncode != 0:
                failures.append(f"{tag}: exit {r.returncode}: {r.stderr.strip()}")
                continue
            got = json.loads(cli("dump", "--project", path, "--node", "Processed Data/Run").stdout)
            with np.errstate(all="ignore"):
                want = anchor.run(anchor.load_project(path), opts)
            for family, fans in want.items():
                for name, (values, data) in fans.items():
                    record = got[family][name]
                    angles = np.array(record["Interpolation Angles"], dtype=float)
                    if not np.array_equal(angles, np.array(values, dtype=float)):
                        failures.append(f"{tag} {family}/{name}: angles {angles} != {values}")
                        continue
                    mine = as_array(record["data"])
                    if mine.shape != data.shape:
                        failures.append(f"{tag} {family}/{name}: shape {mine.shape} != {data.shape}")
                        continue
                    if not np.array_equal(np.isnan(mine), np.isnan(data)):
                        failures.append(f"{tag} {family}/{name}: not-a-number positions differ")
                        continue
                    for p in range(9):
                        a, b = mine[:, p, :], data[:, p, :]
                        ok = np.isfinite(b)
                        scale = np.max(np.abs(b[ok])) if ok.any() else 0.0
                        if not ok.any():
                            continue
                        rel = np.max(np.abs(a[ok] - b[ok]) / np.maximum(np.maximum(np.abs(b[ok]), scale), 1e-300))
                        worst = max(worst, rel)
                        if rel > RTOL:
                            failures.append(f"{tag} {family}/{name}: property {p} differs by {rel:.3g}")
                    if record["Input Angles"] != [float(k) for k, _ in anchor.measured_lines(
                            anchor.load_project(path)["Input Data"][family][name])]:
                        failures.append(f"{tag} {family}/{name}: Input Angles {record['Input Angles']}")

        # A refused run: the file stays byte for byte, one line on stderr, exit 1.
        with open(path, "wb") as f:
            cbor2.dump(project(), f)
        before = open(path, "rb").read()
        bad = options("cubic", "cubic", "No", "1")
        bad["Performance Steps"] = "lots"
        with open(opts_path, "w") as f:
            json.dump(bad, f)
        r = cli("interpolate", "--project", path, "--options", opts_path)
        if r.returncode != 1 or r.stderr.count("\n") != 1 or "lots" not in r.stderr:
            failures.append(f"refusal: exit {r.returncode}, stderr {r.stderr!r}")
        if open(path, "rb").read() != before:
            failures.append("refusal changed the project file")

    for f in failures:
        print(f)
    if failures:
        sys.exit(f"{len(failures)} differences")
    print(f"{len(cases)} runs agree with numpy/scipy, worst relative difference {worst:.3g}")


if __name__ == "__main__":
    main()
