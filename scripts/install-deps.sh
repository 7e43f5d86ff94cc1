#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and nothing
# that is already there. Safe to run again.
set -euo pipefail

# libclang-rt-dev holds clang's libFuzzer and sanitizer runtimes, which clang only recommends;
# llvm brings llvm-symbolizer, without which the fuzzer's reports have no function names.
# qt6-base-private-dev: the pump reads Qt's event dispatcher through it (without it the build
# still works, with a full dispatcher pass every step); libxcb1-dev: the X latency bench.
packages=(g++ cmake make qt6-base-dev qt6-base-private-dev libxcb1-dev libgtest-dev
          libbenchmark-dev clang libclang-rt-dev llvm xvfb xauth xdotool imagemagick x11-utils
          locales python3)
# The svg icon engine and image plugin: the windows draw the program's icon from its svg.
packages+=(libqt6svg6)
# Qt Charts draws the sweep and landing charts; its CMake package needs Qt's OpenGL one.
packages+=(qt6-charts-dev libqt6opengl6-dev)
# desktop-file-validate checks the installed desktop entry.
packages+=(desktop-file-utils)
# The cluster tests: a throw-away local Slurm (its daemons and munge's) runs a job array of
# parts, and GNU parallel runs the same parts on this host.
packages+=(slurm-wlm munge parallel)

# A comma locale for the tests of the decimal separator (they skip where it is absent).
ensure_test_locale() {
    locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
    command -v localedef >/dev/null || return 0
    [ "$(id -u)" -eq 0 ] || return 0
    localedef -i de_DE -f UTF-8 de_DE.UTF-8 2>/dev/null || true
}
trap ensure_test_locale EXIT

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
