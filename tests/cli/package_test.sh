#!/usr/bin/env bash
# `cpack -G DEB` of the build tree makes a Debian package that holds the program, its desktop
# entry, icon and MIME type under /usr and nothing else, and declares the libraries the program
# needs at run time (those it links, found by dpkg-shlibdeps, and the svg plugins Qt loads).
# Installing it into a fresh Debian root is scripts/check-deb.sh's part.
#   package_test.sh BUILD_DIR WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
build=$1
work=$2
fresh_dir "$work"
version=$(sed -n 's/^project(valtrune VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb=$work/valtrune_${version}_$arch.deb

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1
check "cpack -G DEB succeeds" [ $? = 0 ]
check "the package's file name" [ -f "$deb" ]
field() { dpkg-deb -f "$deb" "$1" 2>/dev/null; }
check "the package's name" [ "$(field Package)" = valtrune ]
check "its version is the program's" [ "$(field Version)" = "$version" ]
check "its architecture" [ "$(field Architecture)" = "$arch" ]
check "a maintainer" [ -n "$(field Maintainer)" ]
check "a description" [ -n "$(field Description)" ]

# Depends as one package name a line, the versions and alternatives' separators dropped.
depends=$(field Depends | tr ',|' '\n\n' | sed 's/(.*)//; s/^ *//; s/ *$//' | sort -u)
for package in libc6 libstdc++6 libpng16-16 libqt6core6 libqt6gui6 libqt6widgets6 libqt6charts6 libqt6svg6; do
    check "it depends on $package" grep -qx "$package" <<<"$depends"
done
check "it depends on no development package" [ -z "$(grep -- '-dev$' <<<"$depends")" ]

contents=$(dpkg-deb -c "$deb" 2>/dev/null | awk '{print $6}' | grep -v '/$')
expected='./usr/bin/valtrune
./usr/lib/valtrune/modules/valtrune-charts.so
./usr/lib/valtrune/valtrune-windows
./usr/share/applications/valtrune.desktop
./usr/share/icons/hicolor/scalable/apps/valtrune.svg
./usr/share/mime/packages/valtrune.xml'
check "its files, and no others" [ "$contents" = "$expected" ]
check "it has no maintainer scripts" [ -z "$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -Ev '^\./(control|md5sums)?$')" ]

dpkg-deb -x "$deb" "$work/root"
check "the packaged program is stripped" [ -z "$(objdump -h "$work/root/usr/bin/valtrune" 2>/dev/null | grep -F .debug_info)" ]
check "the packaged program runs" [ "$("$work/root/usr/bin/valtrune" --version)" = "valtrune $version" ]
check "the packaged windows program is stripped" [ -z "$(objdump -h "$work/root/usr/lib/valtrune/valtrune-windows" 2>/dev/null | grep -F .debug_info)" ]
module=$work/root/usr/lib/valtrune/modules/valtrune-charts.so
check "the packaged charts module is stripped" [ -z "$(objdump -h "$module" 2>/dev/null | grep -F .debug_info)" ]
module_entry() { nm -D --defined-only "$module" | grep -q ' valtrune_charts_module$'; }
check "the charts module keeps its entry" module_entry
check "the packaged desktop entry is the source's" cmp -s "$work/root/usr/share/applications/valtrune.desktop" "$here/../../data/valtrune.desktop"
finish
