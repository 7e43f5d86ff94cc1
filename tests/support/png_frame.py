#!/usr/bin/env python3
"""Looks at a run's PNG picture.

    png_frame.py box FILE RRGGBB
        prints the picture's width and height and the box of the pixels of that colour:
        "W H LEFT TOP RIGHT BOTTOM" (inclusive), or "W H none".
    png_frame.py inside SMALL LARGE DX DY
        exits 0 when SMALL is, pixel for pixel, the part of LARGE from column DX and row DY on.
"""
import struct
import sys
import zlib


def read(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{path}: not a PNG")
    at, idat, head, palette = 8, b"", None, []
    while at < len(data):
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            head = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = [body[i:i + 3] for i in range(0, len(body), 3)]
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    width, height, depth, colour = head[:4]
    if colour == 3:  # palette indices of `depth` bits, packed from the high bits on
        channels, stride = 1, (width * depth + 7) // 8
    elif depth == 8:
        channels = {2: 3, 6: 4}[colour]
        stride = width * channels
    else:
        sys.exit(f"{path}: colour type {colour} at depth {depth}")
    raw, rows, prev = zlib.decompress(idat), [], bytearray(stride)
    for y in range(height):
        base = y * (stride + 1)
        kind, line = raw[base], bytearray(raw[base + 1:base + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        if colour == 3:
            per = 8 // depth
            rows.append([palette[(line[x // per] >> (8 - depth * (x % per + 1))) & ((1 << depth) - 1)]
                         for x in range(width)])
        else:
            rows.append([bytes(line[x * channels:x * channels + 3]) for x in range(width)])
        prev = line
    return width, height, rows


if sys.argv[1] == "box":
    w, h, rows = read(sys.argv[2])
    colour = bytes.fromhex(sys.argv[3])
    hits = [(x, y) for y in range(h) for x in range(w) if rows[y][x] == colour]
    if not hits:
        print(w, h, "none")
    else:
        xs, ys = [p[0] for p in hits], [p[1] for p in hits]
        print(w, h, min(xs), min(ys), max(xs), max(ys))
elif sys.argv[1] == "inside":
    sw, sh, small = read(sys.argv[2])
    lw, lh, large = read(sys.argv[3])
    dx, dy = int(sys.argv[4]), int(sys.argv[5])
    for y in range(sh):
        if small[y] != large[y + dy][dx:dx + sw]:
            sys.exit(f"row {y} differs")
