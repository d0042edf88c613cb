#!/usr/bin/env bash
# The player's start-up on a scene of 100,000 game objects with transforms against the same player on an empty
# scene: each run is "orbel-player -batchmode -nolog" from start to its quit on the first frame (a script in both
# scenes quits there). Prints the median wall time of each and their ratio.
# Usage: bench/player-start.sh [build folder (default build)] [runs (default 7)]
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
runs="${2:-7}"
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "runs must be a positive number, not '$runs'" >&2
    exit 2
fi
cmake --build "$build" --target PlayerStartGames -j3 > /dev/null

# Milliseconds of one run; a run that does not end with 0 within a minute fails the whole measurement.
time_run() {
    local player="$1" start end
    start=$(date +%s%N)
    if ! timeout -s KILL 60 "$player" -batchmode -nolog > /dev/null 2>&1; then
        echo "$player did not quit cleanly" >&2
        exit 1
    fi
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

median() {
    sort -n | awk '{ value[NR] = $1 } END { print (NR % 2) ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2 }'
}

declare -A medians
for variant in Empty Objects100k; do
    player="$build/bench/PlayerStart/$variant/orbel-player"
    time_run "$player" > /dev/null # the first run brings the files into the page cache
    times=()
    for ((run = 0; run < runs; ++run)); do
        times+=("$(time_run "$player")")
    done
    medians[$variant]=$(printf '%s\n' "${times[@]}" | median)
    echo "$variant level0: median ${medians[$variant]} ms of $runs runs (${times[*]})"
done
awk -v big="${medians[Objects100k]}" -v empty="${medians[Empty]}" 'BEGIN {
    printf "start with 100,000 game objects / start with an empty scene = %.2f (target at most 1.5)\n", big / empty }'
