# SPDX-License-Identifier: GPL-3.0-or-later
"""Generated curve-fit cases shared by the scipy differential test and the
fit benchmark: fan curves, iso-line arcs and closed loops in imperial and
metric scales, every degree, tolerances 0 to 98."""
import numpy as np

SCALES = [
    ("CFM/in.w.g.", 40000.0, 8.0),
    ("m3/s/Pa", 18.0, 2000.0),
    ("CFM/HP", 60000.0, 150.0),
    ("m3/s/kW", 3.0, 40.0),
    ("unit", 1.0, 1.0),
]
TOLERANCES = [0, 0, 0, 1, 2, 3, 5, 8, 10, 15, 20, 30, 50, 75, 98]


def fan_curve(rng, m, sx, sy, nz):
    q = np.sort(rng.uniform(0.05, 1.0, m)) * sx
    q = np.unique(q)
    p = sy * (1.0 - (q / sx) ** 2 * rng.uniform(0.5, 0.9)) + rng.normal(0, nz * sy, q.size)
    return q, p


def arc(rng, m, sx, sy, nz):
    a0 = rng.uniform(0, np.pi)
    a1 = a0 + rng.uniform(0.5, 2.5)
    th = np.linspace(a0, a1, m) + rng.normal(0, 0.02, m)
    th.sort()
    x = sx * (0.5 + 0.3 * np.cos(th)) + rng.normal(0, nz * sx, m)
    y = sy * (0.5 + 0.3 * np.sin(th)) + rng.normal(0, nz * sy, m)
    return x, y


def loop(rng, m, sx, sy, nz):
    th = np.sort(rng.uniform(0, 2 * np.pi, m - 1))
    x = sx * (0.5 + 0.3 * np.cos(th)) + rng.normal(0, nz * sx, m - 1)
    y = sy * (0.5 + 0.2 * np.sin(th)) + rng.normal(0, nz * sy, m - 1)
    x = np.append(x, x[0])
    y = np.append(y, y[0])
    return x, y


def cases(count, seed=20261215):
    """Yields dicts with x, y, k, tolerance, s, closed, nest, label."""
    rng = np.random.default_rng(seed)
    kinds = ["fan", "arc", "loop"]
    for i in range(count):
        kind = kinds[i % 3]
        label, sx, sy = SCALES[(i // 3) % len(SCALES)]
        k = 1 + (i // 15) % 3
        tol = TOLERANCES[(i // 45) % len(TOLERANCES)] if i % 7 else int(rng.integers(0, 99))
        m = int(rng.integers(4, 40)) if i % 4 else int(rng.integers(40, 150))
        nz = 10.0 ** rng.uniform(-4, -0.7)
        if kind == "fan":
            x, y = fan_curve(rng, m, sx, sy, nz)
        elif kind == "arc":
            x, y = arc(rng, m, sx, sy, nz)
        else:
            x, y = loop(rng, m, sx, sy, nz)
        m = x.size
        if m <= 3:
            continue
        closed = bool(x[0] == x[-1])
        if closed:
            y[-1] = y[0]
        s = (10.0 * tol) ** 2 * (m - 1)
        nest = m + 2 * k
        if not closed and s == 0:
            nest = m + k + 1
        nest = max(nest, 2 * k + 3)
        yield dict(x=[float(v) for v in x], y=[float(v) for v in y], k=k, tolerance=tol, s=float(s),
                   closed=closed, nest=nest, label=f"{kind} {label} k={k} tol={tol} m={m}")
