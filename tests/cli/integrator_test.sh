#!/usr/bin/env bash
# The integrators on the command line: every split of a run (--jobs, parts merged again)
# gives, byte for byte, what the single run gives with each integrator; a merge refuses parts
# of different integrators; the parameter file's key and --integrator choose the same one;
# unknown names are refused with the list; the hit's columns are there with another
# integrator than the model's and with --hit-points, and the model's output is as before
# without it.
#   integrator_test.sh VALTRUNE WORKDIR
set -u
CHECK_QUIET=1
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
run() { env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@"; }
differ() { ! cmp -s "$1" "$2"; }
lacks() { ! grep -q "$1" "$2"; }
columns() { head -1 "$1" | tr ',' '\n' | wc -l; }

printf 'electrons = 30\n' >a.valtrune

for i in model leapfrog rk4; do
    run --run a.valtrune --integrator $i --jobs 1 --csv $i.csv --electrons $i.el >$i.txt 2>$i.err
    check "$i: the single run ends well" [ $? = 0 ]
    for n in 2 5; do
        run --run a.valtrune --integrator $i --jobs $n --csv j.csv --electrons j.el >j.txt 2>j.err
        check "$i, --jobs $n: the printout" same j.txt $i.txt
        check "$i, --jobs $n: the CSV" same j.csv $i.csv
        check "$i, --jobs $n: the electrons" same j.el $i.el
    done
    for k in 0 1 2; do
        run --run a.valtrune --integrator $i --part $k/3 --save-part $i-$k.part --electrons - \
            >/dev/null 2>&1
    done
    run --merge $i-0.part $i-1.part $i-2.part --csv m.csv --electrons m.el >m.txt 2>m.err
    check "$i, parts merged: the exit code" [ $? = 0 ]
    check "$i, parts merged: the printout" same m.txt $i.txt
    check "$i, parts merged: the CSV" same m.csv $i.csv
    check "$i, parts merged: the electrons" same m.el $i.el
done

# The model's outputs keep their columns; the others say which integrator ran.
check "model: 17 columns of records" [ "$(columns model.el)" = 17 ]
check "model: the summary does not name it" lacks integrator model.txt
check "model: the table has no integrator column" lacks integrator model.csv
for i in leapfrog rk4; do
    check "$i: 21 columns of records" [ "$(columns $i.el)" = 21 ]
    check "$i: the summary names it" grep -q "; integrator $i\$" $i.txt
    check "$i: the table names it on every row" \
        [ "$(grep -c ",$i\$" $i.csv)" = "$(($(wc -l <$i.csv) - 1))" ]
    check "$i: other figures than the model's" differ $i.el model.el
done
# The first 17 cells of every row are the model's exactly when --hit-points adds the hit.
run --run a.valtrune --hit-points --jobs 3 --electrons hits.el >/dev/null 2>&1
check "--hit-points: 21 columns" [ "$(columns hits.el)" = 21 ]
check "--hit-points: the model's rows before the hit" \
    same <(cut -d, -f1-17 hits.el) model.el
check "--hit-points: a landed row has its hit, another none" \
    [ -z "$(awk -F, 'NR > 1 && (($17 == "landed") != ($18 != ""))' hits.el)" ]

# The step check with another integrator reads its records, hit's columns and all.
run --run a.valtrune --integrator rk4 --check-step --jobs 2 >check.txt 2>&1
check "--check-step --integrator rk4: exit code 0" [ $? = 0 ]
check "--check-step --integrator rk4: every electron landed at all three steps" \
    grep -q "^0 of 30 electrons did not land at any of the three steps" check.txt

# A merge refuses parts of different integrators.
run --merge model-0.part rk4-1.part model-2.part >/dev/null 2>mixed.err
check "mixed integrators: refused with exit code 2" [ $? = 2 ]
check "mixed integrators: the message" grep -q "another setup" mixed.err

# The parameter file's key: the same as the option; the option wins over the key.
printf 'electrons = 30\nintegrator = rk4\n' >k.valtrune
run --run k.valtrune --jobs 1 --csv k.csv --electrons k.el >k.txt 2>&1
check "integrator = rk4: as --integrator rk4" same k.el rk4.el
run --run k.valtrune --integrator model --jobs 1 --electrons k2.el >/dev/null 2>&1
check "--integrator model over the key" same k2.el model.el

# Names that are none.
for bad in euler RK4 ""; do
    run --run a.valtrune --integrator "$bad" >/dev/null 2>bad.err
    check "--integrator '$bad': exit code 2" [ $? = 2 ]
    check "--integrator '$bad': the list of names" grep -q "model, leapfrog, rk4" bad.err
done
printf 'integrator = euler\n' >bad.valtrune
run --run bad.valtrune >/dev/null 2>bad.err
check "integrator = euler in a file: exit code 2" [ $? = 2 ]
check "integrator = euler in a file: the line and the list" \
    grep -q 'line 1: integrator "euler" is not one of model, leapfrog, rk4' bad.err
printf 'integrator = rk4\nintegrator = rk4\n' >twice.valtrune
run --run twice.valtrune >/dev/null 2>twice.err
check "the key twice: exit code 2" [ $? = 2 ]
run --integrator rk4 >/dev/null 2>alone.err
check "--integrator without --run: exit code 2" [ $? = 2 ]

summary
[ "$failures" = 0 ]
