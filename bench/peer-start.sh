#!/usr/bin/env bash
# The empty game's whole-process start against the peer engine's empty project, through the shared peer harness
# (startup/run_startup.sh), pinned to the same cores for both sides: once with the detached debug information of
# the system's libraries present (libc6-dbg, installed here when missing) and once with /usr/lib/debug hidden. The
# hiding is a private mount namespace of this run only: the folder stays as it is for every other process.
# Usage: bench/peer-start.sh [build folder (default build)] [rounds (default 5)] [cores (default 12-14)]
# ORBEL_PEERS names the folder of the shared harnesses (default: the "shared/peers" folder beside the checkout's).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
rounds="${2:-5}"
cores="${3:-12-14}"
if ! [[ "$rounds" =~ ^[1-9][0-9]*$ ]]; then
    echo "rounds must be a positive number, not '$rounds'" >&2
    exit 2
fi
peers=${ORBEL_PEERS:-}
if [ -z "$peers" ]; then
    for candidate in ../shared/peers ../../shared/peers; do
        [ -x "$candidate/startup/run_startup.sh" ] && peers=$candidate && break
    done
fi
harness="${peers:-../shared/peers}/startup/run_startup.sh"
if ! [ -x "$harness" ]; then
    echo "no peer harness at $harness (set ORBEL_PEERS)" >&2
    exit 2
fi

missing=()
for package in godot3-server libc6-dbg; do
    dpkg-query -W -f='${Status}' "$package" 2> /dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

cmake --build "$build" --target PlayerStartGames -j3 > /dev/null
game="$build/bench/PlayerStart/Empty/orbel-player"

echo "== with /usr/lib/debug"
taskset -c "$cores" "$harness" "$game" "$rounds"
echo "== with /usr/lib/debug hidden"
# Without root, a user namespace of its own gives the run the right to mount there.
namespace=(-m --propagation private)
[ "$(id -u)" -ne 0 ] && namespace+=(-r)
# shellcheck disable=SC2016 # expanded by the inner shell
unshare "${namespace[@]}" sh -c 'mount -t tmpfs none /usr/lib/debug && exec "$@"' sh \
    taskset -c "$cores" "$harness" "$game" "$rounds"
