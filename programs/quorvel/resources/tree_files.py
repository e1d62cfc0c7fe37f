"""The plants' tree files (version "v1.1"): a bough skeleton (a trunk rising from inside the pot
with stems bending out and up), a bark picture and one foliage object whose stored leaf picture
sits on curved cards at the stems' ends. The engine builds the rings and meshes from the
skeleton when it loads the file. Standard library only; repeatable (no random numbers)."""

import math
import struct

import picture_files


def _tag(tag):
    return struct.pack("<B", tag)


def _int(tag, value):
    return _tag(tag) + struct.pack("<i", value)


def _float(tag, value):
    return _tag(tag) + struct.pack("<f", value)


def _vec(tag, v):
    return _tag(tag) + struct.pack("<3f", *v)


def _norm(v):
    length = math.sqrt(sum(k * k for k in v))
    return tuple(k / length for k in v)


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _texture_block(dds):
    """A texture block: the level count, the byte count and the DDS image."""
    return struct.pack("<ii", 1, len(dds)) + dds


class Bough:
    """A bough: bones (position, direction, distance from the tree base, radius, fork flag),
    its level and end distance, its children."""

    def __init__(self, level):
        self.level = level
        self.bones = []
        self.children = []

    @property
    def end(self):
        return self.bones[-1][2]

    def grow(self, start, direction, distance, radius, end_radius, length, steps, bend):
        """Bones from start along direction, turning by bend (added to the direction at every
        step) and thinning from radius to end_radius."""
        position, d = start, _norm(direction)
        for i in range(steps + 1):
            share = i / steps
            self.bones.append([position, d, distance + length * share,
                               radius + (end_radius - radius) * share, 0])
            d = _norm(tuple(a + b for a, b in zip(d, bend)))
            position = tuple(p + k * length / steps for p, k in zip(position, d))

    def fork(self, index, child):
        """A child starting at bone index."""
        self.bones[index][4] = 1
        self.children.append(child)

    def record(self):
        out = struct.pack("<5if", len(self.bones), 0, 0, len(self.children), self.level, self.end)
        for position, direction, distance, radius, fork in self.bones:
            out += struct.pack("<3f3fffi", *position, *direction, distance, radius, fork)
        for child in self.children:
            out += child.record()
        return out


def _placement(position, out, up, size):
    """A placement of the card (x across, y its bend, z along it) at position, its z along out."""
    z = _norm(out)
    x = _norm(_cross(up, z))
    y = _norm(_cross(z, x))
    rows = [tuple(k * size for k in x), tuple(k * size for k in y), tuple(k * size for k in z)]
    matrix = b"".join(struct.pack("<4f", *row, 0.0) for row in rows) + struct.pack("<4f", *position, 1.0)
    return (_tag(1) + matrix + _int(2, 0) + _tag(3) + bytes((255, 255, 255, 255)) + _int(4, 0) + _tag(0))


def _leaves(kind):
    """The leaf picture: leaflets fanning out from the bottom middle (the card's foot), green with
    a lighter rib; transparent between them. kind 0 narrow leaflets, 1 round leaves."""
    edge = 128
    count, spread, length, width = ((7, 140.0, 58.0, 0.22) if kind == 0 else (5, 120.0, 50.0, 0.38))

    def pixel(x, y):
        px, py = x - 63.5, 124.0 - y
        for i in range(count):
            angle = math.radians(-spread / 2 + spread * i / (count - 1))
            along = px * math.sin(angle) + py * math.cos(angle)
            across = px * math.cos(angle) - py * math.sin(angle)
            t = along / length
            if 0.08 < t < 1.0:
                half = width * length * math.sin(math.pi * t) ** 0.8
                if abs(across) < half:
                    rib = abs(across) < 1.2
                    shade = 0.75 + 0.25 * (1.0 - abs(across) / half)
                    g = int((200 if rib else 150) * shade)
                    return (int((90 if rib else 40) * shade), g, int(30 * shade), 255)
        return (40, 110, 30, 0)

    return picture_files.dds_argb(edge, edge, picture_files.texels_of(edge, edge, pixel, "rgba"), 1)


def _bark():
    def pixel(x, y):
        v = 90 + ((x * 7 + (y // 3) * 13) % 23) * 2
        return (v, int(v * 0.8), int(v * 0.55), 255)

    return picture_files.dds_argb(32, 32, picture_files.texels_of(32, 32, pixel, "rgba"), 1)


# The plants: stems (start share of the trunk, angle around it in degrees, tilt from the up axis,
# length), trunk length and radius, card size, leaf kind.
PLANTS = {
    # A small round bush.
    281: dict(trunk=2.4, radius=0.10, stems=[(0.4, 0, 60, 1.6), (0.5, 120, 65, 1.5), (0.6, 240, 55, 1.6),
                                              (0.75, 60, 40, 1.2), (0.85, 190, 45, 1.2)], card=0.7, leaves=1),
    # A slim plant with long stems.
    280: dict(trunk=3.2, radius=0.08, stems=[(0.5, 30, 35, 1.8), (0.65, 200, 40, 1.6), (0.8, 110, 30, 1.4)],
              card=0.75, leaves=0),
    # A wide plant.
    402: dict(trunk=2.6, radius=0.12, stems=[(0.35, 0, 70, 1.9), (0.4, 90, 65, 1.8), (0.45, 180, 70, 1.9),
                                              (0.5, 270, 65, 1.8), (0.8, 45, 35, 1.2)], card=0.7, leaves=1),
    # The Schafflera: a trunk with stems around its upper half, each ending in a fan of leaflets.
    403: dict(trunk=3.0, radius=0.12, stems=[(0.35, 10, 55, 1.9), (0.45, 150, 60, 1.8), (0.55, 260, 50, 1.8),
                                              (0.65, 80, 45, 1.5), (0.75, 210, 40, 1.4), (0.85, 320, 35, 1.2)],
              card=0.8, leaves=0),
}

ORIGIN = (0.0, -1.5, 0.0)
UP = (0.0, 1.0, 0.0)
STEPS = 6


def tree_file(ident):
    """The bytes of the tree file of a plant resource id."""
    plant = PLANTS[ident]
    trunk = Bough(0)
    trunk.grow(ORIGIN, UP, 0.0, plant["radius"], plant["radius"] * 0.35, plant["trunk"], 12, (0.004, 0.0, 0.003))
    placements = []
    for share, turn, tilt, length in plant["stems"]:
        index = max(1, min(len(trunk.bones) - 2, round(share * (len(trunk.bones) - 1))))
        position, _, distance, radius, _ = trunk.bones[index]
        a, t = math.radians(turn), math.radians(tilt)
        out = (math.sin(t) * math.cos(a), math.cos(t), math.sin(t) * math.sin(a))
        stem = Bough(1)
        # The stem bends upwards towards its end.
        stem.grow(position, out, distance, radius * 0.6, radius * 0.25, length, STEPS, (0.0, 0.06, 0.0))
        trunk.fork(index, stem)
        tip, direction = stem.bones[-1][0], stem.bones[-1][1]
        # A fan at the tip, facing out and up, and a smaller one halfway along.
        placements.append(_placement(tip, _norm((direction[0], direction[1] + 0.6, direction[2])), UP, plant["card"]))
        middle = stem.bones[STEPS // 2]
        placements.append(_placement(middle[0], _norm((out[0], 0.2, out[2])), UP, plant["card"] * 0.7))
    top = trunk.bones[-1]
    placements.append(_placement(top[0], UP, (1.0, 0.0, 0.0), plant["card"] * 0.9))

    bone_param = (_vec(1, ORIGIN) + _vec(2, UP) + _float(3, plant["trunk"]) + _float(5, plant["radius"]) +
                  _float(6, plant["radius"] * 0.2) + _tag(0))
    mesh_param = _int(1, 8) + _tag(9) + struct.pack("<2f", 1.0, 4.0) + _tag(0)
    root_param = _int(1, 0) + _tag(0)
    params = _tag(1) + bone_param + _tag(2) + mesh_param + _tag(3) + root_param + _tag(0)

    # The foliage object: its name, parameters (an empty placement record, then a curved card
    # without random bends), no branch content, the placements and the stored leaf picture.
    branch_param = _int(2, 0) + _float(11, 0.0) + _tag(0)
    foliage_param = _tag(0) + _tag(1) + branch_param + _float(2, 1.0) + _float(3, 1.0) + _int(4, 1) + _tag(0)
    name = b"Leaves"
    foliage = (_tag(1) + struct.pack("<i", len(name)) + name + _tag(2) + foliage_param + _tag(3) + _tag(0) +
               _int(4, len(placements)) + _tag(5) + b"".join(placements) +
               _tag(6) + _texture_block(_leaves(plant["leaves"])) + _int(7, 0) + _tag(0))

    return (b"v1.1" + _float(1, 0.7) + _float(2, 1.0) + _int(3, 2) + _tag(4) + params + _tag(5) + trunk.record() +
            _tag(6) + _texture_block(_bark()) + _int(7, 1) + _tag(8) + foliage + _tag(9) +
            struct.pack("<I", 0x5C4E0000 + ident) + _tag(0))


def write_trees(at, rc):
    """The four plants' tree files and their lines of the resource script."""
    for ident in sorted(PLANTS):
        name = "PlantTree%d.tre" % ident
        with open(at(name), "wb") as out:
            out.write(tree_file(ident))
        rc.write('%d RCDATA "%s"\n' % (ident, name))
