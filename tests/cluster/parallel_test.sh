#!/usr/bin/env bash
# A run split with GNU parallel: four parts flown side by side, each saved as a part file, then
# merged; what the merge prints and writes must be byte for byte what a single run does. And a
# sweep's parts the same way: merged, they are the sweep run at once.
#   parallel_test.sh VALTRUNE WORKDIR
#
# Not tested here (no network), the same over several machines: --sshlogin lists them (4/ is
# the number of jobs on each, : is this machine), --basefile copies the parameter file to each
# once, --return fetches each part file back and --cleanup removes what was copied. VALTRUNE
# must be at the same path on every machine:
#   parallel --will-cite --sshlogin 4/node1,4/node2,: --workdir ... --basefile params.valtrune \
#       --return 'part{}.part' --cleanup \
#       VALTRUNE --run params.valtrune --part {}/4 --save-part 'part{}.part' ::: 0 1 2 3
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
installed() { command -v "$1" >/dev/null; }
check "GNU parallel installed (scripts/install-deps.sh)" installed parallel
[ "$failures" = 0 ] || { summary; exit 1; }
# No display of any kind.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

# The parameter window's defaults with 200 electrons, as in the command-line test.
sed 's/^electrons = .*/electrons = 200/' "$here/../support/defaults.valtrune" >params.valtrune
"$program" --run params.valtrune --csv single.csv --png single.png >single.txt 2>single.err
check "single run: exit 0" [ $? = 0 ]

# --will-cite: no citation notice to wait on (there is no standard input in CI); PARALLEL_HOME:
# its files in the work folder, not in ~/.parallel. parallel's exit code is the number of jobs
# that failed; the job log has each one's.
# shellcheck disable=SC2016 # $VALTRUNE is for the shell that parallel starts for each job
VALTRUNE=$program PARALLEL_HOME=$PWD/parallel-home parallel --will-cite --joblog joblog.txt \
    '"$VALTRUNE" --run params.valtrune --part {}/4 --save-part part{}.part' ::: 0 1 2 3 \
    </dev/null >parallel.out 2>&1
check "parallel: the 4 parts exit 0" [ $? = 0 ]
check "parallel: the 4 part files" [ -s part0.part -a -s part1.part -a -s part2.part -a -s part3.part ]
"$program" --merge part*.part --csv merged.csv --png merged.png >merged.txt 2>merged.err
check "merge: exit 0" [ $? = 0 ]
check "merged table and summary = the single run's" cmp single.txt merged.txt
check "merged CSV = the single run's" cmp single.csv merged.csv
check "merged PNG = the single run's" cmp single.png merged.png

# A sweep the same way: its parts on GNU parallel, merged = the sweep in one command.
sweep=(--sweep deflection_voltage_v=1:9:5 --sweep plate_pairs=6,10 --max-steps 20000)
"$program" --run params.valtrune "${sweep[@]}" --summary sweep.csv --csv sweep-long.csv \
    >sweep.txt 2>sweep.err
check "single sweep: exit 0" [ $? = 0 ]
# shellcheck disable=SC2016
VALTRUNE=$program PARALLEL_HOME=$PWD/parallel-home parallel --will-cite --joblog sweeplog.txt \
    '"$VALTRUNE" --run params.valtrune --sweep deflection_voltage_v=1:9:5 --sweep plate_pairs=6,10 --max-steps 20000 --part {}/3 --save-part sweep{}.part' \
    ::: 0 1 2 </dev/null >>parallel.out 2>&1
check "parallel: the 3 sweep parts exit 0" [ $? = 0 ]
"$program" --merge sweep2.part sweep0.part sweep1.part --summary msweep.csv --csv msweep-long.csv \
    >msweep.txt 2>>merged.err
check "sweep merge: exit 0" [ $? = 0 ]
check "merged sweep rows = the single sweep's" cmp sweep.txt msweep.txt
check "merged sweep summary = the single sweep's" cmp sweep.csv msweep.csv
check "merged sweep long table = the single sweep's" cmp sweep-long.csv msweep-long.csv
if [ "$failures" != 0 ]; then
    for f in single.err sweep.err joblog.txt sweeplog.txt parallel.out merged.err; do
        [ -s "$f" ] && { echo "--- $f"; cat "$f"; }
    done
fi
finish
