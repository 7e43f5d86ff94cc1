#!/usr/bin/env bash
# A run split over a real Slurm: a 4-task job array flies one block of electrons each and saves
# a part file, a merge job that waits for the array (afterok) merges them, and what the merge
# prints and writes must be byte for byte what a single run prints and writes.
#   slurm_test.sh VALTRUNE WORKDIR
# It starts a throw-away Slurm of its own as root: munged with a fresh key, slurmctld and slurmd
# on this host, everything (key, socket, slurm.conf, state, spool, logs, pid files) in one temp
# folder, the clients pointed at it by SLURM_CONF, traffic on 127.0.0.1 only; it writes nothing
# under /etc, /run or /var. The daemons are stopped by their process ids at exit.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
give_up() {  # give_up: prints the daemons' output and ends the test as failed
    local log
    for log in "$tmp"/log/*.out; do  # what each wrote to stdout and stderr: its log and more
        [ -s "$log" ] || continue
        echo "--- $log (last 40 lines)"
        tail -n 40 "$log"
    done
    summary
    exit 1
}

# The daemons run as root (SlurmUser=root, munged's socket owned by root): CI runs as root.
check "running as root (munged, slurmctld and slurmd are started as root)" [ "$(id -u)" = 0 ]
missing=""
for tool in munged mungekey munge unmunge slurmctld slurmd sbatch scontrol scancel sinfo squeue; do
    command -v "$tool" >/dev/null || missing="$missing $tool"
done
check "Slurm and munge installed (scripts/install-deps.sh)${missing:+, missing:$missing}" [ -z "$missing" ]
[ "$failures" = 0 ] || { summary; exit 1; }

# munged wants every folder above its socket searchable by all and writable by root alone, and
# the key's folder private: the temp folder is 0755, its munge/ 0700, its run/ 0755. A short
# path: a unix socket's path has at most 107 bytes.
tmp=$(mktemp -d /tmp/valtrune-slurm.XXXXXX) || exit 1
chmod 755 "$tmp"
mkdir -m 700 "$tmp/munge"
mkdir -m 755 "$tmp/run" "$tmp/log" "$tmp/state" "$tmp/spool"
socket=$tmp/run/munge.socket
export SLURM_CONF=$tmp/slurm.conf
unset SLURM_JOB_ID SLURM_JOBID  # should this itself run inside a Slurm job
# No display of any kind, as on a cluster's node; the jobs get this environment from sbatch.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
munged_pid="" slurmctld_pid="" slurmd_pid="" jobs=()

stop() {  # stop PID NAME: SIGTERM, up to 15 s to end, then SIGKILL; that process only
    local pid=$1 _
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 150); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    echo "$2 (pid $pid) did not end on SIGTERM; killing it"
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}
cleanup() {
    local deadline
    # Jobs still queued or running (a failure or a time-out) are cancelled first: a job's
    # slurmstepd outlives slurmd, so it must end while slurmctld and slurmd still run.
    if [ ${#jobs[@]} -gt 0 ] && [ -n "$slurmctld_pid" ]; then
        scancel "${jobs[@]}" 2>/dev/null
        deadline=$((SECONDS + 20))
        while [ $SECONDS -lt $deadline ]; do
            [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
            sleep 0.2
        done
        # Each step's slurmstepd listens on a socket in the spool folder until it ends.
        deadline=$((SECONDS + 10))
        while [ $SECONDS -lt $deadline ]; do
            [ -z "$(find "$tmp/spool" -maxdepth 1 -type s)" ] && break
            sleep 0.2
        done
    fi
    stop "$slurmd_pid" slurmd
    stop "$slurmctld_pid" slurmctld
    stop "$munged_pid" munged
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# munged in the foreground, run in the background of this shell: $! is its process id.
mungekey --create --keyfile="$tmp/munge/munge.key" >"$tmp/log/mungekey.out" 2>&1
munged --foreground --key-file="$tmp/munge/munge.key" --socket="$socket" \
    --pid-file="$tmp/munge/munged.pid" --log-file="$tmp/log/munged.log" \
    --seed-file="$tmp/munge/munged.seed" </dev/null >"$tmp/log/munged.out" 2>&1 &
munged_pid=$!
munge_works() { munge -n -S "$socket" 2>/dev/null | unmunge -S "$socket" >/dev/null 2>&1; }
deadline=$((SECONDS + 10))
while [ $SECONDS -lt $deadline ]; do
    munge_works && break
    kill -0 "$munged_pid" 2>/dev/null || break
    sleep 0.1
done
check "munged starts and its socket answers" munge_works
[ "$failures" = 0 ] || give_up

# Two free ports on the loopback for slurmctld and slurmd, so that a Slurm of the machine's own
# (on 6817 and 6818) is no obstacle.
read -r ctld_port slurmd_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')
host=$(hostname -s)
cat >"$SLURM_CONF" <<END
ClusterName=valtrunetest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/run/slurmctld.pid
SlurmdPidFile=$tmp/run/slurmd.pid
SlurmctldLogFile=$tmp/log/slurmctld.log
SlurmdLogFile=$tmp/log/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
ReturnToService=2
MailProg=/bin/true
# Finished jobs stay in slurmctld's memory for an hour: scontrol show job reads their ExitCode.
MinJobAge=3600
# A merge whose array failed is cancelled instead of waiting for ever.
DependencyParameters=kill_invalid_depend
NodeName=$host NodeAddr=127.0.0.1 CPUs=$(nproc) RealMemory=100 State=UNKNOWN
PartitionName=debug Nodes=$host Default=YES MaxTime=10 State=UP
END

slurmctld -D -c </dev/null >"$tmp/log/slurmctld.out" 2>&1 &
slurmctld_pid=$!
ctld_up() { scontrol ping 2>/dev/null | grep -q 'is UP'; }
deadline=$((SECONDS + 30))
while [ $SECONDS -lt $deadline ]; do
    ctld_up && break
    kill -0 "$slurmctld_pid" 2>/dev/null || break
    sleep 0.2
done
check "slurmctld starts and answers scontrol ping" ctld_up
[ "$failures" = 0 ] || give_up

slurmd -D -N "$host" </dev/null >"$tmp/log/slurmd.out" 2>&1 &
slurmd_pid=$!
deadline=$((SECONDS + 60))
while [ $SECONDS -lt $deadline ]; do
    [ "$(sinfo -h -o %t 2>/dev/null)" = idle ] && break
    kill -0 "$slurmd_pid" 2>/dev/null || break
    sleep 0.2
done
check "slurmd starts and the node is idle" [ "$(sinfo -h -o %t 2>/dev/null)" = idle ]
[ "$failures" = 0 ] || give_up

# The parameter window's defaults with 200 electrons, as in the command-line test.
sed 's/^electrons = .*/electrons = 200/' "$here/../support/defaults.valtrune" >params.valtrune
"$program" --run params.valtrune --csv single.csv --png single.png >single.txt 2>single.err
check "single run: exit 0" [ $? = 0 ]

quoted=$(printf %q "$program")  # bash quoting, hence bash scripts
cat >part.sh <<END
#!/bin/bash
# One task of the array: the task's block of electrons, saved as a part file.
exec $quoted --run params.valtrune --part "\$SLURM_ARRAY_TASK_ID/\$SLURM_ARRAY_TASK_COUNT" \\
    --save-part "part\$SLURM_ARRAY_TASK_ID.part"
END
cat >merge.sh <<END
#!/bin/bash
# After the whole array: the parts merged into the table, the CSV and the picture.
exec $quoted --merge part*.part --csv merged.csv --png merged.png >merged.txt
END
array=$(sbatch --parsable --array=0-3 --chdir="$work" --output="$work/part%a.slurm.out" \
    --job-name=valtrune-part --ntasks=1 --cpus-per-task=1 --time=5 part.sh 2>sbatch.err)
check "sbatch takes the array" [ -n "$array" ]
[ -n "$array" ] && jobs+=("$array")
merge=$(sbatch --parsable --dependency="afterok:$array" --chdir="$work" \
    --output="$work/merge.slurm.out" --job-name=valtrune-merge --ntasks=1 --time=5 \
    merge.sh 2>>sbatch.err)
check "sbatch takes the merge job" [ -n "$merge" ]
[ -n "$merge" ] && jobs+=("$merge")
[ "$failures" = 0 ] || { cat sbatch.err; give_up; }

job_field() {  # job_field JOB FIELD: FIELD of each of JOB's records (an array has one a task)
    scontrol -o show job "$1" 2>/dev/null | grep -o " $2=[^ ]*" | cut -d= -f2-
}
deadline=$((SECONDS + 120))
while [ $SECONDS -lt $deadline ]; do
    case $(job_field "$merge" JobState) in
        COMPLETED | FAILED | CANCELLED | TIMEOUT | NODE_FAIL | OUT_OF_MEMORY | BOOT_FAIL | DEADLINE)
            break ;;
    esac
    sleep 0.2
done
check "the merge job has COMPLETED" [ "$(job_field "$merge" JobState)" = COMPLETED ]
counted() { sort | uniq -c | tr -s ' ' | tr '\n' ' '; }  # "A A B" -> " 2 A 1 B "
check "the array's 4 tasks have COMPLETED" [ "$(job_field "$array" JobState | counted)" = " 4 COMPLETED " ]
check "the array's 4 tasks' exit codes are 0:0" [ "$(job_field "$array" ExitCode | counted)" = " 4 0:0 " ]
check "the array's 4 part files" [ -s part0.part -a -s part1.part -a -s part2.part -a -s part3.part ]
check "the merge job's exit code is 0:0" [ "$(job_field "$merge" ExitCode)" = 0:0 ]
check "merged table and summary = the single run's" cmp single.txt merged.txt
check "merged CSV = the single run's" cmp single.csv merged.csv
check "merged PNG = the single run's" cmp single.png merged.png
if [ "$failures" != 0 ]; then
    for f in single.err part*.slurm.out merge.slurm.out; do
        [ -s "$f" ] && { echo "--- $f"; cat "$f"; }
    done
    scontrol -o show job "$array" 2>/dev/null
    scontrol -o show job "$merge" 2>/dev/null
    give_up
fi
finish
