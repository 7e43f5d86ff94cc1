#!/usr/bin/env bash
# Where outputs go: a table of targets (a regular file, a new one, symbolic links, a named
# pipe, a null and a full device, '-', and /dev/stdout as a pipe and as a file), '-' for every output option, the
# outputs' folders checked before any work, a pipe nobody reads and the file size limit, and
# the exit code when several things fail, for every command.
#   outputs_test.sh VALTRUNE WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
code_in() {  # code_in CODE... : the exit code is one of them
    local c x
    c=$(cat code.txt)
    for x in "$@"; do [ "$c" = "$x" ] && return 0; done
    return 1
}
has() { grep -q -- "$2" "$1"; }
# A regular file (not a link) alone in its folder.
alone() { [ -f "$1" ] && [ ! -L "$1" ] && [ "$(ls -A "$(dirname "$1")")" = "$(basename "$1")" ]; }
# A symbolic link to a file.
link_to() { [ -L "$1" ] && [ "$(readlink "$1")" = "$2" ]; }
# Nothing printed, and none of the files ok.* written.
no_work() { [ ! -s out.txt ] && [ -z "$(ls ok.* 2>/dev/null)" ]; }
# Runs with standard output a pipe whose reader has gone, as in `valtrune ... | true` once
# `true` has ended (Python's subprocess puts SIGPIPE back to its default for the program).
unread() {
    python3 -c 'import os, subprocess, sys
r, w = os.pipe()
os.close(r)
sys.exit(subprocess.call(sys.argv[1:], stdout=w))' env -u DISPLAY "$program" "$@" 2>err.txt
    echo $? >code.txt
}

# The devices. Run as root, a program that replaced a device would replace the system's own:
# then the test makes its own nodes of the same devices here.
if [ "$(id -u)" = 0 ] && mknod null c 1 3 2>/dev/null && mknod full c 1 7 2>/dev/null; then
    null=$PWD/null
    full=$PWD/full
else
    null=/dev/null
    full=/dev/full
fi

cp "$here/../support/defaults.valtrune" d.valtrune
run --run d.valtrune --csv ref.csv --png ref.png --electrons ref.el
cp out.txt ref.txt
check "the reference run: exit 0" code 0

# The targets: what each holds afterwards, and that it is still what it was.
for target in regular new link link-to-new pipe null full dash stdout stdout-file; do
    rm -rf t && mkdir t
    reader=""
    case $target in
        regular) echo old >t/f && path=t/f ;;
        new) path=t/f ;;
        link) echo old >t/f && ln -s f t/l && path=t/l ;;
        link-to-new) ln -s f t/l && path=t/l ;;
        pipe)
            mkfifo t/p && path=t/p
            timeout 60 cat t/p >t/got &
            reader=$!
            ;;
        null) path=$null ;;
        full) path=$full ;;
        dash) path=- ;;
        stdout | stdout-file) path=/dev/stdout ;;
    esac
    if [ "$target" = stdout ]; then
        # /dev/stdout as a pipe (as a file, stdout-file, below): the printout, then the table.
        env -u DISPLAY "$program" --run d.valtrune --csv /dev/stdout 2>err.txt | cat >out.txt
        echo "${PIPESTATUS[0]}" >code.txt
    else
        run --run d.valtrune --csv "$path"
    fi
    [ -n "$reader" ] && wait "$reader"
    case $target in
        regular | new)
            check "$target: exit 0" code 0
            check "$target: the table" same t/f ref.csv
            check "$target: a regular file, and nothing left beside it" alone t/f
            ;;
        link | link-to-new)
            check "$target: exit 0" code 0
            check "$target: the table in the link's target" same t/f ref.csv
            check "$target: the link stays a link" link_to t/l f
            ;;
        pipe)
            check "pipe: exit 0" code 0
            check "pipe: its reader got the table" same t/got ref.csv
            check "pipe: still a named pipe" [ -p t/p ]
            ;;
        null)
            check "null device: exit 0" code 0
            check "null device: still a character device" [ -c "$null" ]
            ;;
        full)
            check "full device: exit 4" code 4
            check "full device: the path and the reason" \
                has err.txt "^valtrune: Cannot write \"$full\": No space left on device$"
            check "full device: still a character device" [ -c "$full" ]
            check "full device: the printout is still written" same out.txt ref.txt
            ;;
        dash)
            check "'-': exit 0" code 0
            check "'-': the table alone on standard output" same out.txt ref.csv
            ;;
        stdout | stdout-file)
            check "$target: exit 0" code 0
            check "$target: the printout, then the table" \
                [ "$(cat out.txt)" = "$(cat ref.txt ref.csv)" ]
            ;;
    esac
    [ "$target" = full ] || check "$target: nothing on standard error" [ ! -s err.txt ]
done
check "the system's null device is still one" [ -c /dev/null ]
check "the system's full device is still one" [ -c /dev/full ]

# '-' for every output option: standard output holds what the file would.
run --run d.valtrune --part 0/1 --save-part ref.part
run --run d.valtrune --sweep electrons=1,3,5 --summary ref-s.csv --csv ref-l.csv --png ref-chart.png
run --run d.valtrune --sweep electrons=1,3,5 --part 0/1 --save-part ref-s.part
while IFS='|' read -r name args reference; do
    # shellcheck disable=SC2086 # the arguments are words
    run $args
    check "'-' for $name: exit 0" code 0
    check "'-' for $name: standard output holds the output alone" same out.txt "$reference"
done <<'END'
--png|--run d.valtrune --png -|ref.png
--electrons|--run d.valtrune --electrons -|ref.el
--save-part|--run d.valtrune --part 0/1 --save-part -|ref.part
--summary|--run d.valtrune --sweep electrons=1,3,5 --summary -|ref-s.csv
a sweep's --csv|--run d.valtrune --sweep electrons=1,3,5 --csv -|ref-l.csv
a sweep's --png|--run d.valtrune --sweep electrons=1,3,5 --png -|ref-chart.png
a sweep part's --save-part|--run d.valtrune --sweep electrons=1,3,5 --part 0/1 --save-part -|ref-s.part
a merge's --csv|--merge ref.part --csv -|ref.csv
END
run --run d.valtrune --csv - --png -
check "'-' twice: exit 2" code 2
check "'-' twice: says which" has err.txt "^valtrune: --png and --csv both ask for standard output ('-')"

# Every output's folder is checked before any work: exit 4 at once, nothing printed, nothing
# written.
echo text >file.txt
mkdir -p folder
ln -s nowhere/x.csv dangling.csv
while IFS='|' read -r name args message; do
    rm -f ok.*
    # shellcheck disable=SC2086 # the arguments are words
    run $args
    check "checked first, $name: exit 4" code 4
    check "checked first, $name: the path and why" grep -qF -- "$message" err.txt
    check "checked first, $name: no work done" no_work
done <<'END'
a run's --png|--run d.valtrune --csv ok.csv --png nodir/x.png|valtrune: Cannot write "nodir/x.png": the folder "
a run's --electrons|--run d.valtrune --csv ok.csv --electrons nodir/x.el|Cannot write "nodir/x.el": the folder "
a sweep's --summary|--run d.valtrune --sweep electrons=1,2 --csv ok.csv --summary /nonexistent/dir/s.csv|Cannot write "/nonexistent/dir/s.csv": the folder "/nonexistent/dir": No such file or directory
a step check's --csv|--run d.valtrune --check-step --csv nodir/x.csv|Cannot write "nodir/x.csv": the folder "
a part's --save-part|--run d.valtrune --part 0/2 --save-part nodir/p.part --electrons ok.el|Cannot write "nodir/p.part": the folder "
a merge's --csv|--merge ref.part --png ok.png --csv nodir/x.csv|Cannot write "nodir/x.csv": the folder "
a folder that is a file|--run d.valtrune --png ok.png --csv file.txt/x.csv|Cannot write "file.txt/x.csv": "
an output that is a folder|--run d.valtrune --png ok.png --csv folder|Cannot write "folder": it is a folder
a link into a missing folder|--run d.valtrune --png ok.png --csv dangling.csv|Cannot write "dangling.csv": the folder "
END
if [ "$(id -u)" != 0 ]; then  # root writes everywhere
    mkdir -p locked && chmod 555 locked
    run --run d.valtrune --csv locked/x.csv
    check "checked first, a folder that cannot be written: exit 4" code 4
    check "checked first, a folder that cannot be written: why" has err.txt 'Permission denied'
fi

# A pipe nobody reads: the printout fails (EPIPE, not SIGPIPE), every file is written.
rm -f p.*
unread --run d.valtrune --csv p.csv --png p.png
check "a pipe nobody reads: exit 4" code 4
check "a pipe nobody reads: says so" has err.txt '^valtrune: cannot write the results to standard output: Broken pipe$'
check "a pipe nobody reads: the CSV is written" same p.csv ref.csv
check "a pipe nobody reads: the PNG is written" same p.png ref.png
# The same as a user writes it: whether `true` has ended before the printout is a race, but
# the program is never killed and the files are always written.
rm -f p.*
env -u DISPLAY "$program" --run d.valtrune --csv p.csv --png p.png 2>/dev/null | true
echo "${PIPESTATUS[0]}" >code.txt
check "| true: exit 0 or 4, not a signal" code_in 0 4
check "| true: the CSV is written" same p.csv ref.csv
check "| true: the PNG is written" same p.png ref.png
unread --run d.valtrune --csv - --png p2.png
check "a pipe nobody reads as '-': exit 4" code 4
check "a pipe nobody reads as '-': says so" has err.txt '^valtrune: Cannot write "-": Broken pipe$'
check "a pipe nobody reads as '-': the PNG is written" same p2.png ref.png

# The file size limit (4 KiB) stops the picture (EFBIG, not SIGXFSZ); the later outputs are
# written, and no temporary file is left behind.
rm -rf limit && mkdir limit
(
    ulimit -f 4
    run --run d.valtrune --png limit/x.png --csv limit/x.csv
)
check "the file size limit: the picture is larger" [ "$(stat -c %s ref.png)" -gt 4096 ]
check "the file size limit: exit 4" code 4
check "the file size limit: the path and the reason" has err.txt '^valtrune: Cannot write "limit/x.png": File too large$'
check "the file size limit: the later CSV is written" same limit/x.csv ref.csv
check "the file size limit: nothing else in the folder" alone limit/x.csv

# A sweep's long table written as its cases end stops at the limit while they still run: exit
# 4, its path and the reason, the summary written, and no temporary file left behind.
rm -rf limit && mkdir limit
(
    ulimit -f 16
    run --run d.valtrune --sweep plate_pairs=2:40:39 --sweep electrons=2 --jobs 2 \
        --csv limit/long.csv --summary limit/s.csv
)
check "a sweep's long table at the file size limit: exit 4" code 4
check "a sweep's long table at the file size limit: the path and the reason" \
    has err.txt '^valtrune: Cannot write "limit/long.csv": File too large$'
check "a sweep's long table at the file size limit: the summary is written" \
    grep -q '^40,2,2,' limit/s.csv
check "a sweep's long table at the file size limit: nothing else in the folder" alone limit/s.csv

# Every output is tried in part mode too.
rm -f pe.* ok.part
run --run d.valtrune --part 0/1 --save-part "$full" --electrons pe.el
check "a part file that fails: exit 4" code 4
check "a part file that fails: the records are still written" same pe.el ref.el
run --run d.valtrune --part 0/1 --save-part ok.part --electrons "$full"
check "records that fail: exit 4" code 4
check "records that fail: the part's line is printed" has out.txt 'written to ok.part$'
run --merge ok.part --electrons merged.el
check "records that fail: the part file is still written, with the records" same merged.el ref.el

# The exit code when several things fail: 5 (a worker died) over 4 (an output) over 3 (an
# arithmetic error), for every command. A setup with no plates fails at its first electron;
# at a sensitivity of 0 no flight ever lands, so that case's worker flies until it is killed.
printf 'electrons = 1\nplate_pairs = 0\n' >zero.valtrune
printf 'electrons = 4\n' >k.valtrune
run --run zero.valtrune --part 0/1 --save-part zero.part
run --run zero.valtrune --sweep electrons=1,2 --part 0/1 --save-part zero-s.part
killed='--run k.valtrune --sweep sensitivity_rad=0.01,0 --sweep plate_pairs=0,10 --jobs 4 --max-steps 1000000000'
# Runs the command in the background; once the endless case's worker is the only one left,
# kills it.
run_killing() {
    env -u DISPLAY "$program" "$@" >out.txt 2>err.txt &
    local parent=$!
    for _ in $(seq 300); do
        [ "$(pgrep -P $parent | wc -w)" = 1 ] && sleep 0.3 && [ "$(pgrep -P $parent | wc -w)" = 1 ] &&
            break
        sleep 0.1
    done
    kill -KILL "$(pgrep -P $parent | head -1)" 2>/dev/null
    wait $parent
    echo $? >code.txt
}
rm -f long.csv
while IFS='|' read -r name how expected args; do
    args=${args//FULL/$full}
    args=${args//KILLED/$killed}
    rm -f ok.*
    # shellcheck disable=SC2086 # the arguments are words
    if [ "$how" = kill ]; then run_killing $args; else run $args; fi
    check "exit $expected: $name" code "$expected"
done <<'END'
a run: an arithmetic error|run|3|--run zero.valtrune --csv ok.csv
a run: an arithmetic error and an output|run|4|--run zero.valtrune --csv FULL
a run: an arithmetic error, an output written and one not|run|4|--run zero.valtrune --csv ok.csv --png FULL
a part: an arithmetic error and its part file|run|4|--run zero.valtrune --part 0/1 --save-part FULL
a merge: an arithmetic error and an output|run|4|--merge zero.part --csv FULL
a step check: an arithmetic error and an output|run|4|--run zero.valtrune --check-step --csv FULL
a sweep: an arithmetic error and an output|run|4|--run zero.valtrune --sweep electrons=1,2 --summary FULL
a sweep part: an arithmetic error and its part file|run|4|--run zero.valtrune --sweep electrons=1,2 --part 0/1 --save-part FULL
a merged sweep: an arithmetic error and an output|run|4|--merge zero-s.part --summary FULL
a sweep: a worker killed and an arithmetic error|kill|5|KILLED --summary ok.csv
a sweep: a worker killed, an arithmetic error and an output|kill|5|KILLED --summary FULL --csv long.csv
a sweep part: a worker killed, an arithmetic error and its part file|kill|5|KILLED --part 0/1 --save-part FULL
END
check "a sweep whose worker died and whose output failed: the other output is written" \
    grep -q '^0.01,10,' long.csv

finish
