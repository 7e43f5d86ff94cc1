#!/usr/bin/env bash
# End-to-end test of the built program on a real X server (its own Xvfb, no window manager):
# xdotool types and clicks as a user would, screenshots show what reached the screen.
#
#   real_window_test.sh VALTRUNE_EXECUTABLE [ARTEFACT_DIR]
#
# Screenshots are kept in ARTEFACT_DIR (default: ./e2e-shots); readme.png there is both
# windows after Accept and a finished run, as docs/screenshot.png shows them.
#
# Session 1: layout of the two windows, nothing drawn before Accept, Accept from the keyboard
# alone (Tab out of the grid, Space) draws the electrodes, an edit typed in the grid, COMP
# plots paths, closing the trajectory window hides it and
# Graph Out brings it back, closing the main window ends the program with exit code 0.
# Session 2: closing the main window in the middle of a long run ends the program too.
# Session 3: Accept, the zoom bar and STOP during a long run are served while it goes on.
# Session 4: a sweep opened from the parameter window's context menu draws its curves, and
# its workers end with it.
#
# Without a window manager a window's frame is its client area, so window coordinates are
# the client's; windows are closed with the WM_DELETE_WINDOW message a window manager would
# send (wm_delete.py).
#
# shellcheck disable=SC2317  # functions run through trap and poll
set -uo pipefail

exe=${1:?usage: real_window_test.sh VALTRUNE_EXECUTABLE [ARTEFACT_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
shots=$(mkdir -p "${2:-e2e-shots}" && cd "${2:-e2e-shots}" && pwd)
rm -f "$shots"/*.png

# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
fatal() {
    fail "$*"
    echo "FAILED: the test cannot go on"
    summary
    exit 1
}

# ---- Processes: an own X server and the program, both gone when the script ends ----------

xvfb_pid="" app_pid="" watchdog_pid="" runtime_dir=""
cleanup() {
    local pid
    for pid in "$app_pid" "$xvfb_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    [ -n "$watchdog_pid" ] && kill "$watchdog_pid" 2>/dev/null
    [ -n "$runtime_dir" ] && rm -rf "$runtime_dir"
    return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# poll SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds or time is up.
poll() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

start_xvfb() {
    local n ready=$shots/xvfb.display
    # Up when it has written the display number, or gone.
    xvfb_settled() { [ -s "$ready" ] || ! kill -0 "$xvfb_pid" 2>/dev/null; }
    for n in $(seq 90 140); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
        rm -f "$ready"
        # -noreset: without it the server resets whenever its last client leaves, and a
        # program started in that moment cannot connect.
        # -displayfd: the server writes the display number once it listens there. A display
        # free in this /tmp can still be held through the abstract socket namespace (by a
        # server outside this chroot or container); our server then exits, and a client would
        # reach the other one, so only a display our own server reports counts.
        Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp -noreset -displayfd 3 \
            3>"$ready" >"$shots/xvfb.log" 2>&1 &
        xvfb_pid=$!
        if poll 10 xvfb_settled && [ -s "$ready" ] &&
            poll 10 xdpyinfo -display ":$n" >/dev/null 2>&1; then
            export DISPLAY=":$n"
            return 0
        fi
        # Taken in the meantime, or slow: try the next one.
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=""
    done
    return 1
}
start_xvfb || fatal "no free display in :90..:140 for Xvfb"
echo "Xvfb on $DISPLAY"
runtime_dir=$(mktemp -d)
chmod 700 "$runtime_dir"
# Should the script be killed without running its trap, the server and the program go too:
# a watchdog ends the processes listed in the pid file once the script is gone.
pid_file=$runtime_dir/pids
echo "$xvfb_pid" >"$pid_file"
(
    parent=$$
    while kill -0 "$parent" 2>/dev/null; do sleep 1; done
    # shellcheck disable=SC2046
    kill $(cat "$pid_file") 2>/dev/null
    rm -rf "$runtime_dir"
) >/dev/null 2>&1 &
watchdog_pid=$!

inputs_win="" draw_win=""
draw_caption='^electrically accelerated and deflected Valtrune$'
find_windows() {  # sets inputs_win and draw_win to the shown windows; fails if one is missing
    inputs_win=$(xdotool search --onlyvisible --name '^inputs$' 2>/dev/null | head -1)
    draw_win=$(xdotool search --onlyvisible --name "$draw_caption" 2>/dev/null | head -1)
    [ -n "$inputs_win" ] && [ -n "$draw_win" ]
}
no_draw_window() {
    [ -z "$(xdotool search --onlyvisible --name "$draw_caption" 2>/dev/null)" ]
}
start_app() {
    stop_app
    LC_ALL=C QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime_dir" "$exe" >"$shots/app$1.log" 2>&1 &
    app_pid=$!
    echo "$app_pid" >>"$pid_file"
    shown_or_gone() { find_windows || app_gone; }
    if ! poll 20 shown_or_gone || app_gone; then
        wait_exit 0
        fatal "session $1: the two windows did not appear (program: $exit_code)"
    fi
    pass "session $1: both windows are shown"
}

# wait_exit SECONDS: waits for the program to end; sets exit_code to its exit code, or to
# "running" when it is still there.
exit_code=""
app_gone() { ! kill -0 "$app_pid" 2>/dev/null; }
wait_exit() {
    if poll "$1" app_gone; then
        wait "$app_pid"
        exit_code=$?
        app_pid=""
    else
        exit_code=running
    fi
}

# Ends a program left over from a failed session.
stop_app() {
    [ -n "$app_pid" ] || return 0
    kill "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=""
}

# ---- Windows, screenshots and pixels -------------------------------------------------------

# geometry WINDOW: "X Y W H" of the window on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4}
        /^ *Width:/ {w=$2} /^ *Height:/ {h=$2} END {print x, y, w, h}'
}
shoot() {
    import -window root "$shots/$1.png"
}
pixels() {
    python3 "$here/pixels.py" "$@"
}

# The trajectory window's origin on the screen; drawing coordinates are relative to it.
dx=0 dy=0
draw_origin() {
    read -r dx dy _ _ < <(geometry "$draw_win")
}
# at SHOT X Y: colour of the trajectory window's pixel (X, Y).
at() {
    pixels at "$shots/$1.png" $((dx + $2)) $((dy + $3))
}
# screen_is X Y COLOUR / screen_is_not X Y COLOUR: what the trajectory window's pixel shows
# right now.
screen_is() {
    shoot probe && [ "$(at probe "$1" "$2")" == "$3" ]
}
screen_is_not() {
    shoot probe && [ "$(at probe "$1" "$2")" != "$3" ]
}
# click WINDOW X Y: a left click at window coordinates.
click() {
    # The pointer first, then the press: on a loaded machine a press sent with the move can
    # reach the window before it has taken in that the pointer entered it, and be lost.
    xdotool mousemove --window "$1" "$2" "$3"
    sleep 0.2
    xdotool click 1
}
# Puts the parameter window to the right of the trajectory window, uncovering it.
move_inputs_aside() {
    xdotool windowmove "$inputs_win" 640 72
    moved() { [ "$(geometry "$inputs_win")" == "640 72 447 281" ]; }
    poll 5 moved || fail "the parameter window did not move"
}

red=255,0,0 blue=0,0,255 black=0,0,0

# Design layout of the parameter window: rows of 15 pixels; the value column begins in the
# middle of the grid; the buttons' places.
row_y() { echo $(($1 * 15 + 7)); }
value_x=300
accept_xy=(384 204) graphout_xy=(384 236)
# ... and of the trajectory window.
comp_xy=(45 44)
label_box=(8 16 300 14)  # x y w h of the velocity label

# type_value ROW TEXT: clicks the row's value cell and types TEXT; the first key opens the
# in-place editor on the cell and replaces its text.
type_value() {
    click "$inputs_win" "$value_x" "$(row_y "$1")"
    sleep 0.2
    xdotool type --delay 30 "$2"
}

label_changed() {  # the velocity label differs from the one in the screenshot "accepted"
    shoot probe
    [ "$(pixels differ "$shots/accepted.png" "$shots/probe.png" \
        $((dx + label_box[0])) $((dy + label_box[1])) "${label_box[2]}" "${label_box[3]}")" != 0 ]
}

# ---- Session 1 ------------------------------------------------------------------------------

echo "--- session 1: the main paths"
start_app 1

check_equal "trajectory window: place and size 83,72 540x359" "$(geometry "$draw_win")" "83 72 540 359"
check_equal "parameter window: place and size 175,126 447x281" "$(geometry "$inputs_win")" "175 126 447 281"
check_equal "the parameter window has the keyboard focus" "$(xdotool getwindowfocus)" "$inputs_win"
shoot start

move_inputs_aside
draw_origin
# Uncovered, the window repaints from its surface: the centre is no longer the root's black.
poll 5 screen_is_not 270 179 "$black" || fail "the uncovered trajectory window was not repainted"
shoot before_accept
check_equal "before Accept: no electrodes drawn (no red, blue or black right of the buttons)" \
    "$(pixels count "$shots/before_accept.png" $((dx + 100)) $((dy + 20)) 440 339 red blue black)" 0

# The keyboard alone: at start the editor is open beside the heading; Tab leaves the grid for
# Accept and Space presses it.
xdotool key --delay 50 Tab space
if poll 5 screen_is 220 179 "$red"; then
    pass "keyboard: Tab, Space from the start runs Accept (the emitter appeared)"
else
    fail "keyboard: Tab, Space from the start did not run Accept"
fi
# A short run, typed too: Shift+Tab back to the grid, down to the electron count, 5 instead of
# 100, Tab to Accept, Space.
xdotool key --delay 50 shift+Tab Down Down Down Down Down Down Down Down Down Down 5 Tab space
sleep 0.3
shoot accepted

# Electrodes at the default parameters and zoom 2000 (centre 270,179).
electrodes=(
    # x   y    colour  what
    "220 179 $red   emitter, left end of the centre row"
    "319 179 $red   emitter, right end of the centre row"
    "270 129 $red   emitter, top"
    "170 179 $black accelerator, left end of the centre row"
    "369 179 $black accelerator, right end of the centre row"
    "270 79  $black accelerator, top"
    "324 179 $black collector 0, inner end"
    "365 179 $black collector 0, outer end"
    "321 162 $blue  deflector 0, inner end"
    "360 149 $blue  deflector 0, outer end"
)
check_electrodes() {  # check_electrodes SHOT WHEN
    local row x y c what
    for row in "${electrodes[@]}"; do
        read -r x y c what <<<"$row"
        check_equal "$2: $what at ($x,$y) is $c" "$(at "$1" "$x" "$y")" "$c"
    done
    check_equal "$2: the emitter's red on the centre row spans x=220..319" \
        "$(pixels extent "$shots/$1.png" "$dx" $((dy + 179)) 540 red)" "220 319"
    for row in "323 179 collector 0, before its inner end" \
        "366 179 collector 0, past its outer end" "270 179 centre"; do
        read -r x y what <<<"$row"
        c=$(at "$1" "$x" "$y")
        if [ "$c" != "$black" ] && [ "$c" != "$red" ] && [ "$c" != "$blue" ]; then
            pass "$2: $what ($x,$y) is background"
        else
            fail "$2: $what ($x,$y) is $c, not background"
        fi
    done
}
check_electrodes accepted "after Accept"

# ---- the run
# Started: its paths appear (or it has already ended and changed the label).
comp_started() {
    label_changed && return 0
    [ "$(pixels ring "$shots/accepted.png" "$shots/probe.png" $((dx + 270)) $((dy + 179)) 52 98 \
        black)" -gt 0 ]
}
click "$draw_win" "${comp_xy[@]}"
# On a loaded machine an X click can still be lost before the window takes it in; then COMP is
# clicked once more (and said so), and the run must start and end from that one.
if ! poll 10 comp_started; then
    echo "note: nothing started within 10 s of the click on COMP: clicking it once more"
    click "$draw_win" "${comp_xy[@]}"
fi
if poll 30 label_changed; then
    pass "COMP: the run ended and wrote the last electron's velocity to the label"
else
    fail "COMP: the velocity label did not change within 30 s"
fi
sleep 0.3
shoot run
ring_new() {  # ring_new RMIN RMAX: black pixels new since Accept at these radii
    pixels ring "$shots/accepted.png" "$shots/run.png" $((dx + 270)) $((dy + 179)) "$1" "$2" black
}
paths=$(ring_new 52 98)
if [ "$paths" -ge 20 ]; then
    pass "COMP: $paths new black path pixels between the emitter and the accelerator"
else
    fail "COMP: only $paths new black pixels between the emitter and the accelerator"
fi
check_equal "COMP: no path inside the emitter" "$(ring_new 0 47)" 0
check_electrodes run "after the run"

# Both windows, side by side on white, for the README.
read -r ix iy iw ih < <(geometry "$inputs_win")
read -r _ _ dw dh < <(geometry "$draw_win")
bottom=$((iy + ih > dy + dh ? iy + ih : dy + dh))
convert -size "$((ix + iw - dx))x$((bottom - dy))" xc:white \
    \( "$shots/run.png" -crop "${dw}x$dh+$dx+$dy" \) -geometry +0+0 -composite \
    \( "$shots/run.png" -crop "${iw}x$ih+$ix+$iy" \) -geometry "+$((ix - dx))+$((iy - dy))" -composite \
    +repage "$shots/readme.png"

# ---- closing
# Qt lets go of a closed window's X window; shown again, the window has a new one.
python3 "$here/wm_delete.py" "$draw_win" || fail "closing the trajectory window: message not sent"
if poll 5 no_draw_window; then
    pass "closing the trajectory window hides it"
else
    fail "closing the trajectory window: still shown"
fi
wait_exit 1
check_equal "... and the program goes on" "$exit_code" running
click "$inputs_win" "${graphout_xy[@]}"
if poll 5 find_windows; then
    pass "Graph Out shows the trajectory window again"
    check_equal "... at its place and size" "$(geometry "$draw_win")" "83 72 540 359"
else
    fail "Graph Out did not show the trajectory window"
fi

python3 "$here/wm_delete.py" "$inputs_win" || fail "closing the parameter window: message not sent"
wait_exit 10
check_equal "closing the parameter window ends the program with exit code 0" "$exit_code" 0

# ---- Session 2 ------------------------------------------------------------------------------

# Starts session N with a run of a million electrons and waits until it draws paths; the
# screenshot before COMP is accepted<N>.
start_long_run() {
    local n=$1
    start_app "$n"
    move_inputs_aside
    draw_origin
    type_value 10 1000000
    click "$inputs_win" "${accept_xy[@]}"
    poll 5 screen_is 220 179 "$red" || fail "session $n, Accept: the emitter did not appear"
    sleep 0.3
    shoot "accepted$n"
    click "$draw_win" "${comp_xy[@]}"
    running() {
        shoot running
        [ "$(pixels ring "$shots/accepted$n.png" "$shots/running.png" \
            $((dx + 270)) $((dy + 179)) 52 98 black)" -gt 0 ]
    }
    poll 10 running && return 0
    # A click lost on a loaded machine (see the first run): once more.
    echo "note: session $n drew nothing within 10 s of the click on COMP: clicking it once more"
    click "$draw_win" "${comp_xy[@]}"
    poll 10 running
}

echo "--- session 2: closing the main window during a run"
if start_long_run 2; then
    pass "a long run is drawing paths"
else
    fail "the long run drew nothing"
fi
python3 "$here/wm_delete.py" "$inputs_win" || fail "closing the parameter window: message not sent"
wait_exit 10
check_equal "closing the parameter window during a run ends the program with exit code 0" \
    "$exit_code" 0

# ---- Session 3 ------------------------------------------------------------------------------

# During a run the pump skips its dispatcher pass while nothing is pending; user input from
# the X server must still be served at once.
echo "--- session 3: Accept, the zoom bar and STOP during a run"
start_long_run 3 || fail "session 3: the long run drew nothing"
# An emitter of 20 mm instead of 25, radius 40: the run's paths, which cover the space between
# the electrodes within moments, now begin inside the old emitter, at (225,179), radius 45.
type_value 1 20
click "$inputs_win" "${accept_xy[@]}"
if poll 15 screen_is 225 179 "$black"; then
    pass "Accept during a run redraws the smaller emitter; the paths go on around it"
else
    fail "Accept during a run: no paths inside the old emitter"
fi
# One page to the right on the zoom bar: zoom 2100, the emitter's radius 42. The redraw erases
# the paths, and none is drawn inside the emitter again: (229,179), radius 41, is background.
click "$draw_win" 500 5
background_at_41() {
    shoot probe
    local c
    c=$(at probe 229 179)
    [ "$c" != "$black" ] && [ "$c" != "$red" ]
}
if poll 5 background_at_41; then
    pass "the zoom bar during a run redraws at the new zoom"
else
    fail "the zoom bar during a run: no redraw"
fi
shoot before_stop
click "$draw_win" 45 76
stopped_label() {  # the run has ended and written its last velocity
    shoot probe
    [ "$(pixels differ "$shots/before_stop.png" "$shots/probe.png" \
        $((dx + label_box[0])) $((dy + label_box[1])) "${label_box[2]}" "${label_box[3]}")" != 0 ]
}
if poll 5 stopped_label; then
    pass "STOP during a run ends it"
else
    fail "STOP during a run: the run did not end"
fi
sleep 0.3
shoot stopped_a
sleep 0.5
shoot stopped_b
read -r _ _ dw dh < <(geometry "$draw_win")
check_equal "after STOP nothing more is drawn" \
    "$(pixels differ "$shots/stopped_a.png" "$shots/stopped_b.png" "$dx" "$dy" "$dw" "$dh")" 0
python3 "$here/wm_delete.py" "$inputs_win" || fail "closing the parameter window: message not sent"
wait_exit 10
check_equal "session 3: closing the parameter window ends the program with exit code 0" "$exit_code" 0

# ---- Session 4 ------------------------------------------------------------------------------

echo "--- session 4: a sweep from the parameter window's context menu"
start_app 4
sweep_win=""
find_sweep() {
    sweep_win=$(xdotool search --onlyvisible --name '^sweep$' 2>/dev/null | head -1)
    [ -n "$sweep_win" ]
}
# The context menu of the grid; its last entry is "Sweep…" (Up from none goes to the last).
xdotool mousemove --window "$inputs_win" 100 60 click 3
sleep 0.5
xdotool key --delay 100 Up Return
if poll 10 find_sweep; then
    pass "the context menu's last entry opens the sweep window"
else
    fatal "the sweep window did not appear"
fi
read -r sx sy sw sh < <(geometry "$sweep_win")
collectors="0,0,0"  # the collectors' curve, black as in the drawing
curve_pixels() {
    shoot probe
    pixels count "$shots/probe.png" "$sx" $((sy + 120)) "$sw" $((sh - 120)) "$collectors"
}
sleep 0.5
before=$(curve_pixels)
# Start, at the right end of the first row of fields.
click "$sweep_win" $((sw - 45)) 37
curve_drawn() { [ "$(curve_pixels)" -gt $((before + 300)) ]; }
if poll 90 curve_drawn; then
    pass "Start: the collectors' curve is drawn ($(curve_pixels) pixels, $before before)"
else
    fail "Start: no curve within 90 s ($(curve_pixels) pixels, $before before)"
fi
no_workers() { [ -z "$(pgrep -P "$app_pid")" ]; }
poll 60 no_workers || fail "the sweep's workers did not end"
sleep 1
shoot sweep
convert "$shots/sweep.png" -crop "${sw}x$sh+$sx+$sy" +repage "$shots/sweep-window.png"
python3 "$here/wm_delete.py" "$sweep_win" || fail "closing the sweep window: message not sent"
python3 "$here/wm_delete.py" "$inputs_win" || fail "closing the parameter window: message not sent"
wait_exit 10
check_equal "session 4: closing the parameter window ends the program with exit code 0" "$exit_code" 0

echo
echo "screenshots in $shots"
finish
