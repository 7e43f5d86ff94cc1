#!/usr/bin/env bash
# Builds the number-text fuzzer with clang (libFuzzer, AddressSanitizer, UBSan) in its own
# build directory and runs it for a bounded time. Exits non-zero when the fuzzer finds a
# fault; the input that shows it is left in <build>/fuzz-run/artifacts/.
#
# Usage: scripts/fuzz-numtext.sh [seconds]     (default 30)
#   FUZZ_BUILD_DIR  build directory (default build-fuzz in the source tree)
#   FUZZ_JOBS       parallel compile jobs (default 1)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}

if ! command -v clang++ >/dev/null 2>&1 || ! command -v clang >/dev/null 2>&1; then
    echo "fuzz-numtext: clang is not installed; nothing fuzzed"
    exit 0
fi

build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVALTRUNE_GUI=OFF -DVALTRUNE_BENCH=OFF -DBUILD_TESTING=OFF -DVALTRUNE_FUZZ=ON >/dev/null
cmake --build "$build" --target numtext_fuzz -j"${FUZZ_JOBS:-1}"

run=$build/fuzz-run
mkdir -p "$run/corpus" "$run/artifacts"
# New inputs go to the first corpus directory; the seeds in the source tree stay as they are.
"$build/fuzz/numtext_fuzz" -max_total_time="$seconds" -max_len=600 -print_final_stats=1 \
    -artifact_prefix="$run/artifacts/" "$run/corpus" "$root/fuzz/corpus"
