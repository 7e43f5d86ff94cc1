#!/usr/bin/env bash
# What the program loads when it starts: the C library and libm alone (the C++ run time,
# libpng and zlib are linked in), in a build without the sanitizers.
#   start_test.sh VALTRUNE WORKDIR SANITIZED
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
sanitized=$3

if [ "$sanitized" = 1 ]; then
    pass "a sanitized build keeps its shared run time (not checked)"
else
    needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort | tr '\n' ' ')
    check_equal "the libraries the program needs" "${needed/ld-linux-x86-64.so.2 /}" "libc.so.6 libm.so.6 "
    LD_DEBUG=files "$program" --run "$here/../support/defaults.valtrune" --png run.png \
        >/dev/null 2>loader.txt
    loaded=$(sed -n 's/.*file=\([^ ]*\) .*generating link map.*/\1/p' loader.txt | sort | tr '\n' ' ')
    check_equal "the libraries a run with its picture loads" "$loaded" "libc.so.6 libm.so.6 "
fi

finish
