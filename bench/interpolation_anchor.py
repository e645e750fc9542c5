#!/usr/bin/python3
"""An interpolation run scripted with numpy and scipy: what a fan engineer
would otherwise write. Every fan of the chosen families is resampled along
the flow (one scipy interp1d per line and property), interpolated between its
lines (one interp1d per resampled point and property), speed families are
extended by the fan laws, and the derived columns (efficiencies, motor
efficiency, fan energy index) are recomputed with numpy.

It is the anchor of bench_interpolation and the reference of the
interpolation oracle test.

    /usr/bin/python3 bench/interpolation_anchor.py --project bench40.Brovik --options options.json [--out run.json]

Prints the processor seconds and the wall seconds the run took (the
project's loading excluded).
"""
import argparse
import json
import math
import sys
import time

import cbor2
import numpy as np
from scipy.interpolate import interp1d
from scipy.optimize import brentq

PROPS = (0, 1, 2, 4, 5)
RESERVED = {"data", "e", "Interpolation Angles", "Input Angles", "Entries", "Interpolation Property", "Units",
            "Motor Drive", "Frequency", "FEI Base", "rawData", "Measured RPM", "Diameter"}

# Motor and reference-fan constants per unit system.
IMPERIAL = dict(trans=2.2, eff=0.7457, h60=250.0, h50=(1.0, 270.0), q0=250.0, p0=0.4, pc=6343.0)
METRIC = dict(trans=1.64, eff=1.0, h60=185.0, h50=(0.75, 200.0), q0=0.118, p0=100.0, pc=1000.0)
SMALL60 = (-0.003812, 0.025834, -0.072577, 0.125559, 0.850274)
LARGE60 = (0.0, 0.0, 0.0, 0.0, 0.962)
SMALL50 = (0.0, 0.076356, 0.048236, 0.210903, 0.860998)
MIDDLE50 = (0.0, 0.000773, -0.018951, 0.092984, 0.837025)
LARGE50 = (0.0, 0.0, 0.0, 0.0, 0.96)


def _tag(decoder, tag):
    if tag.tag == 86:
        return np.frombuffer(tag.value, dtype="<f8")
    if tag.tag == 40:
        shape, values = tag.value
        return np.asarray(values, dtype=float).reshape(shape)
    return tag


def load_project(path):
    with open(path, "rb") as f:
        return cbor2.load(f, tag_hook=_tag)


def children(node):
    return [(k, v) for k, v in node.items() if k not in RESERVED and isinstance(v, dict)]


def _poly(coeff, x):
    c = np.asarray(coeff)
    return c[..., 0] * x ** 4 + c[..., 1] * x ** 3 + c[..., 2] * x ** 2 + c[..., 3] * x ** 1 + c[..., 4] * x ** 0


def _coeff60(h, k):
    c = np.zeros(h.shape + (5,))
    c[h < k["h60"]] = SMALL60
    c[h >= k["h60"]] = LARGE60
    return c


def motor_efficiency(line, s):
    k = IMPERIAL if s["units"] == "Imperial" else METRIC
    p = line[:, 2]
    ny_trans = 0.96 * (p / (p + k["trans"])) ** 0.05 if s["drive"] == "V-Belt" else np.ones_like(p)
    h = p / ny_trans
    if s["supply"] == "60 Hz":
        c = _coeff60(h, k)
    else:
        c = np.zeros(h.shape + (5,))
        if s["supply"] == "50 Hz":
            c[h < k["h50"][0]] = SMALL50
            c[h >= k["h50"][0]] = MIDDLE50
            c[h > k["h50"][1]] = LARGE50
    return ny_trans * _poly(c, np.log10(h * k["eff"]))


def fan_energy_index(line, s):
    k = IMPERIAL if s["units"] == "Imperial" else METRIC
    pressure = line[:, 5] if s["fei_base"] == 5 else line[:, 1]
    fep = line[:, 2] / line[:, 7] * k["eff"]
    # The reference fan of AMCA 208: 60 % static efficiency, 66 % total efficiency.
    eta0 = 0.66 if s["fei_base"] == 5 else 0.6
    href = (line[:, 0] + k["q0"]) * (pressure + k["p0"]) / (k["pc"] * eta0)
    ny_ref = 0.96 * (href / (href + k["trans"])) ** 0.05
    htref = href / ny_ref
    eta_ref = _poly(_coeff60(htref, k), np.log10(htref * k["eff"]))
    fepref = href / (ny_ref * eta_ref) * k["eff"]
    return fepref / fep


def derive(data, s):
    """Recomputes columns 3, 6, 7, 8 of a points x 9 x lines array in place."""
    ch = 63.62 if s["units"] == "Imperial" else 10.0
    q, ps, p, pt = data[:, 0, :], data[:, 1, :], data[:, 2, :], data[:, 5, :]
    data[:, 3, :] = pt * q / (p * ch)
    data[:, 6, :] = ps * q / (p * ch)
    for l in range(data.shape[2]):
        line = data[:, :, l]
        line[:, 7] = motor_efficiency(line, s)
        line[:, 8] = fan_energy_index(line, s)


def settings(record):
    return dict(units=record.get("Units", ""), drive=record.get("Motor Drive", ""),
                supply=record.get("Frequency", ""), fei_base=int(record.get("FEI Base", 1)))


def zero_pressure_flow(q, pressure, method, q0):
    """Where the resampled pressure curve itself reaches zero past the last
    measured flow; q0 (the straight continuation) when it does not nearby."""
    curve = interp1d(q, pressure, kind=method, fill_value="extrapolate")
    if not (q0 > q[-1]) or not (curve(q[-1]) > 0):
        return q0
    hi = q0
    for _ in range(8):
        if curve(hi) <= 0:
            return brentq(lambda x: float(curve(x)), q[-1], hi, xtol=1e-12 * abs(hi), rtol=4 * np.finfo(float).eps)
        hi = q[-1] + 2 * (hi - q[-1])
    return q0


def interpolate_flow(fan, nov, method, zero_pressure, zero_flow):
    lines = children(fan)
    angles = []
    out = np.zeros((nov, 9, len(lines)))
    for l, (key, line) in enumerate(lines):
        data = line["data"]
        data = data[np.argsort(data[:, 0], kind="mergesort")]
        q = data[:, 0]
        q0 = interp1d(data[:, 1], q, kind="linear", fill_value="extrapolate")(0.0)
        a = 0.0 if zero_flow else q[0]
        b = zero_pressure_flow(q, data[:, 1], method, float(q0)) if zero_pressure else q[-1]
        grid = np.linspace(a, b, nov)
        for p in PROPS:
            out[:, p, l] = interp1d(q, data[:, p], kind=method, fill_value="extrapolate")(grid)
        if zero_pressure:
            beyond = grid > q[-1]
            out[beyond, 1, l] = np.maximum(out[beyond, 1, l], 0.0)
        angles.append(float(key))
    return angles, out


def line_values(first, last, step):
    if step == 0 or not math.isfinite(step):
        return []
    values = list(np.arange(first, last, step))
    if not values:
        return []
    d = (first + step) - first
    if abs(values[-1] - last) <= 1e-9 * abs(d):
        values[-1] = last
    elif values[-1] != last:
        values.append(last)
    return values


def interpolate_angles(angles, flow_data, step, method, s):
    values = line_values(angles[0], angles[-1], step)
    if not values:
        data = flow_data.copy()
        values = list(angles)
    else:
        nov = flow_data.shape[0]
        data = np.zeros((nov, 9, len(values)))
        for i in range(nov):
            for p in PROPS:
                data[i, p, :] = interp1d(angles, flow_data[i, p, :], kind=method, fill_value="extrapolate")(values)
    derive(data, s)
    return values, data


def scale_rpm(line, rpm_i, speeds, s):
    out = np.zeros((line.shape[0], 9, len(speeds)))
    for k, n in enumerate(speeds):
        f = n / rpm_i
        pt = line[:, 5] * f ** 2
        out[:, 0, k] = line[:, 0] * f
        out[:, 5, k] = pt
        out[:, 1, k] = pt - (line[:, 5] - line[:, 1]) * f ** 2
        out[:, 2, k] = line[:, 2] * f ** 3
        out[:, 4, k] = line[:, 4] + 50.0 * math.log10(f)
    derive(out, s)
    return out


def extend(values, data, opts, s):
    step = int(opts["RPM Steps"])
    lo, hi = int(np.argmin(values)), int(np.argmax(values))
    below, above = [], []
    if int(opts["Min RPM"]) - step < values[lo]:
        below = list(range(int(opts["Min RPM"]), math.trunc(values[lo]), step))
    if int(opts["Max RPM"]) + step > values[hi]:
        above = list(range(math.trunc(values[hi]) + step, int(opts["Max RPM"]), step))
    parts, speeds = [], []
    if below:
        parts.append(scale_rpm(data[:, :, lo], values[lo], [float(v) for v in below], s))
    parts.append(data)
    if above:
        parts.append(scale_rpm(data[:, :, hi], values[hi], [float(v) for v in above], s))
    return [float(v) for v in below] + list(values) + [float(v) for v in above], np.concatenate(parts, axis=2)


def run(project, opts):
    """family -> fan -> (line values, points x 9 x lines array)."""
    result = {}
    for rpm, key in ((False, "Angle Interpolation"), (True, "RPM Interpolation")):
        for family_name in opts.get(key, []):
            fans = {}
            for fan_name, fan in children(project["Input Data"][family_name]):
                s = settings(fan)
                angles, flow_data = interpolate_flow(fan, int(opts["Performance Steps"]), opts["Performance Method"],
                                                     opts["Extrapolate Pressure"], opts["Extrapolate Flow"])
                step = float(opts["RPM Steps"] if rpm else opts["Angle Steps"])
                values, data = interpolate_angles(angles, flow_data, step,
                                                  opts["RPM Method" if rpm else "Angle Method"], s)
                if rpm:
                    values, data = extend(values, data, opts, s)
                fans[fan_name] = (values, data)
            result[family_name] = fans
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--project", required=True)
    ap.add_argument("--options", required=True)
    ap.add_argument("--out", help="write the run as JSON (family -> fan -> angles, data)")
    args = ap.parse_args()
    project = load_project(args.project)
    with open(args.options) as f:
        opts = json.load(f)
    start, start_cpu = time.perf_counter(), time.process_time()
    with np.errstate(all="ignore"):
        result = run(project, opts)
    print(f"{time.process_time() - start_cpu:.6f} {time.perf_counter() - start:.6f}")
    if args.out:
        with open(args.out, "w") as f:
            json.dump({fam: {fan: {"angles": v, "data": d.tolist()} for fan, (v, d) in fans.items()}
                       for fam, fans in result.items()}, f)


if __name__ == "__main__":
    sys.exit(main())
