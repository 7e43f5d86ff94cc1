# What every shell test shares, sourced by each.
#
# Checks: `check NAME CONDITION...` runs the condition and counts it; `check_equal NAME ACTUAL
# EXPECTED` compares two texts; `pass NAME` and `fail NAME` count a check whose outcome the
# test found out itself. `summary` prints the counts as "N passed, M failed", computed, never
# written; `finish` prints them and is the test's exit status. Set CHECK_QUIET=1 before a run
# of many checks to print the failures only.
#
# The test's arguments: `begin_in_work PROGRAM WORKDIR` sets `program` (the program's absolute
# path) and `work` (an empty folder, absolute, the current one); `fresh_dir DIR` empties a
# folder without going there.
#
# The program without a display: `without_display ARGS...` runs $program with no display of
# any kind; `run ARGS...` does so with its output in out.txt and err.txt and its exit code in
# code.txt, which `code CODE` checks. `same A B`: the two files are byte for byte the same.
passed=0
failures=0
program=""
work=""
pass() {  # pass NAME
    [ "${CHECK_QUIET:-0}" = 1 ] || echo "ok: $1"
    passed=$((passed + 1))
}
fail() {  # fail NAME
    echo "FAILED: $1"
    failures=$((failures + 1))
}
check() {  # check NAME CONDITION...
    local name=$1
    shift
    if "$@"; then pass "$name"; else fail "$name"; fi
}
check_equal() {  # check_equal NAME ACTUAL EXPECTED
    if [ "$2" == "$3" ]; then pass "$1"; else fail "$1 (got '$2', expected '$3')"; fi
}
summary() { echo "$passed passed, $failures failed"; }
finish() {
    summary
    [ "$failures" = 0 ]
}

fresh_dir() {  # fresh_dir DIR
    rm -rf "$1" && mkdir -p "$1" || exit 1
}
begin_in_work() {  # begin_in_work PROGRAM WORKDIR
    program=$(realpath "$1") || exit 1
    fresh_dir "$2"
    work=$(realpath "$2") && cd "$work" || exit 1
}

without_display() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@"; }
run() {
    without_display "$@" >out.txt 2>err.txt
    echo $? >code.txt
}
code() { [ "$(cat code.txt)" = "$1" ]; }
# The processes of the list still running; a zombie (a killed one, for a while) counts as gone.
running() {
    local p state
    for p in "$@"; do
        state=$(ps -o stat= -p "$p" 2>/dev/null)
        [ -n "$state" ] && [ "${state:0:1}" != Z ] && echo "$p"
    done
}
same() { cmp -s "$1" "$2"; }
