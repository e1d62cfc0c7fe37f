#!/usr/bin/env python3
"""An independent reader and writer of the previous desktop's icon layout records.

A record: int32 N, the name (N UTF-16 units, or N bytes of code page 1252 in old snapshots),
16 floats of the transform, int32 caption shown, float scale, int32 caption forced, then the
fixation: int32 pinned, int32 side, three floats. Little-endian. In a snapshot every record is
preceded by an int32 size that counts itself; the icon block is an int32 count and the records,
after the four bytes "v1.0" (missing in old snapshots).

  icon_layout.py check-record RECORD EXPECTED.json     a registry value against its fields
  icon_layout.py check-snapshot SNAPSHOT EXPECTED.json  a snapshot file against its records
  icon_layout.py make-snapshot RECORDS.json SNAPSHOT       writes a snapshot from records

EXPECTED and RECORDS: {"version": true, "records": [{"name": ..., "transform": [16 floats],
"shown": 1, "scale": 0.85, "forced": 0, "pinned": 0, "side": 0, "point": [3 floats],
"extra": bytes appended inside the size, "size": a size field given outright}], "count": a
count given outright, "codepage": the 8-bit names' code page (cp1252)}; a checked
record's fields may be left out. Exit status 0 when everything matches.
"""
import json
import math
import struct
import sys

STATE = struct.Struct("<16fifi" + "ii3f")


def decode_record(data, offset, length, wide):
    """The fields of a record of length bytes at offset (without the size field)."""
    end = offset + length
    (count,) = struct.unpack_from("<i", data, offset)
    offset += 4
    width = 2 if wide else 1
    raw = data[offset:offset + count * width]
    name = raw.decode("utf-16-le") if wide else raw.decode("cp1252")
    offset += count * width
    if end - offset != STATE.size:
        raise ValueError("%d bytes of state, not %d" % (end - offset, STATE.size))
    values = STATE.unpack_from(data, offset)
    return {
        "name": name,
        "transform": list(values[0:16]),
        "shown": values[16],
        "scale": values[17],
        "forced": values[18],
        "pinned": values[19],
        "side": values[20],
        "point": list(values[21:24]),
        "units": count,
    }


def encode_record(record, wide, codepage):
    name = record["name"]
    text = name.encode("utf-16-le") if wide else name.encode(codepage)
    units = len(text) // (2 if wide else 1)
    identity = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]
    body = struct.pack("<i", units) + text + STATE.pack(
        *record.get("transform", identity),
        record.get("shown", 1),
        record.get("scale", 0.85),
        record.get("forced", 0),
        record.get("pinned", 0),
        record.get("side", 0),
        *record.get("point", [0.0, 0.0, 0.0]))
    body += bytes(record.get("extra", 0))
    size = record.get("size", len(body) + 4)
    return struct.pack("<i", size) + body


def same(a, b):
    if isinstance(b, float) or isinstance(a, float):
        return math.isclose(a, b, rel_tol=1e-6, abs_tol=1e-6)
    if isinstance(b, list):
        return len(a) == len(b) and all(same(x, y) for x, y in zip(a, b))
    return a == b


def compare(found, expected, where):
    wrong = [key for key in expected if key not in ("extra", "size") and not same(found[key], expected[key])]
    for key in wrong:
        print("%s: %s is %r, expected %r" % (where, key, found[key], expected[key]))
    return not wrong


def check_record(path, expected_path):
    data = open(path, "rb").read()
    expected = json.load(open(expected_path, encoding="utf-8"))
    found = decode_record(data, 0, len(data), True)
    ok = len(data) == 4 + 2 * found["units"] + 96
    if not ok:
        print("record of %d bytes for %d units" % (len(data), found["units"]))
    return compare(found, expected, "record") and ok


def check_snapshot(path, expected_path):
    data = open(path, "rb").read()
    expected = json.load(open(expected_path, encoding="utf-8"))
    ok = True
    offset = 0
    if expected.get("version", True):
        if data[:4] != b"v1.0":
            print("no version: %r" % data[:4])
            return False
        offset = 4
    (count,) = struct.unpack_from("<i", data, offset)
    offset += 4
    if count != len(expected["records"]):
        print("%d records, expected %d" % (count, len(expected["records"])))
        return False
    for i, want in enumerate(expected["records"]):
        (size,) = struct.unpack_from("<i", data, offset)
        found = decode_record(data, offset + 4, size - 4, True)
        if size != 2 * found["units"] + 104:
            print("record %d: size %d for %d units" % (i, size, found["units"]))
            ok = False
        ok = compare(found, want, "record %d" % i) and ok
        offset += size
    if offset != len(data):
        print("%d bytes after the block" % (len(data) - offset))
        ok = False
    return ok


def make_snapshot(records_path, path):
    spec = json.load(open(records_path, encoding="utf-8"))
    wide = spec.get("version", True)
    out = b"v1.0" if wide else b""
    out += struct.pack("<i", spec.get("count", len(spec["records"])))
    for record in spec["records"]:
        out += encode_record(record, wide, spec.get("codepage", "cp1252"))
    open(path, "wb").write(out)
    return True


def main(argv):
    commands = {"check-record": check_record, "check-snapshot": check_snapshot, "make-snapshot": make_snapshot}
    if len(argv) != 4 or argv[1] not in commands:
        print(__doc__)
        return 2
    return 0 if commands[argv[1]](argv[2], argv[3]) else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
