#!/usr/bin/env python3
"""Draws the report page's own images (Python's standard library only; the PNGs are committed):
the product mark as three favicons, the product logo, and the logo of the project the program
belongs to, in colour (footer) and grey (the toolbox's About panel).

Usage: draw_images.py <folder>   (the template set's assets/img folder)
"""
import os
import struct
import sys
import zlib

BLUE = (0x2B, 0x6A, 0x8F)
WHITE = (0xFF, 0xFF, 0xFF)
TEAL = (0x1F, 0x8A, 0x70)
DARK = (0x33, 0x33, 0x33)
GREY = (0x77, 0x77, 0x77)

# 5 columns by 9 rows (the last two for descenders); "#" is ink.
GLYPHS = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#", ".....", "....."],
    "D": ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####.", ".....", "....."],
    "G": [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###.", ".....", "....."],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####", ".....", "....."],
    "N": ["#...#", "##..#", "#.#.#", "#.#.#", "#..##", "#...#", "#...#", ".....", "....."],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", ".....", "....."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#", ".....", "....."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###.", ".....", "....."],
    "V": ["#...#", "#...#", "#...#", "#...#", ".#.#.", ".#.#.", "..#..", ".....", "....."],
    "d": ["....#", "....#", ".####", "#...#", "#...#", "#...#", ".####", ".....", "....."],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", ".....", "....."],
    "f": ["..##.", ".#...", "####.", ".#...", ".#...", ".#...", ".#...", ".....", "....."],
    "l": [".##..", "..#..", "..#..", "..#..", "..#..", "..#..", ".###.", ".....", "....."],
    "o": [".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###.", ".....", "....."],
    "p": [".....", ".....", "####.", "#...#", "#...#", "#...#", "####.", "#....", "#...."],
    "r": [".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", ".....", "....."],
    "t": [".#...", ".#...", "####.", ".#...", ".#...", ".#..#", "..##.", ".....", "....."],
    " ": ["....."] * 9,
}


class Canvas:
    """RGBA pixels, drawn at `ss` samples per pixel side and averaged down when written."""

    def __init__(self, width, height, ss=4):
        self.w, self.h, self.ss = width, height, ss
        self.px = [[(0, 0, 0, 0)] * (width * ss) for _ in range(height * ss)]

    def rect(self, x, y, w, h, colour, radius=0.0):
        s = self.ss
        for row in range(int(y * s), int((y + h) * s)):
            for col in range(int(x * s), int((x + w) * s)):
                if radius > 0:
                    fx, fy = (col + 0.5) / s, (row + 0.5) / s
                    cx = min(max(fx, x + radius), x + w - radius)
                    cy = min(max(fy, y + radius), y + h - radius)
                    if (fx - cx) ** 2 + (fy - cy) ** 2 > radius * radius:
                        continue
                if 0 <= row < self.h * s and 0 <= col < self.w * s:
                    self.px[row][col] = colour + (255,)

    def ring(self, cx, cy, outer, inner, colour):
        s = self.ss
        for row in range(int((cy - outer) * s), int((cy + outer) * s) + 1):
            for col in range(int((cx - outer) * s), int((cx + outer) * s) + 1):
                fx, fy = (col + 0.5) / s, (row + 0.5) / s
                d = (fx - cx) ** 2 + (fy - cy) ** 2
                if inner * inner <= d <= outer * outer and 0 <= row < self.h * s and 0 <= col < self.w * s:
                    self.px[row][col] = colour + (255,)

    def text(self, x, y, text, dot, colour):
        for ch in text:
            for r, line in enumerate(GLYPHS[ch]):
                for c, mark in enumerate(line):
                    if mark == "#":
                        self.rect(x + c * dot, y + r * dot, dot, dot, colour)
            x += 6 * dot
        return x

    def png(self, path):
        s, rows = self.ss, []
        for y in range(self.h):
            row = bytearray([0])
            for x in range(self.w):
                acc = [0, 0, 0, 0]
                for sy in range(s):
                    for sx in range(s):
                        p = self.px[y * s + sy][x * s + sx]
                        a = p[3]
                        acc[0] += p[0] * a
                        acc[1] += p[1] * a
                        acc[2] += p[2] * a
                        acc[3] += a
                alpha = acc[3]
                if alpha:
                    row += bytes([acc[0] // alpha, acc[1] // alpha, acc[2] // alpha, alpha // (s * s)])
                else:
                    row += bytes(4)
            rows.append(bytes(row))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        header = struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)
        body = zlib.compress(b"".join(rows), 9)
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", body) + chunk(b"IEND", b""))


def mark(canvas, x, y, size):
    """The product mark: three rising bars on a rounded square (a 32-unit drawing)."""
    u = size / 32.0
    canvas.rect(x, y, size, size, BLUE, radius=6 * u)
    for bx, by, bh in ((7, 17, 8), (14, 11, 14), (21, 7, 18)):
        canvas.rect(x + bx * u, y + by * u, 4 * u, bh * u, WHITE)


def main():
    folder = sys.argv[1]
    for size in (16, 32, 96):
        c = Canvas(size, size)
        mark(c, 0, 0, size)
        c.png(os.path.join(folder, "favicon-%dx%d.png" % (size, size)))
    # The product logo: the mark and its name.
    c = Canvas(296, 48)
    mark(c, 0, 0, 48)
    c.text(58, 8, "Reportfold", 4, BLUE)
    c.png(os.path.join(folder, "Reportfold_logo.png"))
    # The project's logo: a ring and its name, in colour and in grey.
    for name, ring, words in (("orvan_logo.png", TEAL, DARK), ("orvan_logo_mono.png", GREY, GREY)):
        c = Canvas(268, 28)
        c.ring(13, 13, 12.5, 8, ring)
        c.rect(11, 3, 4, 20, ring)
        c.text(32, 4, "ORVAN ARG VIVADURIR", 2, words)
        c.png(os.path.join(folder, name))


if __name__ == "__main__":
    main()
