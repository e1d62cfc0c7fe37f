#!/usr/bin/env python3
"""Makes the ambience kinds' textures at build time: the snow flake (16 x 16, 24-bit BMP, a
soft white dot on black for additive blending) and the fire particle (64 x 64 A8R8G8B8 DDS,
a soft warm blob).
Usage: make_ambience_resources.py OUTPUT_FOLDER"""

import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib"))
import picture_files  # noqa: E402


def soft(x, y, edge):
    centre = (edge - 1) / 2.0
    d = math.hypot(x - centre, y - centre) / (edge / 2.0)
    return max(0.0, 1.0 - d) ** 1.5


def bmp_flake(edge=16):
    def flake(x, y):
        v = int(round(255 * soft(x, y, edge)))
        return v, v, v
    return picture_files.bmp24(edge, edge, flake)


def dds_fire(edge=64):
    def fire(x, y):
        v = soft(x, y, edge)
        return int(180 * v * v), int(220 * v), int(255 * v), int(255 * v)
    return picture_files.dds_argb(edge, edge, picture_files.texels_of(edge, edge, fire), mip_levels=1)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    picture_files.write(os.path.join(folder, "Snow01.bmp"), bmp_flake())
    picture_files.write(os.path.join(folder, "Fire01.dds"), dds_fire())


if __name__ == "__main__":
    main()
