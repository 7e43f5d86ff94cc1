#!/usr/bin/env bash
# cmake --install of the Python module into a temporary prefix: the package lands where that
# prefix's Python finds it, and its workers are the program installed beside it.
#   install_test.sh BUILD_DIR WORKDIR PYTHON
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
build=$1
work=$2
python=$3
rm -rf "$work" && mkdir -p "$work" || exit 1
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
check "cmake --install succeeds" [ $? = 0 ]
site=$(ls -d "$prefix"/lib/python3*/dist-packages 2>/dev/null | head -1)
check "the package is in the prefix's dist-packages" [ -f "$site/valtrune/__init__.py" ]
check "with its stubs" test -f "$site/valtrune/__init__.pyi" -a -f "$site/valtrune/py.typed"
cd "$work" || exit 1
# A second thread alive makes the module start its workers from the program (a process of one
# thread forks them as copies of itself).
out=$(env -u PYTHONPATH PYTHONPATH="$site" "$python" -c '
import threading, valtrune as vt
end = threading.Event()
threading.Thread(target=end.wait).start()
try:
    print(vt.WORKER_PROGRAM)
    print(vt.run(vt.Setup(electrons=20), jobs=2).summary.emitted)
finally:
    end.set()' 2>"$work/python.err")
check "the installed module runs on two workers" [ "$(sed -n 2p <<<"$out")" = 20 ]
check "its workers are the installed program" [ "$(sed -n 1p <<<"$out")" = "$prefix/bin/valtrune" ]
summary
[ "$failures" = 0 ]
