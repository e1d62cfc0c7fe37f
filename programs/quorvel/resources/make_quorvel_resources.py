#!/usr/bin/env python3
"""Makes the previous desktop's generated resources in the folder given: the program icon (184),
the update dialog's picture (302) and the desktop's cursors (215, 212, 213, 214, 248; "pictures.rc") and the language packs of the 31 languages with the script "languages.rc" that names them.
Every pack holds the English texts under its own "MyLanguage"; with --marked (a test build
only) German carries every English text behind the marker "#~" instead."""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MARKER = "#~"

# Name, program pack, common pack: the program's language table, in its order.
LANGUAGES = [
    ("German", 138, 225), ("English", 139, 108), ("Swedish", 186, 222), ("Hungarian", 187, 224),
    ("French", 188, 109), ("Brazilian", 192, 104), ("Italian", 216, 223), ("Spanish", 217, 114),
    ("Croatian", 218, 226), ("Dutch", 219, 107), ("Polish", 220, 112), ("Romanian", 221, 113),
    ("Malay", 228, 118), ("Turkish", 229, 119), ("Albanian", 230, 120), ("Danish", 231, 121),
    ("Catalan", 232, 123), ("Valencian", 233, 122), ("Afrikaans", 234, 124), ("Russian", 235, 125),
    ("Esperanto", 236, 126), ("Indonesian", 237, 127), ("Bulgarian", 238, 128), ("ChineseS", 239, 129),
    ("ChineseT", 240, 130), ("Hebrew", 241, 131), ("Serbian", 242, 133), ("Persian", 243, 132),
    ("Arabic", 244, 134), ("Ukrainian", 253, 136), ("Greek", 259, 135),
]


def read_pack(name):
    """The (key, value) pairs of a committed Key = Value text (UTF-8 with byte-order mark)."""
    with open(os.path.join(HERE, name), encoding="utf-8-sig") as source:
        pairs = []
        for line in source.read().splitlines():
            if "=" in line:
                key, value = line.split("=", 1)
                pairs.append((key.strip(), value.strip()))
        return pairs


def write_pack(path, pairs):
    with open(path, "wb") as out:
        out.write(b"\xef\xbb\xbf")
        out.write("".join("%s\t= %s\r\n" % pair for pair in pairs).encode("utf-8"))


def pack_for(language, pairs, marked):
    result = []
    for key, value in pairs:
        if key == "MyLanguage" and language != "English":
            value = language
        if key == "InternetCt":
            value = value.replace("lang=English", "lang=" + language)
        if marked:
            value = MARKER + value
        result.append((key, value))
    return result


def write_icon(path):
    """A 32 x 32 icon of 32 bits per pixel: a blue square with a light frame."""
    size = 32
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            edge = x < 2 or y < 2 or x >= size - 2 or y >= size - 2
            pixels += bytes((240, 240, 240, 255)) if edge else bytes((200, 120, 40, 255))
    mask = bytes(size * 4)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + bytes(pixels) + mask
    with open(path, "wb") as out:
        out.write(struct.pack("<HHH", 0, 1, 1))
        out.write(struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 6 + 16))
        out.write(image)


# The desktop's cursors by resource id: hover (an open ring), grab (a disc), turn (a ring
# with a gap), lift (an arrow up) and move (a cross). Each has its hot spot in its middle.
CURSORS = [(215, "ring"), (212, "disc"), (213, "turn"), (214, "lift"), (248, "cross")]


def cursor_covers(shape, x, y):
    """Whether the shape's pixel (x, y) of a 32 x 32 cursor is drawn (y counts from the top)."""
    dx, dy = x - 15.5, y - 15.5
    r = (dx * dx + dy * dy) ** 0.5
    if shape == "ring":
        return 9 <= r <= 12
    if shape == "disc":
        return r <= 10
    if shape == "turn":
        return 9 <= r <= 12 and not (dx > 0 and abs(dy) < 4)
    if shape == "lift":
        return (abs(dx) <= 2 and 8 <= y <= 26) or (y >= 4 and y <= 12 and abs(dx) <= y - 4)
    if shape == "cross":
        return (abs(dx) <= 1.5 and 4 <= y <= 27) or (abs(dy) <= 1.5 and 4 <= x <= 27)
    raise ValueError(shape)


def write_cursor(path, shape, hot_x=16, hot_y=16):
    """A 32 x 32 cursor of 32 bits per pixel: the shape in white with a black edge on a clear
    ground; the mask marks the clear pixels."""
    size = 32
    pixels = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):
        bits = 0
        for x in range(size):
            inside = cursor_covers(shape, x, y)
            edge = not inside and any(cursor_covers(shape, x + a, y + b) for a in (-1, 0, 1) for b in (-1, 0, 1)
                                      if 0 <= x + a < size and 0 <= y + b < size)
            if inside:
                pixels += bytes((255, 255, 255, 255))
            elif edge:
                pixels += bytes((0, 0, 0, 255))
            else:
                pixels += bytes((0, 0, 0, 0))
                bits |= 1 << (31 - x)
        mask += struct.pack(">I", bits)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    image = header + bytes(pixels) + bytes(mask)
    with open(path, "wb") as out:
        out.write(struct.pack("<HHH", 0, 2, 1))
        out.write(struct.pack("<BBBBHHII", size, size, 0, 0, hot_x, hot_y, len(image), 6 + 16))
        out.write(image)


def write_tga(path, width, height):
    """An uncompressed 24-bit TGA (type 2, bottom row first): a blue sky over a green field."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 24, 0)
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels += bytes((40, 160, 60)) if y < height // 3 else bytes((220, 170, 90))
    with open(path, "wb") as out:
        out.write(header + bytes(pixels))


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    marked = "--marked" in sys.argv
    out = args[0]
    os.makedirs(out, exist_ok=True)
    program = read_pack("ProgramEnglish.txt")
    common = read_pack("CommonEnglish.txt")
    lines = ["// Made by make_quorvel_resources.py: the language packs.\r\n"]
    for name, program_id, common_id in LANGUAGES:
        mark = marked and name == "German"
        write_pack(os.path.join(out, "Program%s.txt" % name), pack_for(name, program, mark))
        write_pack(os.path.join(out, "Common%s.txt" % name), pack_for(name, common, mark))
        lines.append('%d RCDATA "Program%s.txt"\r\n%d RCDATA "Common%s.txt"\r\n' % (program_id, name, common_id, name))
    with open(os.path.join(out, "languages.rc"), "w", newline="") as script:
        script.write("".join(lines))
    write_icon(os.path.join(out, "Quorvel184.ico"))
    # The update dialog's release picture.
    write_tga(os.path.join(out, "UpdateInfo302.tga"), 261, 202)
    lines = ['// Made by make_quorvel_resources.py: the pictures and cursors.\r\n302 RCDATA "UpdateInfo302.tga"\r\n']
    for number, shape in CURSORS:
        write_cursor(os.path.join(out, "Cursor%d.cur" % number), shape)
        lines.append('%d CURSOR "Cursor%d.cur"\r\n' % (number, number))
    with open(os.path.join(out, "pictures.rc"), "w", newline="") as script:
        script.write("".join(lines))


if __name__ == "__main__":
    main()
