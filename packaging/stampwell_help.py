#!/usr/bin/env python3
"""The man page and the bash completion of `stampwell`, both read from the
program's own --help texts, so neither can drift from what it accepts.

  stampwell_help.py completion PROGRAM OUTPUT
  stampwell_help.py man PROGRAM OUTPUT VERSION [INCLUDE...]   (runs help2man)
"""
import os
import re
import subprocess
import sys
import tempfile

SECTION = re.compile(r"^(\w+):$")
ENTRY = re.compile(r"^  (\S+)")


def help_text(program, path):
    # By name through PATH, so the usage lines say "stampwell", not a build path.
    env = dict(os.environ, PATH=os.path.dirname(program) + os.pathsep + os.environ["PATH"])
    return subprocess.run([os.path.basename(program), *path, "--help"], env=env, check=True,
                          capture_output=True, text=True).stdout


def sections(text):
    found, current = {}, None
    for line in text.splitlines():
        heading = SECTION.match(line)
        if heading:
            current = found.setdefault(heading.group(1), [])
        elif current is not None:
            current.append(line)
    return found


def options(lines):
    """Option names, and the names of those that take a value."""
    names, valued = [], []
    for line in lines:
        entry = ENTRY.match(line)
        if not entry or not entry.group(1).startswith("-"):
            continue
        spelled = entry.group(1).split(",")
        names += spelled
        rest = line[2 + len(entry.group(1)):]
        if rest.startswith(" ") and rest.strip() and not rest.startswith("  "):
            valued += spelled  # "--region INT=1": a type follows the name
    return names, valued


def command_tree(program):
    """Every command path (() for the program itself) with its help text."""
    tree, pending = {}, [()]
    while pending:
        path = pending.pop(0)
        text = help_text(program, list(path))
        tree[path] = text
        for line in sections(text).get("Subcommands", []):
            entry = ENTRY.match(line)
            if entry:
                pending.append(path + (entry.group(1),))
    return tree


def completion(program, output):
    tree = command_tree(program)
    top_options, value_options = options(sections(tree[()]).get("Options", []))
    rows_sub, rows_opt = [], []
    for path, text in tree.items():
        key = " ".join(("stampwell",) + path)
        parts = sections(text)
        subs = [ENTRY.match(l).group(1) for l in parts.get("Subcommands", []) if ENTRY.match(l)]
        names, valued = options(parts.get("Options", []))
        value_options += valued
        if path:
            names += [n for n in top_options if n not in names]  # global options fall through
        rows_sub.append(f'    ["{key}"]="{" ".join(subs)}"')
        rows_opt.append(f'    ["{key}"]="{" ".join(names)}"')
    valued = " ".join(sorted(set(value_options)))
    script = f"""# bash completion for stampwell; generated from its --help texts.
declare -gA _stampwell_subcommands=(
{chr(10).join(rows_sub)}
)
declare -gA _stampwell_options=(
{chr(10).join(rows_opt)}
)
_stampwell_value_options=" {valued} "

_stampwell() {{
    local cur=${{COMP_WORDS[COMP_CWORD]}} prev=${{COMP_WORDS[COMP_CWORD - 1]}} path=stampwell i
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ " ${{_stampwell_subcommands[$path]}} " == *" ${{COMP_WORDS[i]}} "* ]]; then
            path+=" ${{COMP_WORDS[i]}}"
        fi
    done
    COMPREPLY=()
    # An option's value, an image or a file: the default completion.
    [[ $_stampwell_value_options == *" $prev "* ]] && return
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "${{_stampwell_options[$path]}}" -- "$cur")
    else
        mapfile -t COMPREPLY < <(compgen -W "${{_stampwell_subcommands[$path]}}" -- "$cur")
    fi
}}
complete -o default -F _stampwell stampwell
"""
    with open(output, "w") as out:
        out.write(script)


def roff(text):
    lines = []
    for line in text.rstrip("\n").splitlines():
        line = line.replace("\\", "\\e")
        lines.append("\\&" + line if line.startswith((".", "'")) else line)
    return "\n".join(lines)


def man(program, output, version, includes):
    tree = command_tree(program)
    with tempfile.TemporaryDirectory() as folder:
        generated = os.path.join(folder, "subcommands.h2m")
        with open(generated, "w") as out:
            out.write("[SUBCOMMANDS]\n")
            out.write("Every subcommand takes the global options as well.\n")
            for path, text in tree.items():
                if path:
                    out.write(f'.SS "stampwell {" ".join(path)}"\n.nf\n{roff(text)}\n.fi\n')
        command = ["help2man", "--no-info", "--no-discard-stderr",
                   f"--version-string={version}", "--name=electronic seals on CA USB keys",
                   f"--include={generated}", f"--output={output}"]
        command += [f"--include={path}" for path in includes]
        env = dict(os.environ, PATH=os.path.dirname(program) + os.pathsep + os.environ["PATH"])
        subprocess.run(command + [os.path.basename(program)], env=env, check=True)


if __name__ == "__main__":
    mode, program, output = sys.argv[1:4]
    program = os.path.abspath(program)
    if mode == "completion":
        completion(program, output)
    elif mode == "man":
        man(program, output, sys.argv[4], sys.argv[5:])
    else:
        sys.exit(f"unknown mode {mode}")
