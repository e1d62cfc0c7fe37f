#!/usr/bin/env python3
"""Makes the wallpaper frame's preview picture (resource 185, "WallpaperPreview"): a 128 x 128
DXT1 DDS of a soft sky over green hills, shown on frames outside a room. Run with the output
folder as its argument."""

import os
import struct
import sys


def colour(x, y, edge):
    """Sky blue fading to white towards the horizon, a green hill below it."""
    u, v = x / (edge - 1), y / (edge - 1)
    hill = 0.62 + 0.08 * ((u - 0.4) ** 2) * 4
    if v > hill:
        return (60, int(150 - 40 * (v - hill)), 70)
    t = v / hill
    return (int(90 + 150 * t), int(150 + 90 * t), 235)


def rgb565(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def block(pixels):
    """One DXT1 block: the lightest and darkest texel as the two ends, each texel the nearer
    of the four colours."""
    keyed = sorted(pixels, key=lambda p: p[0] * 3 + p[1] * 6 + p[2])
    c0, c1 = rgb565(*keyed[-1]), rgb565(*keyed[0])
    if c0 == c1:
        return struct.pack("<HHI", c0, c1, 0)
    if c0 < c1:
        c0, c1 = c1, c0
    def expand(c):
        return ((c >> 11) * 255 // 31, ((c >> 5) & 63) * 255 // 63, (c & 31) * 255 // 31)
    a, b = expand(c0), expand(c1)
    palette = [a, b, tuple((2 * a[i] + b[i]) // 3 for i in range(3)), tuple((a[i] + 2 * b[i]) // 3 for i in range(3))]
    bits = 0
    for n, p in enumerate(pixels):
        best = min(range(4), key=lambda k: sum((palette[k][i] - p[i]) ** 2 for i in range(3)))
        bits |= best << (2 * n)
    return struct.pack("<HHI", c0, c1, bits)


def dds(edge=128):
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | 0x80000
    pixel_format = struct.pack("<II4s5I", 32, 0x4, b"DXT1", 0, 0, 0, 0, 0)
    header = struct.pack("<7I", 124, flags, edge, edge, edge * edge // 2, 0, 1) + b"\0" * 44
    header += pixel_format + struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    assert len(header) == 124
    body = bytearray()
    for by in range(0, edge, 4):
        for bx in range(0, edge, 4):
            body += block([colour(bx + i, by + j, edge) for j in range(4) for i in range(4)])
    return b"DDS " + header + bytes(body)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "WallpaperPreview.dds"), "wb") as out:
        out.write(dds())


if __name__ == "__main__":
    main()
