#!/usr/bin/env python3
"""An independent reader of the plants' tree files (version "v1.1" tagged records, bough records,
foliage objects with placements and DDS texture blocks), and their check:

    tree_file.py check FOLDER

reads PlantTree281/280/402/403.tre of FOLDER, requires every byte to be read, and checks what a
plant in its pot needs: a trunk that starts inside the pot and rises above it, stems that start
on a fork bone of their parent, growing distances, positive radii, at most 150 bones a bough, a
bark picture, and one foliage object whose stored leaf picture (decoded here and by ImageMagick)
has opaque green leaves and transparent gaps, its cards placed at the stems. Exits 0 when all
holds, else prints what failed and exits 1. Standard library (and ImageMagick's convert)."""

import math
import os
import struct
import subprocess
import sys
import tempfile

# The plant's tree transform: tree y (up) goes to world -z scaled by 0.22, lifted by 0.55 above
# the plant's origin, the pot's bottom; the pots' rims (model heights x 0.0062).
TREE_SCALE = 0.22
TREE_LIFT = 0.55
POT_RIMS = (52 * 0.0062, 48 * 0.0062, 46 * 0.0062)
ALPHA_TEST = 190


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, n):
        if self.at + n > len(self.data):
            raise ValueError("short file at %d (+%d of %d)" % (self.at, n, len(self.data)))
        out = self.data[self.at:self.at + n]
        self.at += n
        return out

    def unpack(self, fmt):
        return struct.unpack("<" + fmt, self.take(struct.calcsize("<" + fmt)))

    def tag(self):
        return self.take(1)[0]


# Value sizes of the plain parameter blocks' tags (Color 4, pair 8, vec3d 12).
BONE_PARAM = {1: 12, 2: 12, 3: 4, 4: 4, 5: 4, 6: 4, 7: 4, 8: 4, 9: 4, 10: 4, 11: 4, 13: 4}
LEVEL = {1: 4, 2: 4, 3: 4, 4: 4, 5: 4, 6: 4, 7: 4, 8: 4, 9: 12, 10: 12, 11: 8, 12: 8, 13: 8, 14: 4, 15: 4, 16: 4}
MESH_PARAM = {1: 4, 2: 4, 3: 4, 4: 4, 5: 4, 6: 4, 7: 4, 8: 4, 9: 8, 10: 8}
ROOT_PARAM = {k: 4 for k in range(1, 15)}
OBJECT_PARAM = {1: 4, 2: 4, 3: 4, 4: 4, 5: 4, 6: 4, 7: 4, 8: 12, 9: 12, 10: 12, 11: 12, 12: 8, 13: 8, 14: 4, 15: 4,
                16: 4, 17: 4, 18: 12, 19: 12}
SIX_FLOATS = {k: 4 for k in range(1, 7)}


def plain_record(r, sizes, subs=None):
    """A tagged record: {tag: raw bytes or sub-record}. Unknown tags carry no value."""
    out = {}
    while True:
        t = r.tag()
        if t == 0:
            return out
        if subs and t in subs:
            out[t] = subs[t](r)
        elif t in sizes:
            out[t] = r.take(sizes[t])


def bone_param(r):
    return plain_record(r, BONE_PARAM, {12: lambda r: [plain_record(r, LEVEL) for _ in range(4)]})


def bough_param(r):
    return plain_record(r, {}, {1: bone_param, 2: lambda r: plain_record(r, MESH_PARAM),
                                3: lambda r: plain_record(r, ROOT_PARAM)})


def branch_param(r):
    return plain_record(r, {2: 4, 3: 8, 4: 4, 5: 4, 7: 8, 8: 4, 9: 4, 11: 4, 12: 8},
                        {1: bough_param, 6: lambda r: plain_record(r, OBJECT_PARAM),
                         10: lambda r: plain_record(r, SIX_FLOATS)})


def foliage_param(r):
    placement = plain_record(r, OBJECT_PARAM)
    own = plain_record(r, {2: 4, 3: 4, 4: 4, 5: 4}, {1: branch_param})
    return placement, own


def bough(r):
    """A bough and its children, depth first: {"level", "end", "bones": [(pos, dir, dist, radius,
    fork)], "roots", "children"}."""
    bones_n, roots_n, root_bones, children_n, level = r.unpack("5i")
    end, = r.unpack("f")
    bones = []
    for _ in range(bones_n):
        v = r.unpack("3f3fffi")
        bones.append((v[0:3], v[3:6], v[6], v[7], v[8]))
    roots = [[r.unpack("3f3fffi") for _ in range(root_bones)] for _ in range(roots_n)]
    children = [bough(r) for _ in range(children_n)]
    return {"level": level, "end": end, "bones": bones, "roots": roots, "children": children}


def dds(block):
    """A DDS texture block: (levels, width, height, BGRA bytes of level 0) of an uncompressed
    32-bit image."""
    levels, size = struct.unpack("<ii", block[:8])
    image = block[8:]
    if size != len(image) or image[:4] != b"DDS " or struct.unpack("<I", image[4:8])[0] != 124:
        raise ValueError("not a DDS block")
    height, width = struct.unpack("<II", image[12:20])
    flags, bits = struct.unpack("<I4xI", image[80:92])
    if not flags & 0x40 or bits != 32:
        raise ValueError("DDS: only 32-bit uncompressed pictures are read here")
    return levels, width, height, image[128:128 + width * height * 4]


def texture_block(r):
    start = r.at
    levels, size = r.unpack("ii")
    r.take(size)
    return r.data[start:r.at]


def placement(r):
    fields = plain_record(r, {1: 64, 2: 4, 3: 4, 4: 4})
    m = struct.unpack("<16f", fields[1])
    return {"rows": [m[0:3], m[4:7], m[8:11]], "position": m[12:15]}


def branch_content(r):
    out = {"leaves": [], "placements": []}
    count = 0
    while True:
        t = r.tag()
        if t == 0:
            return out
        if t == 1:
            count, = r.unpack("i")
        elif t == 2:
            for _ in range(count):
                plain_record(r, {}, {1: lambda r: plain_record(r, {1: 4, 2: 8, 3: 24, 4: 4}), 2: texture_block})
        elif t == 3:
            count, = r.unpack("i")
        elif t == 4:
            out["placements"] = [placement(r) for _ in range(count)]
        elif t == 5:
            bough(r)


def foliage_object(r):
    out = {"placements": {}, "texture": None}
    counts = {}
    while True:
        t = r.tag()
        if t == 0:
            return out
        if t == 1:
            n, = r.unpack("i")
            out["name"] = r.take(n).decode("latin-1")
        elif t == 2:
            out["param"] = foliage_param(r)
        elif t == 3:
            branch_content(r)
        elif t in (4, 8, 10):
            counts[t], = r.unpack("i")
        elif t in (5, 9, 11):
            out["placements"][t] = [placement(r) for _ in range(counts.get(t - 1, 0))]
        elif t == 6:
            out["texture"] = texture_block(r)
        elif t == 7:
            out["automatic"], = r.unpack("i")


def tree(data):
    r = Reader(data)
    version = r.take(4)
    if version != b"v1.1":
        raise ValueError("version %r" % version)
    out = {"foliage": [], "variants": {}}
    count = 0
    while True:
        t = r.tag()
        if t == 0:
            break
        if t in (1, 2):
            out[t], = r.unpack("f")
        elif t == 3:
            out["stored"], = r.unpack("i")
        elif t == 4:
            out["params"] = bough_param(r)
        elif t == 5:
            out["trunk"] = bough(r)
        elif t == 6:
            out["bark"] = texture_block(r)
        elif t == 7:
            count, = r.unpack("i")
        elif t == 8:
            out["foliage"] = [foliage_object(r) for _ in range(count)]
        elif t == 9:
            out["seed"], = r.unpack("I")
        elif t in (10, 11):
            out["variants"][t] = bough(r)
        else:
            raise ValueError("unknown tree tag %d at %d" % (t, r.at - 1))
    if r.at != len(data):
        raise ValueError("%d bytes after the record" % (len(data) - r.at))
    return out


def height(y):
    """Height above the pot's bottom of a tree y."""
    return TREE_LIFT + TREE_SCALE * y


def all_boughs(b, parent=None):
    yield b, parent
    for child in b["children"]:
        yield from all_boughs(child, b)


def close(a, b, limit=1e-4):
    return all(abs(x - y) <= limit for x, y in zip(a, b))


def imagemagick_alpha_mean(block):
    """The mean alpha (0..1) of the DDS image as ImageMagick reads it."""
    with tempfile.NamedTemporaryFile(suffix=".dds", delete=False) as f:
        f.write(block[8:])
        path = f.name
    try:
        out = subprocess.run(["convert", path, "-alpha", "extract", "-format", "%[fx:mean]", "info:"],
                             capture_output=True, text=True, timeout=60)
        return float(out.stdout.strip())
    finally:
        os.unlink(path)


def check_tree(name, t):
    faults = []
    trunk = t.get("trunk")
    if not trunk or len(trunk["bones"]) < 2:
        return ["%s: no trunk" % name]
    bones_seen = []
    for b, parent in all_boughs(trunk):
        bones = b["bones"]
        if not bones or len(bones) > 150:
            faults.append("%s: a bough of %d bones" % (name, len(bones)))
            continue
        if abs(b["end"] - bones[-1][2]) > 1e-4:
            faults.append("%s: end %.3f is not the last bone's distance" % (name, b["end"]))
        if any(b2[2] <= b1[2] for b1, b2 in zip(bones, bones[1:])):
            faults.append("%s: distances do not grow along a bough" % name)
        if any(bone[3] <= 0 for bone in bones):
            faults.append("%s: a bone without radius" % name)
        if any(abs(math.sqrt(sum(k * k for k in bone[1])) - 1) > 1e-3 for bone in bones):
            faults.append("%s: a bone direction is not a unit vector" % name)
        forks = sum(1 for bone in bones if bone[4])
        if forks > len(b["children"]):
            faults.append("%s: %d fork bones for %d children" % (name, forks, len(b["children"])))
        if parent is not None:
            if b["level"] != min(parent["level"] + 1, 3):
                faults.append("%s: a child of level %d under level %d" % (name, b["level"], parent["level"]))
            start = bones[0]
            if not any(p[4] and close(p[0], start[0]) and abs(p[2] - start[2]) < 1e-4 for p in parent["bones"]):
                faults.append("%s: a stem does not start at a fork bone of its parent" % name)
        bones_seen.extend(bones)
    children = trunk["children"]
    if len(children) < 3:
        faults.append("%s: %d stems" % (name, len(children)))
    base = height(trunk["bones"][0][0][1])
    top = max(height(bone[0][1]) for bone in bones_seen)
    if not 0.0 < base < min(POT_RIMS):
        faults.append("%s: the trunk starts %.3f above the pot's bottom, not inside the pot" % (name, base))
    if top < max(POT_RIMS) + 0.3:
        faults.append("%s: the plant reaches only %.3f above the pot's bottom" % (name, top))
    if "bark" not in t:
        faults.append("%s: no bark picture" % name)
    else:
        dds(t["bark"])
    if len(t["foliage"]) != 1:
        return faults + ["%s: %d foliage objects" % (name, len(t["foliage"]))]
    f = t["foliage"][0]
    places = f["placements"].get(5, [])
    if len(places) < len(children):
        faults.append("%s: %d cards for %d stems" % (name, len(places), len(children)))
    for p in places:
        # Each card sits on a bone of the plant and has a size.
        if not any(close(p["position"], bone[0], 1e-3) for bone in bones_seen):
            faults.append("%s: a card away from the boughs at %s" % (name, p["position"]))
        if min(math.sqrt(sum(k * k for k in row)) for row in p["rows"]) < 0.05:
            faults.append("%s: a card without size" % name)
    if f.get("automatic", 0) != 0:
        faults.append("%s: the foliage object is marked automatic" % name)
    if f["texture"] is None:
        return faults + ["%s: no stored leaf picture" % name]
    levels, w, h, texels = dds(f["texture"])
    alphas = texels[3::4]
    opaque = [i for i, a in enumerate(alphas) if a >= ALPHA_TEST]
    clear = sum(1 for a in alphas if a == 0)
    if not opaque or clear < len(alphas) // 5:
        faults.append("%s: leaves %d opaque and %d clear texels of %d" % (name, len(opaque), clear, len(alphas)))
    green = sum(1 for i in opaque if texels[4 * i + 1] > texels[4 * i + 2] and texels[4 * i + 1] > texels[4 * i])
    if green < len(opaque) * 0.9:
        faults.append("%s: %d of %d leaf texels are green" % (name, green, len(opaque)))
    mean = sum(alphas) / 255.0 / len(alphas)
    theirs = imagemagick_alpha_mean(f["texture"])
    if abs(mean - theirs) > 0.01:
        faults.append("%s: alpha mean %.4f here, %.4f by ImageMagick" % (name, mean, theirs))
    return faults


def main():
    if len(sys.argv) != 3 or sys.argv[1] != "check":
        print(__doc__)
        return 2
    faults = []
    for ident in (281, 280, 402, 403):
        name = "PlantTree%d.tre" % ident
        try:
            with open(os.path.join(sys.argv[2], name), "rb") as f:
                faults += check_tree(name, tree(f.read()))
        except (OSError, ValueError, struct.error, KeyError) as e:
            faults.append("%s: %s" % (name, e))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
