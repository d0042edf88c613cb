#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
# Usage: ./test.sh [plain|address|thread]   (default plain; "thread" runs the threading tests only)
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
flavour=${1:-plain}
"$top/scripts/install-deps.sh"
dir=$("$top/scripts/build.sh" "$flavour")
jobs=$(nproc)
case "$flavour" in
    thread)
        export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L threads ;;
    address)
        export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
        export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" ;;
    *)
        ctest --test-dir "$dir" --output-on-failure -j "$jobs" ;;
esac
