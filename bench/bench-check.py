#!/usr/bin/env python3
"""Runs every benchmark program once, briefly, to prove that each side of each comparison still does its work: one
round (ORBEL_BENCH_ROUNDS=1) of a tiny minimum time per benchmark, so that a broken yardstick is caught in minutes.
The figures mean nothing here. A program fails when it exits other than 0 (its checks failed, it crashed, an argument
was refused), reports an error, or outlasts the time limit; the check fails when any program fails.

Usage: bench/bench-check.py [--build DIR] [--jobs N] [--timeout SECONDS] [--min-time SECONDS] [program ...]
Without programs: every DIR/bench/*Bench, then bench/player-start.sh with one run (--no-player-start leaves it out).
A program is a path or a name under DIR/bench. Each program's output goes to DIR/bench-check/<name>.log.
"""
import argparse
import concurrent.futures
import os
import pathlib
import re
import subprocess
import sys
import time

TOP = pathlib.Path(__file__).resolve().parent.parent
# What the console reporter prints for a benchmark skipped with an error, and its colour sequences.
ERROR_MARK = "ERROR OCCURRED"
COLOUR = re.compile(r"\x1b\[[0-9;]*m")


def programs_in(build):
    folder = build / "bench"
    return sorted(path for path in folder.glob("*Bench") if path.is_file() and os.access(path, os.X_OK))


def run(command, name, logs, timeout, environment):
    log = logs / (name + ".log")
    started = time.monotonic()
    try:
        completed = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout,
                                   env=environment, cwd=TOP)
        output = COLOUR.sub("", completed.stdout.decode(errors="replace"))
        status = completed.returncode
    except subprocess.TimeoutExpired as expired:
        output = COLOUR.sub("", (expired.stdout or b"").decode(errors="replace")) + "\n(killed after %d s)\n" % timeout
        status = None
    except OSError as error:
        output = "could not start %s: %s\n" % (command[0], error)
        status = -1
    seconds = time.monotonic() - started
    log.write_text(output)
    errors = [line.strip() for line in output.splitlines() if ERROR_MARK in line]
    failed = status != 0 or errors
    if status is None:
        reason = "outlasted %d s" % timeout
    elif status == -1 and output.startswith("could not start"):
        reason = output.strip()
    elif status != 0:
        reason = "exit %d" % status
    else:
        reason = "reported errors"
    return name, seconds, (reason, errors, log) if failed else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", default=str(TOP / "build"), help="build folder (default build)")
    parser.add_argument("--jobs", type=int, default=3, help="programs run at once (default 3)")
    parser.add_argument("--timeout", type=int, default=900, help="seconds one program may take (default 900)")
    parser.add_argument("--min-time", default="0.01", help="--benchmark_min_time per benchmark (default 0.01)")
    parser.add_argument("--no-player-start", action="store_true", help="leave out bench/player-start.sh")
    parser.add_argument("programs", nargs="*")
    arguments = parser.parse_args()
    build = pathlib.Path(arguments.build).resolve()
    logs = build / "bench-check"
    logs.mkdir(parents=True, exist_ok=True)

    environment = dict(os.environ, ORBEL_BENCH_ROUNDS="1")
    # The OpenGL programs draw on the software rasteriser without a display.
    environment.setdefault("SDL_VIDEODRIVER", "offscreen")
    benchmark_flags = ["--benchmark_min_time=" + arguments.min_time]
    commands = []
    if arguments.programs:
        for program in arguments.programs:
            path = pathlib.Path(program)
            if not path.exists():
                path = build / "bench" / program
            commands.append((path.name, [str(path.resolve())] + benchmark_flags))
    else:
        commands = [(path.name, [str(path)] + benchmark_flags) for path in programs_in(build)]
        if not commands:
            sys.exit("no benchmark programs in %s/bench: build the plain flavour first" % build)
        if not arguments.no_player_start:
            commands.append(("player-start", [str(TOP / "bench" / "player-start.sh"), str(build), "1"]))

    started = time.monotonic()
    failures = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, arguments.jobs)) as pool:
        futures = [pool.submit(run, command, name, logs, arguments.timeout, environment) for name, command in commands]
        for future in concurrent.futures.as_completed(futures):
            name, seconds, failure = future.result()
            if failure:
                reason, errors, log = failure
                failures.append(name)
                print("FAIL %-32s %6.1f s  %s (%s)" % (name, seconds, reason, log), flush=True)
                for error in errors[:10]:
                    print("       " + error, flush=True)
            else:
                print("ok   %-32s %6.1f s" % (name, seconds), flush=True)
    wall = time.monotonic() - started
    print("%d of %d benchmark programs passed in %.0f s wall" % (len(commands) - len(failures), len(commands), wall))
    if failures:
        print("failed: " + " ".join(sorted(failures)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
