#!/usr/bin/env python3
"""Checks that every area includes only headers of its own area and of the areas below it.

The layer order lives in scripts/layers.txt. Library code (everything of an area outside its Tests/ folders)
must not include a header of an area on a higher level or on its own level, nor a test header; the libraries'
CMake DEPS must name areas below only. Every folder under Runtime/, Platform/ and Tools/ must be listed.
Usage: check-layers.py [--root DIR] [--layers FILE]; exit 0 when clean, 1 with one line per violation.
"""

import argparse
import os
import re
import sys

AREA_TOPS = ("Runtime", "Platform", "Tools")
SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
AREA_CALL = re.compile(r"\b(orbel_area|target_link_libraries)\s*\(([^)]*)\)", re.S)
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "DEPS", "DIR"}


def read_layers(path):
    """Maps each listed area to its level (0 at the bottom)."""
    levels = {}
    problems = []
    with open(path, encoding="utf-8") as stream:
        level = 0
        for number, line in enumerate(stream, 1):
            names = line.split("#", 1)[0].split()
            if not names:
                continue
            for name in names:
                if name in levels:
                    problems.append(f"{path}:{number}: {name} is listed twice")
                levels[name.rstrip("/")] = level
            level += 1
    return levels, problems


def area_of(path, levels):
    """The longest listed area that holds the repository-relative path, or None."""
    best = None
    for area in levels:
        if (path == area or path.startswith(area + "/")) and (best is None or len(area) > len(best)):
            best = area
    return best


def is_test_path(path):
    return "/Tests/" in "/" + path


def resolve_include(root, including, target):
    """The repository-relative path an include names, or None for headers outside the areas."""
    if target.split("/", 1)[0] in AREA_TOPS:
        return os.path.normpath(target)
    local = os.path.normpath(os.path.join(os.path.dirname(including), target))
    if os.path.isfile(os.path.join(root, local)):
        return local
    return None


def check_area_list(root, levels):
    problems = []
    for top in AREA_TOPS:
        folder = os.path.join(root, top)
        if not os.path.isdir(folder):
            continue
        for name in sorted(os.listdir(folder)):
            area = f"{top}/{name}"
            if os.path.isdir(os.path.join(folder, name)) and area not in levels:
                problems.append(f"{area}: area is not listed in the layer order")
    for area in levels:
        if not os.path.isdir(os.path.join(root, area)):
            problems.append(f"{area}: listed in the layer order but no such folder")
    return problems


def judge(own, other, levels):
    """Why library code of `own` may not use `other`, or None when it may."""
    if other == own or levels[other] < levels[own]:
        return None
    if levels[other] == levels[own]:
        return "on the same level"
    return "above it"


def check_includes(root, levels):
    problems = []
    for area in sorted(levels):
        for folder, subfolders, files in os.walk(os.path.join(root, area)):
            subfolders.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                own = area_of(path, levels)
                if own != area or is_test_path(path):
                    continue
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as stream:
                    for number, line in enumerate(stream, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = resolve_include(root, path, match.group(1))
                        other = area_of(target, levels) if target else None
                        if other is None:
                            continue
                        if is_test_path(target):
                            problems.append(f"{path}:{number}: {own} includes test code {target}")
                            continue
                        why = judge(own, other, levels)
                        if why:
                            problems.append(f"{path}:{number}: {own} includes {target} of {other}, {why}")
    return problems


def check_cmake_deps(root, levels):
    """Each area library links only libraries of the areas below it."""
    calls = []
    names = {}
    for area in sorted(levels):
        listing = os.path.join(root, area, "CMakeLists.txt")
        if not os.path.isfile(listing):
            continue
        with open(listing, encoding="utf-8") as stream:
            text = stream.read()
        for match in AREA_CALL.finditer(text):
            words = match.group(2).split()
            if not words:
                continue
            number = text.count("\n", 0, match.start()) + 1
            if match.group(1) == "orbel_area":
                names[words[0]] = area
            calls.append((f"{area}/CMakeLists.txt", number, words[0], words[1:]))
    problems = []
    for listing, number, target, words in calls:
        own = names.get(target)
        if own is None:
            continue
        for word in words:
            other = names.get(word)
            why = judge(own, other, levels) if other else None
            if why:
                problems.append(f"{listing}:{number}: {own} ({target}) links {word} of {other}, {why}")
    return problems


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=top)
    parser.add_argument("--layers")
    options = parser.parse_args()
    layers = options.layers or os.path.join(options.root, "scripts", "layers.txt")
    levels, problems = read_layers(layers)
    problems += check_area_list(options.root, levels)
    problems += check_includes(options.root, levels)
    problems += check_cmake_deps(options.root, levels)
    for problem in problems:
        print(problem, file=sys.stderr)
    if problems:
        print(f"layer check: {len(problems)} violation(s); the order is in {layers}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
