#!/usr/bin/env bash
# Builds the fuzzers with clang (libFuzzer, AddressSanitizer, UBSan) in their own build
# directory and runs each for a bounded time: the number-text readers and writer, the
# parameter-file reader, the part-file reader with the merge, and the sweep grammar. Exits
# non-zero when a fuzzer finds a fault; the input that shows it is left in
# <build>/fuzz-run/<target>/artifacts/.
#
# Usage: scripts/fuzz.sh [seconds]     (default 30 for number text; each other target 20)
#   FUZZ_BUILD_DIR  build directory (default build-fuzz in the source tree)
#   FUZZ_JOBS       parallel compile jobs (default 2)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
others=$(((seconds * 2 + 2) / 3))

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
    echo "fuzz: clang is not installed; nothing fuzzed"
    exit 0
fi

build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVALTRUNE_GUI=OFF -DVALTRUNE_BENCH=OFF -DBUILD_TESTING=OFF -DVALTRUNE_FUZZ=ON >/dev/null
cmake --build "$build" --target numtext_fuzz paramfile_fuzz part_fuzz sweep_fuzz \
    -j"${FUZZ_JOBS:-2}"

fuzz() {  # fuzz TARGET SECONDS MAX_LEN [OPTIONS...]
    local target=$1 time=$2 len=$3
    shift 3
    local run=$build/fuzz-run/$target
    mkdir -p "$run/corpus" "$run/artifacts"
    echo "fuzz: $target for $time s"
    # New inputs go to the first corpus directory; the seeds in the source tree stay as they are.
    "$build/fuzz/$target" -max_total_time="$time" -max_len="$len" -print_final_stats=1 \
        -artifact_prefix="$run/artifacts/" "$@" "$run/corpus" "$root/fuzz/corpus/$target"
}
fuzz numtext_fuzz "$seconds" 600
fuzz paramfile_fuzz "$others" 4000 -dict="$root/fuzz/valtrune.dict"
fuzz part_fuzz "$others" 20000 -dict="$root/fuzz/valtrune.dict"
fuzz sweep_fuzz "$others" 300 -dict="$root/fuzz/valtrune.dict"
