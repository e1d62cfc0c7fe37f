#!/usr/bin/env python3
"""Makes the room's pictures in the folder given: the eight materials (PCX and BMP pictures and
two uncompressed DDS files, which the loader turns into DXT1), the light bitmap 102, the icons'
four style bitmaps (103, 104, 123, 155) and their tile model (271), the selection picture
"Icon Select" (179), the icons' two collision sounds (177 the soft hit, 178 the hard hit), the
wastebasket's models (272 to 277) and pictures (113, 117, 146, 149, 152), the tic-tac-toe board's
pictures (389 grid, 390 X, 391 O, 392 red line), the web-link panels'
and the picture board's pictures (378, 380, 382) and sounds (316 drag, 317 hit, 329 applause), and the
script "room.rc" that names them."""

import math
import os
import shutil
import struct
import sys
import wave

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "lib"))
import picture_files  # noqa: E402
import tree_files  # noqa: E402


def clamp(v):
    return max(0, min(255, int(v)))


def noise(x, y, seed):
    """A repeatable value 0..1 per pixel."""
    n = (x * 374761393 + y * 668265263 + seed * 2246822519) & 0xFFFFFFFF
    n = ((n ^ (n >> 13)) * 1274126177) & 0xFFFFFFFF
    return ((n ^ (n >> 16)) & 0xFFFF) / 65535.0


def write_pcx(path, edge, pixel):
    picture_files.write(path, picture_files.pcx(edge, pixel))


def write_bmp24(path, edge, pixel):
    picture_files.write(path, picture_files.bmp24(edge, edge, pixel))


def write_bmp8(path, edge, palette, index):
    picture_files.write(path, picture_files.bmp8(edge, edge, palette, index))


def write_dds(path, edge, row_of):
    picture_files.write(path, picture_files.dds_argb(edge, edge, b"".join(row_of(y) for y in range(edge))))


def icon_select(x, y, edge=64):
    """The selection look: white, opaque along the rim and fading towards the middle, so that
    the colour given to it at run time frames the icon and tints its face lightly."""
    rim = min(x, y, edge - 1 - x, edge - 1 - y)
    alpha = 255 if rim < 3 else clamp(200 - (rim - 3) * 9) if rim < 20 else 40
    return 255, 255, 255, alpha


def write_hit(path, rate, length, pitch, decay, seed):
    """A short knock as 16-bit mono WAV: a decaying tone mixed with a little noise."""
    frames = bytearray()
    for i in range(int(rate * length)):
        t = i / rate
        envelope = math.exp(-t * decay)
        v = math.sin(2 * math.pi * pitch * t) * 0.7 + (noise(i, 0, seed) - 0.5) * 0.6
        frames += struct.pack("<h", int(max(-1.0, min(1.0, v * envelope)) * 20000))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


def write_icon_tile(path):
    """The icon tile as a model file of the older layout (no bone block): a flat box 250 units
    square and 33.3 thick around the origin, the picture on both large faces (u from +x to -x,
    v from +y to -y, as the program turns x and y over), the sides taking the picture's edge."""
    half, thick = 125.0, 100.0 / 6.0
    vertices, indices = [], []

    def uv(x, y):
        return ((half - x) / (2 * half), (half - y) / (2 * half))

    def face(corners, normal):
        base = len(vertices)
        for corner in corners:
            vertices.append((corner, normal, uv(corner[0], corner[1])))
        indices.extend((base, base + 1, base + 2, base, base + 2, base + 3))

    h, t = half, thick
    face([(-h, -h, -t), (h, -h, -t), (h, h, -t), (-h, h, -t)], (0.0, 0.0, -1.0))
    face([(-h, -h, t), (-h, h, t), (h, h, t), (h, -h, t)], (0.0, 0.0, 1.0))
    face([(-h, -h, -t), (-h, -h, t), (h, -h, t), (h, -h, -t)], (0.0, -1.0, 0.0))
    face([(-h, h, -t), (h, h, -t), (h, h, t), (-h, h, t)], (0.0, 1.0, 0.0))
    face([(-h, -h, -t), (-h, h, -t), (-h, h, t), (-h, -h, t)], (-1.0, 0.0, 0.0))
    face([(h, -h, -t), (h, -h, t), (h, h, t), (h, h, -t)], (1.0, 0.0, 0.0))
    radius_squared = 2 * h * h + t * t
    data = struct.pack("<I", 0x112)
    data += struct.pack("<3f2f3f3f", 0.0, 0.0, 0.0, math.sqrt(radius_squared), radius_squared, -h, -h, -t, h, h, t)
    data += struct.pack("<II", len(indices), len(vertices))
    data += struct.pack("<%dH" % len(indices), *indices)
    for position, normal, (u, v) in vertices:
        data += struct.pack("<3f3f2f", *position, *normal, u, v)
    with open(path, "wb") as out:
        out.write(data)


def write_model(path, vertices, indices):
    """A model file of the older layout (no bone block): bounds, 16-bit indices, vertices of
    position, normal and texture coordinates."""
    xs = [v[0][0] for v in vertices]
    ys = [v[0][1] for v in vertices]
    zs = [v[0][2] for v in vertices]
    low, high = (min(xs), min(ys), min(zs)), (max(xs), max(ys), max(zs))
    centre = tuple((a + b) / 2 for a, b in zip(low, high))
    radius_squared = max((v[0][0] - centre[0]) ** 2 + (v[0][1] - centre[1]) ** 2 + (v[0][2] - centre[2]) ** 2
                         for v in vertices)
    data = struct.pack("<I", 0x112)
    data += struct.pack("<3f2f3f3f", *centre, math.sqrt(radius_squared), radius_squared, *low, *high)
    data += struct.pack("<II", len(indices), len(vertices))
    data += struct.pack("<%dH" % len(indices), *indices)
    for position, normal, (u, v) in vertices:
        data += struct.pack("<3f3f2f", *position, *normal, u, v)
    with open(path, "wb") as out:
        out.write(data)


def basket_model(path, bottom, top, height, segments=32, inner=True, floor=True, lid=False):
    """A round vessel standing on y = 0 (y is up in the model's units): its wall widening from
    the bottom radius to the top one, seen from both sides when inner is set, with a floor disc,
    or a closed top disc (lid) for a heap of trash."""
    vertices, indices = [], []
    slope = (top - bottom) / height
    for side in ((1.0,) if not inner else (1.0, -1.0)):
        base = len(vertices)
        for i in range(segments + 1):
            a = 2 * math.pi * i / segments
            c, s = math.cos(a), math.sin(a)
            n = (c * side, -slope * side, s * side)
            length = math.sqrt(sum(k * k for k in n))
            n = tuple(k / length for k in n)
            u = i / segments
            vertices.append(((bottom * c, 0.0, bottom * s), n, (u, 1.0)))
            vertices.append(((top * c, height, top * s), n, (u, 0.0)))
        for i in range(segments):
            a, b, c2, d = base + 2 * i, base + 2 * i + 1, base + 2 * i + 2, base + 2 * i + 3
            if side > 0:
                indices.extend((a, b, c2, c2, b, d))
            else:
                indices.extend((a, c2, b, c2, d, b))
    for y, radius, normal, wanted in ((0.0, bottom, -1.0, floor), (height, top, 1.0, lid)):
        if not wanted:
            continue
        centre = len(vertices)
        vertices.append(((0.0, y, 0.0), (0.0, normal, 0.0), (0.5, 0.5)))
        for i in range(segments + 1):
            a = 2 * math.pi * i / segments
            vertices.append(((radius * math.cos(a), y, radius * math.sin(a)), (0.0, normal, 0.0),
                             (0.5 + 0.5 * math.cos(a), 0.5 + 0.5 * math.sin(a))))
        for i in range(segments):
            first, second = centre + 1 + i, centre + 2 + i
            indices.extend((centre, first, second) if normal > 0 else (centre, second, first))
    write_model(path, vertices, indices)


def write_wastebasket(at):
    """The three baskets: trash heaps, the metal basket, the glass basket's frame and vessel and
    the modern vessel; their pictures."""
    basket_model(at("BasketTrash1.rem"), 40.0, 47.0, 118.0, inner=False, lid=True)
    basket_model(at("BasketTrash2.rem"), 36.0, 40.0, 136.0, inner=False, lid=True)
    basket_model(at("MetalBasket.rem"), 42.0, 50.0, 120.0)
    basket_model(at("GlassNormalFrame.rem"), 51.0, 53.0, 8.0, floor=False)
    basket_model(at("GlassNormalVessel.rem"), 44.0, 52.0, 130.0)
    basket_model(at("GlassVesselMesh.rem"), 38.0, 44.0, 140.0)

    def trash(x, y):
        v = noise(x // 6, y // 6, 31)
        return clamp(120 + v * 110), clamp(110 + v * 90), clamp(90 + noise(x, y, 32) * 60)

    write_pcx(at("Trash117.pcx"), 256, trash)
    # The metal mesh: holes of the key colour 254, 254, 254 between the wires.
    palette = [(i, i, i) for i in range(256)]
    write_bmp8(at("MetalBasket113.bmp"), 64, palette,
               lambda x, y: 254 if (x % 8 > 1 and y % 8 > 1) else clamp(150 + (noise(x, y, 33) - 0.5) * 40))
    write_pcx(at("GlassVessel146.pcx"), 128, lambda x, y: (clamp(170 + noise(x, y, 34) * 30), 215, 225))
    write_pcx(at("GlassVessel149.pcx"), 128, lambda x, y: (150, clamp(190 + noise(x, y, 35) * 30), 230))
    write_bmp24(at("ModernTrash152.bmp"), 16, lambda x, y: (clamp(100 + noise(x, y, 36) * 120), 140, 90))


def blue_silence(x, y):
    wave = math.sin((x + y * 0.5) / 256.0 * math.pi * 4) * 12
    grain = noise(x, y, 1) * 10
    return clamp(38 + wave * 0.3 + grain), clamp(66 + wave * 0.6 + grain), clamp(150 + wave + grain)


def yellow_sound(x, y):
    ring = math.sin(math.hypot(x - 64, y - 64) / 5.0) * 20
    return clamp(220 + ring * 0.5), clamp(190 + ring), clamp(60 + ring * 0.3)


def green_haze(x, y):
    haze = (math.sin(x / 11.0) + math.cos(y / 9.0)) * 12 + noise(x, y, 2) * 14
    return clamp(60 + haze * 0.5), clamp(130 + haze), clamp(70 + haze * 0.4)


def far_ocean(x, y):
    wave = math.sin(x / 8.0 + math.sin(y / 13.0) * 2) * 18
    return clamp(20 + wave * 0.2), clamp(80 + wave * 0.6), clamp(120 + wave)


def deep_forest(x, y):
    leaves = noise(x // 3, y // 3, 3) * 40
    return clamp(25 + leaves * 0.4), clamp(70 + leaves), clamp(30 + leaves * 0.3)


def textured_rows(edge, base, spread, seed, along_x):
    """Rows of a grain that changes along one axis, shifted a little per row."""
    line = bytearray()
    period = edge * 2
    for i in range(period):
        t = 0.5 + 0.5 * math.sin(i / 9.0 + math.sin(i / 37.0) * 3) * 0.7 + (noise(i, 0, seed) - 0.5) * 0.3
        r, g, b = (clamp(c + (t - 0.5) * spread) for c in base)
        line += bytes((b, g, r, 255))

    def row_of(y):
        shift = int(math.sin(y / 41.0) * 12 + y * (0 if along_x else 1)) % edge
        return bytes(line[shift * 4:(shift + edge) * 4])

    return row_of


def xxo_grid(x, y, edge=256):
    """The board's face: light paper with four dark grid lines and a thin dark rim."""
    third = edge / 3.0
    near_line = min(abs(x - third), abs(x - 2 * third), abs(y - third), abs(y - 2 * third))
    rim = min(x, y, edge - 1 - x, edge - 1 - y)
    if near_line < 3 or rim < 4:
        return 40, 40, 48
    v = clamp(235 + (noise(x, y, 31) - 0.5) * 12)
    return v, v, clamp(v - 8)


def xxo_mark(cross, edge=128):
    """A mark on white: the white leaves the board as it is, the dark stroke darkens it."""
    def pixel(x, y):
        cx, cy = x - (edge - 1) / 2.0, y - (edge - 1) / 2.0
        if cross:
            d = min(abs(cx - cy), abs(cx + cy)) / math.sqrt(2)
            inside = d < 7 and max(abs(cx), abs(cy)) < edge * 0.36
        else:
            inside = abs(math.hypot(cx, cy) - edge * 0.32) < 7
        return (30, 30, 30) if inside else (255, 255, 255)
    return pixel


def xxo_red_line(x, y, edge=128):
    """The line's strength in red (it becomes the alpha): full along the middle row band,
    fading towards the band's edges and the picture's ends."""
    across = max(0.0, 1.0 - abs(y - (edge - 1) / 2.0) / (edge * 0.3))
    along = min(1.0, min(x, edge - 1 - x) / 8.0)
    v = clamp(255 * across * along)
    return v, v, v


def write_applause(path, rate=22050, length=1.6, seed=41):
    """Clapping: many short noise bursts at random moments, fading out."""
    frames = [0.0] * int(rate * length)
    claps = 90
    for c in range(claps):
        start = int(noise(c, 1, seed) * (len(frames) - rate * 0.05))
        gain = 0.3 + noise(c, 2, seed) * 0.5
        for i in range(int(rate * 0.03)):
            env = math.exp(-i / (rate * 0.006))
            frames[start + i] += (noise(start + i, 3, seed) - 0.5) * gain * env
    out = bytearray()
    for i, v in enumerate(frames):
        fade = min(1.0, (len(frames) - i) / (rate * 0.4))
        out += struct.pack("<h", int(max(-1.0, min(1.0, v * fade)) * 24000))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(out))
# ---- The desk objects

def sphere_model(path, radius, rings=12, segments=24):
    """A sphere around the origin, u around the y axis and v from pole to pole."""
    vertices, indices = [], []
    for r in range(rings + 1):
        a = math.pi * r / rings
        for i in range(segments + 1):
            b = 2 * math.pi * i / segments
            n = (math.sin(a) * math.cos(b), math.cos(a), math.sin(a) * math.sin(b))
            vertices.append((tuple(k * radius for k in n), n, (i / segments, r / rings)))
    for r in range(rings):
        for i in range(segments):
            a = r * (segments + 1) + i
            b = a + segments + 1
            indices.extend((a, a + 1, b, b, a + 1, b + 1))
    write_model(path, vertices, indices)


def write_desk_objects(at):
    """The soccer ball: its sphere (a radius of 60 units), its patched texture and its knock."""
    sphere_model(at("SoccerBall311.rem"), 60.0)

    def patches(x, y):
        dark = (x // 16 + y // 16) % 3 == 0
        return (30, 30, 30, 255) if dark else (235, 235, 235, 255)

    write_dds(at("SoccerBall353.dds"), 64, lambda y: bytes(
        c for x in range(64) for c in (lambda p: (p[2], p[1], p[0], p[3]))(patches(x, y))))
    write_hit(at("BasketballHit299.wav"), 22050, 0.15, 140.0, 30.0, 41)

    # The autumn forms: a fungus (a stem under a wide cap), a hedgehog (a squat sphere) and a
    # basket; their wood and weave pictures and the two knocks.
    basket_model(at("WoodFungus412.rem"), 8.0, 30.0, 24.0, inner=False, lid=True)
    sphere_model(at("WoodHedgehog414.rem"), 14.0, rings=8, segments=16)
    basket_model(at("AutumnBasket410.rem"), 12.0, 16.0, 14.0)

    def wood(x, y):
        v = clamp(120 + math.sin(x * 0.4 + noise(0, y // 4, 42) * 6) * 50)
        return (v // 3, v // 2, v, 255)

    def weave(x, y):
        hole = x % 8 > 5 and y % 8 > 5
        return (40, 110, 170, 0 if hole else 255)

    for name, pixel in (("WoodFungus411", wood), ("WoodHedgehog413", wood), ("AutumnBasket415", weave)):
        write_dds(at(name + ".dds"), 32, lambda y, pixel=pixel: bytes(
            c for x in range(32) for c in pixel(x, y)))
    write_hit(at("WoodHit416.wav"), 22050, 0.08, 300.0, 60.0, 43)

    # The plant's pots (a terracotta bowl, a square-ish and a round cane pot), their pictures
    # and knocks.
    basket_model(at("FlowerPotTuscany279.rem"), 28.0, 40.0, 52.0)
    basket_model(at("FlowerPotCaneSquare406.rem"), 34.0, 36.0, 48.0, segments=4)
    basket_model(at("FlowerPotCaneRound404.rem"), 30.0, 34.0, 46.0)
    write_dds(at("FlowerPotTuscany350.dds"), 32, lambda y: bytes(
        c for x in range(32) for c in (40, clamp(80 + noise(x, y, 45) * 30), 170, 255)))
    for name in ("FlowerPotCaneSquare405", "FlowerPotCaneRound407"):
        write_dds(at(name + ".dds"), 32, lambda y: bytes(
            c for x in range(32) for c in (60, 150, clamp(190 + (x % 4) * 15), 255)))
    write_hit(at("PotHit409.wav"), 22050, 0.1, 260.0, 45.0, 46)
    write_hit(at("CaneHit408.wav"), 22050, 0.1, 200.0, 55.0, 47)

    # The sticky note's paper (light, with faint lines) and its two sounds.
    write_pcx(at("StickyNote312.pcx"), 128, lambda x, y: (235, 235, 235) if y % 16 else (205, 210, 220))
    # Its two sounds are the board's 316 and 317 (one resource each).
    write_hit(at("BasketHit417.wav"), 22050, 0.1, 220.0, 50.0, 44)

    # The web-link panels' pictures (the web page's blue, the clips' film strip) and the picture
    # board's picture until its first download.
    def webpage(x, y):
        band = 40 <= y < 88 or 168 <= y < 216
        return (30, 90, 170, 255) if band else (clamp(200 + noise(x // 16, y // 16, 51) * 40), 225, 245, 255)

    def clips(x, y):
        hole = (y < 16 or y >= 112) and x % 24 < 12
        return (15, 15, 20, 255) if y < 16 or y >= 112 else (250, 250, 250, 255) if hole else (
            clamp(140 + noise(x // 32, y // 32, 52) * 90), 60, 40, 255)

    def board(x, y):
        rim = min(x, y, 127 - x, 127 - y) < 6
        return (70, 50, 30, 255) if rim else (clamp(180 + noise(x // 8, y // 8, 53) * 40), 170, 150, 255)

    for name, width, height, colour in (("Webpage378.dds", 256, 256, webpage), ("Clips380.dds", 256, 128, clips),
                                         ("UserBoard382.dds", 128, 128, board)):
        picture_files.write(at(name), picture_files.dds_argb(width, height, picture_files.texels_of(
            width, height, colour, "rgba")))


def desk_object_resources(rc):
    rc.write('311 RCDATA "SoccerBall311.rem"\n')
    rc.write('353 RCDATA "SoccerBall353.dds"\n')
    rc.write('299 RCDATA "BasketballHit299.wav"\n')
    for ident, name in ((412, "WoodFungus412.rem"), (414, "WoodHedgehog414.rem"), (410, "AutumnBasket410.rem"),
                        (411, "WoodFungus411.dds"), (413, "WoodHedgehog413.dds"), (415, "AutumnBasket415.dds"),
                        (416, "WoodHit416.wav"), (417, "BasketHit417.wav"),
                        (279, "FlowerPotTuscany279.rem"), (406, "FlowerPotCaneSquare406.rem"),
                        (404, "FlowerPotCaneRound404.rem"), (350, "FlowerPotTuscany350.dds"),
                        (405, "FlowerPotCaneSquare405.dds"), (407, "FlowerPotCaneRound407.dds"),
                        (409, "PotHit409.wav"), (408, "CaneHit408.wav"), (312, "StickyNote312.pcx"),
                        (378, "Webpage378.dds"), (380, "Clips380.dds"), (382, "UserBoard382.dds")):
        rc.write('%d RCDATA "%s"\n' % (ident, name))


# ---- The goal-wall game

GAME_SCALE = 0.0061


def goal_wall_model(path):
    """The goal wall: a plate of 6 x 3.5 world units in the plane y = 0.5 before the entity
    (0.1 deep) with the two round holes around (-1.5, -0.6) and (1.5, -2.6) in world x and z.
    The model's axes turn into the world's as x -> -x, y -> -z, z -> -y, scaled by GAME_SCALE."""
    k = GAME_SCALE
    holes = ((-1.5, -0.6), (1.5, -2.6))
    reach = 0.45
    cell = 0.1
    columns, rows = 60, 35
    vertices, indices = [], []
    for depth, facing in ((0.5, 1.0), (0.6, -1.0)):
        base = len(vertices)
        for r in range(rows + 1):
            for c in range(columns + 1):
                x, z = -3.0 + c * cell, -r * cell
                vertices.append(((-x / k, -z / k, -depth / k), (0.0, 0.0, facing), (c / columns, r / rows)))
        for r in range(rows):
            for c in range(columns):
                cx, cz = -3.0 + (c + 0.5) * cell, -(r + 0.5) * cell
                if any(math.hypot(cx - hx, cz - hz) < reach for hx, hz in holes):
                    continue
                a = base + r * (columns + 1) + c
                b = a + columns + 1
                quad = (a, b, a + 1, a + 1, b, b + 1) if facing > 0 else (a, a + 1, b, a + 1, b + 1, b)
                indices.extend(quad)
    write_model(path, vertices, indices)


def goal_net_model(path):
    """The net: one quad 0.4 behind the wall, as wide and high."""
    k = GAME_SCALE
    corners = ((-3.0, 0.0, 0.0, 0.0), (3.0, 0.0, 1.0, 0.0), (-3.0, -3.5, 0.0, 1.0), (3.0, -3.5, 1.0, 1.0))
    vertices = [((-x / k, -z / k, -1.0 / k), (0.0, 0.0, 1.0), (u, v)) for x, z, u, v in corners]
    write_model(path, vertices, [0, 2, 1, 1, 2, 3])


def write_whistle(path, rate=22050, length=0.6):
    """A referee's whistle: a trilled high tone."""
    frames = bytearray()
    for i in range(int(rate * length)):
        t = i / rate
        trill = 1.0 + 0.04 * math.sin(2 * math.pi * 28.0 * t)
        envelope = min(1.0, t * 40.0) * min(1.0, (length - t) * 20.0)
        value = math.sin(2 * math.pi * 2600.0 * trill * t) * envelope * 0.5
        frames += struct.pack("<h", int(value * 32767))
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(rate)
        out.writeframes(bytes(frames))


def write_games(at):
    """The goal wall (335), its net (336), the wall's picture (351), the net's picture on the
    key colour cyan (326), the scoreboard's icon on the key colour (66, 66, 66) (337), the
    whistle (328), the ball's knock during the game (331) and the shot (338, kept beside this
    script)."""
    goal_wall_model(at("DazeZoda335.rem"))
    goal_net_model(at("DazeZodaNet336.rem"))

    def wall(x, y):
        rim = x < 4 or y < 4 or x > 123 or y > 123
        stripe = (x // 16 + y // 16) % 2 == 0
        r, g, b = (200, 40, 40) if rim else (235, 235, 235) if stripe else (215, 215, 225)
        return (b, g, r, 255)

    write_dds(at("DazeZoda351.dds"), 128, lambda y: bytes(c for x in range(128) for c in wall(x, y)))
    write_bmp24(at("DazeZodaNet326.bmp"), 32,
                lambda x, y: (250, 250, 250) if x % 8 < 1 or y % 8 < 1 else (0, 255, 255))

    def icon(x, y):
        d = math.hypot(x - 15.5, y - 15.5)
        if d > 13:
            return (66, 66, 66)
        return (30, 30, 30) if (x // 6 + y // 6) % 3 == 0 else (240, 240, 240)

    write_bmp24(at("ScoreboardIcon337.bmp"), 32, icon)
    write_whistle(at("Whistle328.wav"))
    write_hit(at("BasketHit331.wav"), 22050, 0.12, 160.0, 35.0, 48)
    shutil.copyfile(os.path.join(os.path.dirname(os.path.abspath(__file__)), "BallShoot338.ogg"),
                    at("BallShoot338.ogg"))


def game_resources(rc):
    for ident, name in ((335, "DazeZoda335.rem"), (336, "DazeZodaNet336.rem"), (351, "DazeZoda351.dds"),
                        (328, "Whistle328.wav"), (331, "BasketHit331.wav"), (338, "BallShoot338.ogg")):
        rc.write('%d RCDATA "%s"\n' % (ident, name))
    rc.write('326 BITMAP "DazeZodaNet326.bmp"\n')
    rc.write('337 BITMAP "ScoreboardIcon337.bmp"\n')


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    at = lambda name: os.path.join(folder, name)

    # The light's spot: bright in the middle, falling off towards a dark rim.
    def light(x, y):
        r = math.hypot(x - 31.5, y - 31.5) / 32.0
        v = clamp(255 * max(0.0, 1.0 - r) ** 1.5)
        return v, v, v

    write_bmp24(at("Light.bmp"), 64, light)
    write_pcx(at("Material110.pcx"), 256, blue_silence)
    palette = [(i, i, min(255, i + 6)) for i in range(256)]
    write_bmp8(at("Material125.bmp"), 512, palette,
               lambda x, y: clamp(150 + (noise(0, y, 4) - 0.5) * 60 + (noise(x // 64, y, 5) - 0.5) * 16))
    write_pcx(at("Material140.pcx"), 128, yellow_sound)
    write_pcx(at("Material137.pcx"), 128, green_haze)
    write_pcx(at("Material111.pcx"), 128, far_ocean)
    write_bmp24(at("Material112.bmp"), 128, deep_forest)
    write_dds(at("Material354.dds"), 1024, textured_rows(1024, (150, 100, 55), 80, 6, True))
    write_dds(at("Material348.dds"), 1024, textured_rows(1024, (110, 60, 35), 40, 7, False))

    # The icon styles: brushed metal, wood (a palette picture), an ultraviolet glow, black glass.
    write_bmp24(at("IconMetal.bmp"), 64,
                lambda x, y: (clamp(170 + (noise(0, y, 11) - 0.5) * 50 + (noise(x, y, 12) - 0.5) * 14),) * 3)
    wood = [(clamp(90 + i * 0.55), clamp(55 + i * 0.35), clamp(25 + i * 0.15)) for i in range(256)]
    write_bmp8(at("IconWood.bmp"), 64, wood,
               lambda x, y: clamp(128 + math.sin((x + noise(0, y // 4, 13) * 10) * 0.45) * 70 +
                                  (noise(x, y, 14) - 0.5) * 30))

    def ultraviolet(x, y):
        r = math.hypot(x - 31.5, y - 31.5) / 45.0
        glow = max(0.0, 1.0 - r)
        return clamp(60 + 150 * glow), clamp(10 + 40 * glow), clamp(120 + 135 * glow)

    write_bmp24(at("IconUltraviolet.bmp"), 64, ultraviolet)
    write_bmp24(at("IconBlackGlass.bmp"), 64,
                lambda x, y: (clamp(12 + (63 - y) * 0.6),) * 2 + (clamp(18 + (63 - y) * 0.8),))
    write_icon_tile(at("IconTile.rem"))
    picture_files.write(at("IconSelect.dds"), picture_files.dds_argb(64, 64, picture_files.texels_of(
        64, 64, icon_select, "rgba")))
    write_hit(at("IconDragging.wav"), 22050, 0.12, 180.0, 40.0, 21)
    write_hit(at("IconHit.wav"), 22050, 0.08, 420.0, 70.0, 22)
    write_wastebasket(at)
    write_bmp24(at("XXO389.bmp"), 256, xxo_grid)
    write_bmp24(at("XXO390.bmp"), 128, xxo_mark(True))
    write_bmp24(at("XXO391.bmp"), 128, xxo_mark(False))
    write_bmp24(at("XXO392.bmp"), 128, xxo_red_line)
    write_hit(at("XXODrag316.wav"), 22050, 0.10, 240.0, 50.0, 23)
    write_hit(at("XXOHit317.wav"), 22050, 0.08, 520.0, 80.0, 24)
    write_applause(at("Applause329.wav"))
    write_desk_objects(at)
    write_games(at)

    with open(at("room.rc"), "w") as rc:
        rc.write("// The room's pictures (make_room_resources.py).\n")
        rc.write('102 BITMAP "Light.bmp"\n')
        rc.write('110 RCDATA "Material110.pcx"\n')
        rc.write('125 BITMAP "Material125.bmp"\n')
        rc.write('140 RCDATA "Material140.pcx"\n')
        rc.write('137 RCDATA "Material137.pcx"\n')
        rc.write('111 RCDATA "Material111.pcx"\n')
        rc.write('112 BITMAP "Material112.bmp"\n')
        rc.write('354 RCDATA "Material354.dds"\n')
        rc.write('348 RCDATA "Material348.dds"\n')
        rc.write('103 BITMAP "IconMetal.bmp"\n')
        rc.write('104 BITMAP "IconWood.bmp"\n')
        rc.write('123 BITMAP "IconUltraviolet.bmp"\n')
        rc.write('155 BITMAP "IconBlackGlass.bmp"\n')
        rc.write('271 RCDATA "IconTile.rem"\n')
        rc.write('179 RCDATA "IconSelect.dds"\n')
        rc.write('177 RCDATA "IconDragging.wav"\n')
        rc.write('178 RCDATA "IconHit.wav"\n')
        rc.write('272 RCDATA "GlassVesselMesh.rem"\n')
        rc.write('273 RCDATA "BasketTrash1.rem"\n')
        rc.write('274 RCDATA "BasketTrash2.rem"\n')
        rc.write('275 RCDATA "MetalBasket.rem"\n')
        rc.write('276 RCDATA "GlassNormalVessel.rem"\n')
        rc.write('277 RCDATA "GlassNormalFrame.rem"\n')
        rc.write('117 RCDATA "Trash117.pcx"\n')
        rc.write('146 RCDATA "GlassVessel146.pcx"\n')
        rc.write('149 RCDATA "GlassVessel149.pcx"\n')
        rc.write('113 BITMAP "MetalBasket113.bmp"\n')
        rc.write('152 BITMAP "ModernTrash152.bmp"\n')
        rc.write('389 BITMAP "XXO389.bmp"\n')
        rc.write('390 BITMAP "XXO390.bmp"\n')
        rc.write('391 BITMAP "XXO391.bmp"\n')
        rc.write('392 BITMAP "XXO392.bmp"\n')
        rc.write('316 RCDATA "XXODrag316.wav"\n')
        rc.write('317 RCDATA "XXOHit317.wav"\n')
        rc.write('329 RCDATA "Applause329.wav"\n')
        desk_object_resources(rc)
        # The plants' trees (281, 280, 402, 403).
        tree_files.write_trees(at, rc)
        game_resources(rc)


if __name__ == "__main__":
    main()
