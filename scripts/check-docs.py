#!/usr/bin/env python3
"""Checks that the docs say what the tree does.

Usage:
  check-docs.py architecture                 docs/ARCHITECTURE.md names every area of scripts/layers.txt
  check-docs.py sizes [--root <tree>]        README.md at most 160 lines, docs/ARCHITECTURE.md 320, any docs/ file 400,
                                             every other README.md (the notes beside the code) 150
  check-docs.py keys <datawriter> [--write]  docs/making-a-game.md's reference is "datawriter --keys" (--write: make it so)
  check-docs.py guide <build folder>         runs docs/making-a-game.md's commands as written in a fresh folder
"""
import os
import pathlib
import re
import subprocess
import sys
import tempfile

TOP = pathlib.Path(__file__).resolve().parent.parent
GUIDE = TOP / "docs" / "making-a-game.md"
KEYS_BEGIN = "<!-- datawriter --keys: begin -->"
KEYS_END = "<!-- datawriter --keys: end -->"
# "About" the lead's limits, with a little room; docs/ files at most 400 lines each.
LIMITS = {"README.md": 160, "docs/ARCHITECTURE.md": 320}
DOCS_LIMIT = 400
# The notes beside the code say what a newcomer needs to find their way in an area, not everything it does.
NOTES_LIMIT = 150


def layer_areas():
    areas = []
    for line in (TOP / "scripts" / "layers.txt").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            areas.extend(line.split())
    return areas


def check_architecture():
    text = (TOP / "docs" / "ARCHITECTURE.md").read_text()
    missing = [area for area in layer_areas() if not re.search(r"`" + re.escape(area) + r"/?`", text)]
    for area in missing:
        print(f"docs/ARCHITECTURE.md does not name the area `{area}` of scripts/layers.txt", file=sys.stderr)
    if missing:
        return 1
    print(f"docs/ARCHITECTURE.md names all {len(layer_areas())} areas of scripts/layers.txt")
    return 0


def area_notes(top):
    """Every README.md of the tree but the top one, build trees (build*) and hidden folders left out."""
    for readme in sorted(top.rglob("README.md")):
        parts = readme.relative_to(top).parts
        if len(parts) > 1 and not parts[0].startswith(("build", ".")):
            yield readme.relative_to(top).as_posix()


def check_sizes(top=TOP):
    failures = []
    files = {path: limit for path, limit in LIMITS.items()}
    for doc in sorted((top / "docs").rglob("*")):
        if doc.is_file():
            files.setdefault(doc.relative_to(top).as_posix(), DOCS_LIMIT)
    for notes in area_notes(top):
        files.setdefault(notes, NOTES_LIMIT)
    for path, limit in files.items():
        lines = len((top / path).read_text().splitlines())
        if lines > limit:
            failures.append(f"{path} has {lines} lines, more than {limit}")
    for failure in failures:
        print(failure, file=sys.stderr)
    if failures:
        return 1
    print(f"{len(files)} docs within their sizes")
    return 0


def check_keys(datawriter, write):
    done = subprocess.run([datawriter, "--keys"], capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        sys.exit(f"{datawriter} --keys exited with {done.returncode}: {done.stderr}")
    text = GUIDE.read_text()
    if KEYS_BEGIN not in text or KEYS_END not in text:
        sys.exit(f"{GUIDE.name} has no {KEYS_BEGIN} ... {KEYS_END} section")
    head, rest = text.split(KEYS_BEGIN, 1)
    current, tail = rest.split(KEYS_END, 1)
    wanted = "\n" + done.stdout
    if write:
        GUIDE.write_text(head + KEYS_BEGIN + wanted + KEYS_END + tail)
        return 0
    if current != wanted:
        print(f"{GUIDE.name}'s reference differs from 'datawriter --keys'; make it so with: "
              f"scripts/check-docs.py keys <datawriter> --write", file=sys.stderr)
        return 1
    print(f"{GUIDE.name}'s reference is the data writer's own ({sum(line.startswith('- `') for line in done.stdout.splitlines())} parts)")
    return 0


def guide_blocks(text):
    """The fenced blocks in order: (info string, body)."""
    return [(m.group(1).strip(), m.group(2)) for m in re.finditer(r"^```([^\n]*)\n(.*?)^```\s*$", text, re.M | re.S)]


def check_guide(build):
    blocks = guide_blocks(GUIDE.read_text())
    steps = []  # ("sh", commands, [expected lines]) in order
    files = 0
    with tempfile.TemporaryDirectory(prefix="orbel-guide-") as folder:
        root = pathlib.Path(folder)
        for info, body in blocks:
            words = info.split()
            if len(words) == 2 and words[0] != "text":
                target = (root / words[1]).resolve()
                if root.resolve() not in target.parents:
                    sys.exit(f"the guide writes {words[1]}, outside its folder")
                target.parent.mkdir(parents=True, exist_ok=True)
                target.write_text(body)
                files += 1
                steps.append(("file", words[1], []))
            elif words == ["sh"]:
                steps.append(("sh", body, []))
            elif words == ["text", "output"]:
                if not steps or steps[-1][0] != "sh":
                    sys.exit("an output block of the guide follows no command block")
                steps[-1][2].extend(line for line in body.splitlines() if line.strip())
        # Every file is in place before the first command: the guide's commands only read them.
        environment = dict(os.environ, ORBEL=str(TOP), ORBEL_BUILD=str(build), SDL_VIDEODRIVER="offscreen")
        environment.pop("ORBEL_LOG_FILE", None)
        environment["XDG_CONFIG_HOME"] = str(root / ".config")
        script = ["set -e"]
        commands = 0
        for index, (kind, body, _) in enumerate(steps):
            if kind == "sh":
                script.append(f"echo '@@guide block {index}'")
                script.append(body)
                commands += 1
        done = subprocess.run(["bash", "-c", "\n".join(script)], cwd=folder, env=environment, capture_output=True,
                              text=True, timeout=600)
        output = done.stdout + done.stderr
        if done.returncode != 0:
            print(output[-6000:], file=sys.stderr)
            print(f"the guide's commands ended with exit code {done.returncode}", file=sys.stderr)
            return 1
        pieces = re.split(r"^@@guide block (\d+)\n", done.stdout, flags=re.M)
        printed = {int(pieces[i]): pieces[i + 1] for i in range(1, len(pieces) - 1, 2)}
        failures = []
        for index, (kind, body, expected) in enumerate(steps):
            for line in expected:
                if line not in printed.get(index, "").splitlines():
                    failures.append(f"the guide's command block\n{body}printed no line '{line}'; it printed:\n"
                                    f"{printed.get(index, '')[-3000:]}")
        checked = sum(len(step[2]) for step in steps)
        if checked == 0:
            failures.append("the guide shows no output to check")
        for failure in failures:
            print(failure, file=sys.stderr)
        if failures:
            return 1
        print(f"the guide's {files} files and {commands} command blocks ran; its {checked} output lines were printed")
        return 0


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    command = sys.argv[1]
    if command == "architecture":
        return check_architecture()
    if command == "sizes":
        if sys.argv[2:3] == ["--root"] and len(sys.argv) == 4:
            return check_sizes(pathlib.Path(sys.argv[3]).resolve())
        if len(sys.argv) == 2:
            return check_sizes()
    if command == "keys" and len(sys.argv) >= 3:
        return check_keys(sys.argv[2], "--write" in sys.argv[3:])
    if command == "guide" and len(sys.argv) == 3:
        return check_guide(pathlib.Path(sys.argv[2]).resolve())
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
