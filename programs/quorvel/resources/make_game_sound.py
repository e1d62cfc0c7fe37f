#!/usr/bin/env python3
"""Makes the goal wall's shot sound "BallShoot338.ogg" (Ogg Vorbis, through the system's
libvorbisenc) beside this script; the file is kept in the tree and copied into the room's
resources by make_room_resources.py. Run again only to change the sound."""

import math
import os
import random
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib"))
import ogg_vorbis  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
RATE = 22050


def shot(length=0.35, seed=338):
    """A kick: a low thump falling in pitch under a short burst of noise."""
    rng = random.Random(seed)
    out = []
    for i in range(int(RATE * length)):
        t = i / RATE
        thump = math.sin(2 * math.pi * (120.0 - 140.0 * t) * t) * math.exp(-t * 14.0)
        hiss = (rng.random() * 2.0 - 1.0) * math.exp(-t * 40.0) * 0.35
        out.append(max(-1.0, min(1.0, 0.7 * thump + hiss)))
    return out


def write_ogg(name, samples):
    with open(os.path.join(HERE, name), "wb") as out:
        out.write(ogg_vorbis.encode(samples, RATE))


if __name__ == "__main__":
    write_ogg("BallShoot338.ogg", shot())
