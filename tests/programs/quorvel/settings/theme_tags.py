#!/usr/bin/env python3
"""Reader and writer of the previous desktop's theme file ".tme", written from its tag table
alone, for checking the program's own reader and writer.

  theme_tags.py read FILE.tme OUT.txt      the records as lines, in file order
  theme_tags.py write IN.json OUT.tme      a theme file from JSON fields
  theme_tags.py golden OUT.tme             the golden theme file

Lines of read: "header 1|0", one "tag value" per record (the two angles of tag 2; a
picture's name and its bytes in hex), then "end 1" after tag 0 or "end 0" when the data ended
first. JSON fields of write: the tag table's field names; colours as integers A8R8G8B8; pictures as
{"name": text, "hex": bytes}; "header": false writes a file without "v1.0" and with 8-bit
(cp1252) picture names.
"""
import json
import struct
import sys

INT_TAGS = {1: "lightingDirection", 7: "iconStyle", 9: "iconReflection", 10: "ambient",
            13: "repeatLeft", 14: "repeatFloor", 15: "surfaceReflection", 17: "ambientLighting",
            20: "fontSize", 21: "fontFlags", 26: "repeatRight", 27: "repeatFront", 28: "repeatBack",
            29: "repeatCeiling"}
COLOUR_TAGS = {3: "iconSelColor", 4: "iconTextSelColor", 5: "lariatFillColor", 6: "lariatBorderColor",
               16: "lightingColor", 18: "iconTextColor"}
PICTURE_TAGS = {8: "customIconStyle", 11: "pictureLeft", 12: "pictureFloor", 22: "pictureRight",
                23: "pictureFront", 24: "pictureBack", 25: "pictureCeiling"}
WALL_TAGS = (11, 12, 22, 23, 24, 25)

DEFAULTS = {"lightingDirection": 1, "userLightingDirection": [30, 45],
            "iconSelColor": 0x68316AC5, "iconTextSelColor": 0xD7316AC5, "lariatFillColor": 0x6480FF3C,
            "lariatBorderColor": 0xC880FF3C, "iconTextColor": 0xC8FFFFFF, "fontName": "Tahoma",
            "fontSize": 8, "fontFlags": 0, "iconStyle": 4, "iconReflection": 90, "ambient": 0,
            "repeatLeft": 1, "repeatFloor": 1, "repeatRight": 1, "repeatFront": 1, "repeatBack": 1,
            "repeatCeiling": 1, "surfaceReflection": 19, "lightingColor": 0xFFFFFFFF, "ambientLighting": 70}


class Cut(Exception):
    pass


def take(data, pos, n):
    if pos + n > len(data):
        raise Cut()
    return data[pos:pos + n], pos + n


def read(data):
    wide = data[:4] == b"v1.0"
    pos = 4 if wide else 0
    records = []
    complete = False
    try:
        while pos + 4 <= len(data):
            raw, pos = take(data, pos, 4)
            tag = struct.unpack("<i", raw)[0]
            if tag == 0:
                complete = True
                break
            if tag in INT_TAGS:
                raw, pos = take(data, pos, 4)
                records.append([tag, INT_TAGS[tag], struct.unpack("<i", raw)[0]])
            elif tag in COLOUR_TAGS:
                raw, pos = take(data, pos, 4)
                records.append([tag, COLOUR_TAGS[tag], struct.unpack("<I", raw)[0]])
            elif tag == 2:
                raw, pos = take(data, pos, 4)
                records.append([tag, "userLightingDirection", list(struct.unpack("<HH", raw))])
            elif tag == 19:
                raw, pos = take(data, pos, 4)
                count = struct.unpack("<i", raw)[0]
                raw, pos = take(data, pos, count)
                records.append([tag, "fontName", raw.decode("cp1252")])
            elif tag in PICTURE_TAGS:
                raw, pos = take(data, pos, 4)
                count = struct.unpack("<i", raw)[0]
                raw, pos = take(data, pos, count * (2 if wide else 1))
                name = raw.decode("utf-16-le" if wide else "cp1252")
                raw, pos = take(data, pos, 4)
                size = struct.unpack("<i", raw)[0]
                raw, pos = take(data, pos, size)
                records.append([tag, PICTURE_TAGS[tag], {"name": name, "hex": raw.hex()}])
            # Any other tag carries no value.
    except Cut:
        pass
    return {"header": wide, "complete": complete, "records": records}


def write(fields):
    theme = dict(DEFAULTS)
    theme.update(fields)
    wide = theme.get("header", True)
    out = bytearray(b"v1.0" if wide else b"")

    def number(tag, value, fmt="<i"):
        out.extend(struct.pack("<i", tag))
        out.extend(struct.pack(fmt, value))

    for tag in range(1, 30):
        if tag in INT_TAGS:
            number(tag, theme[INT_TAGS[tag]])
        elif tag in COLOUR_TAGS:
            number(tag, theme[COLOUR_TAGS[tag]], "<I")
        elif tag == 2:
            out.extend(struct.pack("<iHH", 2, *theme["userLightingDirection"]))
        elif tag == 19:
            name = theme["fontName"].encode("cp1252")
            out.extend(struct.pack("<ii", 19, len(name)))
            out.extend(name)
        elif tag in PICTURE_TAGS:
            picture = theme.get(PICTURE_TAGS[tag])
            if not picture or (tag in WALL_TAGS and theme["ambient"] != 8):
                continue
            name = picture["name"].encode("utf-16-le" if wide else "cp1252")
            body = bytes.fromhex(picture["hex"])
            out.extend(struct.pack("<ii", tag, len(name) // (2 if wide else 1)))
            out.extend(name)
            out.extend(struct.pack("<i", len(body)))
            out.extend(body)
    out.extend(struct.pack("<i", 0))
    return bytes(out)


def picture(name, seed, size):
    return {"name": name, "hex": bytes((seed + 7 * i) % 256 for i in range(size)).hex()}


# The golden theme: every field off its default, material 8 with six pictures and an icon picture.
GOLDEN = {"lightingDirection": 3, "userLightingDirection": [300, 40], "iconSelColor": 0x6811AA22,
          "iconTextSelColor": 0xD7334455, "lariatFillColor": 0x64102030, "lariatBorderColor": 0xC8405060,
          "iconTextColor": 0xC8F0E0D0, "fontName": "Verdana", "fontSize": 11, "fontFlags": 3, "iconStyle": 3,
          "iconReflection": 61, "ambient": 8, "repeatLeft": 2, "repeatFloor": 5, "repeatRight": 3,
          "repeatFront": 4, "repeatBack": 6, "repeatCeiling": 7, "surfaceReflection": 33,
          "lightingColor": 0xFFFFEEDD, "ambientLighting": 81,
          "customIconStyle": picture("Icon.bmp", 1, 40), "pictureLeft": picture("Left.bmp", 2, 21),
          "pictureFloor": picture("Floor.bmp", 3, 22), "pictureRight": picture("Right.bmp", 4, 23),
          "pictureFront": picture("Front.bmp", 5, 24), "pictureBack": picture("Back.bmp", 6, 25),
          "pictureCeiling": picture("Ceiling.bmp", 7, 26)}


def lines(result):
    out = ["header %d" % int(result["header"])]
    for tag, _, value in result["records"]:
        if isinstance(value, list):
            out.append("%d %d %d" % (tag, value[0], value[1]))
        elif isinstance(value, dict):
            out.append("%d %s %s" % (tag, value["name"], value["hex"]))
        else:
            out.append("%d %s" % (tag, value))
    out.append("end %d" % int(result["complete"]))
    return "\n".join(out) + "\n"


def main(argv):
    if argv[1] == "read":
        with open(argv[2], "rb") as f:
            result = read(f.read())
        with open(argv[3], "w", encoding="utf-8", newline="\n") as f:
            f.write(lines(result))
    elif argv[1] == "write":
        with open(argv[2]) as f:
            fields = json.load(f)
        with open(argv[3], "wb") as f:
            f.write(write(fields))
    elif argv[1] == "golden":
        with open(argv[2], "wb") as f:
            f.write(write(GOLDEN))
    else:
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
