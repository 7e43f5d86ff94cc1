#!/usr/bin/env bash
# The command line maps no Qt library: a running --run and its --jobs workers (their
# /proc/PID/maps), and the loader's list for a part, a merge and the step check; the windows
# and a sweep's chart come from the windows program, and without it the program says so.
#   no_qt_test.sh VALTRUNE WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
cp "$here/../support/defaults.valtrune" defaults.valtrune

check "the program links no Qt" bash -c "! ldd '$program' | grep -q libQt"

# A run long enough to look at, on two workers.
printf 'electrons = 100000000\n' >long.valtrune
"$program" --run long.valtrune --jobs 2 >/dev/null 2>&1 &
pid=$!
workers=""
for _ in $(seq 100); do
    workers=$(pgrep -P "$pid" | tr '\n' ' ')
    [ "$(echo "$workers" | wc -w)" = 2 ] && break
    sleep 0.1
done
maps_without_qt() {  # maps_without_qt PID: its maps were read and name no Qt library
    local maps
    maps=$(cat "/proc/$1/maps" 2>/dev/null) && [ -n "$maps" ] && ! grep -q libQt <<<"$maps"
}
check "a running --run maps no Qt" maps_without_qt "$pid"
check "it has its two workers" [ "$(echo "$workers" | wc -w)" = 2 ]
for w in $workers; do
    check "worker $w is the program" [ "$(readlink "/proc/$w/exe")" = "$(readlink -f "$program")" ]
    check "worker $w maps no Qt" maps_without_qt "$w"
done
kill "$pid"
wait "$pid" 2>/dev/null

# What the loader loads for everything else, the workers included (they inherit LD_DEBUG).
loads_no_qt() {  # loads_no_qt ARGS...: the command succeeds and loads no Qt library
    LD_DEBUG=files "$program" "$@" >/dev/null 2>loader.txt && grep -q 'file=libc.so' loader.txt &&
        ! grep -q 'file=libQt' loader.txt
}
check "a part loads no Qt" loads_no_qt --run defaults.valtrune --part 0/2 --save-part p0.part --jobs 2
loads_no_qt --run defaults.valtrune --part 1/2 --save-part p1.part
check "a merge with its picture loads no Qt" loads_no_qt --merge p0.part p1.part --png merged.png --csv merged.csv
check "a run with its picture loads no Qt" loads_no_qt --run defaults.valtrune --png run.png
check "the step check loads no Qt" loads_no_qt --run defaults.valtrune --check-step --jobs 2
check "a sweep without a chart loads no Qt" loads_no_qt --run defaults.valtrune --sweep deflection_voltage_v=1:2:2 --summary s.csv
check "the merged picture is the run's" cmp merged.png run.png

# A sweep's chart needs Qt: the windows program draws it; its workers load nothing more.
LD_DEBUG=files "$program" --run defaults.valtrune --sweep deflection_voltage_v=1:2:2 --jobs 2 --png chart.png >/dev/null 2>loader.txt
check "a sweep's chart: exit 0" [ $? = 0 ]
check "a sweep's chart is a PNG" [ "$(head -c 4 chart.png | tail -c 3)" = PNG ]
check "a sweep's chart: the windows program loads Qt" grep -q 'file=libQt6Charts' loader.txt
check "a sweep's chart: Qt is loaded once, by the windows program alone" [ "$(grep -c 'file=libQt6Core.so.6 .*generating link map' loader.txt)" = 1 ]

# Without the windows program: the command line runs, the windows and charts say why not.
mkdir alone && cp "$program" alone/valtrune
env -u DISPLAY -u WAYLAND_DISPLAY alone/valtrune >out.txt 2>err.txt
check "no windows program: exit 127" [ $? = 127 ]
check "no windows program: the message" grep -q '^valtrune: the windows and the charts need the program ".*/valtrune-windows", which cannot be started: No such file or directory$' err.txt
alone/valtrune --run defaults.valtrune --sweep deflection_voltage_v=1:2:2 --png c.png >out.txt 2>err.txt
check "no windows program: a sweep's chart, exit 127" [ $? = 127 ]
alone/valtrune --run defaults.valtrune --png alone.png >/dev/null 2>err.txt
check "no windows program: --run --png runs" [ $? = 0 ]
check "no windows program: the same picture" cmp alone.png run.png
summary
[ "$failures" = 0 ]
