# SPDX-License-Identifier: GPL-3.0-or-later
"""Hostile workbooks and files that are no workbook: `brovik-cli import`
refuses each with one line naming the file and its true cause, exit 1, and
writes no project. One row per file, each with the message it must give."""
import io
import json
import os
import re
import struct
import subprocess
import sys
import tempfile
import zipfile

CLI = os.environ["BROVIK_CLI"]
EXAMPLE = os.path.join(os.environ["BROVIK_SOURCE_DIR"], "examples", "example.xlsx")
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    return subprocess.run([CLI, *args], capture_output=True, text=True, timeout=120)


def entries(path):
    with zipfile.ZipFile(path) as z:
        return [(i, z.read(i.filename)) for i in z.infolist()]


def rezip(path, change):
    """The example with its entries passed through change(name, bytes) ->
    bytes, or None to leave the entry out."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in entries(EXAMPLE):
            data = change(info.filename, data)
            if data is not None:
                z.writestr(info.filename, data)
    with open(path, "wb") as f:
        f.write(out.getvalue())


def patch_entry(path, name, patch):
    """Applies patch(bytes of the whole file, offset of the entry's local
    header, offset of its central header) -> bytes."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    pos = 0
    while True:
        central = data.find(b"PK\x01\x02", pos)
        n = struct.unpack_from("<H", data, central + 28)[0]
        if data[central + 46:central + 46 + n].decode() == name:
            break
        pos = central + 4
    local = struct.unpack_from("<I", data, central + 42)[0]
    with open(path, "wb") as f:
        f.write(patch(data, local, central))


with tempfile.TemporaryDirectory() as tmp:
    def path(name):
        return os.path.join(tmp, name)

    project = path("p.Brovik")
    r = run("import", EXAMPLE, "--project", project, "--quiet")
    check(r.returncode == 0, "the example imports: " + r.stderr)
    tree = json.loads(run("dump", "--project", project, "--node", "Input Data").stdout)
    family = [k for k in tree if k != "e"][0]
    first_fan = [k for k in tree[family] if isinstance(tree[family][k], dict)][0]
    os.remove(project)
    # The first fan's worksheet part (the workbook lists its sheets in order,
    # the keyword sheet last or first).
    with zipfile.ZipFile(EXAMPLE) as z:
        workbook = z.read("xl/workbook.xml").decode()
        rels = z.read("xl/_rels/workbook.xml.rels").decode()
    rid = re.search(r'<sheet [^>]*name="%s"[^>]*r:id="([^"]+)"' % re.escape(first_fan), workbook)
    rid = rid.group(1) if rid else re.search(r'name="%s"[^>]*id="([^"]+)"' % re.escape(first_fan), workbook).group(1)
    target = re.search(r'Id="%s"[^>]*Target="([^"]+)"|Target="([^"]+)"[^>]*Id="%s"' % (rid, rid), rels)
    part = "xl/" + (target.group(1) or target.group(2)).lstrip("/").replace("xl/", "")
    sheet = 'worksheet "%s": ' % first_fan

    rezip(path("missing-part.xlsx"), lambda n, d: None if n == part else d)
    # A shared-string cell whose index lies past the (here: empty) table.
    rezip(path("bad-index.xlsx"), lambda n, d: d if n != part else
          d.replace(b'<c r="B2" s="2" t="n"><v>45355</v>', b'<c r="B2" t="s"><v>987654</v>', 1))
    rezip(path("nul.xlsx"), lambda n, d: d if n != part else d[:50] + b"\0" + d[50:])
    # A part that claims more than the reader inflates (its sizes in both headers).
    rezip(path("huge.xlsx"), lambda n, d: d)
    patch_entry(path("huge.xlsx"), part, lambda b, local, central: (
        struct.pack_into("<I", b, central + 24, 0xF0000000), struct.pack_into("<I", b, local + 22, 0xF0000000), b)[2])
    # A part that claims more than its packed bytes can inflate to (deflate
    # expands at most 1032-fold): refused before its memory is taken.
    rezip(path("lying.xlsx"), lambda n, d: d)
    patch_entry(path("lying.xlsx"), part, lambda b, local, central: (
        struct.pack_into("<I", b, central + 24, 400 << 20), struct.pack_into("<I", b, local + 22, 400 << 20), b)[2])
    # A flipped bit inside the part's compressed bytes.
    rezip(path("flipped.xlsx"), lambda n, d: d)
    patch_entry(path("flipped.xlsx"), part, lambda b, local, central: (
        b.__setitem__(local + 30 + struct.unpack_from("<H", b, local + 26)[0] +
                      struct.unpack_from("<H", b, local + 28)[0] + 20,
                      b[local + 30 + struct.unpack_from("<H", b, local + 26)[0] +
                        struct.unpack_from("<H", b, local + 28)[0] + 20] ^ 0x10), b)[1])
    with open(path("text.xlsx"), "w") as f:
        f.write("Volume Flow;Pressure\n1;2\n")
    with open(EXAMPLE, "rb") as f:
        whole = f.read()
    with open(path("cut.xlsx"), "wb") as f:
        f.write(whole[:len(whole) // 2])
    # A compound document (.xls) cut after its header.
    with open(path("cut.xls"), "wb") as f:
        f.write(b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\0" * 504)
    os.mkdir(path("folder.xlsx"))
    os.mkfifo(path("fifo.xlsx"))

    cases = [
        ("missing-part.xlsx", sheet + "missing worksheet part " + part),
        ("bad-index.xlsx", sheet + "bad shared string index"),
        ("nul.xlsx", sheet + "bad worksheet part " + part),
        ("huge.xlsx", sheet + "zip entry too large: " + part),
        ("flipped.xlsx", sheet + "corrupt zip entry " + part),
        ("lying.xlsx", sheet + "corrupt zip entry " + part),
        ("text.xlsx", "not a workbook (no zip archive)"),
        ("cut.xlsx", "not a workbook (not a zip archive)"),
        ("cut.xls", "not a readable .xls workbook (damaged compound-document header)"),
        ("folder.xlsx", "a folder, not a file"),
        ("fifo.xlsx", "not a regular file (a FIFO)"),
        ("/dev/null", "not a regular file (a device)"),
        ("gone.xlsx", "no such file"),
    ]
    for name, cause in cases:
        workbook = path(name)
        r = run("import", workbook, "--project", project)
        check(r.returncode == 1 and r.stderr.strip() == workbook + ": " + cause,
              "%s: %d %r" % (name, r.returncode, r.stderr))
        check(not os.path.exists(project), name + ": no project written")

    # Projects that are no regular file say so too.
    for name, cause in [("folder.xlsx", "a folder, not a file"), ("/dev/null", "not a regular file (a device)")]:
        r = run("dump", "--project", path(name))
        check(r.returncode == 1 and r.stderr.strip() == path(name) + ": " + cause, "project %s: %r" % (name, r.stderr))

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("every hostile workbook names its cause")
