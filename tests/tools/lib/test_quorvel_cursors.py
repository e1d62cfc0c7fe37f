"""The previous desktop's cursors as its resource generator writes them, read back by Pillow."""

import os
import struct
import sys
import tempfile
import unittest

from PIL import Image

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "programs", "quorvel",
                                "resources"))
import make_quorvel_resources  # noqa: E402


class CursorTest(unittest.TestCase):
    def test_each_cursor_reads_back_with_its_shape_the_right_way_up(self):
        # (x, y) from the top-left: drawn white, or clear.
        points = {
            215: {(15, 15): None, (15, 5): "white", (2, 2): None},            # ring: a clear middle
            212: {(15, 15): "white", (15, 8): "white", (2, 2): None},         # disc
            213: {(15, 5): "white", (26, 15): None, (5, 15): "white"},        # ring open to the right
            214: {(15, 5): "white", (9, 11): "white", (9, 24): None},         # arrow head at the top
            248: {(15, 5): "white", (5, 15): "white", (8, 8): None},          # cross
        }
        with tempfile.TemporaryDirectory() as folder:
            for number, shape in make_quorvel_resources.CURSORS:
                with self.subTest(cursor=number):
                    path = os.path.join(folder, "Cursor%d.cur" % number)
                    make_quorvel_resources.write_cursor(path, shape)
                    with open(path, "rb") as source:
                        data = source.read()
                    self.assertEqual(struct.unpack_from("<HHH", data, 0), (0, 2, 1))
                    self.assertEqual(struct.unpack_from("<HH", data, 10), (16, 16))   # the hot spot
                    picture = Image.open(path)
                    self.assertEqual((picture.format, picture.size), ("CUR", (32, 32)))
                    picture = picture.convert("RGBA")
                    for (x, y), expected in points[number].items():
                        pixel = picture.getpixel((x, y))
                        if expected == "white":
                            self.assertEqual(pixel, (255, 255, 255, 255), (x, y))
                        else:
                            self.assertEqual(pixel[3], 0, (x, y))


if __name__ == "__main__":
    unittest.main()
