# SPDX-License-Identifier: GPL-3.0-or-later
"""brovik-cli's bash completion (packaging/brovik-cli.bash, written from the
help texts) as bash runs it: commands, a command's options, the choices its
usage names, and the node paths of the project on the line (from `ls`)."""
import os
import shlex
import subprocess
import sys
import tempfile

CLI = os.environ["BROVIK_CLI"]
SRC = os.environ["BROVIK_SOURCE_DIR"]
SCRIPT = os.path.join(SRC, "packaging", "brovik-cli.bash")
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def complete(words):
    """What the completion offers for the last of words (the line so far)."""
    line = "brovik-cli " + " ".join(shlex.quote(w) for w in words)
    program = (f"source {shlex.quote(SCRIPT)}\n"
               f"COMP_WORDS=(brovik-cli {' '.join(shlex.quote(w) for w in words)})\n"
               f"COMP_CWORD={len(words)}\nCOMP_LINE={shlex.quote(line)}\n"
               "_brovik_cli\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n")
    env = dict(os.environ, PATH=os.path.dirname(CLI) + os.pathsep + os.environ["PATH"])
    r = subprocess.run(["bash", "--norc", "-c", program], capture_output=True, text=True, env=env)
    check(r.returncode == 0 and r.stderr == "", f"{words}: {r.stderr}")
    return [w for w in r.stdout.split("\n") if w]


with tempfile.TemporaryDirectory() as tmp:
    project = os.path.join(tmp, "p.Brovik")
    subprocess.run([CLI, "import", os.path.join(SRC, "examples", "example.xlsx"), "--project", project, "--name",
                    "Example", "--quiet"], check=True)
    cases = [
        (["im"], ["import"]),
        (["help", "ex"], ["export-input"]),
        (["plot", "--pa"], ["--page"]),
        (["plot", "--page", "P"], ["Pressure", "Power"]),
        (["catalog", "--format", ""], ["xls", "xlsx"]),
        (["interpolate", "--q"], ["--quiet"]),
        # The fan and its lines.
        (["ls", "--project", project, "--node", "Input Data/Example/AX-24-4"], ["Input Data/Example/AX-24-4B"]),
    ]
    for words, want in cases:
        got = complete(words)
        if words[0] == "ls":
            check(got and all(w.startswith(words[-1]) for w in got) and want[0] in got, f"{words}: {got}")
        else:
            check(got == want, f"{words}: {got}, not {want}")

print("ok" if not failures else f"{len(failures)} failures")
sys.exit(1 if failures else 0)
