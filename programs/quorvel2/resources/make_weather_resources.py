#!/usr/bin/env python3
"""Makes the weather resources at build time: the forecast icons (50 x 50, 24-bit BMP) and the
animation's sprite textures (uncompressed A8R8G8B8 DDS; 128 x 128, the clouds 128 x 64).
Usage: make_weather_resources.py OUTPUT_FOLDER"""

import math
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib"))
import picture_files  # noqa: E402

ICON_EDGE = 50
# Icon bitmaps by file name: what each shows.
ICONS = {
    "Weather04d.bmp": ("clouds", 2), "Weather13d.bmp": ("snow", 0), "Weather10d.bmp": ("rain", 1),
    "WeatherOther.bmp": ("unknown", 0), "Weather50d.bmp": ("mist", 0), "Weather01d.bmp": ("sun", 0),
    "Weather01n.bmp": ("moon", 0), "Weather02d.bmp": ("sun", 1), "Weather02n.bmp": ("moon", 1),
    "Weather03d.bmp": ("clouds", 1), "Weather09d.bmp": ("rain", 2), "Weather11d.bmp": ("storm", 0),
}
SUN = (255, 200, 40)
MOON = (230, 230, 200)
CLOUD = (200, 205, 215)
DARK_CLOUD = (120, 125, 140)
RAIN = (60, 120, 230)
SNOW = (245, 250, 255)
SKY = (255, 255, 255)


def disc(x, y, cx, cy, r):
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def icon_colour(kind, extra, x, y):
    cloud = disc(x, y, 20, 28, 10) or disc(x, y, 31, 26, 12) or (14 <= x <= 40 and 28 <= y <= 36)
    if kind in ("sun", "moon"):
        colour = SKY
        if disc(x, y, 22 if extra else 25, 18 if extra else 25, 11):
            colour = SUN if kind == "sun" else MOON
        if kind == "moon" and disc(x, y, 30 if extra else 32, 16 if extra else 21, 9):
            colour = SKY
        if extra and cloud:
            colour = CLOUD
        return colour
    if kind == "clouds":
        return (DARK_CLOUD if extra == 2 else CLOUD) if cloud else SKY
    if kind in ("rain", "snow", "storm"):
        if disc(x, y, 20, 18, 10) or disc(x, y, 31, 16, 12) or (14 <= x <= 40 and 18 <= y <= 26):
            return DARK_CLOUD
        if kind == "storm" and 30 <= y <= 46 and abs((x - 25) - (y - 30) // 2) <= 1:
            return SUN
        if kind == "rain" and y >= 30 and (x + y) % 7 == 0 and x % 6 < 2 + extra:
            return RAIN
        if kind == "snow" and y >= 30 and disc(x % 10, y % 10, 5, 5, 2):
            return SNOW if (x // 10 + y // 10) % 2 else RAIN
        return SKY
    if kind == "mist":
        return CLOUD if (y // 5) % 2 else SKY
    return (180, 180, 180) if disc(x, y, 25, 25, 14) and not disc(x, y, 25, 25, 8) else SKY


def bmp(kind, extra):
    """A 24-bit BMP of one forecast icon."""
    return picture_files.bmp24(ICON_EDGE, ICON_EDGE, lambda x, y: icon_colour(kind, extra, x, y))


def texel(kind, x, y, width, height):
    """(a, r, g, b) of a sprite texel; white shapes, the sprite's colour tints them."""
    u = (x + 0.5) / width
    v = (y + 0.5) / height
    if kind == "sun":
        d = math.hypot(u - 0.5, v - 0.5)
        a = 255 if d < 0.25 else max(0, int(255 * (0.45 - d) / 0.2))
        return (a, 255, 230, 120)
    if kind == "moon":
        inside = math.hypot(u - 0.5, v - 0.5) < 0.3 and math.hypot(u - 0.62, v - 0.4) > 0.24
        return (255 if inside else 0, 240, 240, 220)
    if kind == "clouds":
        d = min(math.hypot((u - cx) * 2, v - cy) / r for cx, cy, r in ((0.3, 0.6, 0.3), (0.55, 0.45, 0.4), (0.75, 0.6, 0.3)))
        inside = d < 1.0 or (0.2 < u < 0.85 and 0.6 < v < 0.85)
        return (255 if inside else 0, 255, 255, 255)
    if kind == "rain":
        on = (x + 2 * y) % 24 < 3 and y % 16 < 10
        return (255 if on else 0, 200, 220, 255)
    flake = math.hypot((x % 32) - 16, (y % 32) - 16) < 5
    return (255 if flake else 0, 255, 255, 255)


def dds(kind, width, height):
    texels = picture_files.texels_of(width, height, lambda x, y: texel(kind, x, y, width, height), "argb")
    return picture_files.dds_argb(width, height, texels, mip_levels=1)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    outputs = {name: bmp(*what) for name, what in ICONS.items()}
    outputs["WeatherSun.dds"] = dds("sun", 128, 128)
    outputs["WeatherMoon.dds"] = dds("moon", 128, 128)
    outputs["WeatherClouds.dds"] = dds("clouds", 128, 64)
    outputs["WeatherRain.dds"] = dds("rain", 128, 128)
    outputs["WeatherSnow.dds"] = dds("snow", 128, 128)
    for name, data in outputs.items():
        picture_files.write(os.path.join(folder, name), data)


if __name__ == "__main__":
    main()
