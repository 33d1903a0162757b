#!/usr/bin/env python3
"""Draws the demo's sprite sheet (sprites.png) and the player's light
(light.png) with the standard library only.

The sheet is one row of 32x32 cells: the player, a gem, a hazard and a floor
tile. Shapes are drawn from their distance functions, so the script is the
artwork's source; run it again after changing a shape and commit the PNG.
"""
import math
import os
import struct
import zlib

CELL = 32
CELLS = 4


def png_bytes(width, height, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    rows = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def blend(dst, src, coverage):
    a = src[3] / 255.0 * coverage
    out_a = a + dst[3] / 255.0 * (1 - a)
    if out_a <= 0:
        return [0, 0, 0, 0]
    rgb = [(src[i] * a + dst[i] * dst[3] / 255.0 * (1 - a)) / out_a for i in range(3)]
    return [round(c) for c in rgb] + [round(out_a * 255)]


def coverage(distance):
    # Distance in pixels to the shape's edge, negative inside: one pixel of
    # soft edge keeps the shapes smooth when the sprites move by fractions.
    return max(0.0, min(1.0, 0.5 - distance))


def circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def diamond(x, y, cx, cy, r):
    return (abs(x - cx) + abs(y - cy) - r) / math.sqrt(2)


def star(x, y, cx, cy, r_out, r_in, points):
    angle = math.atan2(y - cy, x - cx)
    sector = math.pi / points
    t = abs((angle % (2 * sector)) - sector) / sector  # 0 at a tip, 1 between tips
    edge = r_out + (r_in - r_out) * t
    return math.hypot(x - cx, y - cy) - edge


def draw_cell(pixels, cell, layers):
    for py in range(CELL):
        for px in range(CELL):
            x, y = px + 0.5, py + 0.5
            colour = [0, 0, 0, 0]
            for shape, rgba in layers:
                c = coverage(shape(x, y))
                if c > 0:
                    colour = blend(colour, rgba, c)
            i = (py * CELL * CELLS + cell * CELL + px) * 4
            pixels[i:i + 4] = colour


def main():
    pixels = [0] * (CELL * CELLS * CELL * 4)
    # 0: the player, a blue ball with two eyes.
    draw_cell(pixels, 0, [
        (lambda x, y: circle(x, y, 16, 16, 13), (40, 110, 230, 255)),
        (lambda x, y: circle(x, y, 13, 13, 9), (90, 160, 255, 255)),
        (lambda x, y: circle(x, y, 11, 13, 3.5), (255, 255, 255, 255)),
        (lambda x, y: circle(x, y, 21, 13, 3.5), (255, 255, 255, 255)),
        (lambda x, y: circle(x, y, 12, 14, 1.6), (20, 20, 40, 255)),
        (lambda x, y: circle(x, y, 22, 14, 1.6), (20, 20, 40, 255)),
    ])
    # 1: a gem, a yellow diamond with a highlight.
    draw_cell(pixels, 1, [
        (lambda x, y: diamond(x, y, 16, 16, 13), (230, 180, 20, 255)),
        (lambda x, y: diamond(x, y, 16, 16, 8), (255, 225, 80, 255)),
        (lambda x, y: circle(x, y, 13, 12, 2.5), (255, 255, 230, 255)),
    ])
    # 2: a hazard, a red spiked star.
    draw_cell(pixels, 2, [
        (lambda x, y: star(x, y, 16, 16, 15, 8, 8), (200, 30, 30, 255)),
        (lambda x, y: circle(x, y, 16, 16, 5), (255, 120, 60, 255)),
    ])
    # 3: the floor tile, two greens in a checker.
    for py in range(CELL):
        for px in range(CELL):
            dark = (px // 16 + py // 16) % 2
            i = (py * CELL * CELLS + 3 * CELL + px) * 4
            pixels[i:i + 4] = (34, 70, 40, 255) if dark else (44, 86, 50, 255)

    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "sprites.png")
    with open(out, "wb") as f:
        f.write(png_bytes(CELL * CELLS, CELL, pixels))
    print(out)

    # The player's light: white, falling off with the square of the distance
    # from the middle to nothing at the edge.
    size = 128
    light = []
    for py in range(size):
        for px in range(size):
            r = math.hypot(px + 0.5 - size / 2, py + 0.5 - size / 2) / (size / 2)
            v = round(255 * max(0.0, 1.0 - r) ** 2)
            light += [v, v, v, 255]
    out = os.path.join(os.path.dirname(os.path.abspath(__file__)), "light.png")
    with open(out, "wb") as f:
        f.write(png_bytes(size, size, light))
    print(out)


if __name__ == "__main__":
    main()
