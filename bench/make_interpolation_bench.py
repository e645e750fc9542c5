#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prepares the interpolation benchmark in a build folder: the 40-fan
benchmark workbook (make_bench_workbook.py), imported with brovik-cli, and a
copy of that project in which the few lines whose scattered flows coincide
keep only the first of two points of equal flow (neither the run nor scipy
takes a line with two equal flows along the flow). Writes into BUILD/bench:

    bench40.xlsx, bench40.Brovik   the workbook and its import
    interp40.Brovik                the project the benchmark runs on
    interp40_options.json          the run: cubic along the flow with 100 points,
                                   cubic between blade angles at 0.5 degrees

    /usr/bin/python3 bench/make_interpolation_bench.py build
"""
import json
import os
import subprocess
import sys

import cbor2
import numpy as np

import interpolation_anchor as anchor

OPTIONS = {"Interpolation Name": "Bench", "Angle Interpolation": [], "Angle Steps": "0.5", "Angle Method": "cubic",
           "Performance Steps": "100", "Performance Method": "cubic", "Extrapolate Flow": False,
           "Extrapolate Pressure": False, "RPM Interpolation": [], "RPM Steps": "100", "RPM Method": "cubic",
           "Min RPM": "", "Max RPM": ""}


def encode(v):
    if isinstance(v, np.ndarray):
        a = np.ascontiguousarray(v, dtype="<f8")
        return cbor2.CBORTag(40, [list(a.shape), cbor2.CBORTag(86, a.tobytes())])
    if isinstance(v, dict):
        return {k: encode(x) for k, x in v.items()}
    if isinstance(v, list):
        return [encode(x) for x in v]
    return v


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(build, "bench")
    os.makedirs(out, exist_ok=True)
    workbook, imported = os.path.join(out, "bench40.xlsx"), os.path.join(out, "bench40.Brovik")
    if not os.path.exists(workbook):
        subprocess.run([sys.executable, os.path.join(here, "make_bench_workbook.py"), workbook], check=True)
    if os.path.exists(imported):
        os.remove(imported)
    subprocess.run([os.path.join(build, "src", "cli", "brovik-cli"), "import", workbook, "--project", imported],
                   check=True)
    project = anchor.load_project(imported)
    dropped = 0
    for _, family in anchor.children(project["Input Data"]):
        for _, fan in anchor.children(family):
            for _, line in anchor.children(fan):
                data = line["data"]
                _, first = np.unique(data[:, 0], return_index=True)
                keep = np.sort(first)
                dropped += len(data) - len(keep)
                line["data"] = data[keep]
    with open(os.path.join(out, "interp40.Brovik"), "wb") as f:
        cbor2.dump(encode(project), f)
    options = dict(OPTIONS, **{"Angle Interpolation": [k for k, _ in anchor.children(project["Input Data"])]})
    with open(os.path.join(out, "interp40_options.json"), "w") as f:
        json.dump(options, f, indent=1)
    print(f"dropped {dropped} points of repeated flow")


if __name__ == "__main__":
    main()
