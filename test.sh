#!/usr/bin/env bash
# Installs what is missing, builds with tests and runs them; then builds everything again with
# AddressSanitizer and UndefinedBehaviorSanitizer and runs the whole suite there, once more with
# clang (warnings as errors there too), and finally fuzzes every reader of outside text
# for a bounded time.
#
#   VALTRUNE_TEST_BUILD    plain build directory (default build)
#   VALTRUNE_ASAN_BUILD    sanitizer build directory (default build-asan)
#   VALTRUNE_CLANG_BUILD   clang build directory (default build-clang)
#   VALTRUNE_FUZZ_SECONDS  fuzzing time (default 30)
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh --test
build=${VALTRUNE_TEST_BUILD:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVALTRUNE_WERROR=ON
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j2

# The same suite under the sanitizers. Every finding stops the test that makes it: UBSan does
# not recover (-fno-sanitize-recover), ASan halts on the first error, and LeakSanitizer checks
# every process at its exit. The suppressions name third-party libraries only.
asan=${VALTRUNE_ASAN_BUILD:-build-asan}
cmake -S . -B "$asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DVALTRUNE_SANITIZE=ON -DVALTRUNE_BENCH=OFF
cmake --build "$asan" -j"$(nproc)"
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp" \
    ctest --test-dir "$asan" --output-on-failure -j2

# The same suite built by clang, whose warnings differ from g++'s.
clang=${VALTRUNE_CLANG_BUILD:-build-clang}
CC=clang CXX=clang++ cmake -S . -B "$clang" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DVALTRUNE_WERROR=ON -DVALTRUNE_BENCH=OFF
cmake --build "$clang" -j"$(nproc)"
ctest --test-dir "$clang" --output-on-failure -j2

# Fuzzing: clang's libFuzzer with ASan and UBSan, in its own build directory.
./scripts/fuzz.sh "${VALTRUNE_FUZZ_SECONDS:-30}"
