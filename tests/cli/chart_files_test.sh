#!/usr/bin/env bash
# A sweep's chart as an SVG drawing and a PDF page from the command line: both valid and
# 160 x 100 mm with the curves in their colours, beside --png and to standard output; the same
# drawing from the merged parts of the sweep; the outputs' paths checked before any work;
# the refusals.
#   chart_files_test.sh VALTRUNE WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
program=$1
work=$2
chart_check="$here/../support/chart_check.py"
rm -rf "$work" && mkdir -p "$work" && cd "$work" || exit 1
run() { env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@"; }
# The three quantities' colours with one swept parameter: collectors, deflectors, ring.
colours=(000000 0000ff 2ca02c)

printf 'electrons = 30\ndeflection_voltage_v = 5\n' >base.valtrune
sweep=(--run base.valtrune --sweep deflection_voltage_v=2:8:4 --max-steps 20000)

run "${sweep[@]}" --png c.png --svg c.svg --pdf c.pdf --summary sum.csv >rows.txt 2>err.txt
check "all three charts: exit 0" [ $? = 0 ]
check "all three charts: nothing on standard error" [ ! -s err.txt ]
check "all three charts: the rows are printed" [ "$(wc -l <rows.txt)" = 5 ]
check "the PNG is a PNG" [ "$(head -c 4 c.png | od -An -c | tr -d ' ')" = '211PNG' ]
check "the SVG: valid, 160 x 100 mm, the curves' colours" \
    python3 "$chart_check" svg c.svg 160 100 "${colours[@]}"
check "the PDF: a 160 x 100 mm page with the curves' colours" \
    python3 "$chart_check" pdf c.pdf 160 100 "${colours[@]}"
check "xmllint reads the SVG" xmllint --noout c.svg

run "${sweep[@]}" --svg - >stdout.svg 2>err.txt
check "--svg -: exit 0" [ $? = 0 ]
check "--svg -: only the drawing on standard output" \
    python3 "$chart_check" svg stdout.svg 160 100 "${colours[@]}"
check "--svg -: the same drawing as the file's" cmp -s stdout.svg c.svg
run "${sweep[@]}" --pdf - >stdout.pdf 2>err.txt
check "--pdf -: exit 0" [ $? = 0 ]
check "--pdf -: only the page on standard output" \
    python3 "$chart_check" pdf stdout.pdf 160 100 "${colours[@]}"

# Two swept parameters: a colour per value of the second.
run --run base.valtrune --sweep deflection_voltage_v=2,6 --sweep plate_pairs=4,7 \
    --max-steps 20000 --svg two.svg --pdf two.pdf >/dev/null
check "two parameters: exit 0" [ $? = 0 ]
check "two parameters: the SVG has the values' colours" \
    python3 "$chart_check" svg two.svg 160 100 1f77b4 d62728
check "two parameters: the PDF has the values' colours" \
    python3 "$chart_check" pdf two.pdf 160 100 1f77b4 d62728

# The merged parts draw the whole sweep's chart.
for k in 0 1; do
    run "${sweep[@]}" --part $k/2 --save-part p$k.part >/dev/null
done
run --merge p1.part p0.part --svg merged.svg --pdf merged.pdf >/dev/null
check "merge: exit 0" [ $? = 0 ]
check "merge: the SVG is the whole sweep's" cmp -s merged.svg c.svg
check "merge: the PDF is valid" python3 "$chart_check" pdf merged.pdf 160 100 "${colours[@]}"
run --run base.valtrune --part 0/1 --save-part run.part --max-steps 20000 >/dev/null
run --merge run.part --svg r.svg >/dev/null 2>refused.txt
check "merge of a run's parts with --svg: exit 2" [ $? = 2 ]
check "merge of a run's parts with --svg: the reason" \
    grep -qF "the parts hold no paths: run them with --paths" refused.txt
check "merge of a run's parts with --svg: no drawing" [ ! -e r.svg ]

# Every output's path is checked before the sweep starts: a PDF in a missing folder stops it
# at once, and the SVG beside it is not written.
run "${sweep[@]}" --svg early.svg --pdf missing/c.pdf >rows.txt 2>err.txt
check "a missing folder: exit 4" [ $? = 4 ]
check "a missing folder: named" grep -qF 'missing/c.pdf' err.txt
check "a missing folder: no work done, no rows" [ ! -s rows.txt ]
check "a missing folder: no other output" [ ! -e early.svg ]
mkdir folder.svg
run "${sweep[@]}" --pdf ok.pdf --svg folder.svg >rows.txt 2>err.txt
check "an SVG named as a folder: exit 4" [ $? = 4 ]
check "an SVG named as a folder: the reason" grep -qF '"folder.svg": it is a folder' err.txt
check "an SVG named as a folder: no other output" [ ! -e ok.pdf ]

# The refusals (exit 2, before any work).
while IFS='|' read -r name args message; do
    # shellcheck disable=SC2086
    run $args >/dev/null 2>refused.txt
    code=$?
    check "refused, $name: exit 2" [ "$code" = 2 ]
    check "refused, $name: the reason" grep -qF -- "$message" refused.txt
done <<'ROWS'
--svg without a run|--svg x.svg|--svg writes a run's figure or a sweep's chart
--pdf without a run|--pdf x.pdf|--pdf writes a run's figure or a sweep's chart
--svg with a part|--run base.valtrune --sweep plate_pairs=4,5 --part 0/2 --save-part p.part --svg x.svg|a part writes a part file only
--pdf with --check-step|--run base.valtrune --check-step --pdf x.pdf|--check-step goes with --run
two outputs to standard output|--run base.valtrune --sweep plate_pairs=4,5 --svg - --pdf -|--svg and --pdf both ask for standard output
--svg given twice|--run base.valtrune --sweep plate_pairs=4,5 --svg a.svg --svg b.svg|--svg is given twice
--pdf without a value|--run base.valtrune --sweep plate_pairs=4,5 --pdf|--pdf needs a value
ROWS
check "refused: no drawing written" test ! -e x.svg -a ! -e x.pdf

run --help >help.txt
check "--help names --svg and --pdf" grep -qF -- '--svg CHART] [--pdf CHART]' help.txt

summary
[ "$failures" = 0 ]
