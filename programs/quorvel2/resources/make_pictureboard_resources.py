#!/usr/bin/env python3
"""Makes the picture board's preview picture at build time: "ZozazodorPreview" (the board
outside a room and in the decoration editor), an uncompressed A8R8G8B8 DDS of 128 x 128
texels: a framed landscape photo with a sun.
Usage: make_pictureboard_resources.py OUTPUT_FOLDER"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib"))
import picture_files  # noqa: E402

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
    return picture_files.dds_argb(EDGE, EDGE, picture_files.texels_of(EDGE, EDGE, texel, "rgba"), mip_levels=1)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    picture_files.write(os.path.join(folder, "ZozazodorPreview.dds"), dds(preview_texel))


if __name__ == "__main__":
    main()
