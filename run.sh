#!/usr/bin/env bash
# Builds RURUZidura and starts it wired to the simulated timer as COM1.
# Arguments go to the simulator (./run.sh --help lists them); the simulator
# stops when the window closes.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/lib.sh
scripts/install-deps
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target ruruzidura perlo-sim

workdir=$(mktemp -d)
# The simulator may have ended already.
trap 'kill "$sim" 2>/dev/null || :; wait "$sim" 2>/dev/null || :; rm -rf "$workdir"' EXIT
./build/sim/perlo-sim --link "$workdir/com1" "$@" &
sim=$!
ready_or_gone() { [ -e "$workdir/com1" ] || ! kill -0 "$sim" 2>/dev/null; }
wait_until 50 ready_or_gone || true
# It ended by itself: it showed its help, or refused an argument, saying why.
if ! kill -0 "$sim" 2>/dev/null; then
    wait "$sim" || exit
    exit 0
fi
RURUZIDURA_COM1="$workdir/com1" ./build/ui/ruruzidura
