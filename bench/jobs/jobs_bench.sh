#!/bin/bash
# The default worker count against every fixed one: a run of the defaults with each ELECTRONS
# count, once without --jobs and once with each --jobs 1 ... nproc, the runs alternated, ROUNDS
# times. Prints every run's seconds, then per count the medians, the best fixed --jobs and how
# far the default is from it, and the speed-ups of --jobs 2 and --jobs nproc over --jobs 1.
#
#   jobs_bench.sh PROGRAM ROUNDS ELECTRONS...     (such as: jobs_bench.sh build/src/valtrune 5 100 4000 40000 400000)
#
# Not a test: the figures depend on the machine and its load (the load average is printed
# before and after).
set -eu
program=$1 rounds=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
processors=$(nproc)
grep -m1 'model name' /proc/cpuinfo
echo "$processors processors; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
seconds() {  # seconds ARGUMENTS...: one run's wall time
    local start end
    start=$(date +%s.%N)
    env -u DISPLAY -u WAYLAND_DISPLAY "$program" "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
for electrons in "$@"; do
    printf 'electrons = %s\n' "$electrons" >"$work/$electrons.valtrune"
done
for ((r = 1; r <= rounds; ++r)); do
    for electrons in "$@"; do
        for jobs in default $(seq "$processors"); do
            extra=()
            [ "$jobs" != default ] && extra=(--jobs "$jobs")
            s=$(seconds --run "$work/$electrons.valtrune" "${extra[@]}")
            echo "$electrons $jobs $s" | tee -a "$work/all"
        done
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "medians of $rounds rounds: electrons, --jobs, seconds"
for electrons in "$@"; do
    best="" bestS=""
    for jobs in default $(seq "$processors"); do
        s=$(awk -v e="$electrons" -v j="$jobs" '$1 == e && $2 == j {print $3}' "$work/all" | median)
        echo "$electrons $jobs $s"
        eval "m_$jobs=$s"
        if [ "$jobs" != default ] && { [ -z "$bestS" ] || [ "$(echo "$s < $bestS" | bc)" = 1 ]; }; then
            best=$jobs bestS=$s
        fi
    done
    echo "$electrons electrons: best fixed --jobs $best ($bestS s); default $m_default s, $(echo "scale=3; $m_default / $bestS" | bc) x the best;" \
        "--jobs 2 / --jobs 1 = $(echo "scale=3; $m_2 / $m_1" | bc);" \
        "--jobs 1 / --jobs $processors = $(echo "scale=2; $m_1 / $(eval echo "\$m_$processors")" | bc)"
done
