#!/usr/bin/env bash
# Installs what is missing, builds with tests and runs them.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
build=${VALTRUNE_TEST_BUILD:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DVALTRUNE_WERROR=ON
cmake --build "$build" -j2
ctest --test-dir "$build" --output-on-failure -j2
