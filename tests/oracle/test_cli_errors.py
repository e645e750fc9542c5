# SPDX-License-Identifier: GPL-3.0-or-later
"""brovik-cli's failures on files it cannot use: one line on stderr naming the
file and the cause, exit status 1, nothing written; and two imports into one
project at the same time both kept."""
import json
import os
import subprocess
import sys
import tempfile

CLI = os.environ["BROVIK_CLI"]
EXAMPLE = os.path.join(os.environ["BROVIK_SOURCE_DIR"], "examples", "example.xlsx")


def run(*args, cwd=None):
    return subprocess.run([CLI, *args], capture_output=True, text=True, cwd=cwd, timeout=120)


def main():
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        def write(name, data):
            with open(os.path.join(tmp, name), "wb") as f:
                f.write(data)

        project = os.path.join(tmp, "p.Brovik")
        r = run("import", EXAMPLE, "--project", project)
        if r.returncode != 0:
            print("import of the example failed:", r.stderr)
            sys.exit(1)
        good = open(project, "rb").read()
        write("x.Brovik", good[:1234])
        write("j.Brovik", b'{"Input Data": {}, "Processed Data": {}}')
        write("p.xlsx", b"Volume Flow;Pressure\n1;2\n")
        os.mkfifo(os.path.join(tmp, "fifo.xlsx"))
        write("short.json", json.dumps({"Interpolation Values": 1, "Diameter": 24, "Data": [2]}).encode())

        tree = json.loads(run("dump", "--project", project).stdout)
        family = next(k for k in tree["Input Data"] if k != "e")
        fan = next(k for k in tree["Input Data"][family] if isinstance(tree["Input Data"][family][k], dict))
        line = next(k for k in tree["Input Data"][family][fan] if isinstance(tree["Input Data"][family][fan][k], dict))
        points = len(tree["Input Data"][family][fan][line]["data"])
        node = json.dumps(["Input Data", family, fan, line])

        cases = [
            (["dump", "--project", "nope.Brovik"], "nope.Brovik: no such file"),
            (["dump", "--project", "x.Brovik"], "x.Brovik: truncated at byte 1234"),
            (["dump", "--project", "j.Brovik"], "j.Brovik: not a Brovik project (not CBOR)"),
            (["import", "p.xlsx", "--project", "new.Brovik"], "p.xlsx: not a workbook (no zip archive)"),
            (["import", "gone.xlsx", "--project", "new.Brovik"], "gone.xlsx: no such file"),
            (["import", "fifo.xlsx", "--project", "new.Brovik"], "fifo.xlsx: not a regular file (a FIFO)"),
            (["import", EXAMPLE, "--args", "short.json", "--project", "new.Brovik"],
             '"Data" must be a list of nine column numbers.'),
            (["plot", "--project", "p.Brovik", "--node", node, "--point", "999", "--out", "pt.png"],
             "--point 999 is out of range: the line \"%s\" has %d points, numbered from 0." % (node, points)),
        ]
        for args, expected in cases:
            r = run(*args, cwd=tmp)
            if r.returncode != 1 or r.stderr.strip() != expected:
                failures.append("%s: exit %d, stderr %r (expected %r)" % (args[:2], r.returncode, r.stderr, expected))
        for name in ("new.Brovik", "pt.png"):
            if os.path.exists(os.path.join(tmp, name)):
                failures.append("%s was written by a failed command" % name)

        # Imports started together each keep their family.
        shared = os.path.join(tmp, "shared.Brovik")
        procs = [subprocess.Popen([CLI, "import", EXAMPLE, "--name", "Set %d" % i, "--project", shared],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) for i in range(4)]
        for p in procs:
            if p.wait(timeout=300) != 0:
                failures.append("a concurrent import failed: %s" % p.stderr.read())
        families = sorted(k for k in json.loads(run("dump", "--project", shared).stdout)["Input Data"] if k != "e")
        if families != ["Set %d" % i for i in range(4)]:
            failures.append("concurrent imports kept %s" % families)

    for f in failures:
        print(f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
