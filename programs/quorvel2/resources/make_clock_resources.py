#!/usr/bin/env python3
"""Makes the clock's generated resources into the folder given as the only argument: the alarm
light ClockAlarmDot.dds (a red glowing dot, A8R8G8B8) and QuorvelDigits.ttf, a TrueType face
"Quorvel Digits" of seven-segment digits, the colon, space and the letters A, M and P."""
import math
import struct
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent.parent.parent / "tools" / "lib"))
import picture_files  # noqa: E402

FAMILY = "Quorvel Digits"
UNITS = 1000


def alarm_dot(size=32):
    """A red dot with a white core, its alpha falling off towards the rim."""
    pixels = bytearray()
    centre = (size - 1) / 2.0
    for y in range(size):
        for x in range(size):
            r = math.hypot(x - centre, y - centre) / (size / 2.0)
            alpha = max(0.0, min(1.0, 1.0 - r)) ** 0.8
            core = max(0.0, 1.0 - r * 3.0)
            red, green, blue = 255, int(40 + 215 * core), int(30 + 225 * core)
            pixels += bytes((blue, green, red, int(255 * alpha)))
    return picture_files.dds_argb(size, size, pixels)


# Seven segments: a top, b upper right, c lower right, d bottom, e lower left, f upper left,
# g middle. Glyph space: the digit cell from LEFT to RIGHT, BOTTOM to TOP.
LEFT, RIGHT, BOTTOM, MIDDLE, TOP = 100, 500, 40, 370, 700
THICK, GAP = 80, 12


def horizontal(x0, x1, y):
    h = THICK // 2
    x0, x1 = x0 + GAP, x1 - GAP
    # Clockwise with y upwards: TrueType's filled outline.
    return [(x0, y), (x0 + h, y + h), (x1 - h, y + h), (x1, y), (x1 - h, y - h), (x0 + h, y - h)]


def vertical(x, y0, y1):
    h = THICK // 2
    y0, y1 = y0 + GAP, y1 - GAP
    return [(x, y0), (x - h, y0 + h), (x - h, y1 - h), (x, y1), (x + h, y1 - h), (x + h, y0 + h)]


SEGMENTS = {
    "a": horizontal(LEFT, RIGHT, TOP),
    "b": vertical(RIGHT, MIDDLE, TOP),
    "c": vertical(RIGHT, BOTTOM, MIDDLE),
    "d": horizontal(LEFT, RIGHT, BOTTOM),
    "e": vertical(LEFT, BOTTOM, MIDDLE),
    "f": vertical(LEFT, MIDDLE, TOP),
    "g": horizontal(LEFT, RIGHT, MIDDLE),
}

LIT = {
    "0": "abcdef", "1": "bc", "2": "abdeg", "3": "abcdg", "4": "bcfg", "5": "acdfg", "6": "acdefg",
    "7": "abc", "8": "abcdefg", "9": "abcdfg", "A": "abcefg", "P": "abefg", "M": "abcef",
}


def square(x, y, side):
    return [(x, y), (x, y + side), (x + side, y + side), (x + side, y)]


def glyphs():
    """(character, advance, contours) in glyph order; .notdef first."""
    out = [(None, 600, []), (" ", 600, [])]
    for character in "0123456789":
        out.append((character, 600, [SEGMENTS[s] for s in LIT[character]]))
    out.append((":", 300, [square(110, 170, 80), square(110, 450, 80)]))
    for character in "AMP":
        out.append((character, 600, [SEGMENTS[s] for s in LIT[character]]))
    return out


def glyph_record(contours):
    if not contours:
        return b""
    points = [p for contour in contours for p in contour]
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    data = struct.pack(">hhhhh", len(contours), min(xs), min(ys), max(xs), max(ys))
    end = -1
    for contour in contours:
        end += len(contour)
        data += struct.pack(">H", end)
    data += struct.pack(">H", 0) + bytes([1] * len(points))
    for axis in (0, 1):
        last = 0
        for p in points:
            data += struct.pack(">h", p[axis] - last)
            last = p[axis]
    return data + b"\0" * (-len(data) % 4)


def checksum(data):
    data += b"\0" * (-len(data) % 4)
    return sum(struct.unpack(">%dI" % (len(data) // 4), data)) & 0xFFFFFFFF


def name_table():
    names = {1: FAMILY, 2: "Regular", 3: FAMILY + " Regular", 4: FAMILY, 5: "Version 1.0", 6: "QuorvelDigits"}
    records, strings = b"", b""
    for name_id, text in names.items():
        encoded = text.encode("utf-16-be")
        records += struct.pack(">6H", 3, 1, 0x409, name_id, len(encoded), len(strings))
        strings += encoded
    return struct.pack(">3H", 0, len(names), 6 + len(records)) + records + strings


def cmap_table(mapping):
    codes = sorted(mapping) + [0xFFFF]
    count = len(codes)
    ends = b"".join(struct.pack(">H", c) for c in codes)
    starts = b"".join(struct.pack(">H", c) for c in codes)
    deltas = b"".join(struct.pack(">H", ((mapping[c] - c) if c != 0xFFFF else 1) & 0xFFFF) for c in codes)
    offsets = b"\0\0" * count
    search = 2 * 2 ** int(math.log2(count))
    body = (struct.pack(">4H", count * 2, search, int(math.log2(search // 2)), count * 2 - search) + ends + b"\0\0" +
            starts + deltas + offsets)
    subtable = struct.pack(">3H", 4, 6 + len(body), 0) + body
    return struct.pack(">2HHHI", 0, 1, 3, 1, 12) + subtable


def font():
    table = glyphs()
    glyf, loca = b"", []
    for _, _, contours in table:
        loca.append(len(glyf))
        glyf += glyph_record(contours)
    loca.append(len(glyf))
    points = [p for _, _, contours in table for contour in contours for p in contour]
    x_min, x_max = min(p[0] for p in points), max(p[0] for p in points)
    y_min, y_max = min(p[1] for p in points), max(p[1] for p in points)
    most_points = max(sum(len(c) for c in contours) for _, _, contours in table)
    most_contours = max(len(contours) for _, _, contours in table)
    mapping = {ord(character): index for index, (character, _, _) in enumerate(table) if character}
    advances = [advance for _, advance, _ in table]
    hmtx = b"".join(struct.pack(">Hh", advance, LEFT if contours else 0) for _, advance, contours in table)
    tables = {
        b"OS/2": struct.pack(">HhHHH10h h 10s 4I 4s HHH hhh HH II hh HHH", 3, 600, 400, 5, 0, 650, 700, 0, 140, 650,
                             700, 0, 480, 50, 250, 0, b"\0" * 10, 1, 0, 0, 0, b"QRVL", 0x40, 0x20, 0x50, 800,
                             -200, 0, 800, 200, 1, 0, 500, 700, 0, 32, 1),
        b"cmap": cmap_table(mapping),
        b"glyf": glyf,
        b"head": struct.pack(">IIIIHHqqhhhhHHhhh", 0x00010000, 0x00010000, 0, 0x5F0F3CF5, 0x000B, UNITS, 0, 0, x_min,
                             y_min, x_max, y_max, 0, 8, 2, 1, 0),
        b"hhea": struct.pack(">I3hH3h3h4hhH", 0x00010000, 800, -200, 0, max(advances), 0, 0, x_max, 1, 0, 0, 0, 0, 0,
                             0, 0, len(table)),
        b"hmtx": hmtx,
        b"loca": b"".join(struct.pack(">I", offset) for offset in loca),
        b"maxp": struct.pack(">I14H", 0x00010000, len(table), most_points, most_contours, 0, 0, 2, 0, 0, 0, 0, 0, 0,
                             0, 0),
        b"name": name_table(),
        b"post": struct.pack(">IIhhIIIII", 0x00030000, 0, -100, 50, 0, 0, 0, 0, 0),
    }
    tags = sorted(tables)
    count = len(tags)
    search = 16 * 2 ** int(math.log2(count))
    directory = struct.pack(">IHHHH", 0x00010000, count, search, int(math.log2(search // 16)), count * 16 - search)
    offset = 12 + 16 * count
    body = b""
    for tag in tags:
        data = tables[tag]
        directory += struct.pack(">4sIII", tag, checksum(data), offset + len(body), len(data))
        body += data + b"\0" * (-len(data) % 4)
    whole = directory + body
    # The head's adjustment makes the whole file sum to the magic number.
    head_at = 12 + 16 * count + sum(len(tables[t]) + (-len(tables[t]) % 4) for t in tags[:tags.index(b"head")])
    adjustment = (0xB1B0AFBA - checksum(whole)) & 0xFFFFFFFF
    return whole[:head_at + 8] + struct.pack(">I", adjustment) + whole[head_at + 12:]


def main():
    folder = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent
    folder.mkdir(parents=True, exist_ok=True)
    (folder / "ClockAlarmDot.dds").write_bytes(alarm_dot())
    (folder / "QuorvelDigits.ttf").write_bytes(font())


if __name__ == "__main__":
    main()
