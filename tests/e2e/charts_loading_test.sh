#!/usr/bin/env bash
# The windows program maps Qt Charts only when a chart is first shown: on its own Xvfb, the
# program's memory map (/proc/PID/maps) holds no Qt Charts library and no charts module while
# the two windows are up, and both once Ctrl+R has opened the results window. A copy of the
# windows program without the charts module shows the error box there instead, and
# goes on. The module defines none of the program's data.
#   charts_loading_test.sh VALTRUNE VALTRUNE_WINDOWS WORKDIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
windows_program=$(realpath "$2") || exit 1
begin_in_work "$1" "$3"

xvfb_pid="" app_pid=""
cleanup() {
    local pid
    for pid in "$app_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

poll() {  # poll SECONDS COMMAND...: until COMMAND succeeds (every 0.1 s) or time is up
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# An X server of our own: it picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>display.txt 2>xvfb.log &
xvfb_pid=$!
poll 20 test -s display.txt || { fail "Xvfb gave no display"; finish; exit; }
export DISPLAY=:$(head -n1 display.txt)
mkdir -m 700 runtime

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
shown() { [ -n "$(window "$1")" ]; }
not_shown() { ! shown "$1"; }
draw_caption='^electrically accelerated and deflected Valtrune$'
both_shown() { shown '^inputs$' && shown "$draw_caption"; }
mapped() { awk '{print $6}' "/proc/$app_pid/maps" | grep -c -E "$1"; }
charts_libraries='libQt6Charts|libQt6OpenGLWidgets|valtrune-charts'

start() {  # start PROGRAM: the program, its windows shown
    LC_ALL=C QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$work/runtime "$1" >app.log 2>&1 &
    app_pid=$!
    poll 30 both_shown
}
results() {  # Ctrl+R in the trajectory window
    xdotool windowfocus --sync "$(window "$draw_caption")" && xdotool key ctrl+r
}
stop() {
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=""
}

# The module holds no data of the program's own (its state stays one, the program's).
module=$(dirname "$windows_program")/modules/valtrune-charts.so
program_data() {
    nm -D --defined-only -C "$module" |
        grep -E ' [BbDdGgSsVvu] (core|engine|files|numtext|params|parts|platform|report|runs|studies)::'
}
check "the charts module is there" [ -f "$module" ]
check_equal "the charts module defines none of the program's data" "$(program_data)" ""

if start "$program"; then
    pass "the windows are shown"
    check_equal "at start, no Qt Charts library and no charts module is mapped" \
        "$(mapped "$charts_libraries")" 0
    results
    check "Ctrl+R opens the results window" poll 20 shown '^results$'
    check "then Qt Charts is mapped" [ "$(mapped 'libQt6Charts')" -gt 0 ]
    check "and the windows program's charts module" \
        [ "$(mapped "$(dirname "$windows_program")/modules/valtrune-charts.so")" -gt 0 ]
else
    fail "the windows are shown"
fi
stop

# The windows program alone in a folder: no charts module in it.
mkdir alone
cp "$windows_program" alone/
if start "$work/alone/valtrune-windows"; then
    results
    check "without the charts module, Ctrl+R shows the error box" poll 20 shown '^Valtrune-windows$'
    check "and no results window" not_shown '^results$'
    check "the program goes on" kill -0 "$app_pid"
    check_equal "no Qt Charts library is mapped" "$(mapped "$charts_libraries")" 0
else
    fail "the copy's windows are shown"
fi
stop
finish
