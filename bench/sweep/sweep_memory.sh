#!/bin/bash
# The memory and time of a sweep's parent: a sweep of the defaults with one electron a case,
# deflection_voltage_v=0:20:CASES for each count of cases given, on --jobs 1 and on the
# default workers, with and without the long table (--csv), for each program given,
# alternating, ROUNDS times. Prints each run's peak resident size (as GNU time reports it: the
# largest of the program and its workers; a worker flying one electron stays small, so it is
# the parent's from some thousand cases on) and seconds, then the medians and the bytes a case
# costs between the smallest and the largest count.
#
#   sweep_memory.sh ROUNDS PROGRAM... [-- CASES...]     (CASES: 1000 10000 100000 unless given)
#
# SWEEP_EXTRA adds options to every run: SWEEP_EXTRA='--max-steps 100' cuts every flight short,
# so that the time is mostly the parent's.
#
# Not a test: the figures depend on the machine and its load.
set -eu
rounds=$1
shift
programs=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do
    programs+=("$1")
    shift
done
[ $# -gt 0 ] && shift
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(1000 10000 100000)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$(cd "$(dirname "$0")/../.." && pwd)
grep -v '^electrons' "$root/tests/support/defaults.valtrune" >"$work/run.valtrune"
echo 'electrons = 1' >>"$work/run.valtrune"
grep -m1 'model name' /proc/cpuinfo
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) processors, $rounds rounds${SWEEP_EXTRA:+, $SWEEP_EXTRA}"
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
for ((r = 1; r <= rounds; ++r)); do
    for n in "${counts[@]}"; do
        for jobs in 1 default; do
            for mode in summary csv; do
                for p in "${programs[@]}"; do
                    extra=(--summary "$work/s.csv")
                    [ "$mode" = csv ] && extra+=(--csv "$work/l.csv")
                    [ "$jobs" = 1 ] && extra+=(--jobs 1)
                    # shellcheck disable=SC2086 # SWEEP_EXTRA is words
                    /usr/bin/time -f '%M %e' -o "$work/t" "$p" --run "$work/run.valtrune" \
                        --sweep "deflection_voltage_v=0:20:$n" "${extra[@]}" ${SWEEP_EXTRA:-} >/dev/null
                    read -r kb s <"$work/t"
                    echo "$p $n $jobs $mode $kb $s" | tee -a "$work/all"
                    rm -f "$work/s.csv" "$work/l.csv"
                done
            done
        done
    done
done
echo "medians: program, cases, jobs, outputs, peak resident KB, seconds, microseconds a case"
for p in "${programs[@]}"; do
    for jobs in 1 default; do
        for mode in summary csv; do
            for n in "${counts[@]}"; do
                pick() { awk -v p="$p" -v n="$n" -v j="$jobs" -v m="$mode" -v c="$1" \
                    '$1 == p && $2 == n && $3 == j && $4 == m {print $c}' "$work/all" | median; }
                kb=$(pick 5) s=$(pick 6)
                awk -v p="$p" -v n="$n" -v j="$jobs" -v m="$mode" -v kb="$kb" -v s="$s" \
                    'BEGIN {printf "%s %s cases --jobs %s %s: %s KB %s s %.1f us a case\n", p, n, j, m, kb, s, s * 1e6 / n}'
                echo "$n $kb" >>"$work/kb-$jobs-$mode"
            done
            sort -n "$work/kb-$jobs-$mode" | awk -v p="$p" -v j="$jobs" -v m="$mode" \
                'NR == 1 {n0 = $1; k0 = $2} {n1 = $1; k1 = $2}
                 END {if (n1 > n0) printf "%s --jobs %s %s: %.0f bytes a case\n", p, j, m, (k1 - k0) * 1024 / (n1 - n0)}'
            rm -f "$work/kb-$jobs-$mode"
        done
    done
done
