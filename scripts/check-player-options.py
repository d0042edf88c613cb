#!/usr/bin/env python3
"""Checks that README.md's table of the player's options is the player's own list, and that the list is whole.

Usage: check-player-options.py <orbel-player> [--table]

The player's "--help" text is made from its one table of options (Runtime/Player/PlayerOptions.cpp). This check
fails when README.md's options table differs from that text in any row (spellings, value, meaning or default),
and when the code of Runtime/ or Platform/ reads an option by a name the table lacks, or the table names an option
nothing reads. With --table it prints the README table from the "--help" text instead (to paste into README.md).
"""
import pathlib
import re
import subprocess
import sys

TOP = pathlib.Path(__file__).resolve().parent.parent

# Calls that read an option by name; IntegerOption is the shell's and the Direct3D 11 device's helper over them.
CALL = re.compile(r'\b(?:HasCommandLineArgument|GetCommandLineArgumentValues?|IntegerOption)\(\s*"([^"]+)"\s*\)')
# A call whose name is not a literal reads its names from a table of the same file: "{"name", ...}" rows.
INDIRECT_CALL = re.compile(r'\bHasCommandLineArgument\(\s*[A-Za-z_][\w.]*\s*\)')
TABLE_ROW = re.compile(r'\{\s*"([a-z][a-z0-9-]*)"\s*,')
# Files whose non-literal reads take names from elsewhere: the shell's helper, and scripts asking by any name.
NAME_PASSING = {"Runtime/Player/PlayerMain.cpp", "Runtime/GfxDeviceD3D11/D3D11Context.cpp",
                "Runtime/Mono/Bindings/ApplicationBindings.cpp", "Runtime/Foundation/Logging/CommandLine.cpp"}
TABLE_FILES = {"Runtime/GfxDevice/GfxDeviceSetup.cpp", "Runtime/GfxDeviceD3D11/D3D11Context.cpp"}


def help_rows(player):
    """(spellings, value, meaning, default) of each option in the player's usage text, in order."""
    done = subprocess.run([player, "--help"], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        sys.exit(f"{player} --help exited with {done.returncode}: {done.stderr}")
    lines = done.stdout.splitlines()
    rows = []
    for index, line in enumerate(lines):
        if not line.startswith("  -"):
            continue
        head = line.strip()
        value = ""
        if " <" in head:
            head, value = head.split(" <", 1)
            value = "<" + value
        names = [name.strip() for name in head.split(",")]
        text = lines[index + 1].strip() if index + 1 < len(lines) else ""
        meaning, _, default = text.partition(" Default: ")
        rows.append((names, value, meaning, default.rstrip(".")))
    return rows


def readme_rows(readme):
    """The same four parts of each row of README.md's options table (rows whose first cell starts with `-)."""
    rows = []
    for line in readme.read_text().splitlines():
        if not line.startswith("| `-"):
            continue
        cells = [cell.strip() for cell in line.strip().strip("|").split(" | ")]
        if len(cells) != 3:
            rows.append(([line], "", "", ""))
            continue
        spellings = re.findall(r"`([^`]+)`", cells[0])
        value = ""
        names = []
        for spelling in spellings:
            name, _, rest = spelling.partition(" ")
            names.append(name)
            value = rest or value
        rows.append((names, value, cells[1], cells[2]))
    return rows


def markdown_table(rows):
    out = ["| Option | What it does | Default |", "| --- | --- | --- |"]
    for names, value, meaning, default in rows:
        cells = ", ".join(f"`{name}{' ' + value if value else ''}`" for name in names)
        out.append(f"| {cells} | {meaning} | {default} |")
    return "\n".join(out)


def options_read_by_code():
    names = set()
    for folder in ("Runtime", "Platform"):
        for path in sorted((TOP / folder).rglob("*.cpp")):
            relative = path.relative_to(TOP).as_posix()
            if "/Tests/" in relative:
                continue
            text = path.read_text(errors="replace")
            names.update(CALL.findall(text))
            if relative in TABLE_FILES:
                names.update(TABLE_ROW.findall(text))
            elif INDIRECT_CALL.search(text) and relative not in NAME_PASSING:
                sys.exit(f"{relative} reads options by names this check cannot see; list the file in it")
    return {"-" + name for name in names}


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    rows = help_rows(sys.argv[1])
    if not rows:
        sys.exit("the player's --help text lists no option")
    if "--table" in sys.argv[2:]:
        print(markdown_table(rows))
        return 0
    failures = []
    documented = readme_rows(TOP / "README.md")
    if documented != rows:
        for index in range(max(len(rows), len(documented))):
            have = documented[index] if index < len(documented) else None
            want = rows[index] if index < len(rows) else None
            if have != want:
                failures.append(f"README.md options row {index + 1}: {have} but the player lists {want}")
                break
        failures.append("README.md's table differs from the player's --help; the table it should hold is printed "
                        "by: scripts/check-player-options.py <orbel-player> --table")
    listed = {name for names, _, _, _ in rows for name in names}
    read = options_read_by_code()
    for name in sorted(read - listed):
        failures.append(f"the code reads {name}, which the player's option table (PlayerOptions.cpp) lacks")
    for name in sorted(listed - read):
        failures.append(f"the option table lists {name}, which no code reads")
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        return 1
    print(f"{len(listed)} options: README.md's table, the player's --help and the code agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
