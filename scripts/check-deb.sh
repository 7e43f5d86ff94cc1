#!/usr/bin/env bash
# Installs a valtrune Debian package into a fresh Debian 12 root with apt-get (so that its
# declared dependencies, and only they, come in) and checks the installed program there: its
# version, a run without a display (printout, CSV and PNG), the refusal without a display, its
# files, and the windows starting under a virtual display. Removes the root afterwards. As
# root; needs debootstrap.
#
#   scripts/check-deb.sh PACKAGE.deb [BASE]
#
# BASE is a fresh root made before by `scripts/fresh-root.sh make BASE`, copied and left as it
# is; without it a root is made (debootstrap, a few minutes). The work root is
# ${CHECK_DEB_ROOT:-/srv/valtrune-check-deb}.
set -euo pipefail
[ $# -ge 1 ] && [ $# -le 2 ] || { sed -n '8,12s/^# \{0,1\}//p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
deb=$(realpath -- "$1")
base=${2:-}
root=${CHECK_DEB_ROOT:-/srv/valtrune-check-deb}
[ -f "$deb" ] || { echo "$0: no package $deb" >&2; exit 2; }

if [ -n "$base" ]; then
    "$here/fresh-root.sh" copy "$base" "$root"
else
    "$here/fresh-root.sh" make "$root"
fi
trap '"$here/fresh-root.sh" remove "$root"' EXIT
mkdir -p "$root/check"
version=$(dpkg-deb -f "$deb" Version)
# Under the name cpack gives it, whatever the file is called here.
cp -- "$deb" "$root/check/valtrune_${version}_$(dpkg-deb -f "$deb" Architecture).deb"

# The checks run inside the root; each prints "ok: NAME" or "FAILED: NAME", then the counts.
cat >"$root/check/check.sh" <<'END'
#!/bin/sh
set -u
version=$1
passed=0
failures=0
check() {
    name=$1
    shift
    if "$@"; then echo "ok: $name"; passed=$((passed + 1)); else echo "FAILED: $name"; failures=$((failures + 1)); fi
}
cd /check
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
check "apt-get installs the package and its dependencies" \
    apt-get install -y -qq --no-install-recommends ./valtrune_*.deb
check "the program is on the path" [ "$(command -v valtrune)" = /usr/bin/valtrune ]
check "its version" [ "$(valtrune --version)" = "valtrune $version" ]
printf 'electrons = 100\n' >setup.valtrune
valtrune --run setup.valtrune --csv run.csv --png run.png >run.txt 2>run.err
code=$?
check "valtrune --run ends with exit 0" [ "$code" = 0 ]
check "valtrune --run says nothing on standard error" [ ! -s run.err ]
check "the printout has the table's totals" grep -q 'total' run.txt
check "the CSV's header" [ "$(head -1 run.csv)" = 'line,kind,number,angle_rad,electrons,in_ring,mean_final_energy_ev' ]
check "the CSV's 20 plate lines" [ "$(wc -l <run.csv)" = 21 ]
check "the picture is a PNG" [ "$(head -c 8 run.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]
env -u DISPLAY -u WAYLAND_DISPLAY valtrune >nodisplay.txt 2>&1
code=$?
check "without a display the windows are refused with exit 2" [ "$code" = 2 ]
check "the desktop entry" [ -f /usr/share/applications/valtrune.desktop ]
check "the icon" [ -f /usr/share/icons/hicolor/scalable/apps/valtrune.svg ]
check "the MIME type" [ -f /usr/share/mime/packages/valtrune.xml ]
# The windows under a virtual display: still running after five seconds means they started.
apt-get install -y -qq --no-install-recommends xvfb xauth >/dev/null
xvfb-run -a -s '-screen 0 1280x1024x24' sh -c \
    'valtrune >windows.txt 2>&1 & pid=$!; sleep 5; if kill -0 $pid 2>/dev/null; then kill $pid; wait $pid; echo running; fi' \
    >windows.state 2>&1
check "the windows start under Xvfb and keep running" grep -qx running windows.state
# What Qt said on standard error (such as a missing runtime folder), for the reader.
[ -s windows.txt ] && sed 's/^/  the windows said: /' windows.txt
echo "$passed passed, $failures failed"
[ "$failures" = 0 ]
END
chmod +x "$root/check/check.sh"
"$here/fresh-root.sh" run "$root" "/check/check.sh '$version'"
