#!/usr/bin/env python3
"""Writes the pictorix-cli man page from the program's own help texts.

Usage: make-man-page.py PROGRAM OUTPUT VERSION DATE

Runs "PROGRAM --help" and "PROGRAM COMMAND --help" for each command the
first lists, and turns their sections (description, Usage, Positionals,
Options, Subcommands) into man sections, so that the page always says what
the program says.
"""
import os
import re
import subprocess
import sys

NAME = "pictorix-cli"
ITEM = re.compile(r"^  (\S.*?)(?:\s{2,}(\S.*))?$")
CONTINUATION = re.compile(r"^\s{4,}(\S.*)$")


def help_text(program, *arguments):
    # Run under its plain name so that the usage lines say "pictorix-cli".
    folder = os.path.dirname(os.path.abspath(program))
    environment = dict(os.environ, PATH=folder + os.pathsep + os.environ.get("PATH", ""))
    result = subprocess.run([os.path.basename(program), *arguments, "--help"], env=environment,
                            capture_output=True, text=True, check=True)
    return result.stdout


def parse(text):
    """Description, usage and the (heading, [(name, description)]) sections."""
    description, usage, sections = [], "", []
    for line in text.splitlines():
        if not line.strip():
            continue
        if line.startswith("Usage: "):
            usage = line[len("Usage: "):]
        elif re.match(r"^[A-Z][a-z]+:$", line):
            sections.append((line[:-1], []))
        elif sections and CONTINUATION.match(line) and sections[-1][1] and not sections[-1][1][-1][1]:
            name, _ = sections[-1][1][-1]
            sections[-1][1][-1] = (name, CONTINUATION.match(line).group(1))
        elif sections and ITEM.match(line):
            match = ITEM.match(line)
            sections[-1][1].append((match.group(1), match.group(2) or ""))
        elif not usage:
            description.append(line.strip())
    return " ".join(description), usage, sections


def roff(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def items(lines, entries):
    for name, description in entries:
        lines += [".TP", "\\fB" + roff(name) + "\\fR", roff(description)]


def main():
    program, output, version, date = sys.argv[1:5]
    description, usage, sections = parse(help_text(program))
    commands = dict(next((entries for heading, entries in sections if heading == "Subcommands"), []))
    lines = [
        f'.TH PICTORIX\\-CLI 1 "{date}" "{NAME} {version}" "User Commands"',
        ".SH NAME",
        f"{NAME} \\- {roff(description[0].lower() + description[1:].rstrip('.'))}",
        ".SH SYNOPSIS",
    ]
    parsed = {command: parse(help_text(program, command)) for command in commands}
    for command, (_, command_usage, _) in parsed.items():
        lines += [".br", roff(command_usage)]
    lines += [".SH DESCRIPTION", roff(description),
              "Disks, partitions and image files are only ever opened read\\-only."]
    for heading, entries in sections:
        if heading != "Subcommands":
            lines.append(".SH " + heading.upper())
            items(lines, entries)
    lines.append(".SH COMMANDS")
    for command, (command_description, command_usage, command_sections) in parsed.items():
        lines += [".SS " + command, roff(command_description), ".PP", "Usage: " + roff(command_usage)]
        for heading, entries in command_sections:
            lines += [".PP", heading + ":", ".RS"]
            items(lines, entries)
            lines.append(".RE")
    lines += [
        ".SH FILES",
        ".TP", "\\fI/usr/share/pictorix/\\fR", "The shipped config.ini and the language files.",
        ".TP", "\\fI$XDG_DATA_HOME/VeltroPictorix/ScanLog/\\fR",
        "Scan logs (default \\fI~/.local/share\\fR), from which \\fBls\\fR, \\fBsearch\\fR and "
        "\\fBrecover\\fR work without scanning again.",
        ".SH SEE ALSO",
        "\\fBpictorix\\fR, the desktop program.",
    ]
    with open(output, "w", encoding="utf-8") as page:
        page.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
