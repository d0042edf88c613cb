#!/usr/bin/env python3
"""Runs the player on mutated copies of the sample's data files and sorts what happens.

Each mutant is the sample's "level0" or "globalgamemanagers" with bit flips, huge counts written over aligned
words, a truncation or inserted random bytes. The player runs as "-batchmode -nolog" from a copy beside a copy of
the data folder holding the mutant, under a time limit. A run still going at the time limit is closed with
SIGTERM, as a user would close it; the player then runs its quit sequence and exits 0. Outcomes:
  clean     quit by itself with exit 0, before the script had to close it
  idle      idle until the time limit: still going then, and exit 0 once closed (a mutant that lost the script
            which quits runs until it is closed, as any such game does)
  message   exit 1 with something said
  signal    ended by a signal other than the closing SIGTERM (before or after it), or a sanitizer report
  hang      still going CLOSE_SECONDS after the closing SIGTERM, so it needed SIGKILL
  other     any other exit (another code, 1 without a word, or ended by the closing SIGTERM itself)
The mutants of the signal, hang and other classes are kept in the output folder with a note on how each ran.
Mutant N depends only on the seed and N, so one can be made again alone (--only N).

Usage: fuzz/mutate-player.py [--build DIR] [--count N] [--seconds S] [--seed S] [--jobs J] [--out DIR] [--only N]
Environment defaults: ORBEL_MUTANTS (300), ORBEL_MUTANT_SECONDS (15), ORBEL_MUTANT_SEED (1), ORBEL_MUTANT_JOBS (4).
Exit status 1 when a signal, hang or other outcome was seen.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

SAMPLE = "Courtyard"
TARGETS = ("level0", "globalgamemanagers")
HUGE = (0x7FFFFFFF, 0xFFFFFFFF)
SANITIZER = re.compile(rb"ERROR: AddressSanitizer|runtime error:|LeakSanitizer|ERROR: ThreadSanitizer")
# Every outcome, in the order of the summary, and the findings among them.
OUTCOMES = ("clean", "idle", "message", "signal", "hang", "other")
KEPT = ("signal", "hang", "other")
SUMMARY_NAMES = {"idle": "idle until the time limit"}
# How long a run closed at its time limit may take to shut down.
CLOSE_SECONDS = 10


def mutate(data, rng):
    """The mutated bytes and a one-line account of what was done."""
    data = bytearray(data)
    kind = rng.choice(("bitflip", "huge", "truncate", "insert"))
    if kind == "bitflip":
        flips = [rng.randrange(len(data) * 8) for _ in range(rng.randint(1, 8))]
        for bit in flips:
            data[bit // 8] ^= 1 << (bit % 8)
        return bytes(data), "bit flips at " + ", ".join(f"{bit // 8}.{bit % 8}" for bit in flips)
    if kind == "huge":
        done = []
        for _ in range(rng.randint(1, 3)):
            offset = rng.randrange(len(data) // 4) * 4
            value = rng.choice(HUGE)
            data[offset:offset + 4] = value.to_bytes(4, rng.choice(("little", "big")))
            done.append(f"0x{value:08x} at {offset}")
        return bytes(data), "huge counts: " + ", ".join(done)
    if kind == "truncate":
        length = rng.randrange(len(data))
        return bytes(data[:length]), f"truncated to {length} of {len(data)} bytes"
    offset = rng.randrange(len(data) + 1)
    inserted = bytes(rng.randrange(256) for _ in range(rng.randint(1, 64)))
    return bytes(data[:offset]) + inserted + bytes(data[offset:]), f"{len(inserted)} random bytes inserted at {offset}"


def link_or_copy(source, target):
    try:
        os.link(source, target)
    except OSError:
        shutil.copy2(source, target)


def make_run_folder(folder, program, data):
    """A copy of the game: the program (linked, it only reads) and its data folder, each file its own copy."""
    os.makedirs(folder)
    link_or_copy(program, os.path.join(folder, SAMPLE))
    shutil.copytree(data, os.path.join(folder, SAMPLE + "_Data"), copy_function=shutil.copy2)


RUNNING = set()
RUNNING_LOCK = threading.Lock()
STOPPING = threading.Event()


def stop_all_players():
    with RUNNING_LOCK:
        for process in RUNNING:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def stop_on_signal(number, frame):
    # Once: a second signal must not break off the clean-up that stops the players and removes their folders.
    signal.signal(number, signal.SIG_IGN)
    sys.exit(128 + number)


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"signal {number}"


def classify(code, output, seconds, closed, killed):
    """(outcome, detail) of a finished run. code: its exit status as subprocess gives it (negative: the signal
    that ended it); closed: this script sent it SIGTERM at the time limit; killed: it then needed SIGKILL."""
    if killed:
        return "hang", f"still running {seconds:g} s after its start and {CLOSE_SECONDS:g} s after SIGTERM"
    if SANITIZER.search(output):
        return "signal", f"sanitizer report, exit {code}"
    if closed and code == 0:
        return "idle", f"running at {seconds:g} s, then exit 0 on SIGTERM"
    ended = signal_name(-code) if code < 0 else f"exit {code}"
    if closed:
        ended = f"running at {seconds:g} s, then {ended} on SIGTERM"
    if code < 0 and not (closed and -code == signal.SIGTERM):
        return "signal", ended
    if code == 0:
        return "clean", ended
    if code == 1 and output.strip():
        return "message", ended
    return "other", ended


def close(process):
    """Sends SIGTERM to a run that is still going; False, with nothing sent, when it has ended by itself."""
    if process.poll() is not None:
        return False
    # Not reaped yet, so the number is still this process's (at worst a zombie, which the signal leaves alone).
    os.kill(process.pid, signal.SIGTERM)
    return True


def run_player(folder, seconds):
    """(outcome, detail, output)."""
    with RUNNING_LOCK:
        if STOPPING.is_set():
            return "other", "not run: stopped", b""
        process = subprocess.Popen(["./" + SAMPLE, "-batchmode", "-nolog"], cwd=folder, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
        RUNNING.add(process)
    closed = killed = False
    try:
        try:
            output, _ = process.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            # A mutant that lost the script which quits runs until it is closed, as a game does: close it as a
            # user would. Only a run that does not then shut down is hung.
            closed = close(process)
            try:
                output, _ = process.communicate(timeout=CLOSE_SECONDS)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                killed = True
                output, _ = process.communicate()
    finally:
        with RUNNING_LOCK:
            RUNNING.discard(process)
    return (*classify(process.returncode, output, seconds, closed, killed), output)


def run_mutant(index, options, program, data, work):
    rng = random.Random(f"{options.seed}:{index}")
    target = rng.choice(TARGETS)
    with open(os.path.join(data, target), "rb") as file:
        original = file.read()
    mutated, account = mutate(original, rng)
    folder = os.path.join(work, f"mutant-{index}")
    make_run_folder(folder, program, data)
    with open(os.path.join(folder, SAMPLE + "_Data", target), "wb") as file:
        file.write(mutated)
    outcome, detail, output = run_player(folder, options.seconds)
    # A run ended by our own stop says nothing about the mutant: keep no finding from it.
    if STOPPING.is_set():
        outcome, detail = "other", "not run: stopped"
    elif outcome in KEPT:
        kept = os.path.join(options.out, outcome)
        os.makedirs(kept, exist_ok=True)
        name = f"{index:05d}-{target}"
        with open(os.path.join(kept, name), "wb") as file:
            file.write(mutated)
        tail = b"\n".join(output.splitlines()[-60:]).decode("utf-8", "replace")
        with open(os.path.join(kept, name + ".txt"), "w") as note:
            note.write(f"mutant {index} (seed {options.seed}): {target}, {account}\noutcome: {outcome}, {detail}\n"
                       f"again: fuzz/mutate-player.py --seed {options.seed} --only {index}\n"
                       f"by hand: copy this file over {SAMPLE}_Data/{target} in a copy of the sample game and run "
                       f"'./{SAMPLE} -batchmode -nolog'\n\nlast lines of the output:\n{tail}\n")
    shutil.rmtree(folder, ignore_errors=True)
    return index, target, account, outcome, detail


def environment_number(name, default):
    value = os.environ.get(name, "")
    return int(value) if value else default


def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="Runs the player on mutated copies of the sample's data files.")
    parser.add_argument("--build", default=os.path.join(top, "build"), help="build folder (default: build)")
    parser.add_argument("--count", type=int, default=environment_number("ORBEL_MUTANTS", 300))
    parser.add_argument("--seconds", type=float, default=environment_number("ORBEL_MUTANT_SECONDS", 15))
    parser.add_argument("--seed", type=int, default=environment_number("ORBEL_MUTANT_SEED", 1))
    parser.add_argument("--jobs", type=int, default=environment_number("ORBEL_MUTANT_JOBS", 4))
    parser.add_argument("--out", help="where kept mutants go (default: <build>/mutants)")
    parser.add_argument("--only", type=int, help="run mutant N alone")
    options = parser.parse_args()
    options.out = options.out or os.path.join(options.build, "mutants")

    game = os.path.join(options.build, "Samples", SAMPLE)
    program = os.path.join(game, SAMPLE)
    data = os.path.join(game, SAMPLE + "_Data")
    if not os.access(program, os.X_OK) or not all(os.path.isfile(os.path.join(data, t)) for t in TARGETS):
        print(f"no built sample game in {game}: build first (scripts/build.sh)", file=sys.stderr)
        return 2
    indices = [options.only] if options.only is not None else list(range(options.count))
    if options.only is None:
        shutil.rmtree(options.out, ignore_errors=True)
    os.makedirs(options.out, exist_ok=True)

    counts = {name: 0 for name in OUTCOMES}
    # Stopped from outside: no player of ours may stay behind (each runs in its own session).
    signal.signal(signal.SIGTERM, stop_on_signal)
    with tempfile.TemporaryDirectory(prefix="orbel-mutants-") as work:
        pool = concurrent.futures.ThreadPoolExecutor(max_workers=max(1, options.jobs))
        try:
            runs = [pool.submit(run_mutant, index, options, program, data, work) for index in indices]
            for run in concurrent.futures.as_completed(runs):
                index, target, account, outcome, detail = run.result()
                counts[outcome] += 1
                if outcome in KEPT or options.only is not None:
                    print(f"mutant {index}: {outcome} ({detail}): {target}, {account}", flush=True)
        finally:
            STOPPING.set()
            stop_all_players()
            pool.shutdown(wait=True, cancel_futures=True)

    print(f"{len(indices)} mutants (seed {options.seed}, {options.seconds:g} s each at most): " +
          ", ".join(f"{SUMMARY_NAMES.get(name, name)} {count}" for name, count in counts.items()))
    if any(counts[name] for name in KEPT):
        print(f"kept for reproduction in {options.out}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
