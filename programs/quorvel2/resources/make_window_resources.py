#!/usr/bin/env python3
"""Makes the window manager's generated resources: the two default sounds (WAV), the alarm
(Ogg Vorbis, through the system's libvorbisenc), the light spot bitmap and the butterflies'
picture row (PNG). Run from any folder; the files land beside this script."""

import math
import os
import random
import struct
import sys
import wave
import zlib

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib"))
import ogg_vorbis  # noqa: E402
import picture_files  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def write_wav(name, samples):
    with wave.open(os.path.join(HERE, name), "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32000)) for s in samples))


def collision_sound():
    """A short knock: a falling low tone with a little noise, 0.15 s."""
    rng = random.Random(168)
    out = []
    for i in range(int(RATE * 0.15)):
        t = i / RATE
        envelope = math.exp(-t * 38.0)
        tone = math.sin(2 * math.pi * (180.0 - 300.0 * t) * t)
        out.append(envelope * (0.8 * tone + 0.25 * (rng.random() * 2 - 1)))
    return out


def drag_sound():
    """A soft swish: filtered noise rising and falling over 0.35 s."""
    rng = random.Random(167)
    out = []
    smooth = 0.0
    length = int(RATE * 0.35)
    for i in range(length):
        smooth += 0.18 * ((rng.random() * 2 - 1) - smooth)
        out.append(0.7 * math.sin(math.pi * i / length) * smooth)
    return out


def alarm_samples():
    """Three bursts of a two-tone beep, 1.5 s."""
    out = []
    for i in range(int(RATE * 1.5)):
        t = i / RATE
        burst = t % 0.5
        on = burst < 0.3
        hertz = 880.0 if burst < 0.15 else 660.0
        out.append(0.5 * math.sin(2 * math.pi * hertz * t) if on else 0.0)
    return out


def write_ogg(name, samples):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(ogg_vorbis.encode(samples, RATE))


def write_light_bmp(name, edge=64):
    """A round light spot, bright in the middle."""
    def spot(x, y):
        d = math.hypot(x + 0.5 - edge / 2, y + 0.5 - edge / 2) / (edge / 2)
        v = int(255 * max(0.0, 1.0 - d) ** 1.5)
        return v, v, v
    picture_files.write(os.path.join(HERE, name), picture_files.bmp24(edge, edge, spot))


def png_chunk(kind, payload):
    return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))


def write_butterflies_png(name, cell=64, count=10):
    """Ten butterflies side by side, one colour each, on a transparent row."""
    colours = [(230, 120, 30), (240, 200, 40), (70, 140, 230), (200, 60, 160), (250, 250, 250),
               (120, 200, 80), (230, 60, 50), (150, 100, 220), (60, 200, 200), (250, 150, 180)]
    width = cell * count
    raw = bytearray()
    for y in range(cell):
        raw.append(0)
        for x in range(width):
            c = x // cell
            u = (x % cell + 0.5) / cell * 2 - 1
            v = (y + 0.5) / cell * 2 - 1
            body = abs(u) < 0.06 and abs(v) < 0.6
            wing_upper = ((abs(u) - 0.45) / 0.45) ** 2 + ((v + 0.3) / 0.45) ** 2 < 1.0
            wing_lower = ((abs(u) - 0.35) / 0.32) ** 2 + ((v - 0.35) / 0.35) ** 2 < 1.0
            if body:
                raw += bytes((40, 30, 20, 255))
            elif wing_upper or wing_lower:
                r, g, b = colours[c]
                edge = 0.75 if (abs(u) > 0.8 or abs(v) > 0.7) else 1.0
                raw += bytes((int(r * edge), int(g * edge), int(b * edge), 255))
            else:
                raw += bytes((0, 0, 0, 0))
    data = b"\x89PNG\r\n\x1a\n"
    data += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, cell, 8, 6, 0, 0, 0))
    data += png_chunk(b"IDAT", zlib.compress(bytes(raw), 9))
    data += png_chunk(b"IEND", b"")
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(data)


if __name__ == "__main__":
    write_wav("SndDefColl.wav", collision_sound())
    write_wav("SndDefDrag.wav", drag_sound())
    write_ogg("SndDefAlarm.ogg", alarm_samples())
    write_light_bmp("DefLight.bmp")
    write_butterflies_png("Butterflies.png")
