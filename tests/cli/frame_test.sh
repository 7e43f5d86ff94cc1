#!/usr/bin/env bash
# A run's picture at another size (--size WxH) and zoom (--zoom Z): drawn as the trajectory
# window of that outer size draws it, its plot origin in the middle; the defaults give the
# stored window's picture, byte for byte; every split gives the same bytes; parts of other
# frames do not merge; and the command line refuses what is no frame.
#   frame_test.sh VALTRUNE WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
differ() { ! same "$1" "$2"; }
frame() { python3 "$here/../support/png_frame.py" "$@"; }
cp "$here/../support/defaults.valtrune" defaults.valtrune

run --help
check "the help names --size" grep -q -- '--size WxH' out.txt
check "the help names --zoom" grep -q -- '--zoom Z' out.txt

# The stored window's picture: the same with the defaults said aloud, and the bytes the
# program has always written for the defaults.
run --run defaults.valtrune --png plain.png
run --run defaults.valtrune --png said.png --size 540x359 --zoom 2000
check "the defaults said aloud: the same picture" same said.png plain.png
check_equal "the default picture's bytes" "$(sha256sum <plain.png | cut -d' ' -f1)" \
    "dafaa206026e5c60549c2e34f3cb9a92701b36de9e44743abe51fffd86533928"

# Sizes and zooms: the picture's size, the emitter circle (25 mm, red) of radius
# d = round(0.025 m * Z) around the middle, covering the columns cx - d ... cx + d - 1, and
# the picture the same as the middle of one larger by 2 * 7 pixels each way.
while read -r w h z; do
    d=$(python3 -c "print(round(0.025 * $z))")
    cx=$((w / 2)) cy=$((h / 2))
    run --run defaults.valtrune --png f.png --size "${w}x$h" --zoom "$z"
    check "${w}x$h at $z: exit 0" code 0
    box=$(frame box f.png ff0000)
    if ((cx - d >= 0 && cy - d >= 0 && cx + d - 1 < w && cy + d - 1 < h)); then
        check_equal "${w}x$h at $z: the emitter circle" "$box" \
            "$w $h $((cx - d)) $((cy - d)) $((cx + d - 1)) $((cy + d - 1))"
    else
        check_equal "${w}x$h at $z: the size" "$(echo "$box" | cut -d' ' -f1-2)" "$w $h"
    fi
    run --run defaults.valtrune --png big.png --size "$((w + 14))x$((h + 14))" --zoom "$z"
    check "${w}x$h at $z: the middle of a larger picture" frame inside f.png big.png 7 7
done <<'TABLE'
540 359 2000
540 359 1000
200 150 1000
801 601 3500
300 301 11000
64 48 2000
1 1 2000
TABLE

# Another size and zoom, split over workers and into parts: the same bytes.
opts=(--size 333x222 --zoom 1700)
run --run defaults.valtrune "${opts[@]}" --jobs 1 --png one.png --csv one.csv
run --run defaults.valtrune "${opts[@]}" --jobs 3 --png jobs.png --csv jobs.csv
check "333x222 at 1700: --jobs 3 gives the same picture" same jobs.png one.png
check "333x222 at 1700: --jobs 3 gives the same table" same jobs.csv one.csv
for k in 0 1 2; do
    run --run defaults.valtrune "${opts[@]}" --part $k/3 --save-part p$k.part
done
run --merge p2.part p0.part p1.part --png merged.png --csv merged.csv
check "333x222 at 1700: the merge of 3 parts gives the same picture" same merged.png one.png
check "333x222 at 1700: the merge of 3 parts gives the same table" same merged.csv one.csv
check "333x222 at 1700: not the default picture" differ one.png plain.png

# Parts of other frames do not make one picture.
while read -r other; do
    # shellcheck disable=SC2086 # the options are words
    run --run defaults.valtrune --part 0/3 --save-part q.part $other
    run --merge q.part p1.part p2.part --png none.png
    check "a part of '$other' among parts of 333x222 at 1700: exit 2" code 2
    check "a part of '$other': the reason" grep -q 'a picture of another size or zoom than "q.part"' err.txt
    check "a part of '$other': no picture" [ ! -e none.png ]
done <<'TABLE'
--size 333x223 --zoom 1700
--size 333x222 --zoom 1800
--zoom 1700
TABLE

# What is no frame: refused before any work.
while IFS='|' read -r args reason; do
    # shellcheck disable=SC2086
    run $args
    check "'$args': exit 2" code 2
    check "'$args': the reason" grep -qF -- "$reason" err.txt
done <<'TABLE'
--run defaults.valtrune --size 0x10|--size takes WxH
--run defaults.valtrune --size 10|--size takes WxH
--run defaults.valtrune --size 10x|--size takes WxH
--run defaults.valtrune --size x10|--size takes WxH
--run defaults.valtrune --size 10X10|--size takes WxH
--run defaults.valtrune --size -5x10|--size takes WxH
--run defaults.valtrune --size 32769x1|--size takes WxH
--run defaults.valtrune --size 5000x5000|--size 5000x5000 is too large
--run defaults.valtrune --zoom 999|--zoom takes a whole number of pixels per metre from 1000 to 11000
--run defaults.valtrune --zoom 11001|--zoom takes a whole number
--run defaults.valtrune --zoom 2e3|--zoom takes a whole number
--run defaults.valtrune --zoom 2000 --zoom 2000|--zoom is given twice
--merge p0.part --size 333x222|--size and --zoom go with --run
--size 540x359|--size and --zoom go with --run
--run defaults.valtrune --sweep electrons=1:2:2 --zoom 2000|--size and --zoom go with --run
--run defaults.valtrune --check-step --size 540x359|--size and --zoom go with --run
TABLE
finish
