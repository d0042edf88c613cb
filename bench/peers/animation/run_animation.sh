#!/usr/bin/env bash
# Animation side by side: Orbel (batch mode, the null device; captureFramerate 60) and Godot 3.2 server
# (--fixed-fps 60), N objects each animating a child's position and rotation with a looping 1 s clip, interleaved in
# each round (ours, peer, ...). Frame time: median over FRAMES frames after WARMUP, each side's own clock. The
# player never runs faster than 1000 frames per second (each frame at least 0.9 ms, batch mode included), so ours
# also gives busy_*: from the first Update to the end of the frame, without the cap's wait; compare that with
# Godot's whole frame (Godot's empty frame is about 4 us).
# Set ORBEL_BUILD, ORBEL_SRC and PERFWORK (scratch folder holding a copy of this folder as animation/).
# Usage: bash animation/run_animation.sh [ROUNDS] [NS] [TRACKS] [OURS]
#   (defaults: 5, "0 100 1000", "transform value", "animator legacy")
#   OURS: our variants run first in each round (animator: side "orbel"; legacy: each object a legacy Animation
#   playing a legacy copy of the clip, side "orbel_legacy").
#   TRACKS: the Godot variants run after ours in each round (transform: one transform track; value: two value
#   tracks); N = 0 is the empty frame of each side.
# Writes rows "round side measurement key value loadavg1" to $OUT (default ${PERFWORK}/results/animation.tsv);
# Godot's value-track variant is side "godot_value"; summarize_frames.py gives the ratios against both.
set -uo pipefail
ROUNDS=${1:-5}
NS=${2:-"0 100 1000"}
TRACKS=${3:-"transform value"}
OURS=${4:-"animator legacy"}
W=${PERFWORK:?}
A=$W/animation
OUT=${OUT:-$W/results/animation.tsv}
LOGS=$W/results/logs/animation
FRAMES=${FRAMES:-330}
WARMUP=${WARMUP:-60}
mkdir -p "$LOGS"
export XDG_DATA_HOME=$A/xdg/data XDG_CONFIG_HOME=$A/xdg/config XDG_CACHE_HOME=$A/xdg/cache
la() { cut -d' ' -f1 /proc/loadavg; }
rec() { printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$ROUND" "$1" "$2" "$3" "$4" "$(la)" >>"$OUT"; }
field() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<"$2"; }

if [ ! -f "$A/AnimScripts.dll" ]; then
  mcs -nologo -target:library -unsafe -warnaserror+ -nowarn:169,414,649 -out:"$A/AnimScripts.dll" \
      -r:"$ORBEL_BUILD/Managed/OrbelEngine.dll" -r:System.dll "$A/AnimScripts.cs" || exit 1
fi
for n in $NS; do
  [ -x "$A/games/Anim$n/Anim$n" ] || python3 "$A/make_anim_game.py" "$n" "$A/games/Anim$n" --frames "$FRAMES" \
      --warmup "$WARMUP" || exit 1
  [ -x "$A/games/AnimLegacy$n/AnimLegacy$n" ] || python3 "$A/make_anim_game.py" "$n" "$A/games/AnimLegacy$n" \
      --frames "$FRAMES" --warmup "$WARMUP" --legacy || exit 1
done

ours() { # N variant
  local name=Anim$1 side=orbel
  [ "${2:-animator}" = legacy ] && name=AnimLegacy$1 && side=orbel_legacy
  local log=$LOGS/r${ROUND}_${side}_$1.log
  (cd "$A/games/$name" && timeout 900 "./$name" -batchmode -nolog >"$log" 2>&1)
  local r; r=$(grep -m1 'RESULT ' "$log")
  [ -n "$r" ] || { echo "no RESULT in $log" >&2; return; }
  local tps; tps=$(field ticks_per_s "$r")
  for k in median p10 p90; do
    rec "$side" "anim_N$1" "${k}_us" "$(awk "BEGIN{printf \"%.3f\", $(field ${k}_ticks "$r")*1e6/$tps}")"
  done
  rec "$side" "anim_N$1" mean_us "$(awk "BEGIN{printf \"%.3f\", $(field sum_ticks "$r")*1e6/$tps/$(field frames "$r")}")"
  # The player's frames are at least 0.9 ms (its 1000-per-second cap); busy leaves the cap's wait out.
  for k in busy late; do
    rec "$side" "anim_N$1" "${k}_median_us" "$(awk "BEGIN{printf \"%.3f\", $(field ${k}_median_ticks "$r")*1e6/$tps}")"
    rec "$side" "anim_N$1" "${k}_mean_us" "$(awk "BEGIN{printf \"%.3f\", $(field ${k}_sum_ticks "$r")*1e6/$tps/$(field frames "$r")}")"
  done
  for k in animated moved in_phase; do rec "$side" "anim_N$1" "$k" "$(field $k "$r")"; done
  rec "$side" "anim_N$1" probe_y_um "$(field probe_pos_um "$r" | cut -d, -f2)"
  rec "$side" "anim_N$1" probe_qy_u "$(field probe_rot_u "$r" | cut -d, -f2)"
  rec "$side" "anim_N$1" probe_qw_u "$(field probe_rot_u "$r" | cut -d, -f4)"
}
peer() { # N tracks
  local log=$LOGS/r${ROUND}_godot_$1_$2.log side=godot
  [ "$2" = transform ] || side=godot_$2
  env BENCH_N="$1" BENCH_FRAMES="$FRAMES" BENCH_WARMUP="$WARMUP" BENCH_TRACKS="$2" \
      timeout 900 godot3-server --path "$A/godot" --fixed-fps 60 >"$log" 2>&1
  local r; r=$(grep -m1 '^RESULT ' "$log")
  [ -n "$r" ] || { echo "no RESULT in $log" >&2; return; }
  for k in median_us p10_us p90_us mean_us animated moved in_phase; do rec "$side" "anim_N$1" "$k" "$(field $k "$r")"; done
  rec "$side" "anim_N$1" probe_y_um "$(field probe_pos_um "$r" | cut -d, -f2)"
  rec "$side" "anim_N$1" probe_qy_u "$(field probe_rot_u "$r" | cut -d, -f2)"
  rec "$side" "anim_N$1" probe_qw_u "$(field probe_rot_u "$r" | cut -d, -f4)"
}

echo "# start $(date -Is) $(uptime)" | tee -a "$W/results/uptime_animation.log"
for ROUND in $(seq 1 "$ROUNDS"); do
  echo "# round $ROUND $(date -Is) $(uptime)" | tee -a "$W/results/uptime_animation.log"
  for n in $NS; do
    for o in $OURS; do ours "$n" "$o"; done
    for t in $TRACKS; do peer "$n" "$t"; done
  done
done
echo "# end $(date -Is) $(uptime)" | tee -a "$W/results/uptime_animation.log"
