#!/usr/bin/env python3
"""Makes the picture board's preview picture at build time: "ZozazodorPreview" (the board
outside a room and in the decoration editor), an uncompressed A8R8G8B8 DDS of 128 x 128
texels: a framed landscape photo with a sun.
Usage: make_pictureboard_resources.py OUTPUT_FOLDER"""

import os
import struct
import sys

EDGE = 128


def preview_texel(x, y):
    if x < 6 or y < 6 or x >= EDGE - 6 or y >= EDGE - 6:
        return (245, 245, 240, 255)
    if (x - 90) ** 2 + (y - 36) ** 2 < 14 ** 2:
        return (250, 210, 60, 255)
    horizon = 80 - (x - 40) * (x - 40) // 160
    if y > horizon:
        return (70, 140 - (y - horizon) // 2, 60, 255)
    return (110 + y, 160 + y // 2, 235, 255)


def dds(texel):
    flags = 0x1 | 0x2 | 0x4 | 0x8 | 0x1000
    pixel_format = struct.pack("<8I", 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    header = struct.pack("<7I", 124, flags, EDGE, EDGE, EDGE * 4, 0, 1) + b"\0" * 44
    header += pixel_format + struct.pack("<5I", 0x1000, 0, 0, 0, 0)
    assert len(header) == 124
    rows = []
    for y in range(EDGE):
        row = bytearray()
        for x in range(EDGE):
            r, g, b, a = texel(x, y)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    return b"DDS " + header + b"".join(rows)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "ZozazodorPreview.dds"), "wb") as out:
        out.write(dds(preview_texel))


if __name__ == "__main__":
    main()
