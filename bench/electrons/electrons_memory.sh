#!/bin/bash
# The memory and time of --electrons: a run of the defaults with ELECTRONS electrons on JOBS
# workers, with and without --electrons, for each program given, alternating, ROUNDS times.
# Prints each run's peak resident size (the largest of the program and its workers, as GNU
# time reports it) and seconds, then the medians and the bytes an electron costs.
#
#   electrons_memory.sh ELECTRONS JOBS ROUNDS PROGRAM...
#
# Not a test: the figures depend on the machine and its load.
set -eu
electrons=$1 jobs=$2 rounds=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'electrons = %s\n' "$electrons" >"$work/run.valtrune"
grep -m1 'model name' /proc/cpuinfo
echo "$electrons electrons, --jobs $jobs, $rounds rounds"
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
for ((r = 1; r <= rounds; ++r)); do
    for p in "$@"; do
        for mode in plain electrons; do
            extra=()
            [ "$mode" = electrons ] && extra=(--electrons "$work/out.csv")
            /usr/bin/time -f '%M %e' -o "$work/t" "$p" --run "$work/run.valtrune" --jobs "$jobs" \
                "${extra[@]}" >/dev/null
            read -r kb s <"$work/t"
            echo "$p $mode $kb $s" | tee -a "$work/all"
            rm -f "$work/out.csv"
        done
    done
done
echo "medians: program, mode, peak resident KB, seconds"
for p in "$@"; do
    for mode in plain electrons; do
        kb=$(awk -v p="$p" -v m=$mode '$1 == p && $2 == m {print $3}' "$work/all" | median)
        s=$(awk -v p="$p" -v m=$mode '$1 == p && $2 == m {print $4}' "$work/all" | median)
        echo "$p $mode $kb KB $s s"
        [ "$mode" = plain ] && plainKb=$kb
    done
    awk -v a="$plainKb" -v b="$kb" -v n="$electrons" \
        'BEGIN {printf "%s: %.1f bytes an electron, peak with --electrons %.2f x without\n", "'"$p"'", (b - a) * 1024 / n, b / a}'
done
