# SPDX-License-Identifier: GPL-3.0-or-later
"""A project file written by another CBOR implementation (cbor2) is read by
brovik-cli, which prints exactly the same tree; files that are no project
give one line naming the file and the cause, and exit status 1."""
import math
import os
import struct
import subprocess
import sys
import tempfile

import cbor2

CLI = os.environ["BROVIK_CLI"]


class Array:
    def __init__(self, shape, values):
        self.shape, self.values = shape, values


def to_cbor(v):
    if isinstance(v, Array):
        data = struct.pack("<%dd" % len(v.values), *v.values)
        return cbor2.CBORTag(40, [list(v.shape), cbor2.CBORTag(86, data)])
    if isinstance(v, dict):
        return {k: to_cbor(x) for k, x in v.items()}
    if isinstance(v, list):
        return [to_cbor(x) for x in v]
    return v


def number(x):
    if math.isnan(x):
        return "null"
    if math.isinf(x):
        return '"inf"' if x > 0 else '"-inf"'
    return repr(x)


def nested(shape, values):
    if len(shape) == 1:
        return "[" + ",".join(number(x) for x in values) + "]"
    step = len(values) // shape[0] if shape[0] else 0
    return "[" + ",".join(nested(shape[1:], values[i * step:(i + 1) * step]) for i in range(shape[0])) + "]"


def to_json(v):
    import json
    if isinstance(v, Array):
        return nested(v.shape, v.values)
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int):
        return str(v)
    if isinstance(v, float):
        return number(v)
    if isinstance(v, str):
        return json.dumps(v, ensure_ascii=False)
    if isinstance(v, list):
        return "[" + ",".join(to_json(x) for x in v) + "]"
    return "{" + ",".join(json.dumps(k, ensure_ascii=False) + ":" + to_json(x) for k, x in v.items()) + "}"


def axis():
    return {"Xlab": "Volume Flow [CFM]", "Ylab": "Static Pressure [in.w.g.]", "Xchoice": "Volume Flow",
            "Ychoice": "Static Pressure", "Title": "", "rawData": "None", "rpmScale": "", "diameterScale": "",
            "scaleOption": "Original only", "colormap": "Brovik"}


def project():
    line = {"data": Array((3, 9), [float(i) + 0.25 for i in range(26)] + [math.nan]),
            "e": 0, "Interpolation Property": "Blade Angle", "Units": "Imperial", "Motor Drive": "Direct",
            "Frequency": "60 Hz", "FEI Base": 1, "Measured RPM": "1750", "Diameter": 24.0}
    empty_line = dict(line, data=Array((0, 9), []))
    fan = {"e": 1, "Interpolation Property": "Blade Angle", "Units": "Imperial", "Motor Drive": "Direct",
           "Frequency": "60 Hz", "FEI Base": 1, "Measured RPM": "1750", "Diameter": 24.0,
           "30.0": line, "35.0": empty_line}
    family = {"e": 1, "Interpolation Property": "Blade Angle", "Units": "Imperial", "FEI Base": 1,
              "Measured RPM": "1750", "Diameter": 24.0, "Fan ü/1": fan}
    entry = {"axis": axis(), "properties": {"0": {"Prop": "Blade Angle", "Range": "(min,max,5)",
             "Interpol": "Linear", "Label": "Show", "Tolerance": "0", "Color": "#000000", "Close": "Automatic",
             "Active": True, "lw": "1", "ls": "Solid", "Precision": "0.1"}}, "Interpolation Property": "Blade Angle"}
    pfan = {"e": 0, "data": Array((2, 9, 2), [float(i) for i in range(33)] + [math.inf, -math.inf, 1e-05]),
            "Interpolation Angles": Array((2,), [30.0, 35.0]), "Input Angles": [30.0, 35.0],
            "Units": "Imperial", "Motor Drive": "Direct", "Frequency": "60 Hz", "Measured RPM": "1750",
            "Diameter": 24.0, "Entries": [entry] * 4, "FEI Base": 1, "rawData": ["Family", "Fan ü/1"]}
    pfamily = {"e": 0, "Entries": [{"axis": axis(), "properties": {}}] * 4, "Fan ü/1": pfan}
    return {"Input Data": {"e": 1, "Family": family},
            "Processed Data": {"e": 0, "Interpolation 1": {"e": 1, "Family": pfamily}}}


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        tree = project()
        path = os.path.join(tmp, "other.Brovik")
        with open(path, "wb") as f:
            cbor2.dump(to_cbor(tree), f)
        r = run("dump", "--project", path)
        if r.returncode != 0 or r.stdout.strip() != to_json(tree):
            failures.append("dump differs:\n%s\n%s\n%s" % (r.stdout.strip(), to_json(tree), r.stderr))

        node = run("dump", "--project", path, "--node", '["Input Data","Family","Fan ü/1","30.0"]')
        if node.returncode != 0 or node.stdout.strip() != to_json(tree["Input Data"]["Family"]["Fan ü/1"]["30.0"]):
            failures.append("dump --node differs: " + node.stdout + node.stderr)

        good = open(path, "rb").read()
        wrong = dict(tree)
        del wrong["Processed Data"]
        bad_files = {
            "random": os.urandom(5000),
            "truncated": good[: len(good) // 2],
            "wrong shape": cbor2.dumps(to_cbor(wrong)),
            "line with 8 columns": cbor2.dumps(to_cbor({"Input Data": {"e": 0, "F": {"e": 0, "Fan": {"e": 0,
                                    "1.0": {"data": Array((1, 8), [0.0] * 8)}}}}, "Processed Data": {"e": 0}})),
        }
        for name, data in bad_files.items():
            bad = os.path.join(tmp, "bad.Brovik")
            with open(bad, "wb") as f:
                f.write(data)
            r = run("dump", "--project", bad)
            if r.returncode != 1 or not r.stderr.startswith(bad + ": ") or r.stderr.count("\n") != 1:
                failures.append("%s: exit %d, stderr %r" % (name, r.returncode, r.stderr))
        missing = os.path.join(tmp, "missing.Brovik")
        r = run("dump", "--project", missing)
        if r.returncode != 1 or r.stderr.strip() != missing + ": no such file":
            failures.append("missing file accepted")

        # With the self-describe tag in front, as the program writes it.
        tagged = os.path.join(tmp, "tagged.Brovik")
        with open(tagged, "wb") as f:
            cbor2.dump(cbor2.CBORTag(55799, to_cbor(tree)), f)
        r = run("dump", "--project", tagged)
        if r.returncode != 0 or r.stderr or r.stdout.strip() != to_json(tree):
            failures.append("tagged file differs: " + r.stderr)

    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
