#!/usr/bin/env bash
# One run split over worker processes (--jobs) and into parts merged again (--part, --merge)
# gives, byte for byte, what the single run gives: the printout, the CSV, the PNG and every
# electron's record, for a table of setups. And a worker that dies ends the run with exit code 5, leaving no worker and
# no output behind.
#   split_test.sh VALTRUNE WORKDIR
set -u
CHECK_QUIET=1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
run() { without_display "$@"; }

# The setups (the comments of tests/files/parts_test.cpp say how the last two were found).
printf '# the defaults\n' >defaults.valtrune
printf 'electrons = 1\n' >one.valtrune
printf 'electrons = 60\nacceleration_voltage_v = 0\ndeflection_voltage_v = 0\ntime_step_ns = 1e15\nsensitivity_rad = 0.155\n' >error.valtrune
printf 'electrons = 40\nacceleration_voltage_v = 0\ndeflection_voltage_v = 0\nsensitivity_rad = 0.05\n' >givenup.valtrune
declare -A steps=([givenup]="--max-steps 300")

for setup in defaults one error givenup; do
    # shellcheck disable=SC2086 # the step option is two words
    run --run $setup.valtrune ${steps[$setup]:-} --jobs 1 --csv $setup.csv --png $setup.png \
        --electrons $setup.el >$setup.txt 2>$setup.err
    echo $? >$setup.code
    for n in 2 3 4 5 6 7; do
        # shellcheck disable=SC2086
        run --run $setup.valtrune ${steps[$setup]:-} --jobs $n --csv j.csv --png j.png \
            --electrons j.el >j.txt 2>j.err
        code=$?
        check "$setup, --jobs $n: the exit code" [ "$code" = "$(cat $setup.code)" ]
        check "$setup, --jobs $n: the printout" same j.txt $setup.txt
        check "$setup, --jobs $n: the message" same j.err $setup.err
        check "$setup, --jobs $n: the CSV" same j.csv $setup.csv
        check "$setup, --jobs $n: the PNG" same j.png $setup.png
        check "$setup, --jobs $n: the electrons" same j.el $setup.el
    done
    for m in 1 2 3 4 5; do
        rm -f part*.part
        list=()
        for ((k = 0; k < m; k++)); do
            # shellcheck disable=SC2086
            run --run $setup.valtrune ${steps[$setup]:-} --part $k/$m --save-part part$k.part \
                --jobs 2 --electrons part$k.el >/dev/null 2>&1
            list=(part$k.part "${list[@]}")  # merged in any order
        done
        run --merge "${list[@]}" --csv m.csv --png m.png --electrons m.el >m.txt 2>m.err
        code=$?
        check "$setup, $m parts: the exit code" [ "$code" = "$(cat $setup.code)" ]
        check "$setup, $m parts: the printout" same m.txt $setup.txt
        check "$setup, $m parts: the message" same m.err $setup.err
        check "$setup, $m parts: the CSV" same m.csv $setup.csv
        check "$setup, $m parts: the PNG" same m.png $setup.png
        check "$setup, $m parts: the electrons" same m.el $setup.el
        # A part's own records are its block's rows of the whole run's.
        check "$setup, $m parts: part 0's electrons" \
            [ "$(cat part0.el)" = "$(head -n "$(wc -l <part0.el)" $setup.el)" ]
    done
done
check "the error setup ends with an error" [ "$(cat error.code)" = 3 ]
check "the error setup: its last electron's record says so" [ "$(tail -1 error.el | cut -d, -f17)" = error ]
check "the given-up setup: a given-up electron's record says so" grep -q ',given_up$' givenup.el
check "the defaults: a record a electron, and the header" [ "$(wc -l <defaults.el)" = 101 ]
# Parts without the records cannot give them at the merge.
run --run defaults.valtrune --part 0/1 --save-part plain.part >/dev/null
run --merge plain.part --electrons none.el >/dev/null 2>none.err
check "a merge without records: exit 2" [ $? = 2 ]
check "a merge without records: the reason" grep -q 'the parts hold no electrons' none.err
run --run defaults.valtrune --part 0/2 --save-part with.part --electrons with.el >/dev/null
run --run defaults.valtrune --part 1/2 --save-part without.part >/dev/null
run --merge with.part without.part >/dev/null 2>mixed.err
check "a merge of parts with and without records: exit 2" [ $? = 2 ]
check "a merge of parts with and without records: the reason" \
    grep -q 'make every part with --electrons or none' mixed.err
check "the given-up setup gives flights up" grep -q 'given up before reaching a plate' givenup.txt

# A sweep is cut into blocks of electrons (a case of many electrons into several): its long
# table is, byte for byte, its cases' single runs' CSVs, one after the other, whatever the
# workers; its summary the same on each.
for setup in defaults error givenup; do
    # shellcheck disable=SC2086 # the step option is two words
    values="1,60,17"
    expected=sweep-$setup.expected
    : >$expected
    for v in ${values//,/ }; do
        grep -v '^electrons = ' $setup.valtrune >case.valtrune
        echo "electrons = $v" >>case.valtrune
        run --run case.valtrune ${steps[$setup]:-} --jobs 1 --csv case.csv >/dev/null 2>&1
        [ -s $expected ] || sed -n '1s/^/electrons,/p' case.csv >$expected
        tail -n +2 case.csv | sed "s/^/$v,/" >>$expected
    done
    for n in 1 3 8; do
        # shellcheck disable=SC2086
        run --run $setup.valtrune ${steps[$setup]:-} --sweep electrons=$values --jobs $n \
            --csv s.csv --summary s$n.sum >/dev/null 2>&1
        check "a sweep of $setup, --jobs $n: the long table is the single runs'" same s.csv $expected
        check "a sweep of $setup, --jobs $n: the summary" same s$n.sum s1.sum
    done
done

# A sweep with a slow case among fast ones (no deflection: long flights) in the middle: on
# several workers each case's first electrons fly first, the slow case's rest is cut finer and
# flown before the fast cases' rests, its blocks ending out of order. The long table and the
# summary are still, byte for byte, the cases' single runs'.
printf 'electrons = 100\n' >slow.valtrune
expected=sweep-slow.expected
: >$expected
for v in 10 0 5; do
    printf 'electrons = 100\ndeflection_voltage_v = %s\n' $v >case.valtrune
    run --run case.valtrune --max-steps 20000 --jobs 1 --csv case.csv >/dev/null 2>&1
    [ -s $expected ] || sed -n '1s/^/deflection_voltage_v,/p' case.csv >$expected
    tail -n +2 case.csv | sed "s/^/$v,/" >>$expected
done
for n in 1 2 8; do
    run --run slow.valtrune --max-steps 20000 --sweep deflection_voltage_v=10,0,5 --jobs $n \
        --csv s.csv --summary slow$n.sum >/dev/null 2>&1
    check "a sweep with a slow case, --jobs $n: the long table is the single runs'" same s.csv $expected
    check "a sweep with a slow case, --jobs $n: the summary" same slow$n.sum slow1.sum
done

# A sweep of many cheap cases: on several workers they fly many to a task, each task answered
# with its runs' tallies. The printout, the summary, the long table, the messages and the exit
# code are, byte for byte, those of --jobs 1, for a table of sweeps: errors, given-up flights,
# refused cases, both integrator columns, the hit points.
while IFS='|' read -r name setup args; do
    # shellcheck disable=SC2086 # the arguments are words
    run --run $setup.valtrune $args --jobs 1 --csv many1.csv --summary many1.sum >many1.txt \
        2>many1.err
    code1=$?
    for n in 3 8 default; do
        jobs="--jobs $n"
        [ $n = default ] && jobs=
        # shellcheck disable=SC2086
        run --run $setup.valtrune $args $jobs --csv m.csv --summary m.sum >m.txt 2>m.err
        code=$?
        check "many cases, $name, ${jobs:-default jobs}: the exit code" [ "$code" = "$code1" ]
        check "many cases, $name, ${jobs:-default jobs}: the printout" same m.txt many1.txt
        check "many cases, $name, ${jobs:-default jobs}: the messages" same m.err many1.err
        check "many cases, $name, ${jobs:-default jobs}: the long table" same m.csv many1.csv
        check "many cases, $name, ${jobs:-default jobs}: the summary" same m.sum many1.sum
    done
done <<'EOF'
3000 voltages, one electron|one|--sweep deflection_voltage_v=0.5:20:3000 --max-steps 5000
errors, 1 to 16 electrons|error|--sweep sensitivity_rad=0.15:0.16:100 --sweep electrons=1:16:16
given up|givenup|--max-steps 300 --sweep sensitivity_rad=0.04:0.06:200 --sweep electrons=1,5,16
refused plate counts|one|--sweep plate_pairs=0:30:31 --sweep deflection_voltage_v=1:10:40
the integrator swept|one|--sweep integrator=model,leapfrog,rk4 --sweep deflection_voltage_v=1:20:400
the integrator named|one|--integrator leapfrog --hit-points --sweep deflection_voltage_v=1:20:900
EOF

# A worker started afresh (as a program with threads, the windows, starts its workers) reads
# the setup on its standard input and answers the part of its block.
printf 'electrons = 6\n' >six.valtrune
run --run six.valtrune --part 0/1 --save-part six.part >/dev/null
run --worker 0 6 1000000 540 359 2000 <six.valtrune >worker.part  # the default step limit
check "a worker's answer is the block's part file" same worker.part six.part

# Signals to a worker and to the program. No flight of this setup ever ends, so the workers
# fly until they are signalled. A bystander (a process the program did not start) must
# outlive everything.
printf 'electrons = 8\nsensitivity_rad = 0\n' >endless.valtrune
sleep 600 &
bystander=$!
# Starts the endless run on four workers in the background: $parent and $workers, the
# workers in the order they started.
start_endless() {
    env -u DISPLAY "$program" --run endless.valtrune --jobs 4 --csv endless.csv --png endless.png \
        --max-steps 10000000 >endless.txt 2>endless.err &
    parent=$!
    workers=""
    for _ in $(seq 200); do
        workers=$(ps -o pid= --ppid $parent --sort=start_time,pid 2>/dev/null | tr -s ' \n' ' ')
        [ "$(echo $workers | wc -w)" = 4 ] && break
        sleep 0.1
    done
}
# A worker told to end (KILL as a crash, the others as a user's kill) ends alone and is the
# one named: the last started, whose older siblings it could reach if it held their ids.
for sig in KILL TERM INT HUP; do
    start_endless
    check "SIG$sig to a worker: four workers are started" [ "$(echo $workers | wc -w)" = 4 ]
    target=$(echo $workers | tr ' ' '\n' | tail -1)
    number=$(kill -l $sig)
    sleep 0.3
    kill -$sig "$target" 2>/dev/null
    wait $parent
    code=$?
    check "SIG$sig to a worker: exit code 5" [ "$code" = 5 ]
    check "SIG$sig to a worker: the message names that worker and that signal" \
        grep -Eq "^valtrune: worker [1-4] of 4 \(electrons [0-9] \.\.\. [0-9], process $target\) was killed by signal $number " endless.err
    check "SIG$sig to a worker: one message besides the setup's warning" \
        [ "$(grep -vc '^valtrune: warning: ' endless.err)" = 1 ]
    check "SIG$sig to a worker: no output file" [ ! -e endless.csv ] && [ ! -e endless.png ]
    sleep 0.2
    check "SIG$sig to a worker: no worker left" [ -z "$(running $workers)" ]
    check "SIG$sig to a worker: the bystander lives" [ -n "$(running $bystander)" ]
done
# The program told to end (Ctrl+C is SIGINT to the program alone) ends its workers and then
# itself, by that signal.
for sig in TERM INT HUP; do
    start_endless
    check "SIG$sig to the program: four workers are started" [ "$(echo $workers | wc -w)" = 4 ]
    sleep 0.3
    kill -$sig $parent
    wait $parent
    code=$?
    check "SIG$sig to the program: it ends by that signal" [ "$code" = $((128 + $(kill -l $sig))) ]
    sleep 0.2
    check "SIG$sig to the program: no worker left" [ -z "$(running $workers)" ]
    check "SIG$sig to the program: the bystander lives" [ -n "$(running $bystander)" ]
done
kill $bystander
wait $bystander 2>/dev/null

finish
