#!/usr/bin/env python3
"""Writes the on-screen controls' sprites: assets/resources/Input/Disc.png (a
white disc with a soft edge) and Ring.png (a white ring), 128 x 128 RGBA,
tinted by each UiImage's colour. Run by hand after changing them:

    python3 tools/gen_touch_sprites.py
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "assets", "resources", "Input")
SIZE = 128


def png(path, alpha_at):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])  # filter: none
        for x in range(SIZE):
            a = max(0.0, min(1.0, alpha_at(x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2)))
            row += bytes([255, 255, 255, int(round(a * 255))])
        rows.append(bytes(row))
    raw = zlib.compress(b"".join(rows), 9)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def disc(x, y):
    return (SIZE / 2 - 1) - math.hypot(x, y)  # one pixel of soft edge


def ring(x, y):
    r = math.hypot(x, y)
    return min((SIZE / 2 - 1) - r, r - (SIZE / 2 - 9))


def main():
    os.makedirs(ROOT, exist_ok=True)
    png(os.path.join(ROOT, "Disc.png"), disc)
    png(os.path.join(ROOT, "Ring.png"), ring)


if __name__ == "__main__":
    main()
