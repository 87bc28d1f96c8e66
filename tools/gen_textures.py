#!/usr/bin/env python3
"""Generates the renderer's surface textures (grass, stone, wood) and writes
them as a C++ source holding the pixels, compiled into eng_render:

    python3 tools/gen_textures.py OUT.cpp [PREVIEW_DIR]

The build runs it (engine/render/CMakeLists.txt); the output is not committed.
With PREVIEW_DIR it also writes each layer there as a PNG, to look at.

Each layer is SIZE x SIZE RGBA, tiling seamlessly, a pattern around 0.8 that
the shader multiplies (x 1.25) into an object's own colour: the scene keeps
choosing colours, the texture adds the grain. Layer order is MeshSurface's
from Grass on (engine/render/components.h). The same input gives the same
bytes: seeded generators only.
"""
import math
import os
import random
import struct
import sys
import zlib

SIZE = 128


def periodic_noise(rng, cells):
    """Value noise over a cells x cells lattice that wraps: a function of (x, y) in pixels."""
    lattice = [[rng.random() for _ in range(cells)] for _ in range(cells)]
    step = SIZE / cells

    def at(x, y):
        gx, gy = x / step, y / step
        x0, y0 = int(math.floor(gx)), int(math.floor(gy))
        fx, fy = gx - x0, gy - y0
        fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a = lattice[y0 % cells][x0 % cells]
        b = lattice[y0 % cells][(x0 + 1) % cells]
        c = lattice[(y0 + 1) % cells][x0 % cells]
        d = lattice[(y0 + 1) % cells][(x0 + 1) % cells]
        return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy

    return at


def fbm(rng, octaves):
    layers = [(periodic_noise(rng, cells), weight) for cells, weight in octaves]
    total = sum(w for _, w in layers)
    return lambda x, y: sum(n(x, y) * w for n, w in layers) / total


def clamp01(v):
    return 0.0 if v < 0 else 1.0 if v > 1 else v


def grass(rng):
    patches = fbm(rng, [(4, 1.0), (8, 0.6), (16, 0.35)])
    blades = fbm(rng, [(32, 1.0), (64, 0.8)])
    jitter = random.Random(rng.random())

    def pixel(x, y):
        p = patches(x, y)
        v = 0.72 + 0.22 * p + 0.12 * (blades(x, y) - 0.5) + 0.05 * (jitter.random() - 0.5)
        # Drier patches lean yellow, lush ones blue-green.
        warm = (p - 0.5) * 0.12
        return (v * (1 + warm), v, v * (1 - warm * 1.5))

    return pixel


def stone(rng):
    rows, per_row = 4, 2
    row_h, brick_w = SIZE / rows, SIZE / per_row
    tones = [[0.85 + 0.18 * rng.random() for _ in range(per_row)] for _ in range(rows)]
    grain = fbm(rng, [(16, 1.0), (32, 0.7), (64, 0.4)])
    mortar_px = 2.5

    def pixel(x, y):
        row = int(y // row_h)
        shift = brick_w / 2 if row % 2 else 0.0
        bx = (x + shift) % SIZE
        col = int(bx // brick_w)
        # Distance to the nearest joint, in pixels.
        dy = min(y - row * row_h, (row + 1) * row_h - y)
        dx = min(bx - col * brick_w, (col + 1) * brick_w - bx)
        joint = min(dx, dy)
        g = grain(x, y)
        if joint < mortar_px:
            v = 0.5 + 0.1 * g
        else:
            bevel = clamp01((joint - mortar_px) / 3.0)
            v = (0.62 + 0.2 * bevel) * tones[row][col] + 0.16 * (g - 0.5)
        return (v * 1.02, v, v * 0.97)

    return pixel


def wood(rng):
    planks = 4
    plank_h = SIZE / planks
    warp = fbm(rng, [(4, 1.0), (8, 0.5)])
    fibre = fbm(rng, [(64, 1.0)])
    tones = [0.88 + 0.16 * rng.random() for _ in range(planks)]
    offsets = [rng.random() * 10 for _ in range(planks)]

    def pixel(x, y):
        k = int(y // plank_h)
        edge = min(y - k * plank_h, (k + 1) * plank_h - y)
        # Grain runs along x: rings of a log cut lengthwise, bent by noise.
        # Whole periods across the tile (2 pi x 3 / SIZE) keep it seamless.
        ring = math.sin(y * 0.45 + offsets[k] + 7.0 * warp(x, y) + math.sin(2 * math.pi * 3 * x / SIZE) * 0.6)
        v = tones[k] * (0.78 + 0.08 * ring + 0.08 * (fibre(x, y) - 0.5))
        if edge < 1.5:
            v *= 0.55
        elif edge < 3.0:
            v *= 0.85
        return (v * 1.04, v, v * 0.94)

    return pixel


LAYERS = [("Grass", grass, 11), ("Stone", stone, 23), ("Wood", wood, 37)]


def render(make, seed):
    pixel = make(random.Random(seed))
    out = bytearray()
    for y in range(SIZE):
        for x in range(SIZE):
            r, g, b = pixel(x + 0.5, y + 0.5)
            out += bytes([int(round(clamp01(c) * 255)) for c in (r, g, b)] + [255])
    return bytes(out)


def write_png(path, rgba):
    rows = b"".join(b"\0" + rgba[y * SIZE * 4:(y + 1) * SIZE * 4] for y in range(SIZE))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: gen_textures.py OUT.cpp [PREVIEW_DIR]")
    out_path = sys.argv[1]
    layers = [(name, render(make, seed)) for name, make, seed in LAYERS]
    if len(sys.argv) == 3:
        os.makedirs(sys.argv[2], exist_ok=True)
        for name, rgba in layers:
            write_png(os.path.join(sys.argv[2], name + ".png"), rgba)
    data = b"".join(rgba for _, rgba in layers)
    lines = [",".join(str(b) for b in data[i:i + 64]) for i in range(0, len(data), 64)]
    text = (
        "// Made by tools/gen_textures.py at build time; not committed.\n"
        '#include "engine/render/internal/surface_textures.h"\n\n'
        "namespace eng::detail {\nnamespace {\n"
        "const std::uint8_t kPixels[] = {\n" + ",\n".join(lines) + "};\n}  // namespace\n\n"
        "SurfaceTextures BuiltInSurfaceTextures() {\n"
        f"  return {{{SIZE}, {SIZE}, {len(layers)}, kPixels}};\n"
        "}\n\n}  // namespace eng::detail\n")
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    tmp = out_path + ".tmp"
    with open(tmp, "w", encoding="ascii") as f:
        f.write(text)
    os.replace(tmp, out_path)


if __name__ == "__main__":
    main()
