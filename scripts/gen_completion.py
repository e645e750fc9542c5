#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the bash completion of brovik-cli from its own help texts (as
gen_manpage.py writes the man page), so that it offers what `brovik-cli help`
lists: the commands, each command's options, the choices its usage names
(--page Pressure|Power|...), and for --node the node paths of the project
named on the line (from `brovik-cli ls`).

    scripts/gen_completion.py BROVIK-CLI packaging/brovik-cli.bash          # write it
    scripts/gen_completion.py BROVIK-CLI packaging/brovik-cli.bash --check  # exit 1 if it differs
"""
import re
import subprocess
import sys


def run(cli, *args):
    return subprocess.run([cli, *args], capture_output=True, text=True, check=True).stdout


def command_options(usage):
    """(flags, options taking a value, {option: [choices]}) of a usage text."""
    flags, valued, choices = [], [], {}
    for m in re.finditer(r"(--[a-z-]+)(?: ([^\s\]]+))?", usage):
        name, value = m.group(1), m.group(2)
        if value is None or value.startswith("--") or value == "|":
            if name not in flags:
                flags.append(name)
            continue
        if name not in valued:
            valued.append(name)
        words = value.split("|")
        if len(words) > 1 and all(re.fullmatch(r"[A-Za-z][a-z]*", w) for w in words):
            choices[name] = words
    return [f for f in flags if f not in valued], valued, choices


def completion(cli):
    top = run(cli, "help").splitlines()
    commands = [line.split()[0] for line in top[top.index("commands:") + 1:] if line.startswith("  ")]
    cases = []
    for name in commands:
        lines = run(cli, "help", name).splitlines()
        # The usage as one line: help wraps it, even between an option and its value.
        usage = " ".join(" ".join(lines[:lines.index("") if "" in lines else len(lines)]).split())
        flags, valued, choices = command_options(usage.removeprefix("usage: brovik-cli " + name))
        cases.append(f'        {name}) options="{" ".join(valued + flags + ["--help"])}"; valued="{" ".join(valued)}" ;;')
        for option, words in choices.items():
            cases.append(f'        {name}:{option}) choices="{" ".join(words)}" ;;')
    return """# bash completion for brovik-cli; written by scripts/gen_completion.py from
# brovik-cli's help texts, do not edit.

_brovik_cli_project() {
    # The --project named so far on the line, for the node paths of --node.
    local i
    for ((i = 2; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == --project ]]; then
            printf '%s' "${COMP_WORDS[i + 1]}"
            return
        fi
    done
}

_brovik_cli() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command=${COMP_WORDS[1]} options="" valued="" choices=""
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "COMMANDS help --help --version" -- "$cur"))
        return
    fi
    if [[ $command == help ]]; then
        ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "COMMANDS" -- "$cur"))
        return
    fi
    case $command in
CASES
    esac
    case $command:$prev in
CHOICES
    esac
    if [[ -n $choices ]]; then
        COMPREPLY=($(compgen -W "$choices" -- "$cur"))
        return
    fi
    if [[ $prev == --node ]]; then
        local project
        project=$(_brovik_cli_project)
        if [[ -n $project ]]; then
            local IFS=$'\\n'
            COMPREPLY=($(compgen -W "$(brovik-cli ls --project "$project" 2>/dev/null | cut -f2)" -- "$cur"))
            compopt -o filenames 2>/dev/null  # paths hold blanks: quoted as file names are
        fi
        return
    fi
    if [[ " $valued " == *" $prev "* ]]; then
        compopt -o default 2>/dev/null
        COMPREPLY=()
        return
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    compopt -o default 2>/dev/null
    COMPREPLY=()
}

complete -F _brovik_cli brovik-cli
""".replace("COMMANDS", " ".join(commands)).replace(
        "CASES", "\n".join(c for c in cases if ":" not in c.split(")")[0])).replace(
        "CHOICES", "\n".join(c for c in cases if ":" in c.split(")")[0]) or "        *) ;;")


def main():
    cli, path = sys.argv[1], sys.argv[2]
    text = completion(cli)
    if "--check" in sys.argv[3:]:
        with open(path, encoding="utf-8") as f:
            if f.read() != text:
                print(f"{path} is not in step with brovik-cli's help texts; "
                      "rebuild it with: cmake --build build --target completion")
                return 1
        return 0
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
