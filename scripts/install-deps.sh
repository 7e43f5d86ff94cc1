#!/usr/bin/env bash
# Installs the Debian packages valtrune needs, and nothing that is already there. Safe to run
# again.
#
#   scripts/install-deps.sh --run    what building and running the program need (./run.sh)
#   scripts/install-deps.sh --test   that, and what the tests, benchmarks, fuzzers and the
#                                    Debian package need (./test.sh); the default
#   scripts/install-deps.sh --list [--run | --test]   print the packages, install nothing
set -euo pipefail

usage() { echo "usage: $0 [--run | --test] [--list]" >&2; exit 2; }
want=test
list=0
for arg in "$@"; do
    case $arg in
        --run) want=run ;;
        --test) want=test ;;
        --list) list=1 ;;
        *) usage ;;
    esac
done

# Building and running: a compiler, CMake and Qt 6.
# qt6-base-private-dev: the pump reads Qt's event dispatcher through it (without it the build
# still works, with a full dispatcher pass every step).
packages=(g++ cmake make qt6-base-dev qt6-base-private-dev)
# The svg icon engine and image plugin: the windows draw the program's icon from its svg.
packages+=(libqt6svg6)
# Qt Charts draws the sweep and landing charts; its CMake package needs Qt's OpenGL one.
packages+=(qt6-charts-dev libqt6opengl6-dev)
# Qt SVG's generator writes the charts as SVG drawings.
packages+=(qt6-svg-dev)
# The Python module (built where these are found): pybind11 binds it, Python's headers build it,
# numpy holds its results.
packages+=(pybind11-dev python3-dev python3-numpy)
# libpng: the command line writes its pictures without Qt.
packages+=(libpng-dev)

if [ "$want" = test ]; then
    # GoogleTest for the tests, Google Benchmark and libxcb1-dev for the benchmarks (the X
    # latency bench).
    packages+=(libgtest-dev libbenchmark-dev libxcb1-dev)
    # libclang-rt-dev holds clang's libFuzzer and sanitizer runtimes, which clang only
    # recommends; llvm brings llvm-symbolizer, without which the fuzzer's reports have no
    # function names.
    packages+=(clang libclang-rt-dev llvm)
    # The real-window test: its own Xvfb, input from xdotool, checks on screenshots.
    packages+=(xvfb xauth xdotool imagemagick x11-utils python3)
    # A comma locale for the tests of the decimal separator (they skip where it is absent).
    packages+=(locales)
    # desktop-file-validate checks the installed desktop entry; dpkg-shlibdeps (dpkg-dev),
    # with file, finds the Debian package's run-time dependencies.
    packages+=(desktop-file-utils dpkg-dev file)
    # The charts saved as drawings: pdfinfo and pdftoppm read and render their PDF pages.
    packages+=(poppler-utils libxml2-utils)
    # The cluster tests: a throw-away local Slurm (its daemons and munge's) runs a job array
    # of parts, and GNU parallel runs the same parts on this host.
    packages+=(slurm-wlm munge parallel)
    # The Python module's tests (pytest), its examples (matplotlib, scipy) and the notebook,
    # executed by nbconvert on the ipykernel.
    packages+=(python3-pytest python3-matplotlib python3-scipy jupyter-nbconvert python3-ipykernel)
fi

if [ "$list" = 1 ]; then
    printf '%s\n' "${packages[@]}"
    exit 0
fi

ensure_test_locale() {
    [ "$want" = test ] || return 0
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
