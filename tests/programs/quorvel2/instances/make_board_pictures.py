#!/usr/bin/python3
"""Pictures for the picture board's tests, made with Pillow into the folder of the argument:
wide.jpg (800 x 600, red), tall.jpg (600 x 800, blue), limit.jpg and over.jpg (a small JPEG
padded to exactly 5242880 and 5242881 bytes), zero.bmp (a bitmap header of 0 x 0) and
garbage.bin (bytes that are no picture); for the scenario magenta.jpg (800 x 600) and green.jpg
(320 x 480)."""
import io
import os
import struct
import sys

from PIL import Image

folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
Image.new("RGB", (800, 600), (220, 30, 30)).save(os.path.join(folder, "wide.jpg"), quality=90)
Image.new("RGB", (600, 800), (30, 30, 220)).save(os.path.join(folder, "tall.jpg"), quality=90)
Image.new("RGB", (800, 600), (255, 0, 255)).save(os.path.join(folder, "magenta.jpg"), quality=95)
Image.new("RGB", (320, 480), (40, 200, 60)).save(os.path.join(folder, "green.jpg"), quality=90)
small = io.BytesIO()
Image.new("RGB", (640, 480), (30, 200, 30)).save(small, "JPEG", quality=90)
for name, size in (("limit.jpg", 5242880), ("over.jpg", 5242881)):
    data = small.getvalue()
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data + b"\0" * (size - len(data)))
with open(os.path.join(folder, "zero.bmp"), "wb") as out:
    out.write(b"BM" + struct.pack("<IHHI", 54, 0, 0, 54) + struct.pack("<IiiHHIIiiII", 40, 0, 0, 1, 24, 0, 0, 0, 0, 0, 0))
with open(os.path.join(folder, "garbage.bin"), "wb") as out:
    out.write(bytes((i * 37 + 11) & 255 for i in range(4000)))
for name in ("wide.jpg", "tall.jpg", "limit.jpg"):
    with Image.open(os.path.join(folder, name)) as check:
        check.load()
