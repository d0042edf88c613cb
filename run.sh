#!/usr/bin/env bash
# Installs what is missing, builds the player and the sample game "Courtyard" (nothing else: tests, fuzz programs and
# benchmarks are ./test.sh's), and runs the sample through scripts/run-game.sh. Without arguments it runs headless
# ("-batchmode -nolog -fmoddebuglevel 1": the log prints here) and the sample's script quits after the frame count its
# scene gives; a run still going after ORBEL_RUN_SECONDS (default 60) is closed and counts as a failure. Arguments
# replace that default and go to the player, e.g. "-screen-fullscreen 0 -screen-width 1280 -screen-height 720" for a
# window, which stays open until it is closed (a time limit only when ORBEL_RUN_SECONDS is set). A first argument
# "--deferred" runs the copy of the sample whose player settings ask for deferred shading instead.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
game=Courtyard
if [ "${1:-}" = --deferred ]; then
    game=CourtyardDeferred
    shift
fi
"$top/scripts/install-deps.sh"
dir=$("$top/scripts/build.sh" player)
exec "$top/scripts/run-game.sh" "$dir/Samples/$game/Courtyard" "$@"
