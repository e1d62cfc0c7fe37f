#!/usr/bin/env python3
"""Writes the picture-loading tests' pictures into a folder: PNGs of every bit depth by a
small writer of our own (zlib and struct), BMPs and a one-colour PNG by ImageMagick, and for
each picture ImageMagick's own reading as raw 8-bit RGBA ("<name>.rgba")."""
import struct
import subprocess
import sys
import zlib
from pathlib import Path

# Odd sizes: packed rows end inside a byte and are padded.
WIDTH, HEIGHT = 13, 7


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(path, depth, colour_type, rows, palette=None, transparency=None):
    """rows: per row a list of samples (already the sample values of the bit depth)."""
    raw = bytearray()
    for row in rows:
        raw.append(0)
        if depth < 8:
            bits, count = 0, 0
            for sample in row:
                bits = (bits << depth) | sample
                count += depth
                if count == 8:
                    raw.append(bits)
                    bits, count = 0, 0
            if count:
                raw.append(bits << (8 - count))
        elif depth == 8:
            raw.extend(row)
        else:
            for sample in row:
                raw.extend(struct.pack(">H", sample))
    data = b"\x89PNG\r\n\x1a\n"
    data += chunk(b"IHDR", struct.pack(">IIBBBBB", WIDTH, HEIGHT, depth, colour_type, 0, 0, 0))
    if palette:
        data += chunk(b"PLTE", b"".join(bytes(c) for c in palette))
    if transparency:
        data += chunk(b"tRNS", bytes(transparency))
    data += chunk(b"IDAT", zlib.compress(bytes(raw)))
    data += chunk(b"IEND", b"")
    path.write_bytes(data)


def pattern(x, y, levels):
    return (x * 3 + y * 5 + x * y) % levels


def write_pngs(folder):
    for depth in (1, 2, 4, 8):
        levels = 1 << depth
        rows = [[pattern(x, y, levels) for x in range(WIDTH)] for y in range(HEIGHT)]
        png(folder / f"gray{depth}.png", depth, 0, rows)
        palette = [((i * 71) % 256, (i * 113 + 40) % 256, (255 - i * 29) % 256) for i in range(levels)]
        png(folder / f"palette{depth}.png", depth, 3, rows, palette)
    # A palette with see-through entries.
    rows = [[pattern(x, y, 4) for x in range(WIDTH)] for y in range(HEIGHT)]
    png(folder / "palette2alpha.png", 2, 3, rows, [(255, 0, 0), (0, 255, 0), (0, 0, 255), (9, 9, 9)], [0, 128, 255])
    # Sixteen bits per sample: values n * 257, so that 8-bit readings are exact.
    rows = [[pattern(x, y, 256) * 257 for x in range(WIDTH)] for y in range(HEIGHT)]
    png(folder / "gray16.png", 16, 0, rows)
    rgb = [[v for x in range(WIDTH) for v in (pattern(x, y, 256) * 257, (x * 19 % 256) * 257, (y * 37 % 256) * 257)]
           for y in range(HEIGHT)]
    png(folder / "rgb16.png", 16, 2, rgb)
    rgba = [[v for x in range(WIDTH)
             for v in (pattern(x, y, 256) * 257, (x * 19 % 256) * 257, (y * 37 % 256) * 257, ((x + y) * 20 % 256) * 257)]
            for y in range(HEIGHT)]
    png(folder / "rgba16.png", 16, 6, rgba)
    rgb8 = [[v for x in range(WIDTH) for v in (pattern(x, y, 256), x * 19 % 256, y * 37 % 256)] for y in range(HEIGHT)]
    png(folder / "rgb8.png", 8, 2, rgb8)


def magick(*arguments):
    subprocess.run(["convert", *arguments], check=True)


def write_magick(folder):
    size = f"{WIDTH}x{HEIGHT}"
    # What ImageMagick writes for a picture of one colour: one bit per pixel with a palette.
    magick("-size", size, "xc:#B400C8", str(folder / "magick-one-colour.png"))
    # BMPs of 1, 4, 8 (run-length coded, as ImageMagick writes it) and 24 bits per pixel.
    magick(str(folder / "palette1.png"), "BMP3:" + str(folder / "bits1.bmp"))
    magick(str(folder / "palette4.png"), "BMP3:" + str(folder / "bits4.bmp"))
    magick(str(folder / "palette8.png"), "BMP3:" + str(folder / "bits8.bmp"))
    magick(str(folder / "rgb8.png"), "-type", "truecolor", "BMP3:" + str(folder / "bits24.bmp"))
    # One colour in 16 bits per channel, and in a 1-bit BMP.
    magick("-size", size, "xc:#3366CC", "-depth", "16", "PNG48:" + str(folder / "solid48.png"))
    magick("-size", size, "xc:#3366CC", "BMP3:" + str(folder / "solid1.bmp"))
    # A 16-bit PNG of ImageMagick's own.
    magick("-seed", "7", "-size", size, "plasma:fractal", "-depth", "8", "-depth", "16", "PNG48:" + str(folder / "magick48.png"))


def main():
    folder = Path(sys.argv[1])
    folder.mkdir(parents=True, exist_ok=True)
    write_pngs(folder)
    write_magick(folder)
    for picture in sorted(folder.iterdir()):
        if picture.suffix in (".png", ".bmp"):
            magick(str(picture), "-depth", "8", "RGBA:" + str(picture) + ".rgba")
    (folder / "done").write_text("")


if __name__ == "__main__":
    main()
