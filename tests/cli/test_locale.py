# SPDX-License-Identifier: GPL-3.0-or-later
"""Pictures and their JSON read the same in every locale: a map drawn under
a German locale (decimal comma) is byte for byte the one drawn under C, so
iso-line labels, ticks and the JSON numbers all keep the decimal point."""
import os
import subprocess
import sys
import tempfile

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]
FAN = "Processed Data/Interpolation 1/AX-24 Series/AX-24-4B"
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args, env=None):
    return subprocess.run([CLI, *args], capture_output=True, env=env)


with tempfile.TemporaryDirectory() as tmp:
    # A German locale of our own, so that no system locale need be installed.
    locales = os.path.join(tmp, "locales")
    os.makedirs(locales)
    made = subprocess.run(["localedef", "-i", "de_DE", "-f", "UTF-8", os.path.join(locales, "de_DE.UTF-8")],
                          capture_output=True, text=True)
    check(made.returncode in (0, 1) and os.path.isdir(os.path.join(locales, "de_DE.UTF-8")),
          "localedef makes de_DE.UTF-8: " + made.stderr)
    project = os.path.join(tmp, "p.Brovik")
    steps = [("import", os.path.join(SRC, "examples", "example.xlsx"), "--project", project),
             ("interpolate", "--project", project, "--options",
              os.path.join(SRC, "examples", "interpolation-options.json")),
             ("lines", "--project", project, "--node", "Processed Data/Interpolation 1", "--lines",
              os.path.join(SRC, "examples", "example-lines.json"))]
    for step in steps:
        r = run(*step)
        check(r.returncode == 0, f"{step[0]}: {r.stderr.decode()}")

    outputs = {}
    for name, extra in (("C", {"LC_ALL": "C"}), ("de", {"LC_ALL": "de_DE.UTF-8", "LANG": "de_DE.UTF-8",
                                                        "LOCPATH": locales})):
        env = dict(os.environ, **extra)
        for page in ("Efficiency", "Power"):
            for ext in ("png", "json", "svg"):
                out = os.path.join(tmp, f"{name}-{page}.{ext}")
                r = run("plot", "--project", project, "--node", FAN, "--page", page, "--size", "960x700",
                        "--out", out, env=env)
                check(r.returncode == 0, f"plot {page} {ext} under {name}: {r.stderr.decode()}")
                with open(out, "rb") as f:
                    outputs[(name, page, ext)] = f.read()
    for page in ("Efficiency", "Power"):
        for ext in ("png", "json", "svg"):
            check(outputs[("C", page, ext)] == outputs[("de", page, ext)],
                  f"the {page} map as {ext} is the same under de_DE and C")
    # The labels themselves read with a point.
    import json
    drawing = json.loads(outputs[("de", "Power", "json")])
    labels = [i["text"] for i in drawing["items"] if i.get("role") == "iso-label"]
    check(labels and all("," not in t for t in labels), f"iso-line labels with a decimal point: {labels}")

if failures:
    sys.exit(1)
print("ok")
