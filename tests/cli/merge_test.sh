#!/usr/bin/env bash
# What a merge believes of a part file, and what it costs: a part whose counts no run gives is
# refused naming the file, the line and the rule; a part with CRLF line ends merges as
# written; echoed text is short and visible; reading takes the memory the files hold, and
# memory that runs out is exit code 6, "out of memory while ...".
#   merge_test.sh VALTRUNE WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
has() { grep -qF -- "$2" "$1"; }
line_of() { grep -n -m1 "^$2" "$1" | cut -d: -f1; }
# mutate IN OUT PATTERN REPLACEMENT: the part file IN with the first match of the regular
# expression replaced (@BIG@ in the replacement stands for 5,000,000 x's), and the checksum of
# the end line made anew, as a writer that gets its counts wrong would.
mutate() {
    python3 - "$@" <<'PY'
import re, sys
src, dst, pattern, repl = sys.argv[1:5]
text = open(src, 'rb').read()
body = text[:text.rindex(b'end ')]
repl = repl.replace('@BIG@', 'x' * 5000000)
body, n = re.subn(pattern.encode(), repl.encode(), body, count=1)
assert n == 1, pattern
h = 14695981039346656037
for c in body:
    h = ((h ^ c) * 1099511628211) % 2**64
open(dst, 'wb').write(body + b'end %016x\n' % h)
PY
}

printf 'electrons = 20\n' >twenty.valtrune
env -u DISPLAY "$program" --run twenty.valtrune --part 0/2 --save-part a.part >/dev/null
env -u DISPLAY "$program" --run twenty.valtrune --part 1/2 --save-part b.part >/dev/null
check "the parts are written" eval '[ -s a.part ] && [ -s b.part ]'
run --merge a.part b.part --csv whole.csv
check "the parts merge" code 0
cp out.txt whole.txt

# Counts no run of the setup and block gives: file, line and rule, exit 2.
mutate b.part plates.part 'plates 10\n' 'plates 2147483647\n'
run --merge a.part plates.part
check "plates other than the setup's: exit 2" code 2
check "plates other than the setup's: file, line, rule" \
    has err.txt "valtrune: \"plates.part\", line $(line_of b.part plates): 2147483647 plates, and its setup has 10"
# Two line counts of 2^63 - 1 and one flight given up: a signed sum wraps to the 10 emitted.
mutate b.part wrap.part 'given_up 0\nerror\n(line [^\n]*\n)+' \
    'given_up 1\nerror\nline 0 9223372036854775807 0 0\nline 1 9223372036854775807 0 0\nline 2 11 0 0\n'
run --merge a.part wrap.part
check "counts whose sum overflows: exit 2" code 2
check "counts whose sum overflows: the rule" \
    has err.txt "\"wrap.part\", line $(line_of b.part 'line '): more flights ended than electrons were emitted"
check "counts whose sum overflows: no run of them is printed" [ ! -s out.txt ]
mutate b.part zoom.part 'pixels 540 359 2000 ' 'pixels 540 359 0 '
run --merge a.part zoom.part
check "a zoom of 0: exit 2" code 2
check "a zoom of 0: the rule" \
    has err.txt "\"zoom.part\", line $(line_of b.part pixels): \"0\" is not a number in 1000 ... 11000"

# CRLF line ends read as the part written with LF.
sed 's/$/\r/' b.part >crlf.part
run --merge a.part crlf.part --csv crlf.csv
check "a part with CRLF line ends: merges" code 0
check "a part with CRLF line ends: the same results" cmp -s out.txt whole.txt
check "a part with CRLF line ends: the same table" cmp -s crlf.csv whole.csv

# Echoed text: cut at 80 characters with its length, control characters shown.
mutate b.part long.part 'program [^\n]*' 'program @BIG@'
run --merge a.part long.part
check "a 5 MB program line: exit 2" code 2
check "a 5 MB program line: a short message" [ "$(wc -c <err.txt)" -lt 300 ]
check "a 5 MB program line: cut, with its length" has err.txt "xxxxxxxxxx... (5000000 bytes)"
mutate b.part cr.part 'valtrune part 1\n' 'valtrune part 1\r\r\n'
run --merge a.part cr.part
check "a stray carriage return: shown as \\r" \
    has err.txt '"cr.part": a part file of format 1\r; this valtrune reads format 1'
run --run twenty.valtrune "--bogus$(printf '\r\001')"
check "an unknown option with control characters: shown" has err.txt "unknown option '--bogus\\r\\x01'"
run --run twenty.valtrune --sweep "electrons=1:2:$(head -c 100000 /dev/zero | tr '\0' '7')"
check "a sweep count of 100000 digits: exit 2" code 2
check "a sweep count of 100000 digits: cut" has err.txt "777... (100000 bytes)"
check "a sweep count of 100000 digits: a short message" [ "$(wc -c <err.txt)" -lt 300 ]
run --help
check "--help: exit code 6" has out.txt '6 out of memory'

# Memory: reading takes what the files hold, and a shortage is exit 6. A limit on the address
# space leaves no room for a sanitizer's shadow memory: a build that cannot start under it
# skips these.
under() { (ulimit -v "$1" && run "${@:2}"); }
if { (ulimit -v 1000000 && env -u DISPLAY "$program" --version) >/dev/null; } 2>/dev/null; then
    under 1500000 --merge a.part b.part
    check "two small parts merge under a 1.5 GB address space" code 0
    printf 'valtrune part 1\n' >big.part
    truncate -s 1200M big.part
    under 1000000 --merge big.part b.part
    check "a part larger than the memory: exit 6" code 6
    check "a part larger than the memory: says so" \
        has err.txt 'valtrune: out of memory while reading "big.part"'
    rm -f big.part
    # A pipe tells no size: it is read to its end.
    under 1000000 --merge <(cat a.part) <(cat b.part)
    check "parts from pipes merge" code 0
    check "parts from pipes: the same results" cmp -s out.txt whole.txt
else
    echo "skipped: the program does not start with its address space limited"
fi
finish
