#!/usr/bin/env python3
"""Makes the games' generated resources into the folder given as the only argument: the
TicTacToe board, line, "O" and "X" pictures and the Basketball spot (DDS, A8R8G8B8), the
scoreboard and missing-ball pictures (24-bit BMP), the applause and the whistle (Ogg Vorbis,
through make_window_resources' encoder), Morris's stone sounds (WAV) and missing-stones picture."""
import math
import os
import random
import struct
import sys
import wave

sys.dont_write_bytecode = True

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_window_resources import RATE, write_ogg  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib"))
import picture_files  # noqa: E402


def dds(size, pixel):
    """A square DDS file; pixel(x, y) gives (b, g, r, a) with y from the top."""
    return picture_files.dds_argb(size, size, picture_files.texels_of(size, size, pixel))


def bmp(size, pixel):
    """A 24-bit BMP; pixel(x, y) gives (b, g, r) with y from the top."""
    return picture_files.bmp24(size, size, lambda x, y: tuple(pixel(x, y))[::-1])


def board(x, y, size=256):
    """Dark green with three by three light cells' lines."""
    third = size / 3.0
    on_line = any(abs(v - third * k) < 3 for v in (x, y) for k in (1, 2))
    return (240, 240, 240, 255) if on_line else (40, 90, 30, 255)


def line(x, y, size=64):
    """A red stroke across the middle, soft at its edges."""
    d = abs(y + 0.5 - size / 2.0) / (size / 2.0)
    return (30, 30, 230, int(255 * max(0.0, 1.0 - d * 1.6)))


def nought(x, y, size=64):
    r = math.hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0) / (size / 2.0)
    return (255, 200, 60, 255) if 0.55 < r < 0.8 else (0, 0, 0, 0)


def cross(x, y, size=64):
    u, v = x + 0.5 - size / 2.0, y + 0.5 - size / 2.0
    near = min(abs(u - v), abs(u + v)) < size * 0.09 and max(abs(u), abs(v)) < size * 0.38
    return (40, 40, 255, 255) if near else (0, 0, 0, 0)


def spot(x, y, size=128):
    """A yellow ring with a cross: the catapult's spot."""
    r = math.hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0) / (size / 2.0)
    ring = 0.75 < r < 0.9 or (r < 0.9 and min(abs(x - size / 2.0), abs(y - size / 2.0)) < 2)
    return (20, 220, 255, 255) if ring else (0, 0, 0, 0)


def ball_picture(colour, lines):
    def pixel(x, y, size=40):
        r = math.hypot(x + 0.5 - size / 2.0, y + 0.5 - size / 2.0) / (size / 2.0)
        if r > 0.95:
            return (110, 110, 110)
        if any(abs(v - size / 2.0) < 1.5 for v in (x, y)[:lines]):
            return (20, 20, 20)
        return colour
    return pixel


def applause():
    """1.5 s of noise in bursts, like many hands clapping."""
    rng = random.Random(231)
    out = []
    for i in range(int(RATE * 1.5)):
        t = i / RATE
        envelope = min(1.0, t * 8) * max(0.0, 1.0 - t / 1.5)
        clap = 0.5 + 0.5 * math.sin(2 * math.pi * 9 * t) ** 8
        out.append(0.4 * envelope * clap * (rng.random() * 2 - 1))
    return out


def whistle():
    """A trilled whistle, 0.8 s."""
    out = []
    for i in range(int(RATE * 0.8)):
        t = i / RATE
        hertz = 2600 + 150 * math.sin(2 * math.pi * 30 * t)
        out.append(0.45 * min(1.0, t * 40, (0.8 - t) * 40) * math.sin(2 * math.pi * hertz * t))
    return out


# ---- Morris: the stones' place and take sounds and the missing-stones picture.


def stone_sound(hertz, seconds, seed):
    """A short knock of wood on wood: a decaying tone over a click of noise."""
    rng = random.Random(seed)
    out = []
    for i in range(int(RATE * seconds)):
        t = i / RATE
        decay = math.exp(-t * 40)
        out.append(0.6 * decay * (0.7 * math.sin(2 * math.pi * hertz * t) + 0.3 * (rng.random() * 2 - 1)))
    return out


def write_mono_wav(path, samples):
    """16-bit mono PCM WAV at RATE."""
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, v)) * 32767)) for v in samples))


def morris_picture(x, y, size=40):
    """A white and a black stone on a board's brown."""
    for cx, colour in ((13, (235, 235, 235)), (27, (30, 30, 30))):
        if math.hypot(x + 0.5 - cx, y + 0.5 - size / 2.0) < 9:
            return colour
    return (40, 90, 150)


# ---- DazeZoda: the kick of the ball.


def ball_shoot():
    """A dull kick, 0.25 s: a falling low tone over a burst of noise."""
    rng = random.Random(239)
    out = []
    for i in range(int(RATE * 0.25)):
        t = i / RATE
        decay = math.exp(-t * 25)
        tone = math.sin(2 * math.pi * (180 - 300 * t) * t)
        out.append(0.7 * decay * (0.7 * tone + 0.3 * (rng.random() * 2 - 1)))
    return out


if __name__ == "__main__":
    folder = os.path.abspath(sys.argv[1])
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "TicTacToe.dds": dds(256, board),
        "TicTacToeLine.dds": dds(64, line),
        "O.dds": dds(64, nought),
        "X.dds": dds(64, cross),
        "BasketballCatapult.dds": dds(128, spot),
        "ScoreBasketball.bmp": bmp(40, ball_picture((20, 110, 240), 2)),
        "ScoreDazeZoda.bmp": bmp(40, ball_picture((240, 240, 240), 1)),
        "NeedBasketball.bmp": bmp(40, ball_picture((20, 110, 240), 2)),
        "NeedSoccerball.bmp": bmp(40, ball_picture((240, 240, 240), 1)),
    }
    for name, data in pictures.items():
        picture_files.write(os.path.join(folder, name), data)
    write_ogg(os.path.join(folder, "Applause01.ogg"), applause())
    write_ogg(os.path.join(folder, "Whistle.ogg"), whistle())
    # Morris.
    picture_files.write(os.path.join(folder, "NeedMorris.bmp"), bmp(40, morris_picture))
    write_mono_wav(os.path.join(folder, "StonePlace.wav"), stone_sound(900, 0.15, 245))
    write_mono_wav(os.path.join(folder, "StoneTake.wav"), stone_sound(500, 0.2, 246))
    # DazeZoda.
    write_ogg(os.path.join(folder, "BallShoot01.ogg"), ball_shoot())
