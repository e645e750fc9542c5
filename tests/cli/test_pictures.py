# SPDX-License-Identifier: GPL-3.0-or-later
"""brovik-cli plot writes the picture type its --out names: a PDF that
poppler's pdfinfo reads, PNG on standard output for "-", and a --scale that
draws text and lines larger in a picture of the same size. Only plot may load
Qt: brovik-cli itself links no Qt library."""
import io
import os
import subprocess
import sys
import tempfile

import matplotlib

matplotlib.use("Agg")
import matplotlib.image as mpimg  # noqa: E402
from PIL import Image  # noqa: E402

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]
FAN = "Input Data/Example/AX-24-4B"
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args, **kw):
    return subprocess.run([CLI, *args], capture_output=True, **kw)


def title_rows(img):
    """Rows above the white plot area that hold dark (text) pixels."""
    white = (img[:, :, :3].min(axis=2) > 0.99).sum(axis=1) > img.shape[1] / 2
    top = int(white.argmax())
    dark = (img[:top, :, :3].max(axis=2) < 0.4).any(axis=1)
    return int(dark.sum())


def ink(img):
    return int((img[:, :, :3].max(axis=2) < 0.4).sum())


ldd = subprocess.run(["ldd", CLI], capture_output=True, text=True)
check(ldd.returncode == 0 and "libc.so" in ldd.stdout, "ldd reads brovik-cli: " + ldd.stderr)
check("libQt6" not in ldd.stdout, "brovik-cli links no Qt:\n" + ldd.stdout)

with tempfile.TemporaryDirectory() as tmp:
    project = os.path.join(tmp, "p.Brovik")
    r = run("import", os.path.join(SRC, "examples", "example.xlsx"), "--name", "Example", "--project", project)
    check(r.returncode == 0, "import: " + r.stderr.decode())
    plot = ["plot", "--project", project, "--node", FAN, "--page", "Pressure"]

    pdf = os.path.join(tmp, "fan.PDF")
    r = run(*plot, "--out", pdf, "--size", "960x600")
    check(r.returncode == 0 and r.stderr == b"", "plot pdf: " + r.stderr.decode())
    info = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True)
    fields = dict(line.split(":", 1) for line in info.stdout.splitlines() if ":" in line)
    check(info.returncode == 0, "pdfinfo reads the PDF: " + info.stderr)
    check(fields.get("Pages", "").strip() == "1", f"one page: {fields.get('Pages')}")
    # The document names the fan and the page, and the program that drew it.
    check(fields.get("Title", "").strip() == "AX-24-4B, Pressure", f"title: {fields.get('Title')}")
    check(fields.get("Creator", "").strip() == "Brovik", f"creator: {fields.get('Creator')}")
    # 960 x 600 pixels at 96 per inch: a 720 x 450 pt page.
    check(fields.get("Page size", "").split()[:3] == ["720", "x", "450"], f"page size: {fields.get('Page size')}")
    text = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, text=True).stdout
    check("Volume Flow" in text, "the PDF's text is text (vector), not pixels")

    # "-": PNG on standard output, nothing on stderr, no file named "-".
    r = subprocess.run([CLI, *plot, "--out", "-", "--size", "500x400"], capture_output=True, cwd=tmp)
    check(r.returncode == 0 and r.stdout[:8] == b"\x89PNG\r\n\x1a\n", "PNG on stdout")
    check(not os.path.exists(os.path.join(tmp, "-")) and not os.path.exists(os.path.join(tmp, "-.png")),
          "no file for -")
    if r.stdout[:8] == b"\x89PNG\r\n\x1a\n":
        check(mpimg.imread(io.BytesIO(r.stdout)).shape[:2] == (400, 500), "stdout PNG size")

    # Scaled 2x: the same pixels, text twice as tall, lines thicker.
    imgs = {}
    for scale in ["1", "2"]:
        out = os.path.join(tmp, f"s{scale}.png")
        r = run(*plot, "--out", out, "--size", "1200x800", "--scale", scale)
        check(r.returncode == 0, f"scale {scale}: " + r.stderr.decode())
        imgs[scale] = mpimg.imread(out)
    check(imgs["1"].shape[:2] == imgs["2"].shape[:2] == (800, 1200), f"scaled size {imgs['2'].shape}")
    t1, t2 = title_rows(imgs["1"]), title_rows(imgs["2"])
    check(t1 > 5 and 1.7 <= t2 / t1 <= 2.3, f"title rows {t1} -> {t2}")
    check(ink(imgs["2"]) > 1.5 * ink(imgs["1"]), f"ink {ink(imgs['1'])} -> {ink(imgs['2'])}")
    # --dpi 192 is --scale 2.
    dpi = os.path.join(tmp, "dpi.png")
    run(*plot, "--out", dpi, "--size", "1200x800", "--dpi", "192")
    check(os.path.exists(dpi) and (mpimg.imread(dpi) == imgs["2"]).all(), "--dpi 192 draws as --scale 2")
    # The PNG says its resolution (pHYs) and is deflated at least as well as
    # zlib's default level does with the same pixels.
    for path, want in [(dpi, 192), (os.path.join(tmp, "s1.png"), 96)]:
        with Image.open(path) as im:
            got = im.info.get("dpi", (0, 0))
            check(all(abs(d - want) < 0.5 for d in got), f"{os.path.basename(path)}: {got} dots per inch, not {want}")
            again = io.BytesIO()
            im.save(again, "PNG", compress_level=6)
        check(os.path.getsize(path) <= len(again.getvalue()),
              f"{os.path.basename(path)}: {os.path.getsize(path)} bytes, zlib's default {len(again.getvalue())}")

    # SVG keeps its pixel size when scaled; the drawing is scaled inside it.
    svg = os.path.join(tmp, "s.svg")
    r = run(*plot, "--out", svg, "--size", "900x600", "--scale", "1.5")
    text = open(svg).read()
    check(r.returncode == 0 and 'viewBox="0 0 900 600"' in text, "scaled svg viewBox")
    check("<title>AX-24-4B, Pressure</title>" in text and "<desc>Drawn by Brovik</desc>" in text,
          "the SVG's title and program")

print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
