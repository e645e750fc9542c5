# SPDX-License-Identifier: GPL-3.0-or-later
"""Hostile project files and their anchor.

`fixtures DIR` writes the files: a valid project whose family holds 100,000
and 1,000,000 fans (keys100000.Brovik, keys1000000.Brovik) and a list of 50
million nulls (nulls.Brovik, 50 MB). `load FILE` is the anchor: cbor2 (its C
decoder) reads the file and the root's two branches are checked, as a Python
tool reading a project would. Compared as whole commands with
`brovik-cli dump --project FILE --node "Input Data/Family/Fan 0000007"`, which reads
and checks the 100,000 fans and refuses the million empty fans (past three
times the file once decoded) and the nulls."""
import struct
import sys

import cbor2


def project(family):
    return {"Input Data": {"e": 0, "Family": family}, "Processed Data": {"e": 0}}


def fixtures(folder):
    for n in (100_000, 1_000_000):
        family = {"e": 0}
        family.update(("Fan %07d" % i, {"e": 0}) for i in range(n))
        with open("%s/keys%d.Brovik" % (folder, n), "wb") as f:
            cbor2.dump(project(family), f)
    n = 50_000_000
    with open(folder + "/nulls.Brovik", "wb") as f:
        f.write(b"\x9a" + struct.pack(">I", n) + b"\xf6" * n)


def load(path):
    with open(path, "rb") as f:
        tree = cbor2.load(f)
    ok = isinstance(tree, dict) and list(tree) == ["Input Data", "Processed Data"]
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    {"fixtures": fixtures, "load": load}[sys.argv[1]](sys.argv[2])
