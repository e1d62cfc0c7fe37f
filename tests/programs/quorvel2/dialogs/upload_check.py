#!/usr/bin/python3
"""Prints one line per file of an FTP account folder, for the share dialogs' tests, in the
order the server received them (its FOLDER.stored list), then any others by name.

A picture: NAME bmp WIDTH HEIGHT MODE BITS MD5, where WIDTH, HEIGHT and MODE are Pillow's and
MD5 is the digest of the pixel rows as the file stores them (bottom row first, without the
padding to four bytes). Any other file: NAME file SIZE MD5.
"""
import hashlib
import os
import sys

from PIL import Image


def main():
    folder = sys.argv[1]
    if not os.path.isdir(folder):
        return 0
    present = set(os.listdir(folder))
    names = []
    if os.path.isfile(folder + ".stored"):
        with open(folder + ".stored", encoding="utf-8") as stored:
            for line in stored:
                name = line.strip()
                if name in present and name not in names:
                    names.append(name)
    names += sorted(present - set(names))
    for name in names:
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            data = f.read()
        if name.endswith(".bmp"):
            with Image.open(path) as picture:
                picture.load()
                width, height = picture.size
                mode = picture.mode
            offset = int.from_bytes(data[10:14], "little")
            bits = int.from_bytes(data[28:30], "little")
            stride = (width * 3 + 3) // 4 * 4
            rows = b"".join(data[offset + row * stride:offset + row * stride + width * 3] for row in range(height))
            print(name, "bmp", width, height, mode, bits, hashlib.md5(rows).hexdigest())
        else:
            print(name, "file", len(data), hashlib.md5(data).hexdigest())
    return 0


if __name__ == "__main__":
    sys.exit(main())
