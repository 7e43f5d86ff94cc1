#!/usr/bin/env bash
# The command line without a display: the batch run of the defaults, its files and exit
# codes, a file that fails, a run that ends with an arithmetic error, --help and --version.
#   cli_test.sh VALTRUNE WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
has() { grep -q -- "$2" "$1"; }
hasline() { grep -qxF -- "$2" "$1"; }  # a whole line, as written

cp "$here/../support/defaults.valtrune" defaults.valtrune
run --run defaults.valtrune --png run.png --csv run.csv
check "defaults: exit 0" code 0
check "defaults: a totals line" grep -Eq '^ +total +100 +100.0 %' out.txt
check "defaults: the summary" has out.txt '^100 emitted, 100 on plates$'
check "defaults: CSV header" [ "$(head -1 run.csv)" = "line,kind,number,angle_rad,electrons,in_ring,mean_final_energy_ev" ]
check "defaults: CSV has 20 lines" [ "$(wc -l <run.csv)" = 21 ]
electrons_in() {  # the sum of a CSV file's electrons column
    local sum=0 line kind number angle electrons rest
    while IFS=, read -r line kind number angle electrons rest; do
        [ "$line" = line ] || sum=$((sum + electrons))
    done <"$1"
    echo "$sum"
}
check "defaults: CSV counts add up to 100" [ "$(electrons_in run.csv)" = 100 ]
check "defaults: a 540 x 359 PNG" [ "$(python3 -c 'import struct,sys; d=open("run.png","rb").read(24); print(d[:8]==b"\x89PNG\r\n\x1a\n", *struct.unpack(">II", d[16:24]))')" = "True 540 359" ]

printf 'electrons = 1\nplate_pairs = 0\n' >zero.valtrune
run --run zero.valtrune --csv zero.csv
check "arithmetic error: exit 3" code 3
check "arithmetic error: the message and its cause" hasline err.txt 'valtrune: Floating point division by zero; cause: plate_pairs ("collectors/deflectors count [pcs]") is 0: the angle between plate lines, pi / 0, divides by zero'
check "arithmetic error: the table so far is written" [ "$(head -1 zero.csv)" = "line,kind,number,angle_rad,electrons,in_ring,mean_final_energy_ev" ]
check "arithmetic error: the summary says so" has out.txt 'the run ended with an error'

# The known causes of arithmetic errors, after the model's own message; the exit code is the
# error's. One setup a line: name | exit code | file | options | standard error's line.
radii='emitter_radius_mm ("emitter radius [mm]") and accelerator_radius_mm ("accelerator radius [mm]")'
while IFS='|' read -r name exit file options line; do
    printf '%b' "$file" >cause.valtrune
    # shellcheck disable=SC2086
    run --run cause.valtrune $options
    check "cause, $name: exit $exit" code "$exit"
    check "cause, $name: the message and its cause" hasline err.txt "$line"
done <<EOF
equal radii|3|electrons = 2\naccelerator_radius_mm = 25\n|--jobs 1|valtrune: Floating point division by zero; cause: $radii are equal (25): the radial field divides by the logarithm of their ratio, ln 1 = 0
emitter radius 0, on two workers|3|electrons = 1000\nemitter_radius_mm = 0\n|--jobs 2|valtrune: Floating point division by zero; cause: emitter_radius_mm ("emitter radius [mm]") is 0: the radial field's ratio of the radii, or its logarithm, divides by zero
both radii 0, a part|3|electrons = 4\nemitter_radius_mm = 0\naccelerator_radius_mm = 0\n|--part 0/2 --save-part p.part|valtrune: Invalid floating point operation; cause: $radii are both 0: the radial field's ratio of the radii is 0 / 0
radii of opposite signs|3|electrons = 1\naccelerator_radius_mm = -50\n||valtrune: Invalid floating point operation; cause: $radii have opposite signs (25 and -50): the radial field takes the logarithm of their negative ratio
negative emission energy|2|electrons = 1\nemission_energy_ev = -0.5\n||valtrune: "cause.valtrune", line 2: emission_energy_ev = -0.5: Invalid floating point operation; cause: emission_energy_ev ("emission energy [eV]") is negative (-0.5): the emission speed is the square root of a negative number
EOF
printf 'electrons = 2\n' >causes.valtrune
run --run causes.valtrune --sweep plate_pairs=0,10 --sweep emission_energy_ev=-1,0.5 --jobs 1
check "causes of a sweep: exit 3" code 3
check "causes of a sweep: a case's run" hasline err.txt 'valtrune: plate_pairs = 0, emission_energy_ev = 0.5: Floating point division by zero; cause: plate_pairs ("collectors/deflectors count [pcs]") is 0: the angle between plate lines, pi / 0, divides by zero'
check "causes of a sweep: a case not run" hasline err.txt 'valtrune: plate_pairs = 10, emission_energy_ev = -1: Invalid floating point operation; cause: emission_energy_ev ("emission energy [eV]") is negative (-1): the emission speed is the square root of a negative number'
check "causes of a sweep: one line a case with a known cause" [ "$(wc -l <err.txt)" = 3 ]
check "causes of a sweep: the table as it was" has out.txt ' Floating point division by zero$'
printf 'electrons = 2\nplate_pairs = 0\n' >zero.valtrune
run --run zero.valtrune --part 0/2 --save-part zero0.part
run --run zero.valtrune --part 1/2 --save-part zero1.part
run --merge zero0.part zero1.part
check "cause at a merge: exit 3" code 3
check "cause at a merge: the part's setup gives it" has err.txt '^valtrune: Floating point division by zero; cause: plate_pairs '

# Setups that run but cannot mean what the user wants: a warning a line on standard error,
# before the run, and the exit code the run's own.
printf 'electrons = -3\ntime_step_ns = 0\nsensitivity_rad = -0.01\ncollectors_start_radius_mm = 50\n' >warn.valtrune
run --run warn.valtrune --max-steps 1000
check "warnings: exit 0, as without them" code 0
check "warnings: the run's summary" has out.txt '^0 emitted, 0 on plates$'
check "warnings: one line each" [ "$(grep -c '^valtrune: warning: ' err.txt)" = 4 ]
check "warnings: nothing else on standard error" [ "$(wc -l <err.txt)" = 4 ]
check "warnings: the ring" hasline err.txt 'valtrune: warning: collectors_start_radius_mm ("collectors start radius [mm]") is 50, not below collectors_end_radius_mm ("collectors end radius [mm]"), 48: the ring of plates is empty, so there is no deflection field'
check "warnings: the time step, with the step limit" hasline err.txt "valtrune: warning: time_step_ns (\"time step (ds=v*dt) [ns]\") is 0: no electron moves; one emitted off a plate line's angle never lands, and every such flight is given up after 1000 steps"
check "warnings: the electron count" hasline err.txt 'valtrune: warning: electrons ("# of emmited electrons") is negative (-3): no electron is emitted'
check "warnings: the sensitivity" hasline err.txt 'valtrune: warning: sensitivity_rad ("sensitivity [rad]") is negative (-0.01): no electron can land on a plate, so every flight is given up after 1000 steps'
printf 'electrons = 2\nsensitivity_rad = 0\n' >nothing.valtrune
run --run nothing.valtrune --max-steps 50 --csv nothing.csv
check "a setup where nothing lands: exit 0" code 0
check "a setup where nothing lands: the warning" has err.txt '^valtrune: warning: sensitivity_rad .* given up after 50 steps$'
check "a setup where nothing lands: the run's summary" has out.txt '^2 emitted, 0 on plates, 2 given up before reaching a plate$'
printf 'electrons = 2\ntime_step_ns = -0.08\n' >back.valtrune
run --run back.valtrune --check-step --max-steps 50
check "warnings of the step check: once, for its setup" [ "$(grep -c '^valtrune: warning: time_step_ns .* is negative (-0.08): the motion runs backwards in time$' err.txt)" = 1 ]
printf 'electrons = -1\n' >sweep.valtrune
run --run sweep.valtrune --sweep sensitivity_rad=0,0.01 --jobs 1 --max-steps 50
check "warnings of a sweep: exit 0" code 0
check "warnings of a sweep: what every case shares, once" [ "$(grep -c '^valtrune: warning: electrons ' err.txt)" = 1 ]
check "warnings of a sweep: the others for their case" hasline err.txt 'valtrune: warning: sensitivity_rad = 0: sensitivity_rad ("sensitivity [rad]") is 0: no electron can land on a plate, so every flight is given up after 50 steps'
check "warnings of a sweep: no more" [ "$(wc -l <err.txt)" = 2 ]

printf 'electrons = 1\nemission_energy_ev = 1e4932\n' >huge.valtrune
run --run huge.valtrune
check "a value that converts but is not accepted: exit 2" code 2
check "a value that converts but is not accepted: file, line, key" has err.txt '^valtrune: "huge.valtrune", line 2: emission_energy_ev = 1e4932: Floating point overflow$'

# Plates whose ends overflow at the drawing's zoom: the electrodes are drawn, and their error
# reported before anything flies, only where a picture is asked for.
printf 'electrons = 0\ncollectors_end_radius_mm = 1e4932\n' >undrawable.valtrune
run --run undrawable.valtrune
check "electrodes that cannot be drawn, no picture: exit 0" code 0
check "electrodes that cannot be drawn, no picture: the summary" has out.txt '^0 emitted, 0 on plates$'
run --run undrawable.valtrune --png undrawable.png
check "electrodes that cannot be drawn, a picture: exit 2" code 2
check "electrodes that cannot be drawn, a picture: the reason" has err.txt '^valtrune: "undrawable.valtrune": Floating point overflow$'
check "electrodes that cannot be drawn, a picture: nothing written" [ ! -e undrawable.png ]
run --run undrawable.valtrune --part 0/1 --save-part undrawable.part
check "electrodes that cannot be drawn, a part: exit 0" code 0
run --merge undrawable.part --csv undrawable.csv
check "electrodes that cannot be drawn, a merge without a picture: exit 0" code 0
check "electrodes that cannot be drawn, a merge without a picture: the table" [ -s undrawable.csv ]
run --merge undrawable.part --png undrawable.png
check "electrodes that cannot be drawn, a merge with a picture: exit 2" code 2
check "electrodes that cannot be drawn, a merge with a picture: the reason" has err.txt '^valtrune: "undrawable.part": Floating point overflow$'

printf 'electrons = 1\nplate_pairs = ten\n' >bad.valtrune
run --run bad.valtrune --csv bad.csv
check "bad file: exit 2" code 2
check "bad file: file, line and reason" has err.txt "^valtrune: \"bad.valtrune\", line 2: 'ten' is not a valid integer value$"
check "bad file: nothing written" [ ! -e bad.csv ]

run --run missing.valtrune
check "missing file: exit 2" code 2
check "missing file: the reason" has err.txt 'Cannot read "missing.valtrune"'

run --run defaults.valtrune --max-steps 0
check "--max-steps 0: exit 2" code 2
run --bogus
check "unknown option: exit 2" code 2
run
check "the windows without a display: exit 2" code 2
check "the windows without a display: says so and names --run" has err.txt "^valtrune: the windows need a display.*'valtrune --run FILE' runs without one$"
run --help
check "--help: exit 0" code 0
check "--help: names --run" has out.txt '--run FILE'
check "--help: ends with the exit codes" has out.txt '5 a worker process died'
check "--help: its last line a sentence with its line break" [ "$(tail -c 3 out.txt | od -An -c | tr -d ' ')" = ').\n' ]
run --run defaults.valtrune --csv a.csv --csv b.csv
check "an option given twice: exit 2" code 2
check "an option given twice: says so" has err.txt '^valtrune: --csv is given twice$'
run --run defaults.valtrune --max-steps 99999999999999999999999
check "--max-steps too large: says so and gives the largest" has err.txt 'too large: the largest is 9223372036854775807'
# No application object, so no platform plugin and none of its messages.
run --run defaults.valtrune
check "a batch run prints nothing on standard error" [ ! -s err.txt ]
if [ -w /dev/full ]; then
    env -u DISPLAY "$program" --run defaults.valtrune >/dev/full 2>err.txt
    echo $? >code.txt
    check "standard output full: exit 4" code 4
    check "standard output full: says so" has err.txt 'cannot write the results to standard output'
fi
run --version
check "--version" has out.txt '^valtrune [0-9]'

finish
