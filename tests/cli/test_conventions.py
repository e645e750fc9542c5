# SPDX-License-Identifier: GPL-3.0-or-later
"""brovik-cli's conventions as a script meets them: help on stdout with exit 0
when asked (help, --help, -h), usage on stderr with exit 2 when the arguments
are wrong (a flag given a value, an option given twice), failures exit 1 with
the true cause, "--" ending the options, "-" for standard input and output,
hand-written JSON checked key by key, --version, --quiet, and `ls` over the
example project."""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]
WORKBOOK = os.path.join(SRC, "examples", "example.xlsx")
FAN = "Input Data/Example/AX-24-4B"
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args, program=CLI, env=None, cwd=None, input=None):
    return subprocess.run([program, *args], capture_output=True, text=True, env=env, cwd=cwd, input=input)


def write_json(path, value):
    with open(path, "w") as f:
        json.dump(value, f)
    return path


def first_line(text):
    return text.split("\n", 1)[0]


with tempfile.TemporaryDirectory() as tmp:
    project = os.path.join(tmp, "example.Brovik")
    r = run("import", WORKBOOK, "--project", project, "--name", "Example")
    check(r.returncode == 0, "import the example: " + r.stderr)
    missing = os.path.join(tmp, "nope.Brovik")
    plot = ["plot", "--project", project, "--node", FAN]
    # A workbook whose name reads as an option; "--" lets it be imported.
    shutil.copy(WORKBOOK, os.path.join(tmp, "--lab.xlsx"))
    options = {"Interpolation Name": "Run", "Angle Interpolation": ["Example"], "Angle Steps": "2",
               "Angle Method": "linear", "Performance Steps": "20", "Performance Method": "linear"}
    good_options = write_json(os.path.join(tmp, "options.json"), options)
    typo_options = write_json(os.path.join(tmp, "typo.json"), {**options, "Performance Step": "30"})
    pages = {"Pressure": {"0": {"Prop": "Power", "Range": "(min,max,5)", "Close": "Automatic"}}}
    good_lines = write_json(os.path.join(tmp, "lines.json"), pages)
    bad_choice = write_json(os.path.join(tmp, "choice.json"),
                            {"Pressure": {"0": {"Prop": "Power", "Close": "Bogus"}}})
    bad_page = write_json(os.path.join(tmp, "page.json"), {"Presure": pages["Pressure"]})
    bad_settings = write_json(os.path.join(tmp, "settings.json"),
                              {"x": "Static Pressure", "xValue": "(min,max,1)", "y": "Volume Flow",
                               "yValue": "(min,max,500)", "props": [2], "path": "", "formt": "xlsx"})
    bad_args = write_json(os.path.join(tmp, "args.json"), {"Dataset Nme": "X"})
    regular = write_json(os.path.join(tmp, "a-file"), {})
    # Runs go into a copy: the tree of the example project is listed below.
    runs = os.path.join(tmp, "runs.Brovik")
    shutil.copy(project, runs)
    lines = ["lines", "--project", runs, "--node", "Processed Data/Run"]
    interpolate = ["interpolate", "--project", runs, "--options"]

    # (arguments, exit status, the stream that must hold the output,
    #  a pattern the first line of that stream must match; the other stream stays empty
    #  unless it is a failure's).
    cases = [
        ([], 2, "err", r"usage: brovik-cli COMMAND \[ARGS\]$"),
        (["--help"], 0, "out", r"usage: brovik-cli COMMAND \[ARGS\]$"),
        (["-h"], 0, "out", r"usage: brovik-cli COMMAND"),
        (["help"], 0, "out", r"usage: brovik-cli COMMAND"),
        (["--version"], 0, "out", r"brovik-cli \d+\.\d+$"),
        (["help", "dump"], 0, "out", r"usage: brovik-cli dump --project FILE\.Brovik"),
        (["help", "nope"], 2, "err", r'unknown command "nope"$'),
        (["help", "dump", "ls"], 2, "err", r"help takes one command$"),
        (["nope"], 2, "err", r'unknown command "nope"$'),
        (["--frobnicate"], 2, "err", r"unknown option --frobnicate$"),
        (["dump"], 2, "err", r"missing option --project$"),
        (["dump", "--project", project, "--bogus"], 2, "err", r"unknown option --bogus$"),
        (["dump", "--project", project, "--node", FAN, "--help"], 0, "out", r"usage: brovik-cli dump"),
        (["dump", "--project", missing], 1, "err", r".+"),
        (["ls", "--project", project], 0, "out", r"branch\tInput Data$"),
        (["ls", "--project", project, "--node", FAN], 0, "out", r"fan\tInput Data/Example/AX-24-4B$"),
        (["ls", "--project", project, "--node", FAN + "/99.0"], 1, "err", r'No node ".*/99\.0" in the project\.$'),
        (["ls", "--project", project, "--json"], 0, "out", r"\[\{"),
        # Command-line habits: -h, "--", a flag given a value, an option given twice, --quiet.
        (["dump", "-h"], 0, "out", r"usage: brovik-cli dump --project FILE\.Brovik"),
        (["ls", "--project", project, "--json=yes"], 2, "err", r"option --json takes no value$"),
        (["ls", "--project", project, "--node", FAN, "--node", FAN], 2, "err", r"option --node is given twice$"),
        (["ls", "--project", project, "--json", "--json"], 2, "err", r"option --json is given twice$"),
        (["import", "--project", os.path.join(tmp, "dash.Brovik"), "--name", "Dash", "--", "--lab.xlsx"], 0, "out",
         r'Imported "Dash": 4 fans, \d+ lines\.$'),
        (["import", "--project", os.path.join(tmp, "dash.Brovik"), "--lab.xlsx"], 2, "err",
         r"unknown option --lab\.xlsx$"),
        (interpolate + [good_options, "--quiet"], 0, "out", r"$"),
        (interpolate + [good_options], 0, "out", r'Interpolated "Run": 1 family, 4 fans\.$'),
        (lines + ["--lines", good_lines, "--quiet"], 0, "out", r"$"),
        (lines + ["--lines", good_lines], 0, "out", r"Line settings stored for 4 fans\.$"),
        # Hand-written JSON: unknown keys and choices are named with the nearest known one.
        (interpolate + [typo_options], 1, "err",
         r'Unknown key "Performance Step" in the interpolation options; did you mean "Performance Steps"\?$'),
        (lines + ["--lines", bad_choice], 1, "err",
         r'page "Pressure": Line "0": "Bogus" is not a valid choice for "Close" \(Automatic, Always, Along Limits\)'),
        (lines + ["--lines", bad_page], 1, "err", r'unknown page "Presure"; did you mean "Pressure"\?$'),
        (["catalog", "--project", runs, "--node", "Processed Data/Run", "--settings", bad_settings, "--out", tmp],
         1, "err", r'Unknown key "formt" in the export settings; did you mean "format"\?$'),
        (["import", WORKBOOK, "--project", os.path.join(tmp, "args.Brovik"), "--args", bad_args], 1, "err",
         r'Unknown key "Dataset Nme" in ".*args\.json"; did you mean "Dataset Name"\?$'),
        # Errors that name the true cause.
        (["export-input", "--project", project, "--node", "Input Data/Example", "--out",
          os.path.join(tmp, "x.csv")], 2, "err", r'--out: cannot write a workbook of type "\.csv" \(\.xls or \.xlsx\)$'),
        (plot + ["--point", "0", "--out", os.path.join(tmp, "p.png")], 1, "err",
         r'--point needs a line; "Input Data/Example/AX-24-4B" is a fan\.$'),
        (["catalog", "--project", runs, "--node", "Processed Data/Run", "--settings", bad_settings, "--out",
          regular], 1, "err", r'".*a-file" is a file, not a folder'),
        # "-" for standard input and output.
        (["lines", "--project", "-", "--node", "x", "--lines", good_lines], 2, "err",
         r"--project: this command saves the project, so it needs a file, not -$"),
        (plot + ["--out", "-", "--format", "gif"], 2, "err", r"--format must be png, svg, pdf or json$"),
        (plot + ["--out", os.path.join(tmp, "y.png"), "--format", "svg"], 2, "err", r"--format is for --out -"),
        (["import", WORKBOOK, "--project", os.path.join(tmp, "q.Brovik"), "--quiet"], 0, "out", r"$"),
        (["import", WORKBOOK, "--project", os.path.join(tmp, "n.Brovik")], 0, "out",
         r'Imported "AX-24 Series": \d+ fans?, \d+ lines?\.$'),
        (["export-input", "--project", project, "--node", "Input Data/Example", "--out",
          os.path.join(tmp, "in.xls"), "--quiet"], 0, "out", r"$"),
        (["decode-range", "--help"], 0, "out", r"usage: brovik-cli decode-range TEXT"),
        (["decode-range", "--", "-1,-2"], 0, "out", r'\{"kind":"values","values":\[-1\.0,-2\.0\]\}$'),
        (["plot", "--help"], 0, "out", r"usage: brovik-cli plot --project"),
        (plot + ["--out", os.path.join(tmp, "y.gif")], 2, "err", r'--out: cannot write a picture of type "\.gif"'),
        (plot + ["--out", os.path.join(tmp, "y.txt")], 2, "err", r'--out: cannot write a picture of type "\.txt"'),
        (plot + ["--out", os.path.join(tmp, "y.png"), "--scale", "0"], 2, "err", r"--scale must be a number"),
        (plot + ["--out", os.path.join(tmp, "y.png"), "--scale", "2", "--dpi", "192"], 2, "err",
         r"give --scale or --dpi, not both$"),
        (plot + ["--out", os.path.join(tmp, "y.png"), "--size", "800"], 2, "err", r"--size must read"),
    ]
    for args, status, stream, pattern in cases:
        r = run(*args, cwd=tmp)
        out, other = (r.stdout, r.stderr) if stream == "out" else (r.stderr, r.stdout)
        what = f"{' '.join(args[:2])}... -> {r.returncode} {first_line(out)!r} / {first_line(other)!r}"
        check(r.returncode == status, "exit status: " + what)
        check(re.match(pattern, first_line(out)) is not None, "first line: " + what)
        check(other == "" or (status != 0 and stream == "err"), "the other stream: " + what)
        if status == 2 and args and args[0] in ("dump", "ls", "plot", "import", "export-input", "lines"):
            check(f"usage: brovik-cli {args[0]} " in r.stderr, "usage follows a usage error: " + what)

    # "-": a project or a JSON file from standard input, pictures and workbooks to standard output.
    with open(project, "rb") as f:
        project_bytes = f.read()
    binary = lambda *args, stdin=b"": subprocess.run([CLI, *args], input=stdin, capture_output=True)  # noqa: E731
    a, b = binary("dump", "--project", "-", "--node", FAN, stdin=project_bytes), run("dump", "--project", project,
                                                                                        "--node", FAN)
    check(a.returncode == 0 and a.stdout.decode() == b.stdout, f"dump --project - reads stdin: {a.stderr!r}")
    r = run(*interpolate, "-", "--quiet", input=json.dumps({**options, "Interpolation Name": "From stdin"}))
    check(r.returncode == 0 and "From stdin" in run("dump", "--project", runs, "--node", "Processed Data").stdout,
          f"interpolate --options - reads stdin: {r.stderr!r}")
    for fmt, head in [("xls", b"\xd0\xcf\x11\xe0"), ("xlsx", b"PK\x03\x04")]:
        r = binary("export-input", "--project", project, "--node", "Input Data/Example", "--out", "-", "--format", fmt)
        check(r.returncode == 0 and r.stdout[:4] == head, f"export-input --out - --format {fmt}: {r.stderr!r}")
    for fmt, head in [("svg", b"<?xml"), ("pdf", b"%PDF"), ("png", b"\x89PNG"), ("json", b"{")]:
        r = binary(*plot, "--out", "-", "--format", fmt, "--size", "320x200")
        check(r.returncode == 0 and r.stdout.startswith(head), f"plot --out - --format {fmt}: {r.stderr!r}")
    r = binary("plot", "--project", "-", "--node", "Processed Data/Run/Example/AX-24-4B", "--lines", "-",
               "--out", os.path.join(tmp, "twice.png"), stdin=open(runs, "rb").read())
    check(r.returncode == 2 and r.stderr.startswith(b"only one input can be - (standard input)"),
          f"two inputs from stdin: {r.stderr!r}")

    # Every command answers help COMMAND and COMMAND --help with the same text.
    top = run("help").stdout.splitlines()
    commands = [line.split()[0] for line in top[top.index("commands:") + 1:] if line.startswith("  ")]
    check({"import", "interpolate", "dump", "ls", "catalog", "export-input", "plot", "decode-range",
           "fit-curve", "contours"} <= set(commands), f"commands listed: {commands}")
    for name in commands:
        a, b, c = run("help", name), run(name, "--help"), run(name, "-h")
        check(a.returncode == 0 and a.stdout == b.stdout == c.stdout and b.returncode == c.returncode == 0,
              f"help of {name}")
        check(len(a.stdout.splitlines()) > 2, f"{name} has more help than its usage")

    v = run("--version").stdout.splitlines()
    check(len(v) == 2 and re.match(r"built with Qt \d+\.\d+\.\d+, QCustomPlot \d+\.\d+\.\d+, "
                                   r"libzip \d+\.\d+(\.\d+)?, pugixml \d+\.\d+", v[1]) is not None,
          f"built-with line: {v}")

    # ls: the example's whole tree in order, kinds and paths --node takes.
    r = run("ls", "--project", project)
    rows = [line.split("\t") for line in r.stdout.splitlines()]
    check(rows[:3] == [["branch", "Input Data"], ["family", "Input Data/Example"], ["fan", FAN]], f"ls rows {rows[:3]}")
    check(rows[-1] == ["branch", "Processed Data"], f"ls ends with the processed branch: {rows[-1]}")
    lines = [p for k, p in rows if k == "line"]
    check(len(lines) >= 3 and all(p.startswith(FAN + "/") or p.startswith("Input Data/Example/") for p in lines),
          f"ls lines {lines[:3]}")
    for kind, path in rows[1:4]:
        d = run("dump", "--project", project, "--node", path)
        check(d.returncode == 0, f"ls path {path!r} is a --node path")
    j = json.loads(run("ls", "--project", project, "--json").stdout)
    check([(e["kind"], "/".join(e["path"])) for e in j] == [tuple(r) for r in rows], "ls --json lists the same")

    # A key holding "/" is listed in the JSON-array form --node takes.
    slashed = os.path.join(tmp, "slash.Brovik")
    run("import", WORKBOOK, "--project", slashed, "--name", "A/B")
    rows = [line.split("\t") for line in run("ls", "--project", slashed).stdout.splitlines()]
    check(["family", '["Input Data","A/B"]'] in rows, f"slashed family {rows[:3]}")
    check(run("ls", "--project", slashed, "--node", '["Input Data", "A/B"]').returncode == 0, "slashed --node")

    # Progress is counted on stderr only when it is a terminal, and not when quiet.
    for quiet in [[], ["--quiet"]]:
        master, slave = os.openpty()
        r = subprocess.run([CLI, "import", WORKBOOK, "--project", os.path.join(tmp, "tty.Brovik"), *quiet],
                           stdout=subprocess.PIPE, stderr=slave)
        os.close(slave)
        seen = b""
        try:
            while chunk := os.read(master, 4096):
                seen += chunk
        except OSError:
            pass
        os.close(master)
        if quiet:
            check(r.returncode == 0 and seen == b"", f"quiet import shows no progress: {seen!r}")
        else:
            check(r.returncode == 0 and b"\rReading worksheets 4/4" in seen and seen.endswith(b"\r\x1b[K"),
                  f"progress on a terminal: {seen!r}")

# The window program answers --help and --version without a display.
app = os.environ.get("BROVIK_APP_PROGRAM")
if app:
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    for args, pattern in [(["--version"], r"brovik \d+\.\d+$"), (["--help"], r"usage: brovik \[PROJECT\.Brovik\]$")]:
        r = run(*args, program=app, env=env)
        check(r.returncode == 0 and re.match(pattern, first_line(r.stdout)) is not None,
              f"brovik {args[0]}: {r.returncode} {r.stdout!r} {r.stderr!r}")

print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
