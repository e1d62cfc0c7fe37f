#!/usr/bin/env python3
"""Makes the design resources at build time: the preset pattern (an 8-bit 256 x 256 BMP), the
default design "Blue silence" (a "v1.1" design file of 4422 bytes) and the preview's cube map
(an uncompressed DDS). Usage: make_design_resources.py OUTPUT_FOLDER"""

import math
import os
import struct
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib"))
import picture_files  # noqa: E402

# The identity every package the program makes carries (the "PackageIdentity" default).
IDENTITY = b"QuorvelDecorationPackageIdentity"
assert len(IDENTITY) == 32

PATTERN_EDGE = 256
PREVIEW_EDGE = 32
CUBE_EDGE = 16
D3DFMT_A8R8G8B8 = 21


def argb(a, r, g, b):
    """A colour as the design file stores it: blue, green, red, alpha."""
    return bytes((b, g, r, a))


def pattern_value(x, y):
    """Soft waves that tile across the picture's edges; 0 to 255."""
    t = 2.0 * math.pi / PATTERN_EDGE
    v = 0.5
    v += 0.22 * math.sin(2 * t * x + 1.5 * math.sin(t * y))
    v += 0.18 * math.sin(3 * t * y + 1.2 * math.sin(2 * t * x))
    v += 0.08 * math.sin(5 * t * (x + y))
    return max(0, min(255, int(round(v * 255))))


def pattern_bmp():
    """The pattern as an 8-bit grey BMP file."""
    grey = [(i, i, i) for i in range(256)]
    return picture_files.bmp8(PATTERN_EDGE, PATTERN_EDGE, grey, pattern_value)


def mix(a, b, f):
    return tuple(int(round(a[i] + (b[i] - a[i]) * f)) for i in range(3))


def preview_dump(inside, outside):
    """A 32 x 32 picture of a room in the design's colours, in the texture-dump form: level
    count, the eight fields of the level description, then the rows top first (B, G, R, A)."""
    texels = []
    for y in range(PREVIEW_EDGE):
        for x in range(PREVIEW_EDGE):
            fx = (x + 0.5) / PREVIEW_EDGE
            fy = (y + 0.5) / PREVIEW_EDGE
            v = pattern_value(x * 8, y * 8) / 255.0
            colour = mix(inside, outside, v)
            if fy < 0.2:
                colour = mix(colour, (20, 40, 70), 0.5)
            elif fy > 0.7:
                # The floor, lighter towards the viewer, reflecting a little.
                colour = mix(colour, (235, 240, 250), 0.25 + 0.3 * (fy - 0.7) / 0.3)
            edge = min(fx, 1 - fx)
            if edge < 0.12:
                colour = mix(colour, (0, 0, 0), 0.35 * (0.12 - edge) / 0.12)
            r, g, b = colour
            texels.append(bytes((b, g, r, 255)))
    header = struct.pack("<9I", 1, D3DFMT_A8R8G8B8, 1, 0, 1, 0, 0, PREVIEW_EDGE, PREVIEW_EDGE)
    return header + b"".join(texels)


def block(data):
    return struct.pack("<i", len(data)) + data


def default_design():
    inside = (34, 92, 216)
    outside = (13, 156, 239)
    out = bytearray(b"v1.1")
    out += struct.pack("<i", 32) + block(preview_dump(inside, outside))
    tag = lambda n: struct.pack("<i", n)
    i32 = lambda v: struct.pack("<i", v)
    out += tag(1) + tag(2)
    out += tag(3) + argb(104, 49, 106, 197)
    out += tag(4) + argb(215, 49, 106, 197)
    out += tag(5) + argb(100, 128, 255, 0)
    out += tag(6) + argb(200, 128, 255, 60)
    out += tag(7) + i32(4)
    out += tag(8) + block(b"")
    out += tag(9) + i32(90)
    out += tag(10) + i32(10)
    out += tag(11) + block(b"") + tag(12) + block(b"")
    out += tag(13) + i32(1) + tag(14) + i32(1)
    out += tag(15) + i32(30)
    out += tag(16) + tag(17)
    out += tag(18) + argb(255, 255, 255, 255)
    out += tag(19) + block(b"Tahoma")
    out += tag(20) + i32(8) + tag(21) + i32(0)
    for n in (22, 23, 24, 25):
        out += tag(n) + block(b"")
    for n in (26, 27, 28, 29):
        out += tag(n) + i32(1)
    out += tag(30) + argb(255, *inside)
    out += tag(31) + argb(255, *outside)
    out += tag(33) + IDENTITY
    out += tag(0)
    assert len(out) == 4422, len(out)
    return bytes(out)


def cube_dds():
    """A small sky-like cube map: A8R8G8B8, six faces of one level."""
    sky, horizon, ground = (120, 170, 235), (225, 235, 245), (90, 85, 80)
    faces = []
    for face in range(6):
        texels = []
        for y in range(CUBE_EDGE):
            f = (y + 0.5) / CUBE_EDGE
            if face == 2:      # +y: up
                colour = sky
            elif face == 3:    # -y: down
                colour = ground
            elif f < 0.5:
                colour = mix(sky, horizon, f * 2)
            else:
                colour = mix(horizon, ground, (f - 0.5) * 2)
            r, g, b = colour
            texels.append(bytes((b, g, r, 255)) * CUBE_EDGE)
        faces.append(b"".join(texels))
    return picture_files.dds_argb(CUBE_EDGE, CUBE_EDGE, b"".join(faces), mip_levels=1, cube=True)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    outputs = {"DesignPattern.bmp": pattern_bmp(), "BlueSilence.tme": default_design(), "DesignCubemap.dds": cube_dds()}
    for name, data in outputs.items():
        picture_files.write(os.path.join(folder, name), data)


if __name__ == "__main__":
    main()
