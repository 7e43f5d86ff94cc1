#!/bin/bash
# The time and memory of a merge with the electrons' records: a run of ELECTRONS electrons
# (flights that end within a few steps, so that flying them is quick) saved as PARTS part files
# with --electrons, then merged with --electrons by each program given, alternating, ROUNDS
# times. The parts are made once, by the first program. Prints each merge's peak resident size
# and seconds, then the medians.
#
#   merge_electrons.sh ELECTRONS PARTS ROUNDS PROGRAM...
#
# Not a test: the figures depend on the machine and its load.
set -eu
electrons=$1 parts=$2 rounds=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'electrons = %s\nsensitivity_rad = 0.155\n' "$electrons" >"$work/run.valtrune"
grep -m1 'model name' /proc/cpuinfo
echo "$electrons electrons in $parts parts, $rounds rounds"
list=()
for ((k = 0; k < parts; ++k)); do
    "$1" --run "$work/run.valtrune" --part "$k/$parts" --save-part "$work/p$k.part" \
        --electrons "$work/p$k.el" >/dev/null
    rm -f "$work/p$k.el"
    list+=("$work/p$k.part")
done
du -cb "${list[@]}" | tail -1
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
for ((r = 1; r <= rounds; ++r)); do
    for p in "$@"; do
        /usr/bin/time -f '%M %e' -o "$work/t" "$p" --merge "${list[@]}" --electrons "$work/out.el" \
            >/dev/null
        read -r kb s <"$work/t"
        echo "$p $kb $s" | tee -a "$work/all"
        md5sum <"$work/out.el" | tee -a "$work/sums"
        rm -f "$work/out.el"
    done
done
echo "medians: program, peak resident KB, seconds"
for p in "$@"; do
    kb=$(awk -v p="$p" '$1 == p {print $2}' "$work/all" | median)
    s=$(awk -v p="$p" '$1 == p {print $3}' "$work/all" | median)
    echo "$p $kb KB $s s"
done
echo "distinct outputs: $(sort -u "$work/sums" | wc -l)"
