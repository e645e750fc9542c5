#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes docs/brovik-cli.1 from brovik-cli's own help texts, so the man page
says what `brovik-cli help` and `brovik-cli help COMMAND` say.

    scripts/gen_manpage.py BROVIK-CLI docs/brovik-cli.1          # write it
    scripts/gen_manpage.py BROVIK-CLI docs/brovik-cli.1 --check  # exit 1 if it differs
"""
import re
import subprocess
import sys


def run(cli, *args):
    return subprocess.run([cli, *args], capture_output=True, text=True, check=True).stdout


def roff(text):
    """Plain text as roff: backslashes and hyphens escaped, no control lines."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def paragraphs(lines):
    """Groups text lines into blocks separated by blank lines."""
    block = []
    for line in lines:
        if line.strip():
            block.append(line)
        elif block:
            yield block
            block = []
    if block:
        yield block


OPTION = re.compile(r"^  (\S+(?: [A-Z][A-Za-z.|,x-]*)?)\s{2,}(.*)$")


def details(lines):
    """A command's details: prose paragraphs, and option lists as .TP items."""
    out = []
    for block in paragraphs(lines):
        if all(line.startswith("  ") for line in block):
            for line in block:
                m = OPTION.match(line)
                if m:
                    out += [".TP", "\\fB" + roff(m.group(1)) + "\\fR", roff(m.group(2))]
                else:
                    out.append(roff(line.strip()))
        else:
            out += [".PP", *(roff(line) for line in block)]
    return out


def manpage(cli):
    version = run(cli, "--version").splitlines()[0].split()[-1]
    top = run(cli, "help").splitlines()
    blocks = list(paragraphs(top))
    synopsis, description = blocks[0], blocks[1]
    commands = [line.split()[0] for line in top[top.index("commands:") + 1:] if line.startswith("  ")]
    footer = blocks[-1]

    out = [
        ".\\\" Written by scripts/gen_manpage.py from brovik-cli's help texts; do not edit.",
        f'.TH BROVIK\\-CLI 1 "" "Brovik {version}" "User Commands"',
        ".SH NAME",
        "brovik\\-cli \\- batch use of the Brovik fan-rating engine",
        ".SH SYNOPSIS",
        ".nf",
        *(roff(line.removeprefix("usage: ").strip()) for line in synopsis),
        ".fi",
        ".SH DESCRIPTION",
        *(roff(line) for line in description),
        ".PP",
        *(roff(line) for line in footer),
        ".SH COMMANDS",
    ]
    for name in commands:
        lines = run(cli, "help", name).splitlines()
        usage_end = lines.index("") if "" in lines else len(lines)
        # The usage as help wraps it, without "usage: ", lines kept.
        usage = [roff(line[len("usage: "):]) for line in lines[:usage_end]]
        out += [".SS " + roff(name), ".nf", "\\fB" + "\n".join(usage) + "\\fR", ".fi", *details(lines[usage_end:])]
    out += [".SH SEE ALSO", "\\fBbrovik\\fR, the window program, opens the same project files."]
    return "\n".join(out) + "\n"


def main():
    cli, path = sys.argv[1], sys.argv[2]
    text = manpage(cli)
    if "--check" in sys.argv[3:]:
        with open(path, encoding="utf-8") as f:
            if f.read() != text:
                print(f"{path} is not in step with brovik-cli's help texts; "
                      "rebuild it with: cmake --build build --target manpage")
                return 1
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
