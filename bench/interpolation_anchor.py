#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""An interpolation run scripted the way a fan engineer fluent in numpy and
scipy would write it: whole arrays at a time, scipy's compiled routines, no
loop over points. Every fan of the chosen families is resampled along the
flow (all properties of a line in one call: the linear interpolant
vectorised, or one make_interp_spline over the line's property columns),
interpolated between its lines (one make_interp_spline over all points and
properties of the fan at once), speed families are extended by the fan laws
(all extension speeds in one broadcast), and the derived columns
(efficiencies, motor efficiency, fan energy index) are recomputed over the
whole points x lines block.

The arithmetic is that of scipy's interp1d (searchsorted + slope for
"linear"; make_interp_spline with its default knots for "quadratic" and
"cubic"; a property holding a missing value gives missing values only in
its own result), so this script is also the reference of the interpolation
oracle test.

    /usr/bin/python3 bench/interpolation_anchor.py --project P.Brovik --options options.json [--out run.json]
    /usr/bin/python3 bench/interpolation_anchor.py --project P.Brovik --options options.json --save

Prints the processor seconds and the wall seconds the run took (the
project's loading excluded). With --save the run is stored in the project
under "Processed Data" and the project written back, as brovik-cli
interpolate does, for timing the two as whole commands.
"""
import argparse
import json
import math
import os
import sys
import time

import cbor2
import numpy as np
from scipy.interpolate import make_interp_spline
from scipy.optimize import brentq
from scipy.interpolate import interp1d

PROPS = np.array([0, 1, 2, 4, 5])
RESERVED = {"data", "e", "Interpolation Angles", "Input Angles", "Entries", "Interpolation Property", "Units",
            "Motor Drive", "Frequency", "FEI Base", "rawData", "Measured RPM", "Diameter"}
ORDER = {"linear": 1, "quadratic": 2, "cubic": 3}

# Motor and reference-fan constants per unit system.
IMPERIAL = dict(trans=2.2, eff=0.7457, h60=250.0, h50=(1.0, 270.0), q0=250.0, p0=0.4, pc=6343.0)
METRIC = dict(trans=1.64, eff=1.0, h60=185.0, h50=(0.75, 200.0), q0=0.118, p0=100.0, pc=1000.0)
SMALL60 = (-0.003812, 0.025834, -0.072577, 0.125559, 0.850274)
LARGE60 = (0.0, 0.0, 0.0, 0.0, 0.962)
SMALL50 = (0.0, 0.076356, 0.048236, 0.210903, 0.860998)
MIDDLE50 = (0.0, 0.000773, -0.018951, 0.092984, 0.837025)
LARGE50 = (0.0, 0.0, 0.0, 0.0, 0.96)
NONE = (0.0, 0.0, 0.0, 0.0, 0.0)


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


# ---- the 1-D interpolant along axis 0, for many ordinate columns at once ----

def interpolate(x, y, at, kind):
    """Values at `at` of the interpolants through (x, y[:, ...]); x ascending."""
    if ORDER[kind] == 1:
        i = np.clip(np.searchsorted(x, at), 1, len(x) - 1)
        lo, hi = i - 1, i
        shape = (-1,) + (1,) * (y.ndim - 1)
        slope = (y[hi] - y[lo]) / (x[hi] - x[lo]).reshape(shape)
        return slope * (at - x[lo]).reshape(shape) + y[lo]
    # A column holding a missing value interpolates to missing values only.
    missing = np.isnan(y).any(axis=0)
    if missing.any():
        y = np.where(missing, 1.0, y)
    out = make_interp_spline(x, y, k=ORDER[kind], check_finite=False)(at)
    if missing.any():
        out[:, missing] = np.nan
    return out


# ---- derived columns over a whole points x lines block ----

def _poly(c, x):
    """c4 x^4 + c3 x^3 + c2 x^2 + c1 x + c0 with c of shape x.shape + (5,)."""
    return c[..., 0] * x ** 4 + c[..., 1] * x ** 3 + c[..., 2] * x ** 2 + c[..., 3] * x + c[..., 4]


def _coeff60(h, k):
    small = h < k["h60"]
    large = h >= k["h60"]
    return np.where(small[..., None], SMALL60, np.where(large[..., None], LARGE60, NONE))


def _belt(p, k):
    return 0.96 * (p / (p + k["trans"])) ** 0.05


def motor_efficiency(p, s):
    k = IMPERIAL if s["units"] == "Imperial" else METRIC
    ny_trans = _belt(p, k) if s["drive"] == "V-Belt" else np.ones_like(p)
    h = p / ny_trans
    if s["supply"] == "60 Hz":
        c = _coeff60(h, k)
    elif s["supply"] == "50 Hz":
        c = np.where((h > k["h50"][1])[..., None], LARGE50,
                     np.where((h >= k["h50"][0])[..., None], MIDDLE50,
                              np.where((h < k["h50"][0])[..., None], SMALL50, NONE)))
    else:
        c = np.zeros(h.shape + (5,))
    return ny_trans * _poly(c, np.log10(h * k["eff"]))


def fan_energy_index(q, pressure, p, eta_motor, s):
    k = IMPERIAL if s["units"] == "Imperial" else METRIC
    fep = p / eta_motor * k["eff"]
    # The reference fan: 60 % static efficiency, 66 % total efficiency.
    eta0 = 0.66 if s["fei_base"] == 5 else 0.6
    href = (q + k["q0"]) * (pressure + k["p0"]) / (k["pc"] * eta0)
    ny_ref = _belt(href, k)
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
    data[:, 7, :] = motor_efficiency(p, s)
    data[:, 8, :] = fan_energy_index(q, pt if s["fei_base"] == 5 else ps, p, data[:, 7, :], s)


def settings(record):
    return dict(units=record.get("Units", ""), drive=record.get("Motor Drive", ""),
                supply=record.get("Frequency", ""), fei_base=int(record.get("FEI Base", 1)))


# ---- the run ----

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


def measured_lines(fan):
    """The fan's lines in ascending value, whatever order they were recorded in."""
    return sorted(children(fan), key=lambda kv: float(kv[0]))


def interpolate_flow(fan, nov, method, zero_pressure, zero_flow):
    lines = measured_lines(fan)
    out = np.zeros((nov, 9, len(lines)))
    for l, (_, line) in enumerate(lines):
        data = line["data"]
        data = data[np.argsort(data[:, 0], kind="mergesort")]
        q = data[:, 0]
        a = 0.0 if zero_flow else q[0]
        if zero_pressure:
            order = np.argsort(data[:, 1], kind="mergesort")
            b = zero_pressure_flow(q, data[:, 1], method,
                                   float(interpolate(data[order, 1], q[order], np.zeros(1), "linear")[0]))
        else:
            b = q[-1]
        grid = np.linspace(a, b, nov)
        out[:, PROPS, l] = interpolate(q, data[:, PROPS], grid, method)
        if zero_pressure:
            beyond = grid > q[-1]
            out[beyond, 1, l] = np.maximum(out[beyond, 1, l], 0.0)
    return [float(k) for k, _ in lines], out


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
        data = np.zeros((flow_data.shape[0], 9, len(values)))
        order = np.argsort(angles, kind="mergesort")
        # Lines along axis 0: every point and property of the fan in one call.
        y = np.moveaxis(flow_data[:, PROPS, :][:, :, order], 2, 0)
        data[:, PROPS, :] = np.moveaxis(interpolate(np.asarray(angles)[order], y, np.asarray(values), method), 0, 2)
    derive(data, s)
    return values, data


def scale_rpm(line, rpm_i, speeds, s):
    f = np.asarray(speeds) / rpm_i
    f2 = f ** 2
    out = np.zeros((line.shape[0], 9, len(speeds)))
    pt = line[:, 5, None] * f2
    out[:, 0, :] = line[:, 0, None] * f
    out[:, 5, :] = pt
    out[:, 1, :] = pt - (line[:, 5] - line[:, 1])[:, None] * f2
    out[:, 2, :] = line[:, 2, None] * f ** 3
    out[:, 4, :] = line[:, 4, None] + 50.0 * np.log10(f)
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
    parts = []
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


def _array(a):
    a = np.ascontiguousarray(a, dtype="<f8")
    return cbor2.CBORTag(40, [list(a.shape), cbor2.CBORTag(86, a.tobytes())])


def _encode(v):
    if isinstance(v, np.ndarray):
        return _array(v)
    if isinstance(v, dict):
        return {k: _encode(x) for k, x in v.items()}
    if isinstance(v, list):
        return [_encode(x) for x in v]
    return v


def store(project, opts, result):
    """The run as a "Processed Data" node (the arrays and line values of every fan)."""
    node = {"e": 1}
    for family, fans in result.items():
        node[family] = {"e": 0, **{name: {"e": 0, "data": data, "Interpolation Angles": np.asarray(values, float)}
                                   for name, (values, data) in fans.items()}}
    project["Processed Data"][opts["Interpolation Name"]] = node


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--project", required=True)
    ap.add_argument("--options", required=True)
    ap.add_argument("--out", help="write the run as JSON (family -> fan -> angles, data)")
    ap.add_argument("--save", action="store_true", help="store the run in the project and write it back")
    args = ap.parse_args()
    project = load_project(args.project)
    with open(args.options) as f:
        opts = json.load(f)
    start, start_cpu = time.perf_counter(), time.process_time()
    with np.errstate(all="ignore"):
        result = run(project, opts)
    print(f"{time.process_time() - start_cpu:.6f} {time.perf_counter() - start:.6f}")
    if args.save:
        store(project, opts, result)
        tmp = args.project + ".tmp"
        with open(tmp, "wb") as f:
            cbor2.dump(_encode(project), f)
            f.flush()
            os.fsync(f.fileno())
        os.replace(tmp, args.project)
    if args.out:
        with open(args.out, "w") as f:
            json.dump({fam: {fan: {"angles": v, "data": d.tolist()} for fan, (v, d) in fans.items()}
                       for fam, fans in result.items()}, f)


if __name__ == "__main__":
    sys.exit(main())
