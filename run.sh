#!/usr/bin/env bash
# Installs what is missing, builds the player and the sample game "Courtyard", and runs the sample headless
# ("-batchmode", "-nolog": the log prints here). No option ends a run after a number of frames and scripts cannot
# quit yet, so after ORBEL_RUN_SECONDS (default 5) the run is closed the way a user closes it: SIGTERM, which the
# player turns into a close of its batch-mode window and its normal quit sequence.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
dir=$("$top/scripts/build.sh" plain)
sample="$dir/Samples/Courtyard"
seconds=${ORBEL_RUN_SECONDS:-5}

cd "$sample"
./Courtyard -batchmode -nolog &
player=$!
sleep "$seconds"
kill -TERM "$player" 2>/dev/null || true
status=0
wait "$player" || status=$?
echo "The player ended with exit code $status."
exit "$status"
