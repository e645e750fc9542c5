# SPDX-License-Identifier: GPL-3.0-or-later
"""brovik-cli plot of a processed run into a folder: one file per fan, named
after the fan, each the very bytes the fan alone gives on the same page;
folders that cannot take the maps are refused with the reason; a fan whose
file cannot be written is named on stderr, the others are still written and
the exit status is 1."""
import os
import subprocess
import sys
import tempfile

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]
RUN = "Processed Data/Interpolation 1"
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True)


with tempfile.TemporaryDirectory() as tmp:
    project = os.path.join(tmp, "p.Brovik")
    r = run("import", os.path.join(SRC, "examples", "example.xlsx"), "--project", project, "--quiet")
    check(r.returncode == 0, "import: " + r.stderr.decode())
    r = run("interpolate", "--project", project, "--options",
            os.path.join(SRC, "examples", "interpolation-options.json"), "--quiet")
    check(r.returncode == 0, "interpolate: " + r.stderr.decode())
    listing = run("ls", "--project", project).stdout.decode().splitlines()
    fans = [line.split("\t")[1] for line in listing if line.startswith("fan\t" + RUN + "/")]
    check(len(fans) == 4, f"the example run has four fans: {fans}")
    plot = ["plot", "--project", project, "--page", "Power"]

    # The whole run: the page asked for, one PNG per fan, each the fan's own picture.
    maps = os.path.join(tmp, "maps")
    os.mkdir(maps)
    r = run(*plot, "--node", RUN, "--out", maps + "/")
    check(r.returncode == 0 and r.stderr == b"", "run into a folder: " + r.stderr.decode())
    check(r.stdout == b"4 maps written.\n", f"result line: {r.stdout!r}")
    names = {fan.rsplit("/", 1)[1] + ".png" for fan in fans}
    check(set(os.listdir(maps)) == names, f"one file per fan: {sorted(os.listdir(maps))}")
    for fan in fans:
        alone = os.path.join(tmp, "alone.png")
        r = run(*plot, "--node", fan, "--out", alone)
        check(r.returncode == 0, f"{fan} alone: " + r.stderr.decode())
        with open(alone, "rb") as a, open(os.path.join(maps, fan.rsplit("/", 1)[1] + ".png"), "rb") as b:
            check(a.read() == b.read(), f"{fan}: the folder's map is the fan's own picture")

    # Where the maps cannot go: (--out, what the message says).
    a_file = os.path.join(tmp, "alone.png")
    for out, said in [(os.path.join(tmp, "missing") + "/", "does not exist"),
                      (a_file + "/", "is a file, not a folder"),
                      (os.path.join(tmp, "run.png"), "go into a folder")]:
        r = run(*plot, "--node", RUN, "--out", out)
        check(r.returncode == 1 and said in r.stderr.decode() and r.stdout == b"",
              f"--out {os.path.basename(out.rstrip('/'))}: {r.returncode} {r.stderr.decode()!r}")
    check(not os.path.exists(os.path.join(tmp, "run.png")), "nothing written for a refused folder")

    # A folder standing where one fan's map would go: that fan is named, the others are written.
    blocked = os.path.join(tmp, "blocked")
    stuck = fans[1].rsplit("/", 1)[1]
    os.makedirs(os.path.join(blocked, stuck + ".png"))
    r = run(*plot, "--node", RUN, "--out", blocked)
    err = r.stderr.decode()
    check(r.returncode == 1, f"exit status with a failing fan: {r.returncode}")
    check(len(err.splitlines()) == 1 and f'"{stuck}"' in err, f"the failing fan is named once: {err!r}")
    check(r.stdout == b"3 maps written.\n", f"result line with a failing fan: {r.stdout!r}")
    check(all(os.path.isfile(os.path.join(blocked, n)) for n in names - {stuck + ".png"}),
          "the other fans are written")

if failures:
    print(f"{len(failures)} check(s) failed")
    sys.exit(1)
print("plot into a folder: all checks passed")
