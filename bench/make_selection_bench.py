#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Prepares the selection benchmark in a build folder: the 40-fan
interpolation benchmark project (make_interpolation_bench.py) processed by
brovik-cli interpolate into the run "Bench", and a duty point in the middle
of the first fan's map. Writes into BUILD/bench:

    sel40.Brovik        the project with the processed run
    sel40_duty.json     {"run": ..., "flow": ..., "pressure": ...}

    /usr/bin/python3 bench/make_selection_bench.py build
"""
import json
import os
import shutil
import subprocess
import sys

import numpy as np

import interpolation_anchor as anchor


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    here = os.path.dirname(os.path.abspath(__file__))
    out = os.path.join(build, "bench")
    source = os.path.join(out, "interp40.Brovik")
    if not os.path.exists(source):
        subprocess.run([sys.executable, os.path.join(here, "make_interpolation_bench.py"), build], check=True)
    project = os.path.join(out, "sel40.Brovik")
    shutil.copyfile(source, project)
    subprocess.run([os.path.join(build, "src", "cli", "brovik-cli"), "interpolate", "--project", project,
                    "--options", os.path.join(out, "interp40_options.json")], check=True)
    tree = anchor.load_project(project)
    run = tree["Processed Data"]["Bench"]
    _, family = anchor.children(run)[0]
    _, fan = anchor.children(family)[0]
    data = np.asarray(fan["data"])
    middle = data.shape[2] // 2
    duty = {"run": "Bench", "flow": float(data[45, 0, middle]),
            "pressure": float(0.5 * (data[45, 1, middle] + data[45, 1, middle + 1]))}
    with open(os.path.join(out, "sel40_duty.json"), "w") as f:
        json.dump(duty, f)
    print(json.dumps(duty))


if __name__ == "__main__":
    main()
