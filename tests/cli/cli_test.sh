#!/usr/bin/env bash
# The command line without a display: the batch run of the defaults, its files and exit
# codes, a file that fails, a run that ends with an arithmetic error, --help and --version.
#   cli_test.sh VALTRUNE WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
program=$1
work=$2
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
# No display of any kind: the program must not need one.
run() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" "$@" >out.txt 2>err.txt; echo $? >code.txt; }
code() { [ "$(cat code.txt)" = "$1" ]; }
has() { grep -q -- "$2" "$1"; }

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
check "arithmetic error: the message" has err.txt '^valtrune: Floating point division by zero$'
check "arithmetic error: the table so far is written" [ "$(head -1 zero.csv)" = "line,kind,number,angle_rad,electrons,in_ring,mean_final_energy_ev" ]
check "arithmetic error: the summary says so" has out.txt 'the run ended with an error'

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

summary
[ "$failures" = 0 ]
