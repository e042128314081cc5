#!/usr/bin/env python3
"""Installs a build into a scratch DESTDIR and checks what a package ships.

Usage: check_install.py BUILD_FOLDER APP_ID

Checks the layout under /usr, validates the desktop entry and the AppStream
metainfo with the desktop's own validators, checks the icon sizes, renders
the man page and compares it and the bash completion with the program's
help texts, and that both programs report the same version as the
metainfo. Exits 77 (skipped) when the programs are not built.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(arguments, **options):
    return subprocess.run(arguments, capture_output=True, text=True, **options)


def png_size(path):
    with open(path, "rb") as png:
        header = png.read(24)
    if len(header) < 24 or header[:8] != b"\x89PNG\r\n\x1a\n" or header[12:16] != b"IHDR":
        return None
    return int.from_bytes(header[16:20], "big"), int.from_bytes(header[20:24], "big")


def options_of(help_text):
    """The option names ("-q", "--quiet") of a CLI11 help's Options section."""
    names, in_options = set(), False
    for line in help_text.splitlines():
        if re.match(r"^[A-Z][a-z]+:$", line):
            in_options = line == "Options:"
        elif in_options and line.startswith("  -"):
            names.update(name for name in line.split()[0].split(",") if name.startswith("-"))
    return names


def commands_of(help_text):
    commands, in_commands = {}, False
    for line in help_text.splitlines():
        if re.match(r"^[A-Z][a-z]+:$", line):
            in_commands = line == "Subcommands:"
        elif in_commands and line.startswith("  "):
            name, _, description = line.strip().partition(" ")
            commands[name] = description.strip()
    return commands


def described_texts(help_text):
    """The descriptions of a help's positionals and options."""
    texts = []
    for line in help_text.splitlines():
        match = re.match(r"^  \S.*?\s{2,}(\S.*)$", line) or re.match(r"^\s{20,}(\S.*)$", line)
        if match:
            texts.append(match.group(1))
    return texts


def flat(text):
    return " ".join(text.replace("\u2010", "-").replace("\u2212", "-").split())


def check_layout(usr, app_id):
    expected = [
        "bin/pictorix", "bin/pictorix-cli",
        "share/pictorix/config.ini", "share/pictorix/Languages/English.ini",
        f"share/applications/{app_id}.desktop", f"share/metainfo/{app_id}.metainfo.xml",
        "share/icons/hicolor/scalable/apps/pictorix.svg",
        "share/man/man1/pictorix-cli.1", "share/bash-completion/completions/pictorix-cli",
    ] + [f"share/icons/hicolor/{size}x{size}/apps/pictorix.png" for size in (48, 128, 256)]
    for relative in expected:
        check(os.path.isfile(os.path.join(usr, relative)), f"not installed: /usr/{relative}")
    for program in ("pictorix", "pictorix-cli"):
        check(os.access(os.path.join(usr, "bin", program), os.X_OK), f"/usr/bin/{program} is not executable")
    for size in (48, 128, 256):
        path = os.path.join(usr, f"share/icons/hicolor/{size}x{size}/apps/pictorix.png")
        if os.path.isfile(path):
            check(png_size(path) == (size, size), f"{path} is {png_size(path)}, not {size}x{size}")
    ElementTree.parse(os.path.join(usr, "share/icons/hicolor/scalable/apps/pictorix.svg"))


def check_desktop_files(usr, app_id):
    desktop = os.path.join(usr, f"share/applications/{app_id}.desktop")
    result = run(["desktop-file-validate", desktop])
    check(result.returncode == 0 and not result.stdout.strip(), f"desktop-file-validate: {result.stdout}{result.stderr}")
    entry = dict(line.rstrip("\n").split("=", 1) for line in open(desktop, encoding="utf-8") if "=" in line)
    check(os.path.isfile(os.path.join(usr, "bin", entry.get("Exec", "").split()[0])), "Exec names no installed program")
    check(entry.get("Icon") == "pictorix", "the desktop entry's icon is not the installed pictorix icon")

    metainfo = os.path.join(usr, f"share/metainfo/{app_id}.metainfo.xml")
    result = run(["appstreamcli", "validate", "--no-net", metainfo])
    check(result.returncode == 0, f"appstreamcli validate: {result.stdout}{result.stderr}")
    component = ElementTree.parse(metainfo).getroot()
    check(component.findtext("id") == app_id, "the metainfo id differs from the desktop entry's name")
    check(component.findtext("launchable") == f"{app_id}.desktop", "the metainfo launches another desktop entry")
    for binary in component.iter("binary"):
        check(os.path.isfile(os.path.join(usr, "bin", binary.text)), f"metainfo names a missing program {binary.text}")
    return component.find("releases/release").get("version")


def check_versions(usr, release):
    for program in ("pictorix", "pictorix-cli"):
        result = run([os.path.join(usr, "bin", program), "--version"], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        check(result.returncode == 0 and result.stdout.strip() == f"{program} {release}",
              f"{program} --version says {result.stdout.strip()!r}, the metainfo {release!r}")


def check_man_page(usr, cli):
    page = os.path.join(usr, "share/man/man1/pictorix-cli.1")
    rendered = run(["man", "--warnings", "-l", page], env=dict(os.environ, MANWIDTH="250", MAN_DISABLE_SECCOMP="1"))
    check(rendered.returncode == 0 and not rendered.stderr.strip(), f"man -l {page}: {rendered.stderr}")
    text = flat(re.sub(r".\x08", "", rendered.stdout))
    top = run([cli, "--help"]).stdout
    for command, description in commands_of(top).items():
        check(flat(description) in text, f"the man page lacks the description of {command}")
        for described in described_texts(run([cli, command, "--help"]).stdout):
            check(flat(described) in text, f"the man page lacks this text of {command}: {described}")


def check_completion(usr, cli):
    script = os.path.join(usr, "share/bash-completion/completions/pictorix-cli")
    check(run(["bash", "-n", script]).returncode == 0, "the bash completion does not parse")
    source = open(script, encoding="utf-8").read()
    top = run([cli, "--help"]).stdout
    for command in commands_of(top):
        match = re.search(rf"^\s*{re.escape(command)}\) options=\"([^\"]*)\"", source, re.M)
        if check(match, f"the completion has no options for {command}"):
            completed = set(match.group(1).split()) | {"-h", "--help"}
            expected = options_of(run([cli, command, "--help"]).stdout)
            check(completed == expected,
                  f"completion of {command}: missing {sorted(expected - completed)}, unknown {sorted(completed - expected)}")
    helpers = "/usr/share/bash-completion/bash_completion"
    if not os.path.isfile(helpers):
        return
    # The completion at work: commands, options and fixed values.
    cases = [("pictorix-cli sc", "scan"), ("pictorix-cli recover x --lay", "--layout"),
             ("pictorix-cli recover x --layout fo", "folders"), ("pictorix-cli search x --category ph", "photo")]
    for line, wanted in cases:
        words = line.split(" ")
        program = (f"source {helpers}; source {script}; COMP_WORDS=({' '.join(words)}); "
                   f"COMP_CWORD={len(words) - 1}; COMP_LINE='{line}'; COMP_POINT={len(line)}; "
                   "_pictorix_cli; printf '%s\\n' \"${COMPREPLY[@]}\"")
        offered = run(["bash", "-c", program]).stdout.split()
        check(wanted in offered, f"completing {line!r} offers {offered}, not {wanted}")


def main():
    build, app_id = sys.argv[1:3]
    programs = [os.path.join(build, "src/app/pictorix"), os.path.join(build, "src/cli/pictorix-cli")]
    if not all(os.path.isfile(program) for program in programs):
        print("skipped: build pictorix and pictorix-cli first")
        return 77
    staging = tempfile.mkdtemp(prefix="pictorix-install-")
    try:
        result = run(["cmake", "--install", build, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=staging))
        if result.returncode != 0:
            print(result.stdout, result.stderr)
            return 1
        usr = os.path.join(staging, "usr")
        check_layout(usr, app_id)
        release = check_desktop_files(usr, app_id)
        check_versions(usr, release)
        check_man_page(usr, os.path.join(usr, "bin/pictorix-cli"))
        check_completion(usr, os.path.join(usr, "bin/pictorix-cli"))
        outside = [path for path in os.listdir(staging) if path != "usr"]
        check(not outside, f"installed outside /usr: {outside}")
    finally:
        shutil.rmtree(staging, ignore_errors=True)
    for failure in failures:
        print("FAIL:", failure)
    print("install layout: %d problem(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
