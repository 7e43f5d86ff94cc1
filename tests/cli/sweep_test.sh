#!/usr/bin/env bash
# Sweeps from the command line: every case is exactly the --run of the file with that key's
# line set to the value (its rows of the long CSV are that run's CSV, its summary row that
# run's figures), for one key and for two; the shape of both tables; a case that ends with an
# error among good ones; the integrator swept by name; the refusals.
#   sweep_test.sh VALTRUNE WORKDIR
set -u
CHECK_QUIET=1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
# A flight that has not landed after 20000 steps never will here: given up, it costs little.
run() { without_display "$@" --max-steps 20000; }

printf 'electrons = 30\ndeflection_voltage_v = 5\n' >base.valtrune
# The file of one case: the base with the key's line set to the value.
case_file() {  # case_file OUT KEY VALUE [KEY VALUE]
    local out=$1
    shift
    cp base.valtrune "$out"
    while [ $# -gt 0 ]; do
        grep -v "^$1 = " "$out" >"$out.tmp"
        echo "$1 = $2" >>"$out.tmp"
        mv "$out.tmp" "$out"
        shift 2
    done
}
# The rows of the long CSV that belong to one case, without the swept columns.
case_rows() {  # case_rows CSV COLUMNS VALUES...
    local csv=$1 columns=$2
    shift 2
    local prefix
    prefix=$(IFS=,; echo "$*")
    grep "^$prefix," "$csv" | cut -d, -f$((columns + 1))-
}

# One key.
run --run base.valtrune --sweep deflection_voltage_v=2:8:4 --csv long.csv --summary sum.csv \
    --jobs 2 >out.txt 2>err.txt
check "one key: exit 0" [ $? = 0 ]
check "one key: a row per case and a header" [ "$(wc -l <out.txt)" = 5 ]
check "one key: the summary's header" [ "$(head -1 sum.csv)" = "deflection_voltage_v,emitted,on_collectors,on_deflectors,in_ring,stopped,given_up,mean_final_energy_ev,error" ]
check "one key: the long table's header" [ "$(head -1 long.csv)" = "deflection_voltage_v,line,kind,number,angle_rad,electrons,in_ring,mean_final_energy_ev" ]
check "one key: no progress line when standard error is no terminal" [ ! -s err.txt ]
for u in 2 4 6 8; do
    case_file case.valtrune deflection_voltage_v $u
    run --run case.valtrune --csv case.csv --jobs 1 >case.txt
    check "one key, $u V: the case's table is its own run's" \
        [ "$(case_rows long.csv 1 $u)" = "$(tail -n +2 case.csv)" ]
    emitted=$(grep -c . <(tail -n +2 case.csv))
    check "one key, $u V: the summary's emitted" \
        [ "$(grep "^$u," sum.csv | cut -d, -f2)" = 30 ]
    landed=$(sed -n 's/^30 emitted, \([0-9]*\) on plates.*/\1/p' case.txt)
    row=$(grep "^$u," sum.csv)
    check "one key, $u V: on collectors and deflectors add up to the run's landings" \
        [ $(($(echo "$row" | cut -d, -f3) + $(echo "$row" | cut -d, -f4))) = "$landed" ]
    check "one key, $u V: the plate lines ($emitted)" [ "$emitted" = 20 ]
done

# Two keys: every pair, the second varying fastest.
run --run base.valtrune --sweep plate_pairs=4,7 --sweep deflection_voltage_v=1,3 --csv long2.csv \
    --summary sum2.csv >out2.txt
check "two keys: exit 0" [ $? = 0 ]
check "two keys: the pairs in order" \
    [ "$(tail -n +2 sum2.csv | cut -d, -f1,2 | tr '\n' ' ')" = "4,1 4,3 7,1 7,3 " ]
for pair in "4 1" "4 3" "7 1" "7 3"; do
    set -- $pair
    case_file case.valtrune plate_pairs "$1" deflection_voltage_v "$2"
    run --run case.valtrune --csv case.csv >/dev/null
    check "two keys, $1 pairs at $2 V: the case's table is its own run's" \
        [ "$(case_rows long2.csv 2 "$1" "$2")" = "$(tail -n +2 case.csv)" ]
done

# A case that ends with an error does not stop the others.
run --run base.valtrune --sweep plate_pairs=10,0,4 --summary err.csv >out3.txt 2>err3.txt
check "an erroring case: exit 3" [ $? = 3 ]
check "an erroring case: its row carries the error" \
    grep -q '^0,1,0,0,0,0,0,,Floating point division by zero$' err.csv
check "an erroring case: the others ran" [ "$(grep -c '^[0-9]*,30,' err.csv)" = 2 ]
run --run base.valtrune --sweep emission_energy_ev=-1,0.5 --summary acc.csv >/dev/null 2>&1
check "a case that cannot be accepted: exit 3" [ $? = 3 ]
check "a case that cannot be accepted: its row says why" \
    grep -q '^-1,,,,,,,,emission_energy_ev = -1: Invalid floating point operation$' acc.csv

# The integrator swept by name: each case is the run with --integrator; the tables name it in
# the swept column, and a table of a sweep over another key names another than the model's
# in a last column; parts of two integrators' sweeps do not merge.
run --run base.valtrune --sweep integrator=model,leapfrog,rk4 --csv ilong.csv --summary isum.csv \
    --png ichart.png --jobs 2 >iout.txt 2>ierr.txt
check "integrators: exit 0" [ $? = 0 ]
check "integrators: the cases in order" \
    [ "$(tail -n +2 isum.csv | cut -d, -f1 | tr '\n' ' ')" = "model leapfrog rk4 " ]
check "integrators: the summary's header" [ "$(head -1 isum.csv)" = "integrator,emitted,on_collectors,on_deflectors,in_ring,stopped,given_up,mean_final_energy_ev,error" ]
check "integrators: a chart" [ -s ichart.png ]
for i in model leapfrog rk4; do
    run --run base.valtrune --integrator $i --csv case.csv >/dev/null
    check "integrators, $i: the case's table is its own run's" \
        [ "$(case_rows ilong.csv 1 $i)" = "$(tail -n +2 case.csv | cut -d, -f1-7)" ]
done
check "integrators: the cases differ" \
    [ "$(case_rows ilong.csv 1 model)" != "$(case_rows ilong.csv 1 rk4)" ]
run --run base.valtrune --integrator leapfrog --sweep electrons=3,4 --csv ilong2.csv \
    --summary isum2.csv >/dev/null
check "another integrator not swept: the summary names it last" \
    [ "$(cut -d, -f10 isum2.csv | tr '\n' ' ')" = "integrator leapfrog leapfrog " ]
check "another integrator not swept: the long table names it last" \
    [ "$(cut -d, -f9 ilong2.csv | sort -u | tr '\n' ' ')" = "integrator leapfrog " ]
for i in model rk4; do
    run --run base.valtrune --integrator $i --sweep electrons=3,4 --part 0/2 --save-part i$i.part \
        >/dev/null
done
run --run base.valtrune --integrator rk4 --sweep electrons=3,4 --part 1/2 --save-part irk4-1.part \
    >/dev/null
without_display --merge irk4.part irk4-1.part --summary i.csv >/dev/null 2>&1
check "parts of one integrator's sweep merge" [ $? = 0 ]
without_display --merge imodel.part irk4-1.part >/dev/null 2>refused.txt
check "parts of two integrators' sweeps: refused, exit 2" [ $? = 2 ]
check "parts of two integrators' sweeps: the reason" \
    grep -qF '"irk4-1.part": a part of another sweep than "imodel.part"' refused.txt

# Parts of a sweep: each a block of its cases; merged in any order they are the whole sweep.
sweep2=(--sweep plate_pairs=10,0,4 --sweep deflection_voltage_v=1,3)
run --run base.valtrune "${sweep2[@]}" --csv whole.csv --summary whole-sum.csv >whole.txt
for k in 0 1 2 3; do
    run --run base.valtrune "${sweep2[@]}" --part $k/4 --save-part p$k.part --jobs 2 \
        >part$k.txt 2>/dev/null
    code=$?
    # Cases 2 and 3 (no plate pairs) end with an error: they are in parts 1 and 2.
    want=$([ $k = 1 ] || [ $k = 2 ] && echo 3 || echo 0)
    check "sweep part $k/4: exit $want" [ "$code" = "$want" ]
done
check "sweep part: what it says" \
    grep -qx 'sweep part 1/4 of 6 cases (cases 1 ... 2); written to p1.part' part1.txt
merge() { without_display --merge "$@"; }
merge p3.part p1.part p0.part p2.part --csv merged.csv --summary merged-sum.csv >merged.txt
check "sweep merge: exit 3, as the whole sweep's" [ $? = 3 ]
check "sweep merge: the long table is the whole sweep's" cmp -s merged.csv whole.csv
check "sweep merge: the summary is the whole sweep's" cmp -s merged-sum.csv whole-sum.csv
check "sweep merge: the rows are the whole sweep's" cmp -s merged.txt whole.txt
run --run base.valtrune --sweep deflection_voltage_v=1,5 --part 0/1 --save-part other.part \
    >/dev/null
run --run base.valtrune --part 0/1 --save-part run.part >/dev/null
while IFS='|' read -r name files message; do
    # shellcheck disable=SC2086 # the files are words
    merge $files --summary s.csv >/dev/null 2>refused.txt
    code=$?
    check "sweep merge refused, $name: exit 2" [ "$code" = 2 ]
    check "sweep merge refused, $name: the reason" grep -qF -- "$message" refused.txt
done <<'END'
a part left out|p0.part p1.part p3.part|the parts leave out case 3 of the sweep's 6
a part twice|p0.part p1.part p1.part p2.part p3.part|is in "p1.part" too
another sweep's part|p0.part p1.part p2.part p3.part other.part|a part of another sweep
a run's part among them|p0.part run.part|"run.part": not a sweep's part file
--summary for a run's parts|run.part|--summary goes with a sweep
END
head -c 600 p2.part >cut.part
merge p0.part p1.part cut.part p3.part >/dev/null 2>refused.txt
check "sweep merge refused, a part cut short: exit 2" [ $? = 2 ]
check "sweep merge refused, a part cut short: the reason" grep -q '"cut.part": cut short' refused.txt

# The chart: a PNG of 800 x 500, made without a display and without a word on standard error.
run --run base.valtrune --sweep deflection_voltage_v=0:8:5 --png chart.png >/dev/null 2>chart.err
check "chart: exit 0" [ $? = 0 ]
check "chart: a PNG picture" [ "$(head -c 8 chart.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]
check "chart: 800 x 500" [ "$(od -An -tu1 -j16 -N8 chart.png | tr -s ' ' | sed 's/^ //')" = "0 0 3 32 0 0 1 244" ]
check "chart: nothing on standard error" [ ! -s chart.err ]
merge p0.part p1.part p2.part p3.part --png merged-chart.png >/dev/null 2>&1
check "chart: from merged parts too" [ -s merged-chart.png ]

# A worker killed during a sweep fails its case with a message; the other cases finish. At a
# sensitivity of 0 no flight ever ends, so that case's worker flies until it is killed.
printf 'electrons = 4\n' >kill.valtrune
killed_sweep() {  # killed_sweep OUT ARGUMENTS...: the sweep, its endless case's worker killed
    local out=$1
    shift
    env -u DISPLAY "$program" --run kill.valtrune --sweep sensitivity_rad=0.01,0,0.02 --jobs 3 \
        --max-steps 1000000000 "$@" >"$out.txt" 2>"$out.err" &
    local parent=$!
    for _ in $(seq 200); do
        # The two other cases end at once; what is left is the endless one.
        [ "$(pgrep -P $parent | wc -w)" = 1 ] && [ "$(grep -c . "$out.txt")" = 0 ] && sleep 0.3 &&
            [ "$(pgrep -P $parent | wc -w)" = 1 ] && break
        sleep 0.1
    done
    kill -KILL "$(pgrep -P $parent | head -1)" 2>/dev/null
    wait $parent
    code=$?
    check "a killed worker ($out): no worker left" [ -z "$(pgrep -P $parent || true)" ]
}
why='the worker was killed by signal 9 (Killed)'
killed_sweep killed --summary killed.csv
check "a killed worker: exit 5" [ "$code" = 5 ]
check "a killed worker: its case's row marks it failed" \
    grep -qx "0,,,,,,,,failed: $why" killed.csv
check "a killed worker: the others finished" [ "$(grep -c '^0.0[12],4,' killed.csv)" = 2 ]
check "a killed worker: standard error names the case" \
    grep -qx "valtrune: case 1 (sensitivity_rad = 0) failed: $why" killed.err
# A sweep part: the failure is saved as a failure; the merge says so, naming the case, and
# exits 5, not 3 as for an arithmetic error.
killed_sweep killed-part --part 0/1 --save-part killed.part
check "a killed worker in a part: exit 5" [ "$code" = 5 ]
check "a killed worker in a part: standard error names the case" \
    grep -qx "valtrune: case 1 (sensitivity_rad = 0) failed: $why" killed-part.err
check "a killed worker in a part: the part says so" grep -qx "case 1 failed $why" killed.part
merge killed.part --summary killed-merged.csv >/dev/null 2>killed-merged.err
check "a killed worker in a part: the merge exits 5" [ $? = 5 ]
check "a killed worker in a part: the merge names the case" \
    grep -qx "valtrune: case 1 (sensitivity_rad = 0) failed: $why" killed-merged.err
check "a killed worker in a part: the merged summary marks it failed" \
    grep -qx "0,,,,,,,,failed: $why" killed-merged.csv

# A worker killed while it flies a task of many cases fails exactly the cases of that task:
# one case of 600 never lands (a sensitivity of 0), and the cases given with it in its task
# fail with it, a block of cases around it; every other case runs, also those the worker had
# been given after that task. How many cases a task holds follows what the tasks before it
# took, so on a slow build (the sanitizers) under load the block may be that case alone.
values=$(awk 'BEGIN { for (i = 0; i < 600; ++i) printf "%s%s", (i ? "," : ""), (i == 500 ? "0" : sprintf("%.6f", 0.01 + i * 1e-6)) }')
env -u DISPLAY "$program" --run kill.valtrune --sweep "sensitivity_rad=$values" --jobs 3 \
    --max-steps 1000000000 --summary many-killed.csv >many-killed.txt 2>many-killed.err &
parent=$!
for _ in $(seq 300); do
    [ "$(pgrep -P $parent | wc -w)" = 1 ] && sleep 0.3 && [ "$(pgrep -P $parent | wc -w)" = 1 ] && break
    sleep 0.1
done
kill -KILL "$(pgrep -P $parent | head -1)" 2>/dev/null
wait $parent
code=$?
check "a killed worker of many cases: exit 5" [ "$code" = 5 ]
check "a killed worker of many cases: no worker left" [ -z "$(pgrep -P $parent || true)" ]
# The cases failed, by their index (the summary's line less its header).
failed=$(grep -n ",failed: $why\$" many-killed.csv | cut -d: -f1 | awk '{ print $1 - 2 }')
count=$(echo "$failed" | grep -c .)
check "a killed worker of many cases: the endless case failed" grep -qx "0,,,,,,,,failed: $why" many-killed.csv
check "a killed worker of many cases: the failed cases are one block" \
    [ "$(echo "$failed" | tail -1)" = $(($(echo "$failed" | head -1) + count - 1)) ]
check "a killed worker of many cases: every other case ran" \
    [ "$(grep -c '^0\.0[0-9]*,4,' many-killed.csv)" = $((600 - count)) ]
shown=$((count < 20 ? count : 20))
check "a killed worker of many cases: standard error names each failed case" \
    [ "$(grep -c "^valtrune: case [0-9]* (sensitivity_rad = [0-9.]*) failed: $why\$" many-killed.err)" = $shown ]

# A worker told to end fails its own case only, for each signal a user may send. The four
# cases give their flight up after ten million steps (seconds); the last worker started, whose
# older siblings it could reach if it held their ids, is told to end.
printf 'electrons = 1\nsensitivity_rad = 0\n' >slow.valtrune
for sig in TERM INT HUP; do
    env -u DISPLAY "$program" --run slow.valtrune --sweep deflection_voltage_v=1:4:4 --jobs 4 \
        --max-steps 10000000 --summary signalled.csv >signalled.txt 2>signalled.err &
    parent=$!
    workers=""
    for _ in $(seq 200); do
        workers=$(ps -o pid= --ppid $parent --sort=start_time,pid 2>/dev/null | tr -s ' \n' ' ')
        [ "$(echo $workers | wc -w)" = 4 ] && break
        sleep 0.1
    done
    sleep 0.3
    kill -$sig "$(echo $workers | tr ' ' '\n' | tail -1)" 2>/dev/null
    wait $parent
    check "SIG$sig to a sweep's worker: exit 5" [ $? = 5 ]
    check "SIG$sig to a sweep's worker: one case says so" \
        [ "$(grep -c ",failed: the worker was killed by signal $(kill -l $sig) " signalled.csv)" = 1 ]
    check "SIG$sig to a sweep's worker: the three others ran" \
        [ "$(grep -c '^[1-4],1,0,0,0,0,1,,$' signalled.csv)" = 3 ]
done

# Refusals: exit 2 and the reason, and no worker started for them. For that, each is run
# again as a user who may have one process only, where a fork fails: a refusal is still exit 2
# with its reason, while a sweep that is not refused cannot start its workers (exit 5), which
# shows that the limit holds. That part is skipped where the user cannot reach the program or
# its setup (a build under a private home folder). The user is set before the limit, and the
# limit's program starts the command, without the privileges root had. (LeakSanitizer's check
# at the exit needs a thread, which the limit refuses.)
one_process() {
    env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" setpriv \
        --reuid=65534 --regid=65534 --clear-groups prlimit --nproc=1 -- "$@"
}
as_one_process() { one_process "$program" "$@"; }
limited=no
as_one_process --help >/dev/null 2>&1 && one_process cat base.valtrune >/dev/null 2>&1 && limited=yes
while IFS='|' read -r name args message; do
    # shellcheck disable=SC2086 # the arguments are words
    run --run base.valtrune $args >/dev/null 2>refused.txt
    code=$?
    check "refused, $name: exit 2" [ "$code" = 2 ]
    check "refused, $name: the reason" grep -qF -- "$message" refused.txt
    [ $limited = yes ] || continue
    # shellcheck disable=SC2086
    as_one_process --run base.valtrune $args --jobs 4 --summary - >/dev/null 2>refused.txt
    code=$?
    check "refused without a worker, $name: exit 2" [ "$code" = 2 ]
    check "refused without a worker, $name: the reason" grep -qF -- "$message" refused.txt
done <<'END'
an unknown key|--sweep bogus=1:2:3|"bogus" is not a parameter file's key
a key swept twice|--sweep electrons=1 --sweep electrons=2|--sweep electrons is given twice
a count below 1|--sweep deflection_voltage_v=1:2:0|the count "0" is not a whole number
a fractional count key|--sweep plate_pairs=1:10:3|plate_pairs takes whole numbers only
a value that does not convert|--sweep deflection_voltage_v=1,x|'x' is not a valid floating point value
an unknown integrator|--sweep integrator=model,euler|--sweep integrator: "euler" is not an integrator: model, leapfrog, rk4
a range of integrators|--sweep integrator=model:rk4:2|"model:rk4:2" is not an integrator
three sweeps|--sweep electrons=1 --sweep plate_pairs=2 --sweep time_step_ns=1|at most two --sweep
END
if [ $limited = yes ]; then
    as_one_process --run base.valtrune --sweep electrons=1,2 --jobs 4 --summary - >/dev/null 2>refused.txt
    check "a sweep not refused, as one process: its workers cannot start (exit 5)" [ $? = 5 ]
    check "a sweep not refused, as one process: it says so" grep -q "cannot start a worker" refused.txt
else
    echo "skipped: the user nobody cannot run $program here"
fi

finish
