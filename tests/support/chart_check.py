#!/usr/bin/env python3
"""Checks a chart saved as a drawing.

    chart_check.py svg FILE WIDTH_MM HEIGHT_MM RRGGBB...
        FILE is well-formed XML whose root is an svg element WIDTH_MM x HEIGHT_MM in
        millimetres, with the viewBox 0 0 WIDTH_MM HEIGHT_MM, and for each colour a path,
        polyline, polygon or rect element that is stroked or filled in it (the colour may come
        from an enclosing group).
    chart_check.py pdf FILE WIDTH_MM HEIGHT_MM RRGGBB...
        FILE is a PDF whose first page is WIDTH_MM x HEIGHT_MM and, rendered by pdftoppm, has
        pixels of each colour.

Prints what is wrong and exits 1, or exits 0.
"""
import subprocess
import sys
import xml.etree.ElementTree as ET

SVG = "{http://www.w3.org/2000/svg}"
SHAPES = {"path", "polyline", "polygon", "rect", "line"}


def fail(text):
    print(f"chart_check: {text}")
    sys.exit(1)


def mm(text, what):
    if not text.endswith("mm"):
        fail(f"the {what} {text!r} is not in millimetres")
    return float(text[:-2])


def near(a, b):
    return abs(a - b) < 0.05


def check_svg(path, width, height, colours):
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        fail(f"{path} is not well-formed XML: {e}")
    if root.tag != SVG + "svg":
        fail(f"the root element is {root.tag}, not svg")
    w, h = mm(root.get("width", ""), "width"), mm(root.get("height", ""), "height")
    if not (near(w, width) and near(h, height)):
        fail(f"the size is {w} x {h} mm, not {width} x {height}")
    box = [float(v) for v in root.get("viewBox", "").replace(",", " ").split()]
    if len(box) != 4 or not all(near(a, b) for a, b in zip(box, [0, 0, width, height])):
        fail(f"the viewBox is {root.get('viewBox')!r}, not 0 0 {width} {height}")
    found = set()

    names = {"black": "#000000", "white": "#ffffff"}

    def walk(element, stroke, fill):
        stroke = element.get("stroke", stroke).lower()
        fill = element.get("fill", fill).lower()
        stroke, fill = names.get(stroke, stroke), names.get(fill, fill)
        if element.tag[len(SVG):] in SHAPES:
            found.add(stroke)
            found.add(fill)
        for child in element:
            walk(child, stroke, fill)

    walk(root, "none", "#000000")
    for colour in colours:
        if "#" + colour.lower() not in found:
            fail(f"no shape is drawn in #{colour}; the shapes' colours: {sorted(found)}")


def check_pdf(path, width, height, colours):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True)
    if info.returncode != 0:
        fail(f"pdfinfo cannot read {path}: {info.stderr.strip()}")
    size = [line for line in info.stdout.splitlines() if line.startswith("Page size:")]
    if not size:
        fail("pdfinfo names no page size")
    points = size[0].split(":", 1)[1].split()
    w, h = float(points[0]) * 25.4 / 72, float(points[2]) * 25.4 / 72
    # A page is whole points: 0.35 mm.
    if abs(w - width) > 0.36 or abs(h - height) > 0.36:
        fail(f"the page is {w:.2f} x {h:.2f} mm, not {width} x {height}")
    ppm = subprocess.run(["pdftoppm", "-f", "1", "-l", "1", "-r", "150", path],
                         capture_output=True)
    if ppm.returncode != 0 or not ppm.stdout.startswith(b"P6"):
        fail(f"pdftoppm cannot render {path}: {ppm.stderr.decode(errors='replace').strip()}")
    # P6 WIDTH HEIGHT 255, one white space each, then the pixels.
    header = ppm.stdout.split(maxsplit=4)
    pixels = header[4]
    seen = {pixels[i:i + 3] for i in range(0, len(pixels) - 2, 3)}
    for colour in colours:
        want = bytes.fromhex(colour)
        if not any(all(abs(p - q) <= 8 for p, q in zip(pixel, want)) for pixel in seen):
            fail(f"the rendered page has no pixel of #{colour}")


def main():
    if len(sys.argv) < 5 or sys.argv[1] not in ("svg", "pdf"):
        fail("usage: chart_check.py svg|pdf FILE WIDTH_MM HEIGHT_MM RRGGBB...")
    kind, path = sys.argv[1], sys.argv[2]
    width, height = float(sys.argv[3]), float(sys.argv[4])
    (check_svg if kind == "svg" else check_pdf)(path, width, height, sys.argv[5:])


main()
