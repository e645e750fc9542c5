# SPDX-License-Identifier: GPL-3.0-or-later
"""What brovik-cli promises about the files around it: commands that write the
project hold its lock over the whole load-modify-save (no lost update); every
output is written whole or not at all (a short write leaves the earlier file
and names the file and cause); an output name that is a symbolic link is
replaced as a name, never followed; argument files are regular files of
bounded size, each failure with its cause; leftovers of interrupted saves go
under the lock; the drawing program ends with its parent; stored line
settings out of their range are used at the nearest allowed value, with a
warning."""
import fcntl
import json
import os
import resource
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]
WORKBOOK = os.path.join(SRC, "examples", "example.xlsx")
OPTIONS = os.path.join(SRC, "examples", "interpolation-options.json")
LINES = os.path.join(SRC, "examples", "example-lines.json")
RUN = "Processed Data/Interpolation 1"
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args, limit_bytes=None, **kw):
    def limited():
        # Files may grow to limit_bytes only: a write past it fails (EFBIG)
        # part way, as on a full disk.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit_bytes, limit_bytes))
    return subprocess.run([CLI, *args], capture_output=True, text=True,
                          preexec_fn=limited if limit_bytes else None, **kw)


def ok(*args):
    r = run(*args)
    if r.returncode != 0:
        raise SystemExit("brovik-cli %s failed: %s" % (" ".join(args), r.stderr))
    return r


def leftovers(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith(".") and "~" in n)


def families(project):
    tree = json.loads(ok("dump", "--project", project, "--node", "Input Data").stdout)
    return sorted(k for k in tree if k != "e")


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


with tempfile.TemporaryDirectory() as tmp:
    project = os.path.join(tmp, "p.Brovik")
    ok("import", WORKBOOK, "--project", project, "--quiet")
    ok("interpolate", "--project", project, "--options", OPTIONS)
    family = json.loads(ok("dump", "--project", project, "--node", "Input Data").stdout)
    family = [k for k in family if k != "e"][0]
    listing = ok("ls", "--project", project, "--node", RUN + "/" + family).stdout.splitlines()
    fan = [l.split("\t")[1] for l in listing if l.startswith("fan\t")][0]

    # --- `lines` holds the lock: an import that lands while it waits is kept,
    # and its settings are stored on top.
    marked = os.path.join(tmp, "marked.json")
    write(marked, json.dumps({"Pressure": {"0": {"Prop": "Blade Angle", "Range": "(min,max,5)",
                                                 "Color": "#123456", "Active": True}}}))
    other = os.path.join(tmp, "other.Brovik")
    shutil.copyfile(project, other)
    ok("import", WORKBOOK, "--project", other, "--name", "Second", "--quiet")
    with open(project, "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)  # as a command in the middle of its save
        waiting = subprocess.Popen([CLI, "lines", "--project", project, "--node", RUN, "--lines", marked],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        time.sleep(0.3)
        os.replace(other, project)  # the command's save lands
    out, err = waiting.communicate(timeout=120)
    check(waiting.returncode == 0, "lines after waiting: " + err)
    check(families(project) == sorted([family, "Second"]), "the family saved meanwhile is kept: %s" % families(project))
    check("#123456" in ok("dump", "--project", project, "--node", fan).stdout, "the line settings are stored too")

    # --- stale leftovers of ours go once the lock is held, however new.
    for name in (".p.Brovik.~a1B2c3", ".p.Brovik.unfinished-save-a1B2c3"):
        write(os.path.join(tmp, name), "partial")
    ok("lines", "--project", project, "--node", RUN, "--lines", LINES)
    check(leftovers(tmp) == [], "leftovers removed under the lock: %s" % leftovers(tmp))

    # --- every output whole or not at all; the failure names the file and cause.
    plot = ["plot", "--project", project, "--node", fan]
    outputs = [
        (plot + ["--out"], "x.svg"),
        (plot + ["--out"], "x.pdf"),
        (plot + ["--out"], "x.png"),
        (plot + ["--out"], "x.json"),
        (["export-input", "--project", project, "--node", "Input Data/" + family, "--quiet", "--out"], "x.xlsx"),
    ]
    for args, name in outputs:
        target = os.path.join(tmp, name)
        r = run(*args, target)
        check(r.returncode == 0 and os.path.getsize(target) > 8192, "%s written: %s" % (name, r.stderr))
        with open(target, "rb") as f:
            before = f.read()
        r = run(*args, target, limit_bytes=4096)
        check(r.returncode == 1 and r.stderr.startswith("Cannot write " + target + ": "),
              "%s on a full device: %d %r" % (name, r.returncode, r.stderr))
        with open(target, "rb") as f:
            check(f.read() == before, name + ": the earlier file is unchanged")
        check(leftovers(tmp) == [], name + ": no temporary left: %s" % leftovers(tmp))
    r = run(*plot, "--out", os.path.join(tmp, "no", "x.svg"))
    check(r.returncode == 1 and r.stderr.strip() == "Cannot write %s: the folder does not exist" %
          os.path.join(tmp, "no", "x.svg"), "plot into a missing folder: " + r.stderr)

    # --- an output name that is a link is replaced as a name, never followed.
    victim = os.path.join(tmp, "victim.txt")
    links = [
        (plot + ["--out"], "l.svg"),
        (plot + ["--out"], "l.json"),
        (["export-input", "--project", project, "--node", "Input Data/" + family, "--quiet", "--out"], "l.xls"),
    ]
    for args, name in links:
        write(victim, "not yours")
        link = os.path.join(tmp, name)
        os.symlink(victim, link)
        r = run(*args, link)
        check(r.returncode == 0, name + ": " + r.stderr)
        check(not os.path.islink(link) and os.path.isfile(link), name + ": the link itself is replaced")
        with open(victim) as f:
            check(f.read() == "not yours", name + ": the link's target is untouched")
    catalogs = os.path.join(tmp, "catalogs")
    os.mkdir(catalogs)
    settings = os.path.join(tmp, "export.json")
    write(settings, json.dumps({"x": "Static Pressure", "xValue": "(min,max,0.5)", "y": "RPM / Blade Pitch",
                                "yValue": "(min,max,25)", "props": [0, 1, 5, 2, 6, 3, 4, 8]}))
    ok("catalog", "--project", project, "--node", RUN, "--settings", settings, "--out", catalogs, "--quiet")
    written = sorted(os.listdir(catalogs))
    for name in written:
        os.remove(os.path.join(catalogs, name))
        os.symlink(victim, os.path.join(catalogs, name))
    write(victim, "not yours")
    ok("catalog", "--project", project, "--node", RUN, "--settings", settings, "--out", catalogs, "--quiet")
    check(all(not os.path.islink(os.path.join(catalogs, n)) for n in written), "catalogs replace planted links")
    with open(victim) as f:
        check(f.read() == "not yours", "a catalog never writes through a planted link")

    # --- argument files: regular files of bounded size, each failure with its cause.
    fifo = os.path.join(tmp, "fifo.json")
    os.mkfifo(fifo)
    huge = os.path.join(tmp, "huge.json")
    with open(huge, "wb") as f:
        f.truncate(64 << 20)  # sparse: no disk used
    folder = os.path.join(tmp, "folder.json")
    os.mkdir(folder)
    bad = [
        (fifo, "not a regular file (a FIFO)"),
        ("/dev/zero", "not a regular file (a device)"),
        (folder, "a folder, not a file"),
        (huge, "too large (67108864 bytes; at most 16777216)"),
        (os.path.join(tmp, "missing.json"), "no such file"),
    ]
    commands = [
        lambda f: ["lines", "--project", project, "--node", RUN, "--lines", f],
        lambda f: ["interpolate", "--project", project, "--options", f],
        lambda f: ["import", WORKBOOK, "--project", project, "--args", f],
        lambda f: ["catalog", "--project", project, "--node", RUN, "--settings", f, "--out", catalogs],
        lambda f: plot + ["--out", os.path.join(tmp, "y.png"), "--lines", f],
    ]
    for path, cause in bad:
        for command in commands:
            args = command(path)
            r = run(*args, timeout=60)
            check(r.returncode == 1 and r.stderr.strip() == path + ": " + cause,
                  "%s %s: %d %r" % (args[0], os.path.basename(path), r.returncode, r.stderr))

    # --- line settings out of range: stored and drawn at the nearest allowed value, with a warning.
    wide = os.path.join(tmp, "wide.json")
    write(wide, json.dumps({"Pressure": {"0": {"Prop": "Blade Angle", "Range": "(min,max,5)", "lw": "100000",
                                              "Tolerance": "-3", "Active": True}}}))
    r = run("lines", "--project", project, "--node", RUN, "--lines", wide)
    check(r.returncode == 0, "lines out of range: " + r.stderr)
    check('page "Pressure", line "0": the line width 100000 is out of range (1 to 9): 9 is used.' in r.stderr and
          "the smoothness -3 is out of range (0 to 98): 0 is used" in r.stderr, "lines warns: " + r.stderr)
    stored = json.loads(ok("dump", "--project", project, "--node", fan).stdout)
    text = json.dumps(stored)
    check('"lw": "9"' in text and '"100000"' not in text, "stored at 9")
    page = os.path.join(tmp, "page.json")
    write(page, json.dumps({"0": {"Prop": "Blade Angle", "Range": "(min,max,5)", "lw": "100000", "Active": True}}))
    r = run(*plot, "--out", os.path.join(tmp, "wide.json"), "--lines", page)
    check("the line width 100000 is out of range (1 to 9): 9 is used" in r.stderr, "plot warns: " + r.stderr)

    # --- the drawing program ends with the process that started it. The
    # picture goes to a pipe nobody reads, so it cannot finish on its own.
    rd, wr = os.pipe()
    starter = subprocess.Popen(
        [sys.executable, "-c", "import subprocess, sys, time\n"
         "p = subprocess.Popen(sys.argv[1:], stdout=%d)\n"
         "print(p.pid, flush=True)\n"
         "time.sleep(600)\n" % wr, CLI, *plot, "--out", "-", "--size", "4000x3000"],
        stdout=subprocess.PIPE, text=True, pass_fds=(wr,))
    os.close(wr)
    pid = int(starter.stdout.readline())
    os.read(rd, 1)  # it is writing the picture
    starter.kill()
    starter.wait()

    def running(pid):
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
        except FileNotFoundError:
            return False
    for _ in range(600):
        if not running(pid):
            break
        time.sleep(0.1)
    check(not running(pid), "the drawing ended with its parent")
    os.close(rd)

# FreeXL comes from the system's shared library (security updates reach it).
ldd = subprocess.run(["ldd", CLI], capture_output=True, text=True).stdout
check("libfreexl.so" in ldd, "brovik-cli links the shared FreeXL:\n" + ldd)

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("all reliability checks passed")
