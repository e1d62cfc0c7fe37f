#!/usr/bin/env python3
"""Makes the sticky note's paper (resource 178): a 128 x 128 PCX of three 8-bit planes, light
paper with faint ruled lines, so that the note's colour multiplies it. Run from any folder;
the file lands beside this script."""

import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def paper(x, y, edge):
    """Light grey-white paper, ruled every 12 rows below the title band, darker at the rim."""
    value = 250
    if y >= 28 and (y - 28) % 12 == 11:
        value = 225
    if x < 2 or y < 2 or x >= edge - 2 or y >= edge - 2:
        value = 235
    return value, value, value


def rle(line):
    """PCX run-length coding of one plane's row."""
    out = bytearray()
    i = 0
    while i < len(line):
        run = 1
        while i + run < len(line) and run < 63 and line[i + run] == line[i]:
            run += 1
        if run > 1 or line[i] >= 0xC0:
            out += bytes((0xC0 | run, line[i]))
        else:
            out.append(line[i])
        i += run
    return bytes(out)


def write_pcx(name, edge=128):
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, edge - 1, edge - 1, 72, 72)
    header += bytes(48) + bytes((0, 3)) + struct.pack("<HH", edge, 1) + bytes(58)
    assert len(header) == 128
    body = bytearray()
    for y in range(edge):
        pixels = [paper(x, y, edge) for x in range(edge)]
        for plane in range(3):
            body += rle(bytes(p[plane] for p in pixels))
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(header + bytes(body))


if __name__ == "__main__":
    write_pcx("StickyNote.pcx")
