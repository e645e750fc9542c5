#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Anchor of bench_selection: the selection of every fan of a run for a duty
point, with numpy (tests/oracle/selection_reference.py: per fan, all lines
and points at once). The project is loaded once; the selection is timed alone.

    /usr/bin/python3 bench/selection_anchor.py PROJECT DUTY.json        # "cpu wall" seconds per selection
    /usr/bin/python3 bench/selection_anchor.py PROJECT DUTY.json --once # one selection, its fans as JSON
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "oracle"))
import selection_reference as ref  # noqa: E402


def main():
    project = ref.anchor.load_project(sys.argv[1])
    with open(sys.argv[2]) as f:
        duty = json.load(f)
    args = (project, duty["run"], duty["flow"], duty["pressure"], duty.get("kind", "static"))
    if "--once" in sys.argv:
        kept, _ = ref.select(*args)
        print(json.dumps([[c["Fan"], c["Value"], c["Power"]] for c in kept]))
        return
    ref.select(*args)  # warm-up
    reps = 20
    cpu, wall = time.process_time(), time.perf_counter()
    for _ in range(reps):
        ref.select(*args)
    print((time.process_time() - cpu) / reps, (time.perf_counter() - wall) / reps)


if __name__ == "__main__":
    main()
