#!/usr/bin/python3
"""Prints one line per file of an FTP account folder, in the order the server received them
(its FOLDER.stored list): a picture as NAME bmp WIDTH HEIGHT MODE BITS TOP BOTTOM (Pillow's
size and mode, the header's bits per pixel, the mean of red + green + blue over the top and
the bottom row as Pillow shows them), any other file as NAME file SIZE."""
import os
import sys

from PIL import Image


def main():
    folder = sys.argv[1]
    names = []
    if os.path.isfile(folder + ".stored"):
        with open(folder + ".stored", encoding="utf-8") as stored:
            names = [line.strip() for line in stored if line.strip()]
    for name in names:
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            print(name, "missing")
        elif name.endswith(".bmp"):
            with Image.open(path) as picture:
                picture.load()
                with open(path, "rb") as f:
                    bits = int.from_bytes(f.read(30)[28:30], "little")
                rgb = picture.convert("RGB")
                width, height = rgb.size

                def mean(y):
                    return sum(sum(rgb.getpixel((x, y))) for x in range(width)) // width

                print(name, "bmp", width, height, picture.mode, bits, mean(0), mean(height - 1))
        else:
            print(name, "file", os.path.getsize(path))
    return 0


if __name__ == "__main__":
    sys.exit(main())
