#!/usr/bin/env python3
"""Makes the ambience kinds' textures at build time: the snow flake (16 x 16, 24-bit BMP, a
soft white dot on black for additive blending) and the fire particle (64 x 64 A8R8G8B8 DDS,
a soft warm blob).
Usage: make_ambience_resources.py OUTPUT_FOLDER"""

import math
import os
import struct
import sys


def soft(x, y, edge):
    centre = (edge - 1) / 2.0
    d = math.hypot(x - centre, y - centre) / (edge / 2.0)
    return max(0.0, 1.0 - d) ** 1.5


def bmp_flake(edge=16):
    row_bytes = (edge * 3 + 3) & ~3
    pixels = bytearray()
    for y in range(edge - 1, -1, -1):
        row = bytearray()
        for x in range(edge):
            v = int(round(255 * soft(x, y, edge)))
            row += bytes((v, v, v))
        row += b"\0" * (row_bytes - len(row))
        pixels += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, edge, edge, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def dds_fire(edge=64):
    flags = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000
    pixel_format = struct.pack("<8I", 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    header = struct.pack("<7I", 124, flags, edge, edge, edge * 4, 0, 1) + b"\0" * 44
    header += pixel_format + struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    assert len(header) == 124
    texels = bytearray()
    for y in range(edge):
        for x in range(edge):
            v = soft(x, y, edge)
            texels += bytes((int(180 * v * v), int(220 * v), int(255 * v), int(255 * v)))
    return b"DDS " + header + bytes(texels)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Snow01.bmp"), "wb") as out:
        out.write(bmp_flake())
    with open(os.path.join(folder, "Fire01.dds"), "wb") as out:
        out.write(dds_fire())


if __name__ == "__main__":
    main()
