#!/usr/bin/env bash
# Configures and builds one flavour of the tree: plain, address (address+undefined) or thread.
# Usage: scripts/build.sh [plain|address|thread] -> prints the build directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-plain}
case "$flavour" in
    plain) dir="$top/build" ; sanitize="" ;;
    address) dir="$top/build-asan" ; sanitize="address" ;;
    thread) dir="$top/build-tsan" ; sanitize="thread" ;;
    *) echo "unknown build flavour: $flavour (plain, address, thread)" >&2; exit 2 ;;
esac
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBEL_SANITIZE="$sanitize" >&2
cmake --build "$dir" >&2
echo "$dir"
