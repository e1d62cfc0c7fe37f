#!/usr/bin/env python3
"""An independent reader and writer of the previous desktop's wallpaper frame records.

A record ("WP%03i"): int32 N1, N1 bytes of the name (8-bit, code page 1252), int32 N2, N2
UTF-16 units of the picture path, then int32 main, follow, fly target, cycle, interval.
Little-endian, no terminators: 28 + N1 + 2 x N2 bytes.

  wallpaper_record.py check RECORD.bin EXPECTED.json   the record's fields, and its bytes
                                                       written again equal to the file
  wallpaper_record.py make FIELDS.json RECORD.bin      writes a record from its fields

FIELDS and EXPECTED: {"name": ..., "path": ..., "main": 0, "follow": 0, "fly": 0,
"cycle": 0, "interval": 3000}. Exit status 0 when everything matches.
"""
import json
import struct
import sys

SWITCHES = ("main", "follow", "fly", "cycle", "interval")


def decode(data):
    (n1,) = struct.unpack_from("<i", data, 0)
    name = data[4:4 + n1].decode("cp1252")
    offset = 4 + n1
    (n2,) = struct.unpack_from("<i", data, offset)
    offset += 4
    path = data[offset:offset + 2 * n2].decode("utf-16-le")
    offset += 2 * n2
    values = struct.unpack_from("<5i", data, offset)
    offset += 20
    if offset != len(data):
        raise ValueError("%d bytes, the fields take %d" % (len(data), offset))
    record = {"name": name, "path": path}
    record.update(zip(SWITCHES, values))
    return record


def encode(record):
    name = record.get("name", "").encode("cp1252")
    path = record.get("path", "").encode("utf-16-le")
    return (struct.pack("<i", len(name)) + name + struct.pack("<i", len(path) // 2) + path +
            struct.pack("<5i", *(record.get(key, 0) for key in SWITCHES)))


def main(argv):
    command, first, second = argv[1:4]
    if command == "check":
        with open(first, "rb") as f:
            data = f.read()
        with open(second, encoding="utf-8") as f:
            expected = json.load(f)
        found = decode(data)
        wrong = [key for key in expected if found.get(key) != expected[key]]
        if wrong:
            print("differs in %s: %r against %r" % (wrong, found, expected))
            return 1
        if encode(found) != data:
            print("written again the record differs")
            return 1
        return 0
    if command == "make":
        with open(first, encoding="utf-8") as f:
            fields = json.load(f)
        with open(second, "wb") as f:
            f.write(encode(fields))
        return 0
    print("unknown command " + command)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
