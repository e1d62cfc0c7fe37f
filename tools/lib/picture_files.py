"""Picture file writers for the build-time resource generators of both programs: DDS (A8R8G8B8,
plain or cube map, and DXT1), BMP (8-bit palette and 24-bit) and PCX (three 8-bit planes).
Standard library only. Each writer returns the file's bytes; a pixel function gets (x, y)
with y from the top row."""

import os
import struct

# DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PITCH | DDSD_PIXELFORMAT
DDS_FLAGS_PITCH = 0x100F
# DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT | DDSD_LINEARSIZE
DDS_FLAGS_LINEAR = 0x81007
DDSCAPS_TEXTURE = 0x1000
DDSCAPS_COMPLEX = 0x8
# DDSCAPS2_CUBEMAP with all six faces.
DDSCAPS2_ALL_FACES = 0xFE00


def _dds_header(flags, width, height, pitch_or_size, mip_levels, pixel_format, caps, caps2):
    header = struct.pack("<4s7I44x", b"DDS ", 124, flags, height, width, pitch_or_size, 0, mip_levels)
    header += pixel_format + struct.pack("<5I", caps, caps2, 0, 0, 0)
    assert len(header) == 128
    return header


def dds_argb(width, height, texels, mip_levels=0, cube=False):
    """An uncompressed A8R8G8B8 DDS file of one level: texels are BGRA bytes, top row first (for
    a cube map the six faces one after another). mip_levels is the header's count as stored:
    0 and 1 both mean the single level."""
    faces = 6 if cube else 1
    if len(texels) != width * height * 4 * faces:
        raise ValueError("DDS: %d texel bytes for %d x %d x %d" % (len(texels), width, height, faces))
    pixel_format = struct.pack("<8I", 32, 0x41, 0, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
    caps, caps2 = (DDSCAPS_TEXTURE | DDSCAPS_COMPLEX, DDSCAPS2_ALL_FACES) if cube else (DDSCAPS_TEXTURE, 0)
    return _dds_header(DDS_FLAGS_PITCH, width, height, width * 4, mip_levels, pixel_format, caps, caps2) + bytes(texels)


# Where blue, green, red and alpha stand in what a pixel function gives.
_CHANNELS = {"bgra": (0, 1, 2, 3), "rgba": (2, 1, 0, 3), "argb": (3, 2, 1, 0)}


def texels_of(width, height, pixel, order="bgra"):
    """The BGRA bytes of a picture, top row first; pixel(x, y) gives its four channels in the
    order named ("bgra", "rgba" or "argb")."""
    b, g, r, a = _CHANNELS[order]
    out = bytearray()
    for y in range(height):
        for x in range(width):
            p = pixel(x, y)
            out += bytes((p[b], p[g], p[r], p[a]))
    return bytes(out)


def _rgb565(r, g, b):
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3)


def dxt1_block(pixels):
    """One DXT1 block of 16 (r, g, b) texels, row by row: the lightest and darkest texel as the
    two ends, each texel the nearer of the four colours."""
    keyed = sorted(pixels, key=lambda p: p[0] * 3 + p[1] * 6 + p[2])
    c0, c1 = _rgb565(*keyed[-1]), _rgb565(*keyed[0])
    if c0 == c1:
        return struct.pack("<HHI", c0, c1, 0)
    if c0 < c1:
        c0, c1 = c1, c0

    def expand(c):
        return ((c >> 11) * 255 // 31, ((c >> 5) & 63) * 255 // 63, (c & 31) * 255 // 31)

    a, b = expand(c0), expand(c1)
    palette = [a, b, tuple((2 * a[i] + b[i]) // 3 for i in range(3)), tuple((a[i] + 2 * b[i]) // 3 for i in range(3))]
    bits = 0
    for n, p in enumerate(pixels):
        best = min(range(4), key=lambda k: sum((palette[k][i] - p[i]) ** 2 for i in range(3)))
        bits |= best << (2 * n)
    return struct.pack("<HHI", c0, c1, bits)


def dds_dxt1(width, height, pixel):
    """A DXT1 DDS file of one level; pixel(x, y) gives (r, g, b). Width and height are
    multiples of 4."""
    if width % 4 or height % 4:
        raise ValueError("DXT1: %d x %d is not made of 4 x 4 blocks" % (width, height))
    pixel_format = struct.pack("<II4s5I", 32, 0x4, b"DXT1", 0, 0, 0, 0, 0)
    body = bytearray()
    for by in range(0, height, 4):
        for bx in range(0, width, 4):
            body += dxt1_block([pixel(bx + i, by + j) for j in range(4) for i in range(4)])
    header = _dds_header(DDS_FLAGS_LINEAR, width, height, len(body), 1, pixel_format, DDSCAPS_TEXTURE, 0)
    return header + bytes(body)


def _bmp(width, height, bits, rows, palette):
    """BITMAPFILEHEADER, BITMAPINFOHEADER (72 dpi), palette and the rows, bottom row first."""
    colours = len(palette) // 4
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(rows), 2835, 2835, colours, 0)
    offset = 14 + len(info) + len(palette)
    return struct.pack("<2sIHHI", b"BM", offset + len(rows), 0, 0, offset) + info + palette + rows


def bmp24(width, height, pixel):
    """A 24-bit BMP; pixel(x, y) gives (r, g, b). Rows are padded to four bytes."""
    stride = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        rows += row + bytes(stride - len(row))
    return _bmp(width, height, 24, bytes(rows), b"")


def bmp8(width, height, palette, index):
    """An 8-bit BMP of 256 (r, g, b) palette colours; index(x, y) gives the colour's number."""
    if len(palette) != 256:
        raise ValueError("BMP: a palette of %d colours, not 256" % len(palette))
    stride = (width + 3) & ~3
    rows = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytes(index(x, y) for x in range(width))
        rows += row + bytes(stride - len(row))
    table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return _bmp(width, height, 8, bytes(rows), table)


def _pcx_rle(line):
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


def pcx(edge, pixel):
    """A square run-length PCX of three 8-bit planes (red, green, blue) at 72 dpi; pixel(x, y)
    gives (r, g, b)."""
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, 8, 0, 0, edge - 1, edge - 1, 72, 72)
    header += bytes(48) + bytes((0, 3)) + struct.pack("<HH", edge, 1) + bytes(58)
    assert len(header) == 128
    body = bytearray()
    for y in range(edge):
        row = [pixel(x, y) for x in range(edge)]
        for plane in range(3):
            body += _pcx_rle(bytes(p[plane] for p in row))
    return header + bytes(body)


def write(path, data):
    """Writes a file whole: into a side file first, then renamed over the old one."""
    with open(path + ".tmp", "wb") as out:
        out.write(data)
    os.replace(path + ".tmp", path)
