#!/usr/bin/env python3
"""An independent reader and writer of the previous desktop's desk-object records ("DC%03i").

A record, little-endian: int32 n, n bytes of the name (cp1252), 16 floats of the matrix, float
scale, int32 kind, variant, stand flag, has-fixation; when has-fixation is 1: int32 pinned,
int32 side, three floats of the point; then kind 2: int32 pot; kind 5: 40 and 500 UTF-16 units
(each zero-terminated), bytes blue, green, red; kind 11: 260 and 200 UTF-16 units. At most 1751
bytes.

  decoration_record.py check RECORD EXPECTED.json   the record against its fields, byte-exact
                                                   against this writer's bytes
  decoration_record.py make RECORD.json RECORD      writes a record from its fields
  decoration_record.py check-snapshot FILE EXPECTED.json
                                                   a snapshot file: "v1.0", the icon block
                                                   (int32 count, records each with its int32
                                                   size), then the wastebasket's 16 floats, the
                                                   file's end; EXPECTED holds "icons" and "matrix"
Exit status 0 when everything matches.
"""
import json
import struct
import sys

IDENTITY = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]


def text_field(text, units):
    raw = text.encode("utf-16-le")
    if len(raw) // 2 > units - 1:
        raise ValueError("text longer than its field")
    return raw + b"\0" * (units * 2 - len(raw))


def encode(r):
    name = r.get("name", "").encode("cp1252")
    kind = r.get("kind", 0)
    out = struct.pack("<i", len(name)) + name
    out += struct.pack("<16f", *r.get("matrix", IDENTITY))
    out += struct.pack("<fiiii", r.get("scale", 0.0), kind, r.get("variant", 0), r.get("stand", 0),
                       r.get("fixation", 0))
    if r.get("fixation", 0) == 1:
        out += struct.pack("<ii3f", r.get("pinned", 0), r.get("side", 0), *r.get("point", [0, 0, 0]))
    if kind == 2:
        out += struct.pack("<i", r.get("pot", 0))
    elif kind == 5:
        out += text_field(r.get("title", ""), 40) + text_field(r.get("body", ""), 500)
        out += bytes(r.get("bgr", [255, 255, 255]))
    elif kind == 11:
        out += b"\0" * (520 + 400)
    if len(out) > 1751:
        raise ValueError("record longer than 1751 bytes")
    return out


def unit_text(data, offset, units):
    raw = data[offset:offset + units * 2]
    text = raw.decode("utf-16-le")
    return text.split("\0", 1)[0]


def decode(data):
    if len(data) > 1751:
        raise ValueError("record longer than 1751 bytes")
    data = data + b"\0" * (1751 - len(data))
    (n,) = struct.unpack_from("<i", data, 0)
    r = {"name": data[4:4 + n].decode("cp1252")}
    o = 4 + n
    r["matrix"] = list(struct.unpack_from("<16f", data, o))
    o += 64
    r["scale"], r["kind"], r["variant"], r["stand"], r["fixation"] = struct.unpack_from("<fiiii", data, o)
    o += 20
    if r["fixation"] == 1:
        r["pinned"], r["side"], x, y, z = struct.unpack_from("<ii3f", data, o)
        r["point"] = [x, y, z]
        o += 20
    if r["kind"] == 2:
        (r["pot"],) = struct.unpack_from("<i", data, o)
    elif r["kind"] == 5:
        r["title"] = unit_text(data, o, 40)
        r["body"] = unit_text(data, o + 80, 500)
        r["bgr"] = list(data[o + 1080:o + 1083])
    return r


def close(a, b):
    return abs(a - b) <= 1e-6 * max(1.0, abs(a), abs(b))


def check_snapshot(data, expected):
    if data[:4] != b"v1.0":
        print("no version: %r" % data[:4])
        return 1
    (count,) = struct.unpack_from("<i", data, 4)
    at = 8
    for _ in range(count):
        (size,) = struct.unpack_from("<i", data, at)
        if size < 4:
            print("record size %d" % size)
            return 1
        at += size
    if count != expected["icons"]:
        print("icons: %d, expected %d" % (count, expected["icons"]))
        return 1
    if len(data) != at + 64:
        print("%d bytes after the icons, expected 64" % (len(data) - at))
        return 1
    matrix = struct.unpack_from("<16f", data, at)
    if not all(close(a, b) for a, b in zip(matrix, expected["matrix"])):
        print("matrix %r, expected %r" % (matrix, expected["matrix"]))
        return 1
    return 0


def main():
    command, first, second = sys.argv[1:4]
    if command == "check-snapshot":
        with open(first, "rb") as f:
            data = f.read()
        with open(second) as f:
            return check_snapshot(data, json.load(f))
    if command == "make":
        with open(first) as f:
            record = json.load(f)
        with open(second, "wb") as f:
            f.write(encode(record))
        return 0
    with open(first, "rb") as f:
        data = f.read()
    with open(second) as f:
        expected = json.load(f)
    got = decode(data)
    ok = True
    for field, want in expected.items():
        have = got.get(field)
        if isinstance(want, float) or (isinstance(want, list) and want and isinstance(want[0], float)):
            values = want if isinstance(want, list) else [want]
            haves = have if isinstance(have, list) else [have]
            same = len(values) == len(haves) and all(close(a, b) for a, b in zip(values, haves))
        else:
            same = have == want
        if not same:
            print("%s: %r, expected %r" % (field, have, want))
            ok = False
    if encode(got) != data:
        print("the bytes differ from this writer's record")
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
