#!/usr/bin/env bash
# Installs what building and running need (scripts/install-deps.sh --run), builds a release
# build and starts valtrune.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh --run
cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVALTRUNE_BENCH=OFF >/dev/null
cmake --build build-release -j"$(nproc)"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "valtrune needs a display: run it from a desktop session, or under a virtual one with: xvfb-run -s '-screen 0 1280x1024x24' ./run.sh" >&2
    exit 1
fi
exec ./build-release/src/valtrune "$@"
