#!/usr/bin/env python3
"""Reads pixels of screenshots for the end-to-end test.

Screenshots are any image ImageMagick's convert reads; they are decoded through a binary
PPM. Coordinates are screen pixels; colours are names (red, blue, black) or "r,g,b".

    pixels.py at SHOT X Y                      -> "r,g,b"
    pixels.py extent SHOT X Y W COLOUR         -> "first last" column of COLOUR on the row
                                                  from X to X+W-1, or "-1 -1"
    pixels.py count SHOT X Y W H COLOUR...     -> pixels of the box in any of the colours
    pixels.py ring BEFORE AFTER CX CY RMIN RMAX COLOUR
                                               -> pixels at a distance RMIN..RMAX from
                                                  (CX, CY) that are COLOUR in AFTER but
                                                  not in BEFORE
    pixels.py differ A B X Y W H               -> pixels of the box that differ
"""
import math
import subprocess
import sys

NAMED = {"red": (255, 0, 0), "blue": (0, 0, 255), "black": (0, 0, 0)}


class Image:
    def __init__(self, path):
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], check=True,
                              stdout=subprocess.PIPE).stdout
        fields, pos = [], 0
        while len(fields) < 4:  # magic, width, height, maximum value
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        if fields[0] != b"P6" or fields[3] != b"255":
            raise SystemExit(f"{path}: not an 8-bit binary PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[pos + 1:]

    def at(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])


def colour(text):
    return NAMED[text] if text in NAMED else tuple(int(v) for v in text.split(","))


def main(argv):
    cmd, args = argv[1], argv[2:]
    if cmd == "at":
        img = Image(args[0])
        x, y = int(args[1]), int(args[2])
        px = img.at(x, y)
        print(",".join(map(str, px)) if px else "outside")
    elif cmd == "extent":
        img = Image(args[0])
        x0, y, w = map(int, args[1:4])
        want = colour(args[4])
        hits = [x for x in range(x0, x0 + w) if img.at(x, y) == want]
        print(f"{hits[0] - x0} {hits[-1] - x0}" if hits else "-1 -1")
    elif cmd == "count":
        img = Image(args[0])
        x0, y0, w, h = map(int, args[1:5])
        wanted = {colour(c) for c in args[5:]}
        print(sum(img.at(x, y) in wanted
                  for y in range(y0, y0 + h) for x in range(x0, x0 + w)))
    elif cmd == "ring":
        before, after = Image(args[0]), Image(args[1])
        cx, cy, rmin, rmax = map(int, args[2:6])
        want = colour(args[6])
        n = 0
        for y in range(cy - rmax, cy + rmax + 1):
            for x in range(cx - rmax, cx + rmax + 1):
                if rmin <= math.hypot(x - cx, y - cy) <= rmax:
                    n += after.at(x, y) == want and before.at(x, y) != want
        print(n)
    elif cmd == "differ":
        a, b = Image(args[0]), Image(args[1])
        x0, y0, w, h = map(int, args[2:6])
        print(sum(a.at(x, y) != b.at(x, y)
                  for y in range(y0, y0 + h) for x in range(x0, x0 + w)))
    else:
        raise SystemExit(f"unknown command {cmd}")


if __name__ == "__main__":
    main(sys.argv)
