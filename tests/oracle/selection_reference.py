# SPDX-License-Identifier: GPL-3.0-or-later
"""Fan selection for a duty point, written with numpy from the processed
arrays of a run: an independent reference for brovik-cli select.

Blade-angle fans: the pressure of every line at the duty flow (linear between
the first two neighbouring points whose finite flows bracket it), then the
first neighbouring pair of lines in ascending line value whose pressures
bracket the duty pressure; every property linear in the line value.
Speed fans: the system curve p = pd (Q / Qd)^2 against every line drawn
straight between its points (the meeting at the greatest flow of a line), the
line meeting it nearest Qd, scaled by the fan laws.
At the duty point the efficiencies are flow x pressure / (power x ch), the
motor efficiency and FEI those of the point's power, flow and pressure.

Site air (density ratio r): the standard-air selection at p / r, pressures
and power times r, sound power + 20 log10 r, and the FEI of ANSI/AMCA 208
with the reference fan's pressure offset P0 times r.
Customer units: the duty point converted into each fan's units, the results
into the customer's, by the factors to SI below.

The result of a fan is a dict with the keys of the command's JSON output
("Value", "Volume Flow", ..., "In Range") plus "Reason" (None when kept).
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench"))
import interpolation_anchor as anchor  # noqa: E402

KEYS = ("Volume Flow", "Static Pressure", "Power", "Total Efficiency", "Noise", "Total Pressure",
        "Static Efficiency", "Motor Efficiency", "FEI")
UNITS = {"Imperial": ("CFM", "in.w.g.", "HP", "%", "dB(A)", "in.w.g.", "%", "%", ""),
         "Metric": ("m3/s", "Pa", "kW", "%", "dB(A)", "Pa", "%", "%", "")}
# Units to SI (m3/s, Pa, W).
SI = {"m3/s": 1.0, "m3/h": 1.0 / 3600.0, "l/s": 0.001, "CFM": 0.00047194745,
      "Pa": 1.0, "kPa": 1000.0, "mm w.g.": 9.80665, "in.w.g.": 248.84,
      "kW": 1000.0, "W": 1.0, "HP": 745.7}
QUANTITY = {0: "flow", 1: "pressure", 5: "pressure", 2: "power"}


def factor(a, b):
    return 1.0 if a == b else SI[a] / SI[b]


def fan_unit(quantity, system):
    imperial = system == "Imperial"
    return {"flow": "CFM" if imperial else "m3/s", "pressure": "in.w.g." if imperial else "Pa",
            "power": "HP" if imperial else "kW"}[quantity]


def shown_unit(quantity, system, units):
    return (units or {}).get(quantity) or fan_unit(quantity, system)


def standard_density(system):
    return 0.075 if system == "Imperial" else 1.2


def atmosphere_density(system, altitude, temperature):
    """The standard atmosphere: altitude in m or ft, temperature in degC or degF."""
    h = altitude * 0.3048 if system == "Imperial" else altitude
    t = (temperature - 32.0) * 5.0 / 9.0 if system == "Imperial" else temperature
    return standard_density(system) * (1.0 - 2.25577e-5 * h) ** 5.25588 * 293.15 / (273.15 + t)


def site_fei(q, pressure, power, eta_motor, s, r):
    """FEI = FEP_ref / FEP_act (ANSI/AMCA 208): reference shaft power
    (Q + Q0)(P + P0 rho/rho_std) / (c eta0), a V-belt 0.96 (H / (H + k))^0.05,
    the IE3 60 Hz reference motor polynomial in log10 of the motor output in kW."""
    k = anchor.IMPERIAL if s["units"] == "Imperial" else anchor.METRIC
    eta0 = 0.66 if s["fei_base"] == 5 else 0.6
    h_ref = (q + k["q0"]) * (pressure + k["p0"] * r) / (k["pc"] * eta0)
    eta_trans = 0.96 * (h_ref / (h_ref + k["trans"])) ** 0.05
    h_t = h_ref / eta_trans
    c = anchor.SMALL60 if h_t < k["h60"] else anchor.LARGE60 if h_t >= k["h60"] else anchor.NONE
    x = math.log10(h_t * k["eff"])
    eta_ref = c[0] * x ** 4 + c[1] * x ** 3 + c[2] * x ** 2 + c[3] * x + c[4]
    fep_ref = h_ref / (eta_trans * eta_ref) * k["eff"]
    fep_act = power / eta_motor * k["eff"]
    return fep_ref / fep_act


def derive_point(props, s, r=1.0):
    """Efficiencies, motor efficiency and FEI of one point from its flow, pressures and power."""
    ch = 63.62 if s["units"] == "Imperial" else 10.0
    q, ps, p, pt = props[0], props[1], props[2], props[5]
    with np.errstate(all="ignore"):
        props[3] = pt * q / (p * ch)
        props[6] = ps * q / (p * ch)
        props[7] = float(anchor.motor_efficiency(np.array([p]), s)[0])
        base = pt if s["fei_base"] == 5 else ps
        try:
            props[8] = site_fei(q, base, p, props[7], s, r)
        except (ValueError, ZeroDivisionError):
            props[8] = math.nan
    return props


def lerp(a, b, w):
    """a + w (b - a), exactly a at w = 0 and b at w = 1."""
    with np.errstate(all="ignore"):
        return np.where(w == 0, a, np.where(w == 1, b, a + w * (b - a)))


def at_flow(d, q, kcol):
    """Properties (9 x lines) of every line at flow q and whether the line gives them."""
    n, _, lines = d.shape
    if n == 1:
        has = d[0, 0, :] == q
        pts = d[0].copy()
    else:
        q0, q1 = d[:-1, 0, :], d[1:, 0, :]
        with np.errstate(invalid="ignore"):
            ok = np.isfinite(q0) & np.isfinite(q1) & (q >= np.minimum(q0, q1)) & (q <= np.maximum(q0, q1))
        first = np.argmax(ok, axis=0)
        has = ok[first, np.arange(lines)]
        a, b = q0[first, np.arange(lines)], q1[first, np.arange(lines)]
        with np.errstate(all="ignore"):
            t = np.where(b == a, 0.0, (q - a) / (b - a))
        pts = lerp(d[first, :, np.arange(lines)].T, d[first + 1, :, np.arange(lines)].T, t)
    has = has & ~np.isnan(pts[kcol])
    return pts, has


def blade_angle(d, values, record, q, p, kcol):
    pts, has = at_flow(d, q, kcol)
    order = np.array([i for i in np.argsort(values, kind="stable") if not math.isnan(values[i])], dtype=int)
    if len(order) == 1 and has[order[0]] and pts[kcol, order[0]] == p:
        a = b = order[0]
        w = 0.0
    else:
        a, b = order[:-1], order[1:]
        pa, pb = pts[kcol, a], pts[kcol, b]
        ok = has[a] & has[b] & (p >= np.minimum(pa, pb)) & (p <= np.maximum(pa, pb))
        if not ok.any():
            reached = pts[kcol, has]
            if not has.any():
                why = "reaches the flow"
            elif (reached < p).all():
                why = "above the highest"
            elif (reached > p).all():
                why = "below the lowest"
            else:
                why = "do not both reach"
            return None, None, why
        k = int(np.argmax(ok))
        a, b = a[k], b[k]
        w = 0.0 if pa[k] == pb[k] else (p - pa[k]) / (pb[k] - pa[k])
    props = lerp(pts[:, a], pts[:, b], w)
    props[0], props[kcol] = q, p
    derive_point(props, anchor.settings(record))
    return float(lerp(values[a], values[b], w)), props, None


def meetings(d, line, a, kcol):
    """(segment, t, flow) where p = a Q^2 meets the line at its greatest flow, or None."""
    q0, q1 = d[:-1, 0, line], d[1:, 0, line]
    p0, p1 = d[:-1, kcol, line], d[1:, kcol, line]
    with np.errstate(all="ignore"):
        dq, dp = q1 - q0, p1 - p0
        A, B, C = a * dq * dq, 2.0 * a * q0 * dq - dp, a * q0 * q0 - p0
        sq = np.sqrt(B * B - 4.0 * A * C)
        qq = -0.5 * (B + np.copysign(sq, B))
        first = np.where(A == 0, np.where(B != 0, -C / B, np.nan), qq / A)
        second = np.where((A != 0) & (qq != 0), C / qq, np.nan)
    roots = np.stack([first, second], axis=1)          # segment-major, first root first
    finite = np.isfinite(q0) & np.isfinite(q1) & np.isfinite(p0) & np.isfinite(p1)
    ok = finite[:, None] & (roots >= 0) & (roots <= 1)
    if not ok.any():
        return None
    flows = np.where(ok, lerp(q0[:, None], q1[:, None], roots), -np.inf)
    k = int(np.argmax(flows))
    return k // 2, float(roots.flat[k]), float(flows.flat[k])


def speed(d, values, record, q, p, kcol):
    a = p / (q * q)
    best = None
    for line in range(d.shape[2]):
        if not math.isfinite(values[line]):
            continue
        m = meetings(d, line, a, kcol)
        if m is None or not m[2] > 0:
            continue
        if best is None or abs(m[2] - q) < abs(best[1][2] - q):
            best = (line, m)
    if best is None:
        return None, None, "meets no speed line"
    line, (seg, t, flow) = best
    n_line = float(values[line])
    n = n_line * (q / flow)
    met = lerp(d[seg, :, line], d[seg + 1, :, line], t)
    f = n / n_line
    s = met.copy()
    s[0] = met[0] * f
    s[5] = met[5] * f ** 2
    s[1] = s[5] - (met[5] - met[1]) * f ** 2
    s[2] = met[2] * f ** 3
    s[4] = met[4] + 50.0 * math.log10(f)
    s[0], s[kcol] = q, p
    derive_point(s, anchor.settings(record))
    finite = values[np.isfinite(values)]
    why = None
    if n < finite.min() or n > finite.max():
        why = "outside the fan's speeds"
    return n, s, why


def measured_lines(project, record):
    raw = record.get("rawData")
    try:
        fan = project["Input Data"][raw[0]][raw[1]]
    except (KeyError, TypeError, IndexError):
        return None
    out = []
    for key, line in anchor.children(fan):
        q = np.asarray(line["data"], dtype=float)[:, 0]
        q = q[np.isfinite(q)]
        if len(q):
            out.append((float(key), q.min(), q.max()))
    return sorted(out, key=lambda m: m[0])


def within_measured(project, record, is_speed, value, q):
    lines = measured_lines(project, record)
    if lines is None:
        angles = [float(v) for v in record.get("Input Angles", [])]
        return bool(angles) and min(angles) <= value <= max(angles)

    def span(m):
        f = value / m[0] if is_speed else 1.0
        return m[1] * f, m[2] * f

    def inside(a, b):
        w = 0.0 if a[0] == b[0] else (value - a[0]) / (b[0] - a[0])
        (lo_a, hi_a), (lo_b, hi_b) = span(a), span(b)
        return bool(lerp(lo_a, lo_b, w) <= q <= lerp(hi_a, hi_b, w))

    if len(lines) == 1:
        return value == lines[0][0] and inside(lines[0], lines[0])
    for a, b in zip(lines, lines[1:]):
        if a[0] <= value <= b[0]:
            return inside(a, b)
    return False


def kind_of(project, record):
    for entry in record.get("Entries", []):
        prop = entry.get("Interpolation Property") if isinstance(entry, dict) else None
        if prop in ("RPM", "Blade Angle"):
            return prop
    return "Blade Angle"


def select_fan(project, record, family, name, q, p, kind, r=1.0, units=None):
    kcol = 1 if kind == "static" else 5
    prop = kind_of(project, record)
    system = record.get("Units", "")
    d = np.asarray(record["data"], dtype=float)
    values = np.asarray(record["Interpolation Angles"], dtype=float).ravel()
    q_fan = q * factor(shown_unit("flow", system, units), fan_unit("flow", system))
    p_site = p * factor(shown_unit("pressure", system, units), fan_unit("pressure", system))
    p_std = p_site / r
    if prop == "RPM":
        value, props, why = speed(d, values, record, q_fan, p_std, kcol)
    else:
        value, props, why = blade_angle(d, values, record, q_fan, p_std, kcol)
    reached = props is not None
    if not reached:
        value, props = math.nan, np.full(9, math.nan)
    elif r != 1.0:
        props[[1, 2, 5]] *= r
        props[4] += 20.0 * math.log10(r)
        props[kcol] = p_site
        derive_point(props, anchor.settings(record), r)
    in_range = reached and why is None and within_measured(project, record, prop == "RPM", value, q_fan)
    out = {"Family": family, "Fan": name, "Interpolation Property": prop, "Value": value}
    for key in ("Volume Flow", "Static Pressure", "Total Pressure", "Power", "Total Efficiency",
                "Static Efficiency", "Noise", "Motor Efficiency", "FEI"):
        i = KEYS.index(key)
        v = float(props[i])
        if i in QUANTITY:
            quantity = QUANTITY[i]
            f = factor(fan_unit(quantity, system), shown_unit(quantity, system, units))
            v = v * f if f != 1.0 else v
        out[key] = v
    out["Density"] = r * standard_density(system)
    out["Units"] = {"Volume Flow": shown_unit("flow", system, units),
                    "Static Pressure": shown_unit("pressure", system, units),
                    "Total Pressure": shown_unit("pressure", system, units),
                    "Power": shown_unit("power", system, units), "Total Efficiency": "%",
                    "Static Efficiency": "%", "Noise": "dB(A)", "Motor Efficiency": "%", "FEI": "",
                    "Density": "lb/ft3" if system == "Imperial" else "kg/m3"}
    out["In Range"] = bool(in_range)
    out["Reason"] = why
    out["_watts"] = out["Power"] * SI[out["Units"]["Power"]]
    # The running speed (a blade-angle fan's measured one) and pi D n at the tip.
    n = value if prop == "RPM" else float(record.get("Measured RPM", "nan"))
    d = float(record.get("Diameter", math.nan))
    out["_speed"] = n
    out["_tip"] = math.pi * d / 12.0 * n if system == "Imperial" else math.pi * d * n / 60.0
    return out


def broken(c, min_fei=None, max_noise=None, max_power=None, max_speed=None, max_tip_speed=None):
    why = []
    for limit, key, at_least in ((min_fei, "FEI", True), (max_noise, "Noise", False), (max_power, "Power", False),
                                 (max_speed, "_speed", False), (max_tip_speed, "_tip", False)):
        if limit is None:
            continue
        v = c[key]
        if math.isnan(v) or (v < limit if at_least else v > limit):
            why.append({"_speed": "Speed", "_tip": "Tip speed"}.get(key, key))
    return " ".join(why) or None


def sort_key(c):
    power, noise = c["_watts"], c["Noise"]
    return (math.isnan(power), 0.0 if math.isnan(power) else power, math.isnan(noise), 0.0 if math.isnan(noise) else noise)


def select(project, run, q, p, kind="static", r=1.0, units=None, **limits):
    """The kept candidates and the others, each in order of power then noise
    (power compared in W across unit systems)."""
    kept, rejected = [], []
    for family, fans in anchor.children(project["Processed Data"][run]):
        for name, record in anchor.children(fans):
            c = select_fan(project, record, family, name, q, p, kind, r, units)
            if c["Reason"] is None:
                c["Reason"] = broken(c, **limits)
            (kept if c["Reason"] is None else rejected).append(c)
    return sorted(kept, key=sort_key), sorted(rejected, key=sort_key)
