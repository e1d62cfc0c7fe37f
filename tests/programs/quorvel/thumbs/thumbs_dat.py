#!/usr/bin/env python3
"""Reader and writer of the thumbnail cache file Thumbs.dat, and a PNG writer, for the cache's tests.

  read FILE OUT        the file's fields as text lines into OUT:
                         version TEXT / count N / size BYTES / records N (whole records present)
                         record LENGTH USED LOW HIGH KEYHEX SEED  (one a whole record, in file order;
                         KEYHEX the first min(LENGTH, 512) key bytes, SEED the pixel pattern's seed or -1)
  roundtrip FILE OUT   the file read field by field and written again from the fields alone
  write SPEC FILE      a file from SPEC's lines: "count N" (else the record count),
                       "record KEYHEX LENGTH USED LOW HIGH SEED", "cut N" (the file cut to N bytes)
  png FILE W H         an RGBA PNG of W x H: the top half opaque red, the bottom half opaque blue

Layout, little-endian: "1.0", int32 count, records of 16912 bytes at 7 + i x 16912: key data (512),
int32 key length, int32 used, FILETIME low and high (uint32 each), 64 x 64 x 4 pixel bytes.
"""
import struct
import sys
import zlib

HEADER = 7
KEY = 528
PIXELS = 64 * 64 * 4
RECORD = KEY + PIXELS


def pattern(seed):
    return struct.pack('<4096I', *[(seed * 0x01010101 + i * 0x9E3779B1) & 0xFFFFFFFF for i in range(4096)])


def seed_of(pixels):
    seed = pixels[0]
    return seed if pattern(seed) == pixels else -1


def parse(data):
    version = data[:3]
    count = struct.unpack_from('<i', data, 3)[0] if len(data) >= HEADER else None
    records = []
    offset = HEADER
    while offset + RECORD <= len(data):
        key = data[offset:offset + 512]
        length, used, low, high = struct.unpack_from('<iiII', data, offset + 512)
        pixels = data[offset + KEY:offset + RECORD]
        records.append((key, length, used, low, high, pixels))
        offset += RECORD
    return version, count, records


def compose(version, count, records):
    out = bytearray(version)
    out += struct.pack('<i', count)
    for key, length, used, low, high, pixels in records:
        kept = key[:max(0, min(length, 512))]
        out += kept + bytes(512 - len(kept))
        out += struct.pack('<iiII', length, used, low, high)
        out += pixels
    return bytes(out)


def main(argv):
    command = argv[1]
    if command == 'read':
        data = open(argv[2], 'rb').read()
        version, count, records = parse(data)
        lines = ['version ' + version.decode('latin-1'), 'count %s' % count, 'size %d' % len(data),
                 'records %d' % len(records)]
        for key, length, used, low, high, pixels in records:
            lines.append('record %d %d %d %d %s %d' % (length, used, low, high,
                                                      key[:max(0, min(length, 512))].hex(), seed_of(pixels)))
        open(argv[3], 'w').write('\n'.join(lines) + '\n')
    elif command == 'roundtrip':
        version, count, records = parse(open(argv[2], 'rb').read())
        open(argv[3], 'wb').write(compose(version, count, records))
    elif command == 'write':
        count = None
        cut = None
        records = []
        for line in open(argv[2]):
            words = line.split()
            if not words:
                continue
            if words[0] == 'count':
                count = int(words[1])
            elif words[0] == 'cut':
                cut = int(words[1])
            elif words[0] == 'record':
                key = bytes.fromhex(words[1])
                length, used, low, high, seed = (int(w) for w in words[2:7])
                records.append((key, length, used, low, high, pattern(seed)))
        data = compose(b'1.0', len(records) if count is None else count, records)
        open(argv[3], 'wb').write(data if cut is None else data[:cut])
    elif command == 'png':
        width, height = int(argv[3]), int(argv[4])
        rows = b''.join(b'\0' + (b'\xff\0\0\xff' if y < height // 2 else b'\0\0\xff\xff') * width
                        for y in range(height))

        def chunk(kind, body):
            return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))
        png = (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 6, 0, 0, 0)) +
               chunk(b'IDAT', zlib.compress(rows)) + chunk(b'IEND', b''))
        open(argv[2], 'wb').write(png)
    else:
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
