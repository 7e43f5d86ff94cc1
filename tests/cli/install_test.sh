#!/usr/bin/env bash
# cmake --install into a temporary prefix: the program, its windows program and charts module
# (which draws a sweep's chart from there), its desktop entry (which opens a
# parameter file and declares its MIME type, and which desktop-file-validate passes), the
# icon and the MIME type of parameter files.
#   install_test.sh BUILD_DIR WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
build=$1
work=$2
fresh_dir "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
check "cmake --install succeeds" [ $? = 0 ]
desktop=$prefix/share/applications/valtrune.desktop
check "the program" [ -x "$prefix/bin/valtrune" ]
check "the icon" [ -f "$prefix/share/icons/hicolor/scalable/apps/valtrune.svg" ]
check "the desktop entry opens a file" grep -qx 'Exec=valtrune %f' "$desktop"
check "the desktop entry declares the MIME type" grep -qx 'MimeType=application/x-valtrune;' "$desktop"
mime=$prefix/share/mime/packages/valtrune.xml
check "the MIME type's file" grep -q '<glob pattern="\*.valtrune"/>' "$mime"
check "the MIME type is the desktop entry's" grep -q 'type="application/x-valtrune"' "$mime"
check "desktop-file-validate is silent" [ -z "$(desktop-file-validate "$desktop" 2>&1)" ]
check "the installed program runs" [ "$("$prefix/bin/valtrune" --version)" = "valtrune $(sed -n 's/^project(valtrune VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")" ]
windows=$(find "$prefix" -path '*/valtrune/valtrune-windows' -type f)
check "the windows program, in the library folder" [ -x "$windows" ]
check "the windows program lies below lib" [ "${windows#"$prefix"/lib}" != "$windows" ]
check "the charts module, in the windows program's folder" [ -f "$(dirname "$windows")/modules/valtrune-charts.so" ]
printf 'electrons = 10\n' >"$work/base.valtrune"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/valtrune" --run "$work/base.valtrune" \
    --sweep deflection_voltage_v=0,5 --png "$work/chart.png" >"$work/sweep.txt" 2>&1
check "the installed program draws a sweep's chart, with the installed charts module" \
    [ "$(head -c 4 "$work/chart.png" 2>/dev/null | od -An -c | tr -d ' ')" = '211PNG' ]
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/valtrune" >"$work/windows.txt" 2>&1
check "the installed program finds the windows program (which wants a display)" grep -q 'the windows need a display' "$work/windows.txt"
finish
