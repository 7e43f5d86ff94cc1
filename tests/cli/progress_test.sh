#!/usr/bin/env bash
# A run's progress on standard error, and a run ended before its time: by a dead worker, or by
# Ctrl+C / SIGTERM to the program. Every step waits for an event (the first progress line),
# never for a clock.
#   progress_test.sh VALTRUNE WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
run() { env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@"; }

printf 'electrons = 3000\n' >small.valtrune
# Long enough that no run of it ends by itself while a test waits on it (minutes on one core).
printf 'electrons = 2000000\n' >long.valtrune

# On a terminal: one line rewritten in place and cleared before the results.
python3 - "$program" >pty.out <<'PY'
import os, pty, sys
pid, fd = pty.fork()
if pid == 0:
    os.environ.pop("DISPLAY", None)
    os.execv(sys.argv[1], [sys.argv[1], "--run", "small.valtrune", "--jobs", "2"])
out = b""
while True:
    try:
        data = os.read(fd, 65536)
    except OSError:
        break
    if not data:
        break
    out += data
os.waitpid(pid, 0)
text = out.decode()
last = text.rfind("electrons done")
# What the terminal showed: one fact a line.
print("shown" if "run: " in text and " of 3000 electrons done" in text else "not shown")
print("in place" if "\r\x1b[Krun: " in text and "\nrun: " not in text else "not in place")
print("cleared" if last >= 0 and "\r\x1b[K" in text[last:text.find("3000 emitted")] else "left")
print("results" if "3000 emitted" in text else "no results")
PY
check "a terminal: the progress line is shown" grep -qx shown pty.out
check "a terminal: it is rewritten in place" grep -qx 'in place' pty.out
check "a terminal: it is cleared before the results" grep -qx cleared pty.out
check "a terminal: the results follow" grep -qx results pty.out
for jobs in 1 3; do
    run --run small.valtrune --jobs $jobs >pipe.out 2>pipe.err
    check "a pipe, --jobs $jobs: exit 0" [ $? = 0 ]
    check "a pipe, --jobs $jobs: no progress" [ ! -s pipe.err ]
    run --run small.valtrune --jobs $jobs --progress >plain.out 2>plain.err
    check "--progress, --jobs $jobs: plain lines" grep -q '^run: [0-9]* of 3000 electrons done' plain.err
    check "--progress, --jobs $jobs: no terminal codes" [ "$(grep -c $'\033\|\r' plain.err)" = 0 ]
    check "--progress, --jobs $jobs: the same results" cmp -s plain.out pipe.out
done
run --merge x.part --progress >/dev/null 2>merge.err
check "--progress without --run: exit 2" [ $? = 2 ]
check "--progress without --run: the reason" grep -q -- '--progress goes with --run' merge.err
check "--help names --progress" sh -c "'$program' --help | grep -q -- '--progress'"

# Starts the long run in the background with --progress, its standard error through a fifo,
# and returns once its first progress line has come: $parent, $workers.
start_long() {
    rm -f err.fifo && mkfifo err.fifo
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" --run long.valtrune --progress --csv long.csv \
        --png long.png "$@" >long.out 2>err.fifo &
    parent=$!
    exec 3<err.fifo
    first=""
    while IFS= read -r line <&3; do
        case $line in run:*) first=$line && break ;; *) echo "$line" >>long.before ;; esac
    done
    workers=$(ps -o pid= --ppid $parent | tr -s ' \n' ' ')
}
# The rest of what the run said, once it has ended.
finish_long() {
    wait $parent
    code=$?
    cat <&3 >long.err
    exec 3<&-
}

# A worker killed once the run is under way ends the run at once: exit 5, named, nothing
# written, no process left.
start_long --jobs 4
check "a killed worker: the run was under way" [ -n "$first" ]
check "a killed worker: four workers" [ "$(echo $workers | wc -w)" = 4 ]
target=$(echo $workers | cut -d' ' -f3)
kill -KILL "$target"
finish_long
check "a killed worker: exit code 5" [ "$code" = 5 ]
check "a killed worker: the message names it and the signal" \
    grep -Eq "^valtrune: worker [1-4] of 4 \(electrons [0-9]+ \.\.\. [0-9]+, process $target\) was killed by signal 9 " long.err
check "a killed worker: not all electrons flown" [ "$(grep -c '2000000 of 2000000' long.err)" = 0 ]
check "a killed worker: no output" [ ! -e long.csv ] && [ ! -e long.png ] && [ ! -s long.out ]
check "a killed worker: no worker left" [ -z "$(running $workers)" ]

# Ctrl+C (SIGINT) or SIGTERM to the program, on workers and in this process: nothing written,
# said so, 128 + the signal, no worker left; an output that was there before stays as it was.
for jobs in 4 1; do
    for sig in INT TERM; do
        echo old >long.csv
        start_long --jobs $jobs
        check "SIG$sig, --jobs $jobs: the run was under way" [ -n "$first" ]
        kill -$sig $parent
        finish_long
        check "SIG$sig, --jobs $jobs: exit code" [ "$code" = $((128 + $(kill -l $sig))) ]
        check "SIG$sig, --jobs $jobs: said so" grep -qx 'valtrune: interrupted: nothing written' long.err
        check "SIG$sig, --jobs $jobs: the output file unchanged" [ "$(cat long.csv)" = old ]
        check "SIG$sig, --jobs $jobs: no picture, no printout" [ ! -e long.png ] && [ ! -s long.out ]
        check "SIG$sig, --jobs $jobs: no worker left" [ -z "$(running $workers)" ]
        check "SIG$sig, --jobs $jobs: no temporary file left" [ "$(ls -A | grep -c '^\.\|tmp')" = 0 ]
    done
done

# A sweep's progress counts its cases and its electrons. Ctrl+C once some cases have finished:
# those are written (printout, summary, long table), said so, exit 130, no worker left. The
# last case never lands (no plate can be reached), so it is still flying when the signal comes.
printf 'electrons = 40\n' >cases.valtrune
rm -f err.fifo && mkfifo err.fifo
env -u DISPLAY -u WAYLAND_DISPLAY "$program" --run cases.valtrune --sweep sensitivity_rad=0.1,0.2,0 \
    --max-steps 100000000 --jobs 4 --progress --summary sweep.sum --csv sweep.csv \
    --png sweep.png >sweep.out 2>err.fifo &
parent=$!
exec 3<err.fifo
seen=""
while IFS= read -r line <&3; do
    echo "$line" >>sweep.err
    case $line in "sweep: 2 of 3 cases done, "*) seen=$line && break ;; esac
done
workers=$(ps -o pid= --ppid $parent | tr -s ' \n' ' ')
check "a sweep's progress: cases and electrons" \
    grep -Eq '^sweep: [0-9] of 3 cases done, [0-9]+ of 120 electrons' sweep.err
check "a sweep interrupted: two cases had finished" [ -n "$seen" ]
kill -INT $parent
wait $parent
code=$?
cat <&3 >>sweep.err
exec 3<&-
check "a sweep interrupted: exit code 130" [ "$code" = 130 ]
check "a sweep interrupted: said so" \
    grep -qx 'valtrune: interrupted: 2 of 3 cases finished, only they are written' sweep.err
check "a sweep interrupted: the summary of the finished cases" \
    [ "$(cut -d, -f1 sweep.sum | tr '\n' ' ')" = "sensitivity_rad 0.1 0.2 " ]
check "a sweep interrupted: the long table of the finished cases" \
    [ "$(tail -n +2 sweep.csv | cut -d, -f1 | sort -u | tr '\n' ' ')" = "0.1 0.2 " ]
check "a sweep interrupted: the printout" [ "$(grep -c '^ *0\.[12] ' sweep.out)" = 2 ]
check "a sweep interrupted: no chart" [ ! -e sweep.png ]
check "a sweep interrupted: no worker left" [ -z "$(running $workers)" ]

summary
[ "$failures" = 0 ]
