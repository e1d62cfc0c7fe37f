#!/usr/bin/env python3
"""Writes a JPEG of the given size with Pillow: make_jpeg.py PATH WIDTH HEIGHT [RED GREEN BLUE].

The picture is one colour, orange unless the colour is given."""
import sys

from PIL import Image

path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
colour = tuple(int(c) for c in sys.argv[4:7]) if len(sys.argv) >= 7 else (200, 120, 40)
Image.new("RGB", (width, height), colour).save(path, "JPEG")
