#!/usr/bin/env bash
# A run's figure (--svg, --pdf with --run or with --merge of parts kept with --paths): an SVG
# whose elements and viewBox are in millimetres, a PDF that opens and shows the paths in
# their colours, the same bytes from every split, the default picture untouched, and the
# command line's refusals.
#   figure_test.sh VALTRUNE WORKDIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../support/check.sh
. "$here/../support/check.sh"
begin_in_work "$1" "$2"
differ() { ! same "$1" "$2"; }
lacks() { ! grep -q "$@"; }
cp "$here/../support/defaults.valtrune" defaults.valtrune
sed 's/^electrons = .*/electrons = 60/' defaults.valtrune >sixty.valtrune

run --help
for option in '--svg FIGURE' '--pdf FIGURE' '--colour-by WHAT' '--max-paths N' '--tolerance MM' \
    '--paths'; do
    check "the help names $option" grep -qF -- "$option" out.txt
done

# The SVG: XML, its viewBox the frame's size in mm plus the margins, the electrodes, one
# polyline or line a path at least, the scale bar and the caption.
svg_facts() {  # svg_facts FILE: "key value" lines
    python3 - "$1" <<'PY'
import sys, xml.etree.ElementTree as ET
ns = {"s": "http://www.w3.org/2000/svg"}
root = ET.parse(sys.argv[1]).getroot()
print("root", root.tag.split("}")[1], root.get("version"))
print("size", root.get("width"), root.get("height"))
print("viewBox", root.get("viewBox"))
groups = {g.get("id"): g for g in root.findall("s:g", ns)}
print("groups", " ".join(sorted(groups)))
e = groups["electrodes"]
print("circles", " ".join(c.get("stroke") for c in e.findall("s:circle", ns)))
strokes = sorted({l.get("stroke") for l in e.findall("s:line", ns)})
print("plates", len(e.findall("s:line", ns)), " ".join(strokes))
p = groups["paths"]
print("paths", len(p.findall("s:polyline", ns)) + len(p.findall("s:line", ns)))
print("scale", " ".join(t.text for t in groups["scale-bar"].iter("{http://www.w3.org/2000/svg}text")))
cap = [t.text for t in groups["caption"].iter("{http://www.w3.org/2000/svg}text")]
print("caption", " | ".join(cap))
key = groups.get("colour-scale", groups.get("legend"))
print("key", " | ".join(t.text for t in key.iter("{http://www.w3.org/2000/svg}text")))
PY
}
fact() { grep "^$1 " facts.txt | cut -d' ' -f2-; }

run --run sixty.valtrune --svg energy.svg --jobs 1
check "--svg: exit 0" code 0
check "--svg: the printout as without it" grep -q '^60 emitted, 60 on plates' out.txt
svg_facts energy.svg >facts.txt
check_equal "the SVG's root" "$(fact root)" "svg 1.1"
# 540 x 359 pixels at 2000 per metre: 270 x 179.5 mm, 4 mm around, 40 mm of key right of it,
# the scale bar and two caption lines below.
check_equal "the SVG's size in mm" "$(fact size)" "318.000mm 202.500mm"
check_equal "the SVG's viewBox in mm" "$(fact viewBox)" "0 0 318.000 202.500"
check_equal "the SVG's groups" "$(fact groups)" \
    "background caption colour-scale electrodes paths scale-bar"
check_equal "the emitter red, the accelerator black" "$(fact circles)" "#ff0000 #000000"
check_equal "10 collectors black and 10 deflectors blue" "$(fact plates)" "20 #000000 #0000ff"
paths=$(fact paths)
check "a polyline for each of the 60 paths at least ($paths)" [ "$paths" -ge 60 ]
check_equal "the scale bar" "$(fact scale)" "50 mm"
check "the caption: voltages and radii" grep -q '^caption acceleration 5 V, deflection 5 V; emitter 25 mm, accelerator 50 mm, plates 27 ... 48 mm, 10 plate pairs | 60 electrons at 0.5 eV (60 paths drawn), time step 0.08 ns, model integrator; coloured by final energy$' facts.txt
check "the colour scale's title" grep -q '^key final energy \[eV\] | ' facts.txt

# By fate: the legend names every fate.
run --run sixty.valtrune --svg fate.svg --colour-by fate --max-paths 10
svg_facts fate.svg >facts.txt
check "--colour-by fate: the legend" grep -q '^key how the flight ended | landed on a collector ([0-9]*) | landed on a deflector ([0-9]*) | stopped (0) | given up (0) | error (0)$' facts.txt
check "--max-paths 10: the caption" grep -q '(10 paths drawn)' facts.txt
run --run sixty.valtrune --svg one-path.svg --max-paths 1
svg_facts one-path.svg >facts.txt
check "--max-paths 1: the caption says one path" grep -q '(1 path drawn)' facts.txt

# Every split gives the same bytes, the SVG and the PDF: jobs 1, jobs 4, the default jobs,
# and three parts merged.
run --run sixty.valtrune --svg one.svg --pdf one.pdf --colour-by fate --tolerance 0.3 --jobs 1
run --run sixty.valtrune --svg four.svg --pdf four.pdf --colour-by fate --tolerance 0.3 --jobs 4
check "--jobs 4: exit 0" code 0
check "--jobs 4: the same SVG" same four.svg one.svg
check "--jobs 4: the same PDF" same four.pdf one.pdf
run --run sixty.valtrune --svg auto.svg --colour-by fate --tolerance 0.3
check "the default jobs: the same SVG" same auto.svg one.svg
for k in 0 1 2; do
    run --run sixty.valtrune --part $k/3 --save-part p$k.part --paths --tolerance 0.3
    check "part $k/3 with --paths: exit 0" code 0
done
run --merge p2.part p0.part p1.part --svg merged.svg --pdf merged.pdf --colour-by fate
check "the merge of 3 parts: exit 0" code 0
check "the merge of 3 parts: the same SVG" same merged.svg one.svg
check "the merge of 3 parts: the same PDF" same merged.pdf one.pdf
check "another tolerance: another SVG" differ energy.svg one.svg

# A part without --paths is as it was: no paths section; with it, one.
run --run sixty.valtrune --part 0/3 --save-part plain.part
check "a part without --paths holds no paths" lacks '^paths ' plain.part
check "a part with --paths holds them" grep -q '^paths 1000 3e-04 20$' p0.part
run --merge plain.part p1.part p2.part --csv none.csv
check "parts with and without paths: exit 2" code 2
check "parts with and without paths: the reason" grep -q 'keeps other paths than' err.txt
run --run sixty.valtrune --part 0/1 --save-part all.part
run --merge all.part --svg none.svg
check "a merge of parts without paths, --svg: exit 2" code 2
check "a merge of parts without paths: what to do" grep -q 'run them with --paths' err.txt
check "a merge of parts without paths: no figure" [ ! -e none.svg ]

# The PDF opens: its first page, rendered, shows the paths' colours (by fate: green on a
# collector, orange on a deflector) and the emitter's red.
if command -v pdftoppm >/dev/null; then
    pdftoppm -png -r 72 -f 1 -l 1 one.pdf page >/dev/null 2>&1
    check "pdftoppm renders the PDF" [ -s page-1.png ]
    colours=$(python3 - page-1.png <<'PY'
import sys, zlib, struct
data = open(sys.argv[1], "rb").read()
w, h, depth, kind = struct.unpack(">IIBB", data[16:26])
raw = b""
at = 8
while at < len(data):
    n, = struct.unpack(">I", data[at:at + 4]); t = data[at + 4:at + 8]
    if t == b"IDAT": raw += data[at + 8:at + 8 + n]
    at += 12 + n
raw = zlib.decompress(raw)
bpp = {2: 3, 6: 4}[kind]
stride = w * bpp
rows, prev = [], bytearray(stride)
for y in range(h):
    f = raw[y * (stride + 1)]; line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0; b = prev[i]; c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
def near(r, g, b):
    n = 0
    for line in rows:
        for x in range(0, stride, bpp):
            if abs(line[x] - r) < 40 and abs(line[x + 1] - g) < 40 and abs(line[x + 2] - b) < 40: n += 1
    return n
print(w, h, "green" if near(0, 150, 0) > 20 else "-", "orange" if near(230, 120, 0) > 20 else "-",
      "red" if near(255, 0, 0) > 20 else "-")
PY
)
    # 318 x 202.5 mm at 72 dpi: 902 x 575 pixels.
    check_equal "the PDF's page: its size and colours" "$colours" "902 575 green orange red"
else
    fail "pdftoppm is not installed"
fi
check "the PDF's xref offsets" python3 - one.pdf <<'PY'
import re, sys
data = open(sys.argv[1], "rb").read()
start = int(re.search(rb"startxref\n(\d+)\n%%EOF\n$", data).group(1))
assert data[start:start + 4] == b"xref"
entries = re.findall(rb"(\d{10}) 00000 n \n", data[start:])
assert len(entries) == 6
for i, e in enumerate(entries, 1):
    assert data[int(e):].startswith(b"%d 0 obj\n" % i), i
length = int(re.search(rb"/Length (\d+) /Filter /FlateDecode >>\nstream\n", data).group(1))
s = data.index(b"stream\n") + 7
assert data[s + length:s + length + 10] == b"\nendstream"
PY
# The content stream is compressed, and inflates to the drawing: paths stroked, the caption set.
check "the PDF's content inflates" python3 - one.pdf <<'PY'
import re, sys, zlib
data = open(sys.argv[1], "rb").read()
length = int(re.search(rb"/Length (\d+) /Filter /FlateDecode", data).group(1))
s = data.index(b"stream\n") + 7
content = zlib.decompress(data[s:s + length])
assert len(content) > 2 * length, (len(content), length)
assert b" S\n" in content and b"/F1 " in content and b" Tj ET\n" in content
PY

# The default picture keeps its bytes, with a figure asked for beside it.
run --run defaults.valtrune --png plain.png --svg beside.svg
check "--png beside --svg: exit 0" code 0
check_equal "the default picture's bytes beside a figure" "$(sha256sum <plain.png | cut -d' ' -f1)" \
    "dafaa206026e5c60549c2e34f3cb9a92701b36de9e44743abe51fffd86533928"

# Another frame: the viewBox follows --size and --zoom (200 x 100 pixels at 4000 per metre:
# 50 x 25 mm).
run --run sixty.valtrune --svg small.svg --size 200x100 --zoom 4000 --max-paths 5
svg_facts small.svg >facts.txt
check_equal "200x100 at 4000: the viewBox" "$(fact viewBox)" "0 0 98.000 48.000"

# What the command line refuses, before any work.
while IFS='|' read -r args reason; do
    # shellcheck disable=SC2086
    run $args
    check "'$args': exit 2" code 2
    check "'$args': the reason" grep -qF -- "$reason" err.txt
done <<'TABLE'
--run sixty.valtrune --svg f.svg --colour-by speed|--colour-by speed is not a colouring: energy or fate
--run sixty.valtrune --svg f.svg --max-paths 0|--max-paths takes a whole number of electrons from 1 to 1000000
--run sixty.valtrune --svg f.svg --max-paths 1000001|--max-paths takes a whole number
--run sixty.valtrune --svg f.svg --max-paths x|--max-paths takes a whole number
--run sixty.valtrune --svg f.svg --tolerance 0|--tolerance takes a length in millimetres above 0
--run sixty.valtrune --svg f.svg --tolerance -1|--tolerance takes a length in millimetres
--run sixty.valtrune --svg f.svg --tolerance 1e9|--tolerance takes a length in millimetres
--run sixty.valtrune --svg f.svg --tolerance nan|--tolerance takes a length in millimetres
--run sixty.valtrune --svg f.svg --tolerance 0,5|--tolerance takes a length in millimetres
--run sixty.valtrune --max-paths 5|--max-paths goes with --svg or --pdf, or with --part and --paths
--run sixty.valtrune --colour-by fate|--colour-by goes with --svg or --pdf
--run sixty.valtrune --paths|--paths keeps the paths in a part file
--run sixty.valtrune --part 0/2 --save-part x.part --paths --colour-by fate|--colour-by goes with --svg or --pdf
--run sixty.valtrune --part 0/2 --save-part x.part --svg f.svg|a part writes a part file only
--run sixty.valtrune --sweep electrons=1:2:2 --svg f.svg --max-paths 5|--max-paths goes with a run's figure, not with --sweep
--merge p0.part --svg f.svg --max-paths 5|--max-paths goes with --run: a merge draws the paths its parts kept
--svg f.svg|--svg writes a run's figure or a sweep's chart
--run sixty.valtrune --svg f.svg --paths --paths|--paths is given twice
TABLE
check "nothing written by the refusals" [ ! -e f.svg ]
finish
