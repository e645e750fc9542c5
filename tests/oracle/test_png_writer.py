# SPDX-License-Identifier: GPL-3.0-or-later
"""The engine's PNG writer (plots are written through it) read back by
matplotlib's reader (Pillow): every pixel as written, for a single pixel, odd
sizes, flat pictures that compress to little and noise that does not
compress at all (the output buffer has to grow), rows repeating the row above
in a picture of many colours, scattered pixels on a flat picture (of fewer
and of more colours than a palette holds), and pictures of exactly 256
colours (the most a palette holds) and of 257 (written as RGB)."""
import io
import os
import subprocess
import sys

import numpy as np
import matplotlib

matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402

DRIVER = os.path.join(os.environ["BROVIK_BUILD_DIR"], "tests", "oracle", "oracle_png_rgb")
rng = np.random.default_rng(7)
failures = []


def picture(kind, w, h):
    if kind == "noise":
        return rng.integers(0, 256, (h, w, 3), dtype=np.uint8)
    if kind == "stripes":
        # Noise rows, each repeated: rows like the one above in an RGB picture.
        return np.repeat(rng.integers(0, 256, (h // 3 + 1, w, 3), dtype=np.uint8), 3, axis=0)[:h]
    if kind.startswith("sparse"):
        # A flat picture with scattered pixels of n colours: rows mostly like
        # the one above, new colours still turning up far down.
        n = int(kind[len("sparse"):])
        img = np.full((h, w, 3), 0xF3, dtype=np.uint8)
        y, x = rng.integers(0, h, 4 * n), rng.integers(0, w, 4 * n)
        k = np.arange(4 * n) % n
        img[y, x] = np.stack([k % 7 * 36, k // 7 % 7 * 40, 255 - k // 49 * 50], axis=-1)
        return img
    if kind.startswith("colours"):
        # n distinct colours in runs along the rows, the last one repeated to fill.
        n = int(kind[len("colours"):])
        k = np.minimum(np.arange(w * h) // 7, n - 1)
        k = rng.permutation(n)[k]
        return np.stack([k % 7 * 36, k // 7 % 7 * 40, 255 - k // 49 * 50], axis=-1).astype(np.uint8).reshape(h, w, 3)
    img = np.full((h, w, 3), 0xF3, dtype=np.uint8)
    img[h // 4: 3 * h // 4, w // 4: 3 * w // 4] = 255
    img[:, w // 2] = (0, 0, 0)
    img[h // 3, :] = (200, 30, 60)
    return img


for kind, w, h in [("flat", 1, 1), ("noise", 1, 1), ("noise", 257, 129), ("flat", 1600, 1000),
                   ("noise", 1600, 3), ("noise", 3, 700), ("colours256", 64, 40), ("colours257", 64, 40),
                   ("stripes", 300, 200), ("sparse200", 203, 150), ("sparse300", 203, 150)]:
    img = picture(kind, w, h)
    r = subprocess.run([DRIVER, str(w), str(h)], input=img.tobytes(), capture_output=True)
    if r.returncode != 0:
        failures.append(f"{kind} {w}x{h}: exit {r.returncode}")
        continue
    back = mpimg.imread(io.BytesIO(r.stdout), format="png")
    back = np.round(back[:, :, :3] * 255).astype(np.uint8) if back.dtype != np.uint8 else back[:, :, :3]
    colours = len(np.unique(img.reshape(-1, 3), axis=0))
    if kind.startswith("colours") and colours != int(kind[len("colours"):]):
        failures.append(f"{kind}: the fixture has {colours} colours")
    # Byte 25 is the colour type of the header chunk: 3 indexed, 2 RGB.
    if r.stdout[25] != (3 if colours <= 256 else 2):
        failures.append(f"{kind} {w}x{h}: colour type {r.stdout[25]} for {colours} colours")
    if back.shape != img.shape or not (back == img).all():
        failures.append(f"{kind} {w}x{h}: pixels differ (shape {back.shape})")

for f in failures:
    print("FAIL:", f)
print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
