"""The resource generators' picture writers, read back by Pillow."""

import io
import os
import struct
import sys
import tempfile
import unittest

from PIL import Image

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib"))
import picture_files  # noqa: E402


def colour(x, y):
    """Distinct per texel, with values above 0xC0 (PCX run markers) and a varying alpha."""
    return (x * 40 + 7) % 256, (y * 70 + 200) % 256, (x * 13 + y * 29 + 192) % 256, (x * 50 + y * 9) % 256


class DdsTest(unittest.TestCase):
    def test_argb_reads_back_texel_for_texel(self):
        # Not square, so width and height cannot swap unseen; both stored level counts; each
        # channel order a pixel function may give.
        orders = {"bgra": lambda r, g, b, a: (b, g, r, a), "rgba": lambda r, g, b, a: (r, g, b, a),
                  "argb": lambda r, g, b, a: (a, r, g, b)}
        for width, height, levels, order in ((5, 3, 0, "bgra"), (3, 5, 1, "rgba"), (4, 2, 0, "argb"), (1, 1, 0, "bgra")):
            with self.subTest(width=width, height=height, levels=levels, order=order):
                texels = picture_files.texels_of(width, height, lambda x, y: orders[order](*colour(x, y)), order)
                data = picture_files.dds_argb(width, height, texels, mip_levels=levels)
                picture = Image.open(io.BytesIO(data))
                self.assertEqual((picture.format, picture.size), ("DDS", (width, height)))
                picture = picture.convert("RGBA")
                for y in range(height):
                    for x in range(width):
                        self.assertEqual(picture.getpixel((x, y)), colour(x, y), (x, y))
                self.assertEqual(len(data), 128 + width * height * 4)
                self.assertEqual(struct.unpack_from("<I", data, 28)[0], levels)
                self.assertEqual(struct.unpack_from("<I", data, 20)[0], width * 4)   # the pitch

    def test_cube_map_holds_six_faces_and_its_caps(self):
        faces = b"".join(bytes((face, 0, 0, 255)) * 4 for face in range(6))
        data = picture_files.dds_argb(2, 2, faces, mip_levels=1, cube=True)
        self.assertEqual(len(data), 128 + 6 * 16)
        caps, caps2 = struct.unpack_from("<II", data, 108)
        self.assertEqual((caps, caps2), (0x1008, 0xFE00))
        self.assertEqual(data[128:], faces)
        # The first face is an ordinary texture to a reader that knows no cube maps.
        self.assertEqual(Image.open(io.BytesIO(data)).convert("RGBA").getpixel((1, 1)), (0, 0, 0, 255))

    def test_argb_refuses_a_wrong_count_of_texels(self):
        for width, height, count, cube in ((4, 4, 4 * 4 * 4 - 1, False), (2, 2, 16, True), (2, 3, 24 + 4, False)):
            with self.subTest(width=width, height=height, count=count, cube=cube):
                with self.assertRaises(ValueError):
                    picture_files.dds_argb(width, height, bytes(count), cube=cube)

    def test_dxt1_decodes_to_the_picture(self):
        # Top row of blocks: a black and white checker (both ends exact); one colour that 565
        # holds exactly; green to red, whose lighter end has the lower 565 value (the ends must
        # swap, or a reader takes the block for the three-colour kind). Below: a gradient.
        ramp = [(0, 255, 0), (85, 170, 0), (170, 85, 0), (255, 0, 0)]

        def pixel(x, y):
            if y >= 4:
                return (x * 20, 100, y * 20)
            if x < 4:
                return (255, 255, 255) if (x + y) % 2 else (0, 0, 0)
            if x < 8:
                return (255, 0, 255)
            return ramp[x - 8]

        data = picture_files.dds_dxt1(12, 8, pixel)
        self.assertEqual(len(data), 128 + 6 * 8)
        self.assertEqual(data[84:88], b"DXT1")
        self.assertEqual(struct.unpack_from("<I", data, 20)[0], 6 * 8)   # the linear size
        picture = Image.open(io.BytesIO(data)).convert("RGB")
        self.assertEqual(picture.size, (12, 8))
        for y in range(8):
            for x in range(12):
                got, want = picture.getpixel((x, y)), pixel(x, y)
                near = 0 if y < 4 and x < 8 else 4 if y < 4 else 40
                self.assertLessEqual(max(abs(g - w) for g, w in zip(got, want)), near, (x, y, got, want))

    def test_dxt1_refuses_a_size_not_made_of_blocks(self):
        for width, height in ((6, 4), (4, 2)):
            with self.assertRaises(ValueError):
                picture_files.dds_dxt1(width, height, lambda x, y: (0, 0, 0))


class BmpTest(unittest.TestCase):
    def test_24_bit_rows_padded_and_top_row_first(self):
        # Widths 1, 2, 3 and 5 each need a different padding; 4 none.
        for width in (1, 2, 3, 4, 5):
            with self.subTest(width=width):
                data = picture_files.bmp24(width, 3, lambda x, y: colour(x, y)[:3])
                picture = Image.open(io.BytesIO(data))
                self.assertEqual((picture.format, picture.mode, picture.size), ("BMP", "RGB", (width, 3)))
                for y in range(3):
                    for x in range(width):
                        self.assertEqual(picture.getpixel((x, y)), colour(x, y)[:3], (x, y))
                stride = (width * 3 + 3) & ~3
                size, offset = struct.unpack_from("<I4xI", data, 2)
                self.assertEqual((size, offset, len(data)), (54 + 3 * stride, 54, size))

    def test_8_bit_palette_and_indices(self):
        palette = [(i, 255 - i, (i * 7) % 256) for i in range(256)]
        index = lambda x, y: (x * 37 + y * 11) % 256
        data = picture_files.bmp8(5, 4, palette, index)
        picture = Image.open(io.BytesIO(data))
        self.assertEqual((picture.mode, picture.size), ("P", (5, 4)))
        self.assertEqual(picture.getpalette()[:768], [c for rgb in palette for c in rgb])
        for y in range(4):
            for x in range(5):
                self.assertEqual(picture.getpixel((x, y)), index(x, y), (x, y))
        self.assertEqual(len(data), 14 + 40 + 1024 + 4 * 8)

    def test_8_bit_refuses_a_short_palette(self):
        with self.assertRaises(ValueError):
            picture_files.bmp8(4, 4, [(0, 0, 0)] * 255, lambda x, y: 0)


class PcxTest(unittest.TestCase):
    def test_runs_and_marker_values_read_back(self):
        # Edge 70: a row of one value is longer than one run (63); colour() gives values
        # at and above 0xC0, which must go as runs of one.
        def pixel(x, y):
            if y == 0:
                return (0xC5, 0xC5, 0xC5)
            if y == 1:
                return (10, 20, 30)
            return colour(x, y)[:3]

        data = picture_files.pcx(70, pixel)
        picture = Image.open(io.BytesIO(data))
        self.assertEqual((picture.format, picture.mode, picture.size), ("PCX", "RGB", (70, 70)))
        for y in range(70):
            for x in range(70):
                self.assertEqual(picture.getpixel((x, y)), pixel(x, y), (x, y))


class WriteTest(unittest.TestCase):
    def test_replaces_a_file_whole_and_leaves_no_side_file(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "a.dds")
            with open(path, "wb") as old:
                old.write(b"x" * 1000)
            picture_files.write(path, b"new")
            with open(path, "rb") as new:
                self.assertEqual(new.read(), b"new")
            self.assertEqual(os.listdir(folder), ["a.dds"])


if __name__ == "__main__":
    unittest.main()
