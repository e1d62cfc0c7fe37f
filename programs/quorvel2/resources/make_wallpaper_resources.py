#!/usr/bin/env python3
"""Makes the wallpaper frame's preview picture (resource 185, "WallpaperPreview"): a 128 x 128
DXT1 DDS of a soft sky over green hills, shown on frames outside a room. Run with the output
folder as its argument."""

import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib"))
import picture_files  # noqa: E402


def colour(x, y, edge):
    """Sky blue fading to white towards the horizon, a green hill below it."""
    u, v = x / (edge - 1), y / (edge - 1)
    hill = 0.62 + 0.08 * ((u - 0.4) ** 2) * 4
    if v > hill:
        return (60, int(150 - 40 * (v - hill)), 70)
    t = v / hill
    return (int(90 + 150 * t), int(150 + 90 * t), 235)


def dds(edge=128):
    return picture_files.dds_dxt1(edge, edge, lambda x, y: colour(x, y, edge))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    picture_files.write(os.path.join(folder, "WallpaperPreview.dds"), dds())


if __name__ == "__main__":
    main()
