#!/usr/bin/env bash
# The player's start-up on a scene of 100,000 game objects with transforms against the same player on an empty
# scene, and the empty start against the managed runtime's bare start: each player run is "orbel-player -batchmode
# -nolog" from start to its quit on the first frame (a script in both scenes quits there); the bare run
# (BareRuntimeStart) starts the same runtime the same way, loads the game's script assemblies and shuts it down.
# The variants run in interleaved rounds (ORBEL_BENCH_ROUNDS, default the runs argument), so that a spell of other
# load falls on all three. Before the timed runs each player starts once more, untimed, with its log on and its quit
# script reporting the transforms its scene loaded: a start that did not load its scene whole fails the measurement.
# Prints the median wall time of each and the two ratios with their targets.
# Usage: bench/player-start.sh [build folder (default build)] [runs (default 7)]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-${ORBEL_BENCH_ROUNDS:-7}}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "runs must be a positive number, not '$runs'" >&2
    exit 2
fi
cmake --build "$build" --target PlayerStartGames -j3 > /dev/null

# Milliseconds of one run of the command; a run that does not end with 0 within a minute fails the whole measurement.
time_run() {
    local start end
    start=$(date +%s%N)
    if ! timeout -s KILL 60 "$@" > /dev/null 2>&1; then
        echo "$1 did not quit cleanly" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

median() {
    sort -n | awk '{ value[NR] = $1 } END { print (NR % 2) ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2 }'
}

# The game's script assemblies, as its MonoManager lists them (the empty entry is the engine's second slot).
assemblies=$(python3 -c 'import json, sys
for entry in json.load(open(sys.argv[1]))["objects"]:
    if entry.get("class") == "MonoManager":
        print(" ".join(name for name in entry["fields"]["m_AssemblyNames"] if name))' bench/PlayerStart/globalgamemanagers.json)
games="$build/bench/PlayerStart"
# One run of a variant, timed.
time_variant() {
    case "$1" in
        BareRuntime) time_run "$games/BareRuntimeStart" "$games/Empty/orbel-player_Data" $assemblies ;;
        *) time_run "$games/$1/orbel-player" -batchmode -nolog ;;
    esac
}

# The checked start of a game: its scene's transforms, as its quit script counts them, must be all of them (the quit
# script's own and one per game object). The run also brings the files into the page cache.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
check_start() {
    local game=$1 transforms=$2 log="$work/$1.log"
    if ! ORBEL_BENCH_REPORT=1 timeout -s KILL 60 "$games/$game/orbel-player" -batchmode -logFile "$log" > /dev/null 2>&1; then
        echo "$game did not quit cleanly" >&2
        exit 1
    fi
    if ! grep -q "Bench start: $transforms transforms" "$log"; then
        echo "$game did not load its scene whole: $(grep -o 'Bench start: [0-9]* transforms' "$log" || echo 'no count logged')" >&2
        exit 1
    fi
}
check_start Empty 1
check_start Objects100k 100001
time_variant BareRuntime > /dev/null

# Timings mean little on a busy machine: the load average goes with them.
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
variants=(Empty Objects100k BareRuntime)
declare -A times
for ((run = 0; run < runs; ++run)); do
    for variant in "${variants[@]}"; do
        times[$variant]+="$(time_variant "$variant") "
    done
done
declare -A medians
for variant in "${variants[@]}"; do
    medians[$variant]=$(printf '%s\n' ${times[$variant]} | median)
    echo "$variant: median ${medians[$variant]} ms of $runs interleaved runs (${times[$variant]% })"
done
awk -v big="${medians[Objects100k]}" -v empty="${medians[Empty]}" -v bare="${medians[BareRuntime]}" 'BEGIN {
    printf "start with 100,000 game objects / start with an empty scene = %.2f (target at most 1.5)\n", big / empty
    printf "start with an empty scene / bare managed-runtime start = %.2f (target at most 1.5)\n", empty / bare }'
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
