# SPDX-License-Identifier: GPL-3.0-or-later
"""The iso-line points of `brovik-cli contours` against a plain numpy
reference on a typical performance map: the same points in the same chain
order, the same cut positions, for every setting of the map and for values
that cross no line."""
import json
import os
import subprocess
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import isoline_reference as ref  # noqa: E402

CLI = os.environ["BROVIK_CLI"]


def cli_contours(d, quantity, value, band, connect, xprop=0, yprop=1):
    rec = dict(data=[[[None if np.isnan(v) else float(v) for v in row] for row in pt] for pt in d],
               quantity=quantity, xprop=xprop, yprop=yprop, value=float(value), precision=band, close=connect)
    res = subprocess.run([CLI, "contours"], input=json.dumps(rec), capture_output=True, text=True, check=True)
    return json.loads(res.stdout)


def same(a, b):
    return len(a) == len(b) and all(x == y or (x is None and np.isnan(y)) for x, y in zip(a, b))


d = ref.make_map(points=40, lines=8)
checked = 0
pieces = 0
for prop, kind, tol, band, connect in ref.SETTINGS:
    for value in ref.setting_values(d, prop, count=6) + [1e6]:
        ours = cli_contours(d, prop, value, band, connect)
        x, y, split = ref.find_contours(d, prop, 0, 1, value, band, connect)
        assert same(ours["x"], x) and same(ours["y"], y), (prop, value, ours, x)
        assert ours["split"] == split, (prop, value, ours["split"], split)
        checked += 1
        pieces += len(split)
# The power iso-lines also in other axes (flow against power), with "Always".
for value in ref.setting_values(d, 3, count=4):
    ours = cli_contours(d, 3, value, 0.5, "Always", xprop=0, yprop=2)
    x, y, split = ref.find_contours(d, 3, 0, 2, value, 0.5, "Always")
    assert same(ours["x"], x) and same(ours["y"], y) and ours["split"] == split
    checked += 1
print("iso-lines checked: %d, cuts seen: %d" % (checked, pieces))
print("ok")
