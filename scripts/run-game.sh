#!/usr/bin/env bash
# Runs a built game as ./run.sh does: scripts/run-game.sh <game executable> [player arguments].
# Without arguments the game runs headless ("-batchmode -nolog -fmoddebuglevel 1": the log prints here, the audio kit
# its start and close lines) and must quit by itself within ORBEL_RUN_SECONDS (default 60). Arguments replace that
# default; a run without "-batchmode" opens a window and goes on until the window is closed, with a time limit only
# when ORBEL_RUN_SECONDS is set. A run still going at the limit is closed with SIGTERM, which the player turns into
# its quit sequence, and counts as a failure.
# The player runs in the terminal's foreground process group, so Ctrl+C reaches it directly: the first gives the quit
# sequence, a second one while that is still pending ends the player at once. An interrupted run ends with status 130
# (143 for SIGTERM, which is passed on to the player).
set -uo pipefail
if [ "$#" -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 <game executable> [player arguments]" >&2
    exit 2
fi
game=$1
shift
args=(-batchmode -nolog -fmoddebuglevel 1)
if [ "$#" -gt 0 ]; then
    args=("$@")
fi
# The player matches options ignoring ASCII case.
batch=0
for arg in "${args[@]}"; do
    if [ "${arg,,}" = -batchmode ]; then batch=1; fi
done
seconds=${ORBEL_RUN_SECONDS:-}
if [ -z "$seconds" ] && [ "$batch" -eq 1 ]; then seconds=60; fi
if [ -n "$seconds" ] && ! [[ "$seconds" =~ ^[0-9]+$ ]]; then
    echo "ORBEL_RUN_SECONDS must be a whole number of seconds, not \"$seconds\"" >&2
    exit 2
fi

# Ctrl+C already reached the player through the terminal; SIGTERM sent to this script alone is passed on.
interrupt=0
signals=0
player=
trap 'interrupt=130; signals=$((signals + 1))' INT
trap 'interrupt=143; signals=$((signals + 1)); [ -n "$player" ] && kill -TERM "$player" 2>/dev/null' TERM

cd "$(dirname "$game")" || exit 1
# A background job of a script shares the terminal's foreground process group (there is no job control here); its
# standard input would be /dev/null, so the terminal's is handed on.
"./$(basename "$game")" "${args[@]}" <&0 &
player=$!

mark=
if [ -n "$seconds" ]; then
    mark=$(mktemp)
    # Checks once a second whether the player is still there, so it never outlives the run by more than that; it
    # holds none of the terminal's streams.
    (
        for ((i = 0; i < seconds; i++)); do
            sleep 1
            kill -0 "$player" 2>/dev/null || exit 0
        done
        kill -TERM "$player" 2>/dev/null && echo closed >"$mark"
    ) </dev/null >/dev/null 2>&1 &
fi

# A trapped signal ends a wait early, with the player still running: wait again. A wait for a player already waited
# for answers 127; the status before it was the player's.
status=0
while :; do
    before=$signals
    wait "$player"
    result=$?
    if [ "$result" -eq 127 ]; then break; fi
    status=$result
    if [ "$signals" -eq "$before" ]; then break; fi
done

if [ -n "$mark" ]; then
    closed=$(cat "$mark")
    rm -f "$mark"
    if [ "$closed" = closed ]; then
        echo "The player did not quit by itself within $seconds seconds and was closed."
        exit 1
    fi
fi
echo "The player ended with exit code $status."
if [ "$interrupt" -ne 0 ]; then exit "$interrupt"; fi
exit "$status"
