#!/bin/bash
# Runs the player on a copy of a data folder in batch mode and checks that it quits cleanly with the line given.
# It is in the thread-sanitizer group: there a data race between the player's own threads (loading, deletion,
# audio, file caches) ends the run with the sanitizer's report and exit code.
# Usage: scripts/player-thread-check.sh PLAYER DATA_FOLDER LINE
set -uo pipefail
program=$1 data=$2 line=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$program" "$work/orbel-player"
cp -r "$data" "$work/orbel-player_Data"
cd "$work" || exit 1
env -u ORBEL_LOG_FILE XDG_CONFIG_HOME="$work/config" ./orbel-player -batchmode -nolog >output.txt 2>&1
status=$?
failed=0
if [ "$status" -ne 0 ]; then
    echo "the player ended with exit code $status"
    failed=1
elif ! grep -qxF "$line" output.txt; then
    echo "the player never printed \"$line\""
    failed=1
elif grep -qE "WARNING: ThreadSanitizer|ERROR: AddressSanitizer|runtime error:" output.txt; then
    echo "the player's run has a sanitizer report"
    failed=1
fi
if [ "$failed" -ne 0 ]; then
    cat output.txt
    exit 1
fi
echo "the player quit cleanly: $line"
