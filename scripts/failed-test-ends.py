#!/usr/bin/env python3
"""Prints the last lines of every failed test case of the last ctest run in a build folder.

A crash report sits at the end of a failing case's output, and a long test program's output lands in the middle
of a CI log, where a shortened log leaves it out. Printed after ctest's own summary, it is the log's last part.
Usage: scripts/failed-test-ends.py BUILD_DIR [LINES]
"""
import pathlib
import re
import sys

CASE_START = re.compile(r"^\[ RUN      \] (\S+)")
CASE_FAILED = re.compile(r"^\[  FAILED  \] ([^\s,]+)")
SANITIZER_REPORT = re.compile(r"==\d+==ERROR: |WARNING: ThreadSanitizer|runtime error: ")
REPORT_LINES = 200


def test_outputs(log):
    """Yields (name, output lines) for each test in ctest's LastTest.log."""
    name, lines, inside = None, [], False
    for line in log.splitlines():
        match = re.match(r"^\d+/\d+ Test: (.+)$", line)
        if match:
            name, lines, inside = match.group(1), [], False
        elif line == "Output:":
            inside = None  # the dashes follow
        elif inside is None and line.startswith("-----"):
            inside = True
        elif inside and line == "<end of output>":
            inside = False
            yield name, lines
        elif inside:
            lines.append(line)


def failed_case_ends(lines, count):
    """The last lines of each failed test case; of the whole output when it has no cases."""
    ends, start = [], None
    for index, line in enumerate(lines):
        if CASE_START.match(line):
            start = index
        failed = CASE_FAILED.match(line)
        if failed and start is not None:
            first = max(start, index + 1 - count)
            # A sanitizer's report is worth more than the lines after it: it is kept whole, up to a bound.
            report = next((at for at in range(start, index + 1) if SANITIZER_REPORT.search(lines[at])), None)
            if report is not None:
                first = min(first, max(report, index + 1 - REPORT_LINES))
            ends.append((failed.group(1), lines[first:index + 1]))
            start = None
    if not ends and lines:
        ends.append((None, lines[-count:]))
    return ends


def main():
    build = pathlib.Path(sys.argv[1])
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 25
    temporary = build / "Testing" / "Temporary"
    try:
        failed = {line.split(":", 1)[1].strip() for line in (temporary / "LastTestsFailed.log").read_text().splitlines()
                  if ":" in line}
        log = (temporary / "LastTest.log").read_text(errors="replace")
    except OSError:
        return 0
    for name, lines in test_outputs(log):
        if name not in failed:
            continue
        for case, end in failed_case_ends(lines, count):
            print(f"== end of failed {name}" + (f": {case}" if case else ""))
            print("\n".join(end))
    return 0


if __name__ == "__main__":
    sys.exit(main())
