#!/usr/bin/env bash
# The start-up figures in one run: the command line's CPU time against /bin/true and against
# the libpng floor (cpu_bench), then the windows against a minimal Qt window on a private
# Xvfb (the start-up bench); at the end the three ratios in one table.
#   bench/speed/run_speed_bench.sh [BUILD_DIR] [ROUNDS]
# BUILD_DIR defaults to ./build; build the benches first:
#   cmake --build BUILD_DIR --target cpu_bench startup_bench
set -euo pipefail

build=${1:-build}
rounds=${2:-41}
here=$(cd "$(dirname "$0")" && pwd)
cpu=$build/bench/speed/cpu_bench
for f in "$cpu" "$build/bench/startup/startup_bench"; do
    [[ -x $f ]] || {
        echo "run_speed_bench.sh: $f not found; build it with:" >&2
        echo "  cmake --build $build --target cpu_bench startup_bench" >&2
        exit 2
    }
done

cpuout=$("$cpu" "$build/src/valtrune" "$build/bench/batch/libpng_floor" "$rounds")
echo "$cpuout"
startout=$("$here/../startup/run_startup_bench.sh" "$build" --runs "$(((rounds + 1) / 2))")
echo "$startout"

ratio() { sed -n "s/^$1.*ratio \([0-9.]*\).*/\1/p" <<<"$cpuout"; }
painted=$(sed -n 's/^valtrune \/ minimal_window, painted: median \([0-9.]*\).*/\1/p' <<<"$startout")
echo
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //'), medians, alternated"
printf '%-44s %6s %8s\n' "ratio" "median" "target"
printf '%-44s %6s %8s\n' "0-electron --run / /bin/true (CPU)" "$(ratio '0-electron --run')" "<= 2.00"
printf '%-44s %6s %8s\n' "default --run --png / libpng floor (CPU)" "$(ratio 'default --run --png')" "<= 1.30"
printf '%-44s %6s %8s\n' "windows painted / minimal Qt window (wall)" "$painted" "<= 1.30"
