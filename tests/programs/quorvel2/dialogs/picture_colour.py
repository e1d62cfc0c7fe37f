#!/usr/bin/python3
"""Prints where one colour lies in a picture, as Pillow reads it, for the share dialog's tests.

Usage: picture_colour.py PICTURE COLOUR MARGIN
COLOUR r, g or b: a pixel counts when that channel exceeds both others by at least MARGIN;
COLOUR rg (yellow) or rb (magenta): when those two channels both exceed the third by MARGIN
and differ by less than it.
Prints: WIDTH HEIGHT CENTRE WHOLE LEFT TOP RIGHT BOTTOM, where CENTRE is the share of counted
pixels in the middle half of the picture (a quarter of the width and height in from each edge),
WHOLE their share in the whole picture, and LEFT TOP RIGHT BOTTOM the bounds of the counted
pixels (-1 when there are none).
"""
import sys

from PIL import Image


def matches(value, colour, margin):
    if len(colour) == 2:
        first, second = "rgb".index(colour[0]), "rgb".index(colour[1])
        third = 3 - first - second
        return (value[first] >= value[third] + margin and value[second] >= value[third] + margin
                and abs(value[first] - value[second]) < margin)
    channel = "rgb".index(colour)
    return all(value[channel] >= value[i] + margin for i in range(3) if i != channel)


def main():
    path, colour, margin = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with Image.open(path) as picture:
        picture = picture.convert("RGB")
        width, height = picture.size
        pixels = picture.load()
    centre = whole = inside = 0
    left, top, right, bottom = width, height, -1, -1
    for y in range(height):
        for x in range(width):
            counted = matches(pixels[x, y], colour, margin)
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
