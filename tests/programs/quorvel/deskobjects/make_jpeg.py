#!/usr/bin/env python3
"""Writes a JPEG of the given size with Pillow: make_jpeg.py PATH WIDTH HEIGHT."""
import sys

from PIL import Image

path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
Image.new("RGB", (width, height), (200, 120, 40)).save(path, "JPEG")
