#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
# Usage: ./test.sh [plain|address|thread|fuzz|fuzz-replay|mutate [address]]   (default plain; "thread" runs the
# threading tests only; "fuzz" runs every fuzz program for ORBEL_FUZZ_SECONDS (default 60) over a copy of its seeds;
# "fuzz-replay" builds the fuzz programs and runs each once over its kept seeds, without fuzzing; "mutate" runs the
# player on mutated copies of the sample's data files, see fuzz/mutate-player.py)
# ./test.sh bench-check builds plain and runs every benchmark program once, briefly, failing when a side's check of
# its own work fails (bench/README.md); CI does not run it.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
flavour=${1:-plain}
"$top/scripts/install-deps.sh"
# Each area includes only its own headers and those of the areas below it (scripts/layers.txt).
"$top/scripts/check-layers.py"
build_flavour=$flavour
[ "$flavour" = fuzz-replay ] && build_flavour=fuzz
[ "$flavour" = mutate ] && build_flavour=${2:-plain}
[ "$flavour" = bench-check ] && build_flavour=plain
dir=$("$top/scripts/build.sh" "$build_flavour")
# Half as many tests again as cores: many tests spend much of their time waiting on a player they started, and
# with one per core two cores stayed a third idle.
cores=$(nproc)
jobs=$((cores + (cores + 1) / 2))
# The leak checker's record of dynamic TLS blocks guesses a block's bounds from a header that the C library no
# longer writes: a shared library's block that happens to start 16 bytes into a page gets a made-up range, and
# the exit-time scan faults on it now and then (seen at the player's exit on the OpenGL core device, about one
# run in four). Our own code links statically, so its TLS is static and still scanned.
tls_option="intercept_tls_get_addr=0"
# Sanitizer settings shared by the two fuzz modes and the mutation mode.
export_fuzz_sanitizer_options() {
    export ASAN_OPTIONS="detect_leaks=1:$tls_option"
    export LSAN_OPTIONS="suppressions=$top/scripts/leak-suppressions.txt:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
}
# A failing case's last lines (a crash report ends there) come again after ctest's summary: the end of a long log
# is what a shortened one keeps.
run_ctest() {
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" || {
        local status=$?
        "$top/scripts/failed-test-ends.py" "$dir"
        return $status
    }
}
case "$flavour" in
    thread)
        export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
        run_ctest -L threads ;;
    address)
        export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:$tls_option"
        export LSAN_OPTIONS="suppressions=$top/scripts/leak-suppressions.txt:print_suppressions=0"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
        run_ctest ;;
    fuzz)
        export_fuzz_sanitizer_options
        seconds=${ORBEL_FUZZ_SECONDS:-60}
        work=$(mktemp -d)
        trap 'rm -rf "$work"' EXIT
        for program in "$dir"/fuzz/*Fuzz; do
            name=$(basename "$program")
            corpus="$work/$name"
            mkdir -p "$corpus"
            if [ -d "$top/fuzz/corpus/$name" ]; then cp -r "$top/fuzz/corpus/$name/." "$corpus/"; fi
            echo "== $name (${seconds}s)"
            if ! "$program" "$corpus" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 -close_fd_mask=1 \
                -artifact_prefix="$work/$name-" >"$work/$name.log" 2>&1; then
                tail -n 80 "$work/$name.log"
                echo "$name failed; its log and the failing input are in $work" >&2
                trap - EXIT
                exit 1
            fi
            grep -E '^Done [0-9]+ runs' "$work/$name.log" || true
        done ;;
    fuzz-replay)
        export_fuzz_sanitizer_options
        work=$(mktemp -d)
        trap 'rm -rf "$work"' EXIT
        for program in "$dir"/fuzz/*Fuzz; do
            name=$(basename "$program")
            corpus="$work/$name"
            mkdir -p "$corpus"
            if [ -d "$top/fuzz/corpus/$name" ]; then cp -r "$top/fuzz/corpus/$name/." "$corpus/"; fi
            echo "== $name (seeds only)"
            "$program" -runs=0 -close_fd_mask=1 "$corpus" >"$work/$name.log" 2>&1 \
                || { tail -n 80 "$work/$name.log"; exit 1; }
        done ;;
    mutate)
        export_fuzz_sanitizer_options
        python3 "$top/fuzz/mutate-player.py" --build "$dir" ;;
    bench-check)
        python3 "$top/bench/bench-check.py" --build "$dir" ;;
    *)
        run_ctest ;;
esac
