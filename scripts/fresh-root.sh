#!/usr/bin/env bash
# A fresh Debian 12 (bookworm) root, for trying valtrune as a new machine would meet it. As
# root; needs debootstrap (apt-get install debootstrap).
#
#   scripts/fresh-root.sh make ROOT [MIRROR]   a minimal root (debootstrap --variant=minbase)
#                                              with the main, updates and security suites;
#                                              MIRROR defaults to http://deb.debian.org/debian
#   scripts/fresh-root.sh copy FROM ROOT       a copy of a root made before (faster than make)
#   scripts/fresh-root.sh run ROOT COMMAND...  runs COMMAND inside it (sh -c COMMAND...),
#                                              with /proc, /sys, /dev and /dev/pts mounted
#                                              for the command's time only
#   scripts/fresh-root.sh remove ROOT          removes it (never while something is mounted in it)
set -euo pipefail

usage() { sed -n '2,12s/^# \{0,1\}//p' "$0" >&2; exit 2; }
[ $# -ge 2 ] || usage
[ "$(id -u)" -eq 0 ] || { echo "$0: needs root (chroot, mount)" >&2; exit 2; }
what=$1
root=$2
shift 2

mounted() { grep -q " $(realpath -m -- "$1") " /proc/self/mounts; }
# A process of the command's that is still ending (an X server, say) keeps its mount busy for
# a moment: try again for a while.
unmount_all() {
    local m try
    for m in dev/pts dev sys proc; do
        for try in 1 2 3 4 5 6 7 8 9 10; do
            mounted "$root/$m" || break
            umount -R -- "$root/$m" 2>/dev/null || sleep 1
        done
        if mounted "$root/$m"; then echo "$0: cannot unmount $root/$m" >&2; fi
    done
}

case $what in
make)
    mirror=${1:-http://deb.debian.org/debian}
    [ ! -e "$root" ] || { echo "$0: $root exists already" >&2; exit 2; }
    debootstrap --variant=minbase bookworm "$root" "$mirror"
    security=http://deb.debian.org/debian-security
    cat >"$root/etc/apt/sources.list" <<END
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
END
    ;;
copy)
    [ $# -eq 1 ] || usage
    target=$1
    [ ! -e "$target" ] || { echo "$0: $target exists already" >&2; exit 2; }
    cp -a -- "$root" "$target"
    ;;
run)
    [ $# -ge 1 ] || usage
    cp -- /etc/resolv.conf "$root/etc/resolv.conf"
    trap unmount_all EXIT
    mount -t proc proc "$root/proc"
    # The whole of /sys, the cgroup file systems below it included: Slurm's slurmd will not
    # start without them.
    mount --rbind /sys "$root/sys"
    mount --make-rslave "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    chroot "$root" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 /bin/sh -c "$*"
    ;;
remove)
    for m in dev/pts dev sys proc; do
        if mounted "$root/$m"; then
            echo "$0: $root/$m is mounted; not removing" >&2
            exit 1
        fi
    done
    rm -rf --one-file-system -- "$root"
    ;;
*) usage ;;
esac
