#!/usr/bin/python3
"""Draws the demo's payment-code picture into tools/demo/payment-code.png: 25 x 25 square
modules with three corner marks, 7 pixels a module, on a white border (189 x 189 pixels).
It encodes nothing: it only stands in for the organisation's real payment code in the
demo's client.ini. Run it once after changing the picture; the PNG is committed.
Python's standard library only (zlib for the PNG)."""
import os
import random
import struct
import zlib

MODULES = 25
SCALE = 7
BORDER = 2  # modules


def modules():
    rng = random.Random(7)
    grid = [[rng.random() < 0.5 for _ in range(MODULES)] for _ in range(MODULES)]
    for top, left in ((0, 0), (0, MODULES - 7), (MODULES - 7, 0)):
        for y in range(-1, 8):
            for x in range(-1, 8):
                if 0 <= top + y < MODULES and 0 <= left + x < MODULES:
                    ring = max(abs(y - 3), abs(x - 3))
                    grid[top + y][left + x] = ring in (0, 1, 3) if ring <= 3 else False
    return grid


def png(rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    height, width = len(rows), len(rows[0])
    raw = b"".join(b"\0" + bytes(row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    grid = modules()
    size = MODULES + 2 * BORDER
    pixels = []
    for y in range(size * SCALE):
        my = y // SCALE - BORDER
        row = []
        for x in range(size * SCALE):
            mx = x // SCALE - BORDER
            dark = 0 <= my < MODULES and 0 <= mx < MODULES and grid[my][mx]
            row.append(0 if dark else 255)
        pixels.append(row)
    target = os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo", "payment-code.png")
    with open(target, "wb") as out:
        out.write(png(pixels))
    print("wrote", target)


if __name__ == "__main__":
    main()
