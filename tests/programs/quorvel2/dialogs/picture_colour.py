#!/usr/bin/python3
"""Prints where one colour lies in a picture, as Pillow reads it, for the share dialog's tests.

Usage: picture_colour.py PICTURE CHANNEL MARGIN
A pixel counts when its CHANNEL (r, g or b) exceeds both other channels by at least MARGIN.
Prints: WIDTH HEIGHT CENTRE WHOLE LEFT TOP RIGHT BOTTOM, where CENTRE is the share of counted
pixels in the middle half of the picture (a quarter of the width and height in from each edge),
WHOLE their share in the whole picture, and LEFT TOP RIGHT BOTTOM the bounds of the counted
pixels (-1 when there are none).
"""
import sys

from PIL import Image


def main():
    path, channel, margin = sys.argv[1], "rgb".index(sys.argv[2]), int(sys.argv[3])
    with Image.open(path) as picture:
        picture = picture.convert("RGB")
        width, height = picture.size
        pixels = picture.load()
    centre = whole = inside = 0
    left, top, right, bottom = width, height, -1, -1
    for y in range(height):
        for x in range(width):
            value = pixels[x, y]
            others = [value[i] for i in range(3) if i != channel]
            counted = all(value[channel] >= other + margin for other in others)
            middle = width // 4 <= x < width - width // 4 and height // 4 <= y < height - height // 4
            inside += middle
            if counted:
                whole += 1
                centre += middle
                left, top = min(left, x), min(top, y)
                right, bottom = max(right, x), max(bottom, y)
    if right < 0:
        left = top = -1
    print(width, height, "%.4f" % (centre / max(inside, 1)), "%.4f" % (whole / (width * height)),
          left, top, right, bottom)
    return 0


if __name__ == "__main__":
    sys.exit(main())
