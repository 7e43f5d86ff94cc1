#!/usr/bin/env bash
# Starts a private Xvfb on a free display, runs the start-up bench on it and stops the server.
#   bench/startup/run_startup_bench.sh [BUILD_DIR] [startup_bench options]
# BUILD_DIR defaults to ./build; build the bench first:
#   cmake --build BUILD_DIR --target startup_bench
set -euo pipefail

build=build
if [[ $# -gt 0 && $1 != -* ]]; then
    build=$1
    shift
fi
driver=$build/bench/startup/startup_bench
if [[ ! -x $driver ]]; then
    echo "run_startup_bench.sh: $driver not found; build it with:" >&2
    echo "  cmake --build $build --target startup_bench" >&2
    exit 2
fi
command -v Xvfb >/dev/null || { echo "run_startup_bench.sh: Xvfb is not installed (package xvfb)" >&2; exit 2; }

# Xvfb picks the first free display itself and writes its number once it accepts clients.
numfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$numfile" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -f "$numfile"' EXIT
for _ in $(seq 100); do
    [[ -s $numfile ]] && break
    kill -0 "$xvfb" 2>/dev/null || { echo "run_startup_bench.sh: Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
[[ -s $numfile ]] || { echo "run_startup_bench.sh: Xvfb gave no display" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$numfile")
"$driver" "$@"
