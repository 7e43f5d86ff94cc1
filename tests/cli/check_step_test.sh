#!/usr/bin/env bash
# The time step check: its three runs are the --runs of the setup with the time step set by
# hand to the step, its half and its quarter (per line and electron by electron, landed
# electrons only); electrons that never land and the flights given up are counted apart; a
# run that ends with an error is reported, with exit code 3; the order of convergence of the
# energies for each integrator, and in words where there is none; the refusals.
#   check_step_test.sh VALTRUNE WORKDIR
set -u
CHECK_QUIET=1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
run() { without_display "$@"; }
lacks() { ! grep -q "$@"; }

printf 'electrons = 40\ntime_step_ns = 0.2\n' >base.valtrune
run --run base.valtrune --check-step --csv check.csv --jobs 2 >check.txt 2>check.err
check "exit 0" [ $? = 0 ]
check "nothing on standard error" [ ! -s check.err ]
check "the steps named" grep -q '^time step check: 0.2 ns, half of it (0.1 ns) and a quarter (0.05 ns); 40 electrons each' check.txt
check "the CSV's header" [ "$(head -1 check.csv)" = "line,kind,number,angle_rad,electrons_dt,electrons_dt_2,electrons_dt_4,mean_final_energy_ev_dt,mean_final_energy_ev_dt_2,mean_final_energy_ev_dt_4" ]
column=5
for step in 0.2 0.1 0.05; do
    { grep -v '^time_step_ns' base.valtrune; echo "time_step_ns = $step"; } >step.valtrune
    run --run step.valtrune --csv run$step.csv --electrons run$step.el >/dev/null
    # Per line: the check's electrons and mean energy at this step are the run's.
    theirs=$(tail -n +2 run$step.csv | awk -F, '$5 > 0 {print $1 "," $5 "," $7}')
    ours=$(tail -n +2 check.csv | awk -F, -v c=$column '$c > 0 {print $1 "," $c "," $(c + 3)}')
    check "at $step ns: every line's electrons and mean energy are the run's" [ "$ours" = "$theirs" ]
    column=$((column + 1))
done
# Electron by electron, counted from the runs' records (line and fate): of the electrons
# landed at either step, those on the same line at half the step.
pairs() { paste -d, <(tail -n +2 "$1" | cut -d, -f12,17) <(tail -n +2 "$2" | cut -d, -f12,17); }
landed=$(pairs run0.2.el run0.1.el | awk -F, '$2 == "landed" || $4 == "landed"' | wc -l)
same=$(pairs run0.2.el run0.1.el | awk -F, '$2 == "landed" && $4 == "landed" && $1 == $3' | wc -l)
check "the landed electrons on the same line at half the step ($same of $landed)" \
    grep -q "^at half the time step $same of $landed landed electrons end on the same plate line$" \
    check.txt
check "the step limit named" grep -q '; a flight is given up after 1000000 steps$' check.txt

# At 0 V some electrons never land: they are counted apart, never as on the same line, and
# the flights given up are counted at each step.
printf 'electrons = 30
deflection_voltage_v = 0
' >never.valtrune
run --run never.valtrune --check-step --max-steps 20000 --jobs 3 >never.txt 2>/dev/null
check "never landing: exit 0" [ $? = 0 ]
never=0
given=()
for step in 0.08 0.04 0.02; do
    { cat never.valtrune; echo "time_step_ns = $step"; } >step.valtrune
    run --run step.valtrune --max-steps 20000 --electrons never$step.el >/dev/null
    given+=("$(tail -n +2 never$step.el | grep -vc ',landed$')")
done
never=$(paste -d, <(cut -d, -f17 never0.08.el) <(cut -d, -f17 never0.04.el) \
    <(cut -d, -f17 never0.02.el) | grep -c '^given_up,given_up,given_up$')
check "never landing: some never land ($never)" [ "$never" -gt 0 ]
check "never landing: counted apart" \
    grep -q "^$never of 30 electrons did not land at any of the three steps$" never.txt
landed=$(pairs never0.08.el never0.04.el | awk -F, '$2 == "landed" || $4 == "landed"' | wc -l)
check "never landing: only the landed ones compared ($landed)" \
    grep -q "^at half the time step [0-9]* of $landed landed electrons end on the same plate line$" \
    never.txt
check "never landing: the flights given up at each step (${given[*]})" \
    [ "$(grep '^ *given up ' never.txt | tr -s ' ' | sed 's/^ //')" = "given up ${given[*]}" ]
moved=$(paste -d, <(tail -n +2 run0.1.el | cut -d, -f1,12) <(tail -n +2 run0.05.el | cut -d, -f12) |
    awk -F, '$2 != $3 {print $1}' | head -1)
if [ -n "$moved" ]; then
    check "a moving electron is named" grep -q "^  electron $moved: " check.txt
fi

# A run that ends with an error: reported, exit 3.
printf 'electrons = 5\nplate_pairs = 0\n' >error.valtrune
run --run error.valtrune --check-step >error.txt 2>/dev/null
check "an error: exit 3" [ $? = 3 ]
check "an error: reported per step" [ "$(grep -c 'ns the run ended with an error: ' error.txt)" = 3 ]

# The order of convergence, for each integrator, after the report's other lines. The
# tangential field reverses at every sector line an electron crosses, and a fixed step that
# straddles a reversal misses a share of a step's kick whatever the integrator: the energies
# converge at first order for all three (the leapfrog's second and the Runge-Kutta's fourth
# order hold between the reversals only). p = 0.86 ... 1.31 here; the band 0.5 ... 2 holds
# that, and not an order from swapped or mismatched changes (-1, 0 or the integrator's own).
# Richardson moves the value at dt/4 by at most the mean change over 2^p - 1 (< 2.5 of it).
printf 'electrons = 40\n' >default.valtrune
band() { awk -v p="$1" 'BEGIN { exit !(p >= 0.5 && p <= 2) }'; }
for i in model leapfrog rk4; do
    run --run default.valtrune --check-step --integrator "$i" --jobs 3 --csv "order-$i.csv" \
        >"order-$i.txt" 2>/dev/null
    check "$i: exit 0" [ $? = 0 ]
    check "$i: the integrator named after the other lines" \
        [ "$(grep -n -x "the order of convergence with the integrator $i:" "order-$i.txt" | cut -d: -f1)" \
            -gt "$(grep -n 'electrons did not land at any of the three steps$' "order-$i.txt" | cut -d: -f1)" ]
    for q in final hit; do
        p=$(grep -A2 "^$q energy of a landed electron, over the 40 electrons" "order-$i.txt" |
            sed -n 's/^  observed order p = \([-0-9.]*\);.*/\1/p')
        check "$i, $q energy: p = $p in 0.5 ... 2" band "${p:-x}"
        line=$(grep -A2 "^$q energy of a landed electron, over" "order-$i.txt" | tail -2 | tr '\n' ' ')
        check "$i, $q energy: the value at a step of zero near the value at dt/4" awk -v l="$line" '
            BEGIN {
                match(l, /from 0.04 to 0.02 ns: [-0-9.e]+/); fine = substr(l, RSTART + 22, RLENGTH - 22)
                match(l, /step of zero: [-0-9.e]+/); zero = substr(l, RSTART + 14, RLENGTH - 14)
                match(l, /0.02 ns: [-0-9.e]+ eV\)/); at = substr(l, RSTART + 9, RLENGTH - 13)
                d = zero - at; if (d < 0) d = -d
                exit !(fine > 0 && d > 0 && d < 2.5 * fine)
            }'
    done
    check "$i: no NaN or inf in the report" lacks -i -E 'nan|inf' "order-$i.txt"
done
check "the model's table has no integrator column" lacks integrator order-model.csv
check "another's table names it last" \
    [ "$(cut -d, -f11 order-rk4.csv | sort -u | tr '\n' ' ')" = "integrator rk4 " ]

# Nothing lands at a quarter of the step within the step limit: no order, in words.
printf 'electrons = 10\n' >short.valtrune
run --run short.valtrune --check-step --max-steps 400 --jobs 3 >short.txt 2>/dev/null
check "none landed at dt/4: exit 0" [ $? = 0 ]
check "none landed at dt/4: all given up there" \
    [ "$(grep '^ *given up ' short.txt | tr -s ' ' | sed 's/^ //')" = "given up 0 3 10" ]
for q in final hit; do
    check "none landed at dt/4: no order of the $q energy, in words" grep -qx \
        "$q energy of a landed electron: no order, no electron landed with it at all three steps" \
        short.txt
done
check "none landed at dt/4: no NaN or inf" lacks -i -E 'nan|inf' short.txt

# Ctrl+C (SIGINT) or SIGTERM once the check is under way (its first progress line has come),
# on workers and in this process: 128 + the signal, said so, nothing written (an output that
# was there before stays as it was), no worker left.
printf 'electrons = 200000\n' >long.valtrune
for jobs in 3 1; do
    for sig in INT TERM; do
        what="SIG$sig, --jobs $jobs"
        echo old >long.csv
        rm -f err.fifo long.err && mkfifo err.fifo
        env -u DISPLAY -u WAYLAND_DISPLAY "$program" --run long.valtrune --check-step --progress \
            --csv long.csv --jobs $jobs >long.out 2>err.fifo &
        parent=$!
        exec 3<err.fifo
        first=""
        while IFS= read -r line <&3; do
            case $line in check-step:*) first=$line && break ;; esac
        done
        workers=$(ps -o pid= --ppid $parent | tr -s ' \n' ' ')
        check "$what: the check was under way" [ -n "$first" ]
        [ "$jobs" = 1 ] || check "$what: on its workers" [ "$(echo $workers | wc -w)" = 3 ]
        kill -$sig $parent
        wait $parent
        code=$?
        cat <&3 >long.err
        exec 3<&-
        check "$what: exit code" [ "$code" = $((128 + $(kill -l $sig))) ]
        check "$what: said so" grep -qx 'valtrune: interrupted: nothing written' long.err
        check "$what: the output file unchanged" [ "$(cat long.csv)" = old ]
        check "$what: no printout" [ ! -s long.out ]
        check "$what: no worker left" [ -z "$(running $workers)" ]
        check "$what: no temporary file left" [ "$(ls -A | grep -c '^\.\|tmp')" = 0 ]
    done
done

# Refusals: exit 2 and the reason.
while IFS='|' read -r name args message; do
    # shellcheck disable=SC2086 # the arguments are words
    run $args >/dev/null 2>refused.txt
    code=$?
    check "refused, $name: exit 2" [ "$code" = 2 ]
    check "refused, $name: the reason" grep -qF -- "$message" refused.txt
done <<'END'
without --run|--check-step|--check-step goes with --run
with --sweep|--run base.valtrune --check-step --sweep electrons=1,2|--check-step goes with --run
with a part|--run base.valtrune --check-step --part 0/2 --save-part x.part|--check-step goes with --run
twice|--run base.valtrune --check-step --check-step|--check-step is given twice
END

finish
