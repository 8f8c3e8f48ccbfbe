#!/usr/bin/env python3
"""Writes the Gunner mode's textures to assets/textures/*.ppm.

Each picture is made here from tileable value noise, so the look can be tuned
and regenerated instead of painted: the canyon's rock walls with their strata,
the ground of grass and dirt, and the metal of the gate's doors. The rock and
the ground repeat seamlessly both ways (the 3D pass lays them on fixed in the
world); the door is one whole panel, laid once over each face.

The rock and the ground are drawn at 256 pixels a side and written at 128 (each
pixel the mean of four): a software rasterizer reads a small picture much
faster, and the fog softens the far ones anyway.
"""
import argparse
import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
OUT_DIR = os.path.join(os.path.dirname(HERE), "assets", "textures")
SIZE = 256


def hex_rgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def scale(c, k):
    return tuple(c[i] * k for i in range(3))


class Noise:
    """Value noise that repeats every SIZE pixels: octaves of lattices whose
    cell counts divide SIZE, smoothly interpolated, wrapping at the edges."""

    def __init__(self, seed, periods):
        rnd = random.Random(seed)
        self.octaves = []
        for cells, weight in periods:
            grid = [[rnd.random() for _ in range(cells)] for _ in range(cells)]
            self.octaves.append((cells, weight, grid))
        self.total = sum(w for _, w, _ in self.octaves)

    def at(self, x, y):
        v = 0.0
        for cells, weight, grid in self.octaves:
            fx = x * cells / SIZE
            fy = y * cells / SIZE
            ix, iy = int(math.floor(fx)), int(math.floor(fy))
            tx, ty = fx - ix, fy - iy
            tx = tx * tx * (3 - 2 * tx)
            ty = ty * ty * (3 - 2 * ty)
            x0, x1 = ix % cells, (ix + 1) % cells
            y0, y1 = iy % cells, (iy + 1) % cells
            a = grid[y0][x0] + (grid[y0][x1] - grid[y0][x0]) * tx
            b = grid[y1][x0] + (grid[y1][x1] - grid[y1][x0]) * tx
            v += (a + (b - a) * ty) * weight
        return v / self.total


def rock():
    # Layers of sandstone, each its own shade and thickness, their boundaries
    # wavy; a fine grain over all, darker seams between layers, a few cracks.
    layers = [("#c79a6c", 22), ("#a8764c", 14), ("#d8b48a", 30), ("#9a6a45", 10), ("#c08a5c", 26),
              ("#e0c198", 18), ("#8f5f3f", 12), ("#b98454", 34), ("#d4a878", 20), ("#a36f48", 16),
              ("#c99f73", 54)]
    assert sum(t for _, t in layers) == SIZE
    edges = []
    y = 0
    for colour, thick in layers:
        edges.append((y, y + thick, hex_rgb(colour)))
        y += thick
    warp = Noise(11, [(4, 1.0), (8, 0.5), (16, 0.25)])
    grain = Noise(12, [(64, 1.0), (128, 1.0)])
    blotch = Noise(13, [(8, 1.0), (16, 0.6), (32, 0.3)])
    crack = Noise(14, [(16, 1.0), (32, 0.5)])
    out = []
    for py in range(SIZE):
        for px in range(SIZE):
            yy = (py + (warp.at(px, py) - 0.5) * 14) % SIZE
            colour, seam = edges[-1][2], 1.0
            for top, bottom, c in edges:
                if top <= yy < bottom:
                    colour = c
                    d = min(yy - top, bottom - yy)
                    seam = 0.72 + 0.28 * min(1.0, d / 2.0)
                    break
            k = seam * (0.86 + 0.24 * grain.at(px, py)) * (0.88 + 0.22 * blotch.at(px, py))
            c = abs(crack.at(px, py * 0.25) - 0.5)
            if c < 0.012:
                k *= 0.62 + c * 20
            out.append(scale(colour, k))
    return out


def ground():
    # Grass in two greens, worn to dirt in patches, with blades and pebbles.
    patches = Noise(21, [(4, 1.0), (8, 0.6), (16, 0.3)])
    tint = Noise(22, [(16, 1.0), (32, 0.5)])
    blades = Noise(23, [(128, 1.0), (256, 0.7)])
    pebbles = Noise(24, [(64, 1.0)])
    grass_a, grass_b = hex_rgb("#6f9a45"), hex_rgb("#8bb257")
    dirt_a, dirt_b = hex_rgb("#8a6a46"), hex_rgb("#a98660")
    out = []
    for py in range(SIZE):
        for px in range(SIZE):
            p = patches.at(px, py)
            g = mix(grass_a, grass_b, tint.at(px, py))
            g = scale(g, 0.78 + 0.4 * blades.at(px, py))
            d = mix(dirt_a, dirt_b, blades.at(px + 7, py + 3))
            if pebbles.at(px, py) > 0.8:
                d = scale(hex_rgb("#b7a78c"), 0.9 + 0.2 * blades.at(px, py))
            t = min(1.0, max(0.0, (p - 0.56) / 0.06))
            out.append(mix(g, d, t))
    return out


def metal():
    # A door: brushed steel panels in a darker frame, bevelled, riveted, with a
    # band of warning stripes along the foot.
    streak = Noise(31, [(4, 1.0), (256, 0.6)])
    base = hex_rgb("#8d969f")
    out = []
    frame = 14
    for py in range(SIZE):
        row = streak.at(0, py)
        for px in range(SIZE):
            k = 0.9 + 0.12 * row + 0.06 * streak.at(px, py)
            c = scale(base, k)
            inside = frame <= px < SIZE - frame and frame <= py < SIZE - frame - 28
            if not inside:
                c = scale(c, 0.72)
            else:
                # Two panels across, three down, each bevelled.
                cx = (px - frame) % ((SIZE - 2 * frame) // 2)
                cy = (py - frame) % ((SIZE - 2 * frame - 28) // 3)
                w, h = (SIZE - 2 * frame) // 2, (SIZE - 2 * frame - 28) // 3
                if cx < 3 or cy < 3:
                    c = scale(c, 1.22)
                elif cx >= w - 3 or cy >= h - 3:
                    c = scale(c, 0.62)
            # Rivets round the frame.
            for rx, ry in ((px % 32 - 16, py - frame // 2), (px % 32 - 16, py - (SIZE - frame // 2)),
                           (px - frame // 2, py % 32 - 16), (px - (SIZE - frame // 2), py % 32 - 16)):
                r = rx * rx + ry * ry
                if r <= 9:
                    c = scale(base, 1.3 - 0.1 * (rx + ry))
            # The warning band.
            if SIZE - frame - 28 <= py < SIZE - frame and frame <= px < SIZE - frame:
                c = hex_rgb("#e8b422") if ((px + py) // 14) % 2 == 0 else hex_rgb("#2a2a2e")
                c = scale(c, 0.9 + 0.1 * row)
            out.append(c)
    return out


def halve(pixels, size):
    out = []
    for y in range(0, size, 2):
        for x in range(0, size, 2):
            four = [pixels[(y + dy) * size + x + dx] for dy in (0, 1) for dx in (0, 1)]
            out.append(tuple(sum(p[i] for p in four) / 4 for i in range(3)))
    return out


def write(name, pixels, out_dir, size):
    data = bytearray()
    for c in pixels:
        data.extend(max(0, min(255, int(round(v)))) for v in c)
    path = os.path.join(out_dir, name + ".ppm")
    with open(path, "wb") as f:
        f.write(b"P6\n# made by tools/make_textures.py\n%d %d\n255\n" % (size, size))
        f.write(bytes(data))
    print("wrote", os.path.relpath(path))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=OUT_DIR)
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for name, make, half in (("rock", rock, True), ("ground", ground, True), ("metal", metal, False)):
        pixels = make()
        if half:
            write(name, halve(pixels, SIZE), args.out, SIZE // 2)
        else:
            write(name, pixels, args.out, SIZE)


if __name__ == "__main__":
    main()
