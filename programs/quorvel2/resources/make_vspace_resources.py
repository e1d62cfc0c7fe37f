#!/usr/bin/env python3
"""Makes the virtual spaces' button pictures: uncompressed 32-bit DDS files (A8R8G8B8) of
round buttons with an arrow, a sort mark or a cross, in normal, hovered and grey shades."""
import math
import sys
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent.parent.parent.parent / "tools" / "lib"))
import picture_files  # noqa: E402

SIZE = 64


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - (ax + dx * t), py - (ay + dy * t))


def coverage(distance, half_width):
    return max(0.0, min(1.0, half_width + 0.5 - distance))


def picture(strokes, disc, mark):
    """Pixels of a disc in colour disc with the strokes (segments in unit coordinates) in mark."""
    pixels = bytearray()
    centre = (SIZE - 1) / 2.0
    radius = SIZE / 2.0 - 2.0
    for y in range(SIZE):
        for x in range(SIZE):
            inside = coverage(math.hypot(x - centre, y - centre) - radius, 0.0)
            ink = 0.0
            for ax, ay, bx, by in strokes:
                ink = max(ink, coverage(segment_distance(x, y, ax * SIZE, ay * SIZE, bx * SIZE, by * SIZE), 3.0))
            colour = [disc[i] * (1.0 - ink) + mark[i] * ink for i in range(3)]
            alpha = inside * disc[3]
            pixels += bytes((int(colour[2]), int(colour[1]), int(colour[0]), int(alpha)))
    return pixels


PREV = [(0.62, 0.25, 0.36, 0.5), (0.36, 0.5, 0.62, 0.75)]
NEXT = [(0.38, 0.25, 0.64, 0.5), (0.64, 0.5, 0.38, 0.75)]
ORDER = [(0.3, 0.34, 0.7, 0.34), (0.3, 0.5, 0.6, 0.5), (0.3, 0.66, 0.5, 0.66)]
CLOSE = [(0.34, 0.34, 0.66, 0.66), (0.66, 0.34, 0.34, 0.66)]

NORMAL = ((70, 110, 170, 230), (255, 255, 255))
HOVER = ((110, 160, 235, 255), (255, 255, 255))
GREY = ((150, 150, 150, 150), (210, 210, 210))

FILES = {
    "VirtualSpacePrev.dds": (PREV, NORMAL),
    "VirtualSpacePrevHover.dds": (PREV, HOVER),
    "VirtualSpacePrevGray.dds": (PREV, GREY),
    "VirtualSpaceNext.dds": (NEXT, NORMAL),
    "VirtualSpaceNextHover.dds": (NEXT, HOVER),
    "VirtualSpaceNextGray.dds": (NEXT, GREY),
    "VirtualSpaceOrderBy.dds": (ORDER, NORMAL),
    "VirtualSpaceOrderByHover.dds": (ORDER, HOVER),
    "VirtualSpaceClose.dds": (CLOSE, ((180, 60, 60, 230), (255, 255, 255))),
    "VirtualSpaceCloseHover.dds": (CLOSE, ((235, 80, 80, 255), (255, 255, 255))),
}


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    for name, (strokes, (disc, mark)) in FILES.items():
        (folder / name).write_bytes(picture_files.dds_argb(SIZE, SIZE, picture(strokes, disc, mark)))


if __name__ == "__main__":
    main()
