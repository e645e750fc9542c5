# SPDX-License-Identifier: GPL-3.0-or-later
"""The colour maps sample as matplotlib's published maps do: the same table
entry for every fraction (ends, out-of-range and not-a-number included)."""
import os
import subprocess
import sys

import numpy as np
from matplotlib import colormaps

BUILD = os.environ["BROVIK_BUILD_DIR"]
DRIVER = os.path.join(BUILD, "tests", "oracle", "oracle_colormap_samples")

fractions = np.concatenate([
    np.linspace(-0.05, 1.05, 2203),
    [0.0, 1.0, 0.5, 1 / 3, 2 / 3, 1 / 256, 255 / 256, 0.05, 19 / 20, 1 - 1e-12, float("nan")],
])
fails = 0
for name in ["plasma", "cool", "hot", "jet", "ocean", "gray", "tab20"]:
    text = "\n".join(repr(float(f)) for f in fractions) + "\n"
    out = subprocess.run([DRIVER, name], input=text, capture_output=True, text=True, check=True).stdout
    got = np.array([[int(v) for v in line.split()] for line in out.splitlines()])
    want = np.rint(colormaps[name](fractions) * 255).astype(int)
    bad = np.nonzero(np.any(got != want, axis=1))[0]
    if len(bad):
        fails += 1
        i = bad[0]
        print(f"{name}: {len(bad)} fractions differ, first {fractions[i]!r}: {got[i]} vs {want[i]}")
    else:
        print(f"{name}: {len(fractions)} fractions agree")
sys.exit(1 if fails else 0)
