# SPDX-License-Identifier: GPL-3.0-or-later
"""Labels of the maps as `brovik-cli plot` lays them out, at the window's
plot size (960 x 930) and at 1600 x 1000, on the blade-angle example and a
Metric speed family, with the fresh run's own lines and with the example's
line settings: every iso-value whose longest drawn piece is at least three
label widths long (and a little more, for the room a label needs) carries a
label; no label sits on a piece shorter than three times its own width; no
label covers the first point of a curve or overlaps another label."""
import json
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import map_families as fam  # noqa: E402

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def to_pixels(doc):
    left, top, right, bottom = doc["frame"]
    (x0, x1), (y0, y1) = doc["x"]["range"], doc["y"]["range"]
    return lambda x, y: np.column_stack([left + (np.asarray(x) - x0) / (x1 - x0) * (right - left),
                                         bottom - (np.asarray(y) - y0) / (y1 - y0) * (bottom - top)])


def pixel_length(p):
    return float(np.linalg.norm(np.diff(p, axis=0), axis=1).sum()) if len(p) > 1 else 0.0


def seg_dist(p, line):
    a, b = line[:-1], line[1:]
    e = b - a
    w = p - a
    t = np.clip((w * e).sum(-1) / np.maximum((e * e).sum(-1), 1e-300), 0, 1)
    return float(np.linalg.norm(w - t[:, None] * e, axis=-1).min())


def check_labels(doc, tag, hidden=()):
    px = to_pixels(doc)
    left, top, right, bottom = doc["frame"]
    inside = lambda p: p[(p[:, 0] >= left) & (p[:, 0] <= right) & (p[:, 1] >= top) & (p[:, 1] <= bottom)]
    pieces = {}
    starts = []
    for it in doc["items"]:
        if it["kind"] != "line":
            continue
        p = px(it["x"], it["y"])
        if it["role"] == "iso":
            pieces.setdefault((it["property"], it["value"]), []).append(p)
        elif it["role"] == "curve":
            starts.append(p[0])
    labels = [t for t in doc["items"] if t["kind"] == "text" and t["role"] in ("iso-label", "curve-label")]
    widths = {}
    for k, t in enumerate(labels):
        b = t["box"]
        w = b[2] - b[0]
        for s in starts:
            check(not (b[0] <= s[0] <= b[2] and b[1] <= s[1] <= b[3]), "%s: %r covers a curve's start" % (tag, t["text"]))
        for u in labels[:k]:
            c = u["box"]
            check(not (b[0] < c[2] and c[0] < b[2] and b[1] < c[3] and c[1] < b[3]),
                  "%s: %r and %r overlap" % (tag, t["text"], u["text"]))
        if t["role"] != "iso-label":
            continue
        centre = np.array([(b[0] + b[2]) / 2, (b[1] + b[3]) / 2])
        # The piece the label sits on: the nearest iso-line piece.
        best = min(((seg_dist(centre, p), key, p) for key, ps in pieces.items() for p in ps if len(p) > 1),
                   key=lambda e: e[0], default=None)
        check(best is not None and best[0] < 2.0, "%s: %r sits on no line" % (tag, t["text"]))
        if best is None:
            continue
        check(pixel_length(inside(best[2])) >= 3 * w - 1,
              "%s: %r on a piece of %.0f px, shorter than three widths (%.0f px)" % (
                  tag, t["text"], pixel_length(inside(best[2])), 3 * w))
        widths.setdefault(best[1], []).append(w)
    # Every value with a long enough line has a label.
    known = [w for ws in widths.values() for w in ws]
    typical = max(known) if known else 80.0
    for key, ps in pieces.items():
        if key[0] in hidden:
            continue
        longest = max(pixel_length(inside(p)) for p in ps)
        if longest >= 4 * typical:
            check(key in widths, "%s: %s %g (longest piece %.0f px) has no label" % (tag, key[0], key[1], longest))
    return len(labels)


def example_lines(page, speeds):
    """The example's line settings; on a speed fan its curves are speeds."""
    with open(os.path.join(fam.SRC, "examples", "example-lines.json")) as f:
        lines = json.load(f)[page]
    for v in lines.values():
        if speeds and v["Prop"] == "Blade Angle":
            v.update({"Prop": "RPM", "Range": "(min,max,300)"})
    return lines


with tempfile.TemporaryDirectory() as tmp:
    counted = 0
    for name, project, paths in fam.families(tmp):
        for path in paths[:2]:
            for size in ("960x930", "1600x1000"):
                for page in ("Power", "Efficiency", "Noise"):
                    for source in ("fresh", "example"):
                        lines = None if source == "fresh" else example_lines(page, name != "blade angle")
                        out = os.path.join(tmp, "labels.json")
                        doc = fam.draw(project, path, lines, out, page=page, size=size)
                        tag = "%s %s %s %s %s" % (name, path[-1], page, size, source)
                        hidden = {v["Prop"] for v in (lines or {}).values() if v.get("Label") == "Hide"}
                        n = check_labels(doc, tag, hidden)
                        check(n >= 5, "%s: only %d labels" % (tag, n))
                        counted += n
    print("labels checked:", counted)

if failures:
    print("%d failures" % len(failures))
    sys.exit(1)
print("ok")
