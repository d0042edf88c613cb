#!/usr/bin/env python3
"""Runs every test program of a build in one process each, its tests repeated and shuffled.

A test that passes only in a process of its own (it leans on state a test before it left, or leaves state that
breaks a later one) fails here. The programs, their environment and their working folder come from ctest, so a
run matches what ctest does. Usage:

    scripts/repeat-tests.py [--build DIR] [--jobs N] [--seed N] [--repeat N] [-R REGEX] [-- extra test arguments]

The seed (printed) replays a failing order: --seed N, or the program with --gtest_random_seed=N.
"""

import argparse
import concurrent.futures
import json
import os
import random
import re
import subprocess
import sys
import time


def test_programs(build):
    """(program, environment, working folder) of every test program ctest runs, each once."""
    listing = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1"], check=True, capture_output=True,
                             text=True).stdout
    programs = {}
    for test in json.loads(listing)["tests"]:
        command = test.get("command") or []
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        # Only Google Test programs: scripts ctest runs take other arguments.
        if not command or not os.path.isfile(command[0]) or not os.access(command[0], os.X_OK):
            continue
        if not any(argument.startswith("--gtest_filter=") for argument in command[1:]):
            continue
        environment = tuple(properties.get("ENVIRONMENT", []))
        folder = properties.get("WORKING_DIRECTORY", os.path.dirname(command[0]))
        programs.setdefault(command[0], (environment, folder))
    return programs


def run_program(program, environment, folder, arguments):
    env = dict(os.environ)
    for setting in environment:
        name, _, value = setting.partition("=")
        env[name] = value
    start = time.monotonic()
    result = subprocess.run([program] + arguments, cwd=folder, env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True, errors="replace")
    return result.returncode, result.stdout, time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build", help="build folder (default: build)")
    parser.add_argument("--jobs", type=int, default=3, help="programs run at once (default: 3)")
    parser.add_argument("--seed", type=int, default=0, help="shuffle seed, 1..99999 (default: a random one)")
    parser.add_argument("--repeat", type=int, default=2, help="times each test runs (default: 2)")
    parser.add_argument("-R", dest="regex", default="", help="only programs whose path matches")
    parser.add_argument("extra", nargs="*", help="further arguments for every program")
    options = parser.parse_args()

    seed = options.seed or random.randint(1, 99999)
    arguments = [f"--gtest_repeat={options.repeat}", "--gtest_shuffle", f"--gtest_random_seed={seed}"]
    arguments += options.extra
    programs = {path: setting for path, setting in test_programs(options.build).items()
                if re.search(options.regex, path)}
    print(f"{len(programs)} test programs, {' '.join(arguments)}", flush=True)

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
        runs = {pool.submit(run_program, path, *setting, arguments): path for path, setting in sorted(programs.items())}
        for run in concurrent.futures.as_completed(runs):
            path = runs[run]
            code, output, seconds = run.result()
            name = os.path.relpath(path, options.build)
            if code == 0:
                print(f"passed {name} ({seconds:.1f}s)", flush=True)
                continue
            failed.append(name)
            failures = sorted(set(re.findall(r"^\[  FAILED  \] (\S+\.\S+)", output, re.MULTILINE)))
            print(f"FAILED {name} (exit {code}, {seconds:.1f}s): {' '.join(failures) or 'see its output'}")
            print("\n".join(output.splitlines()[-60:]), flush=True)

    if failed:
        print(f"{len(failed)} of {len(programs)} programs failed with seed {seed}: {' '.join(sorted(failed))}")
        return 1
    print(f"all {len(programs)} programs passed with seed {seed}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
