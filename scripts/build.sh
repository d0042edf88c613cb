#!/usr/bin/env bash
# Configures and builds one flavour of the tree: plain, player (the plain tree's player, data writer, sample game
# and its packed copy: what ./run.sh runs), address (address+undefined), thread (only the test programs of the
# threading tests) or fuzz (clang-14 with address+undefined, only the fuzz programs).
# Usage: scripts/build.sh [plain|player|address|thread|fuzz] -> prints the build directory.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
flavour=${1:-plain}
extra=()
target=()
case "$flavour" in
    plain) dir="$top/build" ; sanitize="" ;;
    player) dir="$top/build" ; sanitize="" ; target=(--target SampleGame PackedSampleGame DeferredSampleGame) ;;
    address) dir="$top/build-asan" ; sanitize="address" ;;
    thread) dir="$top/build-tsan" ; sanitize="thread" ; target=(--target OrbelThreadTests) ;;
    fuzz)
        dir="$top/build-fuzz" ; sanitize="address"
        extra=(-DORBEL_FUZZ=ON -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
        target=(--target OrbelFuzzTargets) ;;
    *) echo "unknown build flavour: $flavour (plain, player, address, thread, fuzz)" >&2; exit 2 ;;
esac
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# Clones in other folders (CI's fresh clone) share the cache: paths are hashed relative to the tree, and the
# folder named in the debug information is left out of the hash. Room for every flavour's objects.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$top}
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-true}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORBEL_SANITIZE="$sanitize" "${extra[@]}" >&2
TIMEFORMAT="build ($flavour): %1lR wall, %1lU user, %1lS system"
time cmake --build "$dir" "${target[@]}" >&2
echo "$dir"
