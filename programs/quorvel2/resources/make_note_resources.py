#!/usr/bin/env python3
"""Makes the sticky note's paper (resource 178): a 128 x 128 PCX of three 8-bit planes, light
paper with faint ruled lines, so that the note's colour multiplies it. Run from any folder;
the file lands beside this script."""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tools", "lib"))
import picture_files  # noqa: E402


def paper(x, y, edge):
    """Light grey-white paper, ruled every 12 rows below the title band, darker at the rim."""
    value = 250
    if y >= 28 and (y - 28) % 12 == 11:
        value = 225
    if x < 2 or y < 2 or x >= edge - 2 or y >= edge - 2:
        value = 235
    return value, value, value


def write_pcx(name, edge=128):
    picture_files.write(os.path.join(HERE, name), picture_files.pcx(edge, lambda x, y: paper(x, y, edge)))


if __name__ == "__main__":
    write_pcx("StickyNote.pcx")
