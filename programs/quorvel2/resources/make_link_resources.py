#!/usr/bin/env python3
"""Makes the web link's frame pictures at build time: "PictureWait" (shown until the page's
picture arrives) and "URLPreview" (the frame of a link outside a room), each an uncompressed
A8R8G8B8 DDS of 128 x 128 texels.
Usage: make_link_resources.py OUTPUT_FOLDER"""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib"))
import picture_files  # noqa: E402

EDGE = 128


def wait_texel(x, y):
    # A light page with an hourglass of two grey triangles.
    cx, cy = EDGE // 2, EDGE // 2
    dx, dy = abs(x - cx), abs(y - cy)
    if 12 <= dy <= 36 and dx <= 36 - dy and (y < cy) == (dy > 24 or y < cy):
        return (110, 110, 120, 255)
    if dy < 12 and dx <= 3:
        return (110, 110, 120, 255)
    return (235, 238, 245, 255)


def preview_texel(x, y):
    # A page: a blue title bar over grey text lines.
    if y < 20:
        return (60, 110, 200, 255)
    if 10 <= x < EDGE - 10 and (y - 30) % 12 < 5 and y < EDGE - 10:
        return (150, 150, 155, 255)
    return (250, 250, 250, 255)


def dds(texel):
    return picture_files.dds_argb(EDGE, EDGE, picture_files.texels_of(EDGE, EDGE, texel, "rgba"), mip_levels=1)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, texel in (("PictureWait.dds", wait_texel), ("URLPreview.dds", preview_texel)):
        picture_files.write(os.path.join(folder, name), dds(texel))


if __name__ == "__main__":
    main()
