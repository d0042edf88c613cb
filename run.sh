#!/usr/bin/env bash
# Installs what is missing, builds the player and the sample game "Courtyard", and runs the sample headless
# ("-batchmode", "-nolog": the log prints here; "-fmoddebuglevel 1": the audio kit prints its start and close
# lines). The sample's script quits the game after the frame count its scene gives. A run still going after ORBEL_RUN_SECONDS (default 60) is closed with SIGTERM, which the player
# turns into its normal quit sequence, and counts as a failure.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
dir=$("$top/scripts/build.sh" plain)
sample="$dir/Samples/Courtyard"
seconds=${ORBEL_RUN_SECONDS:-60}

cd "$sample"
status=0
# Arguments replace the headless default and go to the player, e.g. "-screen-fullscreen 0 -screen-width 1280
# -screen-height 720" for a window.
args=(-batchmode -nolog -fmoddebuglevel 1)
if [ "$#" -gt 0 ]; then
    args=("$@")
fi
timeout -s TERM "$seconds" ./Courtyard "${args[@]}" || status=$?
# timeout answers 124 when it had to send the signal.
if [ "$status" -eq 124 ]; then
    echo "The player did not quit by itself within $seconds seconds and was closed."
    exit 1
fi
echo "The player ended with exit code $status."
exit "$status"
