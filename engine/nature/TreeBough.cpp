// Bough hierarchies: bone, root, ring and mesh generation, object placement and the bough record.
// Random numbers come from the C run-time generator, which the caller seeds.
#include "nature/TreeBough.h"

#include "core/DebugLog.h"
#include "core/FileInterface.h"
#include "core/Scalar.h"

#include <math.h>
#include <new>
#include <stdlib.h>

using TreeRecord::roundHalfDown;

namespace {

const float pi = 3.14159265f;

// A stack of boughs that grows in steps of 32.
class BoughStack
{
public:
    explicit BoughStack(Tree::Bough* first) : items(32), top(0) { push(first); }
    void push(Tree::Bough* bough)
    {
        // When the array cannot grow the bough is dropped, and the walk then skips it and
        // everything below it.
        if (Tree::Bough** slot = items.at(top)) {
            *slot = bough;
            ++top;
        }
    }
    // Null means the walk is done, which the while loops below use as their end condition.
    Tree::Bough* pop() { return top > 0 ? *items.at(--top) : nullptr; }

private:
    DynArray<Tree::Bough*> items;
    int top;
};

// Deletes the elements and empties the list.
template<class T>
void freeOwned(ArrayHeap<T*>& list)
{
    for (int i = 0; i < list.getCount(); ++i)
        delete *list.at(i);
    list.freeData();
}

// n new elements; false (the list empty) when out of memory.
template<class T>
bool makeOwned(ArrayHeap<T*>& list, int n)
{
    freeOwned(list);
    if (n <= 0)
        return true;
    if (!list.resize(n))
        return false;
    // The slots are nulled before any element is made, so if a later allocation fails freeOwned
    // can delete every slot, used or not.
    for (int i = 0; i < n; ++i)
        *list.at(i) = nullptr;
    for (int i = 0; i < n; ++i)
        if (!(*list.at(i) = new (std::nothrow) T)) {
            freeOwned(list);
            return false;
        }
    return true;
}

// Pushes the children so that the first one comes next.
void pushChildren(BoughStack& stack, Tree::Bough& bough)
{
    // The result is a parent-first walk with children in index order. The bough record relies on
    // it: read and write must visit boughs in the same sequence.
    for (int i = bough.childCount - 1; i >= 0; --i)
        stack.push(&bough.child(i));
}

vec3d add(const vec3d& a, const vec3d& b)
{
    return vec3d(a.x + b.x, a.y + b.y, a.z + b.z);
}

vec3d sub(const vec3d& a, const vec3d& b)
{
    return vec3d(a.x - b.x, a.y - b.y, a.z - b.z);
}

vec3d mul(const vec3d& a, float s)
{
    return vec3d(a.x * s, a.y * s, a.z * s);
}

vec3d cross(const vec3d& a, const vec3d& b)
{
    vec3d out;
    return vec3d::cross(out, a, b);
}

vec3d unit(const vec3d& v)
{
    vec3d out = v;
    out.normalize();
    return out;
}

float length(const vec3d& v)
{
    return sqrtf(vec3d::dot(v, v));
}

// Applying it twice gives the vector back, which RingFrame uses to go into the matrix's axes and
// out again. Elsewhere it supplies another direction when two vectors are nearly parallel.
vec3d swapYZ(const vec3d& v)
{
    return vec3d(v.x, v.z, v.y);
}

// The cubic curve through bones i and i + 1 of a chain, with its radius curve.
struct BoneCurve {
    // p0 and p3 are the bones themselves, p1 and p2 the Bezier control points between them. Each
    // lies a third of the chord away from its bone, along the line joining that bone's neighbours.
    // The two curves meeting at a bone use the same line there, so the chain has no corner.
    vec3d p0, p1, p2, p3;
    float r0, r3;

    BoneCurve(const Tree::Bone* chain, int count, int i)
    {
        const Tree::Bone& a = chain[i];
        // For the last bone both ends are the same bone; the chord is then 0 and the curve shrinks
        // to a single point.
        const Tree::Bone& b = chain[i + 1 < count ? i + 1 : i];
        p0 = a.position;
        p3 = b.position;
        const vec3d tangent0 = sub(p3, i > 0 ? chain[i - 1].position : p0);
        const vec3d tangent3 = sub(i + 2 < count ? chain[i + 2].position : p3, p0);
        const float third = length(sub(p3, p0)) / 3.0f;
        const float l0 = length(tangent0), l3 = length(tangent3);
        // A tangent of length 0 would mean a division by zero, so the control point falls back to
        // its bone.
        p1 = l0 > 0.0f ? add(p0, mul(tangent0, third / l0)) : p0;
        p2 = l3 > 0.0f ? sub(p3, mul(tangent3, third / l3)) : p3;
        r0 = a.radius;
        r3 = b.radius;
    }
    vec3d point(float t) const
    {
        vec3d out;
        return out.bezier(p0, p1, p2, p3, t);
    }
    vec3d tangent(float t) const { return unit(sub(point(t + 0.001f), point(t))); }
    float radius(float t) const
    {
        const float s = 1.0f - t;
        // The two weights add up to 1 and level off at both ends, so the thickness has no kink at
        // a bone. With r0 = 1 and r3 = 0, t = 0.25 gives 0.84375 and t = 0.5 gives 0.5.
        return r0 * (s * s * s + 3.0f * t * s * s) + r3 * (3.0f * t * t * s + t * t * t);
    }
};

// A slot index, kept within a range where its differences cannot overflow.
int slotIndex(float position)
{
    // Written as a negated comparison so that NaN is caught as well and becomes the lower limit.
    if (!(position > -1.0e8f))
        position = -1.0e8f;
    if (position > 1.0e8f)
        position = 1.0e8f;
    return roundHalfDown(position);
}

// The parameter step of a pair, at least minStep (a step of 0 or NaN would never end).
float pairStep(float segmentLength, float density)
{
    const float minStep = 1.0f / 4096.0f;
    // A pair of length 2 at density 10 gives a step of 0.05, so 20 candidate positions. A length
    // or density of 0 gives an infinite step, which ends the caller's loop before its first turn.
    // The lower limit keeps a pair to about 4096 steps.
    const float step = 1.0f / (segmentLength * density);
    return step >= minStep ? step : minStep;
}

// Work record of bone generation.
struct BoughEx {
    // Null for a child until its parent is finished, because the child array is made only when the
    // number of children is known.
    Tree::Bough* bough;
    vec3d position;
    vec3d direction;
    // Distances are counted from the foot of the trunk along the parents, so a child's first bone
    // starts at the distance where it leaves its parent, not at 0.
    float start;
    float radius;
    float parentEnd;
    int level;
};

// The ring vertex direction at an angle around the axis d.
struct RingFrame {
    vec3d first, second;

    explicit RingFrame(const vec3d& d)
    {
        matrix3d m;
        // The direction goes in with Y and Z swapped, and at() swaps the result back, so callers
        // work in the tree's own axes.
        m.setDirection(swapYZ(d));
        first = m.getRow(1);
        second = m.getRow(2);
    }
    vec3d at(float angle) const { return swapYZ(add(mul(first, cosf(angle)), mul(second, sinf(angle)))); }
};

// What node generation needs of one bough besides its rings.
struct RingContext {
    const Tree::Bough::Param& param;
    Tree::Bough& bough;
    const TreeLevelParam& level;
    // The distance where the root zone ends: the first bone above it, or the end of the bough when
    // the zone covers all bones.
    float zoneTop;
    float frondStart;
    bool frond;
};

// Exit distance along dir from p out of the sphere (centre c, radius r); -1 when missed.
float sphereExit(const vec3d& p, const vec3d& dir, const vec3d& c, float r)
{
    // Puts p + s * dir into the sphere's equation and takes the larger solution for s, which holds
    // only for a dir of length 1. From the centre of a sphere of radius 2, b is 0 and d is 4, so
    // the exit is 2.
    const vec3d m = sub(p, c);
    const float b = vec3d::dot(m, dir);
    const float d = b * b - (vec3d::dot(m, m) - r * r);
    return d < 0.0f ? -1.0f : -b + sqrtf(d);
}

bool makeNode(Tree::Bough::Node& node, int count)
{
    // Both arrays must have room before vertexCount is set, since joinWood reads an angle for each
    // vertex the count promises.
    if (!node.vertices.resize(count) || !node.angles.resize(count))
        return false;
    node.vertexCount = count;
    return true;
}

// A wood ring at distance x on the pair starting at bone i (t its curve parameter).
void woodRing(RingContext& c, Tree::Bough::Node& node, const vec3d& p, const vec3d& d, float r, float x, int i,
              float t, bool first)
{
    const TreeBoneParam& bone = c.param.bone;
    const TreeMeshParam& mesh = c.param.mesh;
    const TreeRootParam& root = c.param.root;
    const bool inRoot = i < c.bough.rootBoneCount;
    int count;
    if (inRoot) {
        // In the root zone the number of sides blends from the ground value to the normal one.
        // With 20 at the ground, 8 above and an exponent of 1, a ring halfway up gets 14.
        const float w = c.zoneTop > 0.0f ? powf(x / c.zoneTop, root.sidesExponent) : 1.0f;
        count = int((1.0f - w) * float(root.sidesAtGround) + w * float(mesh.sides));
    } else {
        // Above the roots the sides follow the thickness: at half the trunk's radius with 10 sides
        // this gives 5 + 2 = 7 vertices.
        count = roundHalfDown(r / bone.radius * float(mesh.sides)) + 2;
    }
    // The last vertex lies on the first one to close the texture seam, so four vertices are needed
    // for a triangular ring.
    if (!(count >= 4))
        count = 4;
    if (count > Tree::Bough::maxRingVertices)
        count = Tree::Bough::maxRingVertices;
    // Placed after the limits above so that it wins over them: a ring without radius becomes one
    // point, which joinWood closes as a fan.
    if (!(r > 0.0f))
        count = 1;
    if (!makeNode(node, count))
        return;
    const RingFrame frame(d);
    const float f = x / c.bough.end;
    const float e = powf(r / bone.radius, mesh.textureExponent.x);
    const float v = -powf(f, mesh.textureExponent.y) * mesh.textureRepeat.y;
    float firstDistance = r;
    for (int k = 0; k < count; ++k) {
        const float angle = count > 1 ? float(k) * 2.0f * pi / float(count - 1) : 0.0f;
        const vec3d dir = frame.at(angle);
        float distance = r;
        // The seam vertex must repeat the first vertex's distance; a jitter of its own would open
        // a gap. The other vertices are jittered only above the roots and not on a bough's first
        // ring. With a jitter of 0.2, a draw of 0 gives 0.9 r and a draw of 1 gives 1.1 r.
        if (count > 1 && k == count - 1)
            distance = firstDistance;
        else if (!inRoot && !first)
            distance = r * (randomFloat() * mesh.radiusJitter + 1.0f - mesh.radiusJitter / 2.0f);
        if (k == 0)
            firstDistance = distance;
        vec3d normal = dir;
        if (inRoot) {
            // Each root acts as a row of spheres, one per root-zone bone. The vertex is pushed out
            // to the farthest sphere surface along its direction, so the roots swell out of the
            // trunk as one skin without separate meshes.
            for (int j = 0; j < c.bough.rootCount; ++j) {
                Tree::Bough::Root& points = c.bough.root(j);
                // A root whose points could not be allocated, or that has none for this bone, adds
                // nothing.
                if (points.getCount() <= i)
                    continue;
                const BoneCurve curve(points.getData(), points.getCount(), i);
                const vec3d centre = i + 1 < points.getCount() ? curve.point(t) : points.at(i)->position;
                const float exit = sphereExit(p, dir, centre, points.at(i)->radius);
                // A missed sphere returns -1 and so cannot win here. The normal turns to point
                // away from the sphere's centre, to match the surface the vertex now lies on.
                if (exit > distance) {
                    distance = exit;
                    normal = unit(sub(add(p, mul(dir, exit)), centre));
                }
            }
        }
        Tree::Bough::RingVertex& out = *node.vertices.at(k);
        out.position = count > 1 ? add(p, mul(dir, distance)) : p;
        out.normal = normal;
        // Thinner rings use a narrower strip of the bark, centred in the repeat, so the pattern
        // keeps its scale. With a repeat of 2, e = 0.5 and no twist, u runs from 0.5 at the first
        // vertex to 1.5 at the last.
        out.u = angle * e * mesh.textureRepeat.x / (2.0f * pi) + (0.5f - e / 2.0f) * mesh.textureRepeat.x +
                mesh.textureTwist * f;
        out.v = v;
        *node.angles.at(k) = angle;
    }
}

// A frond ring: three vertices per blade.
void frondRing(RingContext& c, Tree::Bough::Node& node, const vec3d& p, const vec3d& d, float x)
{
    // Depends on the parameters alone, so every frond ring has the same number of blades, which
    // joinFrond needs. The upper limit leaves room for three vertices per blade.
    int blades = c.param.bone.frondBlades;
    if (blades < 1)
        blades = 1;
    if (blades > Tree::Bough::maxRingVertices / 3)
        blades = Tree::Bough::maxRingVertices / 3;
    if (!makeNode(node, blades * 3))
        return;
    const float span = c.bough.end - c.frondStart;
    // Runs from 1 where the fronds start to 0 at the bough's end, and serves both as the blend for
    // the blade width and as v.
    const float f = span > 0.0f ? 1.0f - (x - c.frondStart) / span : 1.0f;
    const float width = (1.0f - f) * c.param.mesh.frondWidthEnd + f * c.param.mesh.frondWidthBase;
    const RingFrame frame(d);
    for (int b = 0; b < blades; ++b) {
        // A blade fills one sector: its two edges lie at a0 and a1, the middle vertex on the axis,
        // and the normal points halfway between. With four blades the first has its edges at 0 and
        // 90 degrees and its normal at 45.
        const float a0 = float(b) * 2.0f * pi / float(blades);
        const float a1 = float(b + 1) * 2.0f * pi / float(blades);
        const vec3d normal = frame.at((a0 + a1) / 2.0f);
        const vec3d positions[3] = {add(p, mul(frame.at(a0), width)), p, add(p, mul(frame.at(a1), width))};
        for (int k = 0; k < 3; ++k) {
            Tree::Bough::RingVertex& out = *node.vertices.at(b * 3 + k);
            out.position = positions[k];
            out.normal = normal;
            out.u = 0.5f * float(k);
            out.v = f;
            *node.angles.at(b * 3 + k) = k == 0 ? a0 : k == 1 ? (a0 + a1) / 2.0f : a1;
        }
    }
}

// Joins wood rings A (first index a) and B (first index b).
void joinWood(Tree::SourceMesh& mesh, const Tree::Bough::Node& A, int a, const Tree::Bough::Node& B, int b)
{
    const int nA = A.vertexCount, nB = B.vertexCount;
    // B has shrunk to a point, so the sides of A close onto it as a fan.
    if (nB == 1) {
        for (int k = 0; k + 1 < nA; ++k)
            mesh.addTriangle(a + k + 1, a + k, b);
        return;
    }
    const float* alpha = A.angles.getData();
    const float* beta = B.angles.getData();
    // Half the angle between two vertices of B. Walks both rings by angle, so they may differ in
    // vertex count: vertices of A up to the middle of B's current side join its start, those
    // beyond join its end. With five vertices each, every side gets two triangles; in general
    // there are (nA - 1) + (nB - 1).
    const float h = pi / float(nB - 1);
    int n = 0;
    for (int j = 0; j + 1 < nB; ++j) {
        while (n + 1 < nA && alpha[n + 1] <= beta[j + 1] - h) {
            mesh.addTriangle(a + n, b + j, a + n + 1);
            ++n;
        }
        mesh.addTriangle(b + j, b + j + 1, a + n);
        while (n + 1 < nA && alpha[n + 1] <= beta[j + 1] + h) {
            mesh.addTriangle(a + n, b + j + 1, a + n + 1);
            ++n;
        }
    }
}

// Joins frond rings blade by blade.
void joinFrond(Tree::SourceMesh& mesh, int blades, int a, int b)
{
    // Each blade is two quads, from the first edge to the middle and from there to the second
    // edge, hence four triangles.
    for (int k = 0; k < blades; ++k) {
        const int a0 = a + 3 * k, b0 = b + 3 * k;
        mesh.addTriangle(a0, b0, a0 + 1);
        mesh.addTriangle(a0 + 1, b0, b0 + 1);
        mesh.addTriangle(a0 + 1, b0 + 1, a0 + 2);
        mesh.addTriangle(a0 + 2, b0 + 1, b0 + 2);
    }
}

} // namespace

Tree::Bough::Bough()
    : boneCount(0), rootCount(0), rootBoneCount(0), nodeCount(0), childCount(0), level(0), end(0.0f), overlap(0)
{
}

// Only fills the vertex at that index; generateMesh raises the mesh's vertex count itself once the
// ring is written.
void Tree::Bough::putVertex(SourceMesh& mesh, int index, const vec3d& position, const vec3d& normal, float u, float v)
{
    VertexPointers* out = mesh.getVertex(index);
    out->position[0] = position.x;
    out->position[1] = position.y;
    out->position[2] = position.z;
    out->normal[0] = normal.x;
    out->normal[1] = normal.y;
    out->normal[2] = normal.z;
    out->texCoords[0] = u;
    out->texCoords[1] = v;
}

Tree::Bough::~Bough()
{
    clear();
}

// Deleting the children runs their destructors and so frees the whole subtree. The level, end,
// bounds and overlap flag are left as they are.
void Tree::Bough::clear()
{
    bones.freeData();
    freeOwned(roots);
    freeOwned(nodes);
    freeOwned(children);
    boneCount = rootCount = rootBoneCount = nodeCount = childCount = 0;
}

// Cuts the length into equal slots and returns distinct slot distances between start and end in
// ascending order. With length and segments 10, start 2, end 8, exponent 1 and 5 requested, 6
// slots are free, the count is 0.6 * 5 = 3, and three of the distances 3 to 8 are drawn. Leading
// positions take the first slots without a draw.
int Tree::Bough::distributeSlots(int leading, int requested, int segments, float exponent, float length, float start,
                                 float end, bool tip, DynArray<float>& out)
{
    if (segments < 1 || !(length > 0.0f))
        return 0;
    const float step = length / float(segments);
    const int first = slotIndex(start / step);
    // With a tip the last slot is kept out of the draw, because the position at the full length is
    // added separately below.
    const int last = slotIndex(end / step) - (tip ? 1 : 0);
    const int free = (last > first ? last : first) - first;
    int count = roundHalfDown(powf(float(free) / float(segments), exponent) * float(requested));
    // Never more positions than free slots (nor than maxSlots), never more leading ones than
    // positions.
    if (!(count >= 0))
        count = 0;
    if (count > free)
        count = free;
    if (count > maxSlots)
        count = maxSlots;
    if (leading > count)
        leading = count;
    int n = 0;
    for (int i = 1; i <= leading; ++i)
        *out.at(n++) = float(first + i) * step;
    // The loop below is entered only when count exceeds leading, and count is at most free, so the
    // range is at least 1 there and an unused slot is left for each draw. Without those limits the
    // modulo could be 0 or the redrawing endless.
    const int range = free - leading;
    const int drawnFrom = n;
    for (int k = leading; k < count; ++k) {
        float position;
        bool taken;
        do {
            position = float(first + leading + 1 + rand() % range) * step;
            taken = false;
            // Comparing floats for equality works because the same slot number yields the same
            // product. Leading positions need no check, since the draw starts behind them.
            for (int i = drawnFrom; i < n && !taken; ++i)
                taken = *out.at(i) == position;
        } while (taken);
        *out.at(n++) = position;
    }
    // The tip comes on top of the count, so up to one position more than the count is returned.
    if (tip)
        *out.at(n++) = length;
    // An insertion sort. genBones walks bones and children side by side and placeObjects takes the
    // last entry as the tip, so both need ascending order.
    float* values = out.getData();
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && values[j - 1] > values[j]; --j) {
            const float swap = values[j];
            values[j] = values[j - 1];
            values[j - 1] = swap;
        }
    return n;
}

// Grows the whole skeleton from the trunk without recursion. Each turn takes one record, lays its
// bones from start to end, and pushes a record for each child it meets; the child boughs are
// allocated and linked to those records at the end of the turn.
void Tree::Bough::genBones(Bough& trunk, const Param& param)
{
    const TreeBoneParam& bp = param.bone;
    DynArray<BoughEx> stack(16);
    int top = 0;
    *stack.at(top++) = BoughEx{&trunk, bp.origin, bp.direction, 0.0f, bp.radius, bp.length, 0};
    trunk.level = 0;
    trunk.bones.freeData();
    freeOwned(trunk.children);
    trunk.boneCount = trunk.childCount = 0;
    DynArray<float> boneDistances(64), childDistances(64);
    int boughsMade = 1;
    while (top > 0) {
        const BoughEx record = *stack.at(--top);
        // The records of this bough's children will occupy the stack from here on, in the order
        // they are pushed, which the linking at the end depends on.
        const int base = top;
        Bough& B = *record.bough;
        B.bones.freeData();
        freeOwned(B.children);
        B.boneCount = B.childCount = 0;
        int levelIndex = record.level < 0 ? 0 : record.level > 3 ? 3 : record.level;
        const TreeLevelParam* V = &bp.levels[levelIndex];
        const float r = record.parentEnd > 0.0f ? record.start / record.parentEnd : 0.0f;
        // The bough takes a share of what is left of its parent, blended by where it starts.
        // Starting at 4 on a parent ending at 10, with shares 0.5 and 0.25, r is 0.4, the share
        // 0.4 and the end 6.4.
        B.end = record.start +
                ((1.0f - r) * V->childLengthAtBase + r * V->childLengthAtEnd) * (record.parentEnd - record.start);
        // Only a trunk with roots asks for leading bones. They fill the slots of the root zone
        // from the ground up, so the roots have regular points to follow.
        const int leading =
            param.root.count != 0 && B.level == 0 ? roundHalfDown(param.root.zone * float(V->segments)) : 0;
        const int boneN = distributeSlots(leading, roundHalfDown(float(V->segments) * V->boneShare), V->segments, 1.0f,
                                          B.end, record.start, B.end, true, boneDistances);
        if (boneN == 0)
            continue;
        const float D = B.end - record.start;
        int childN = distributeSlots(0, roundHalfDown(float(V->segments) * V->childShare), V->segments,
                                     bp.childCountExponent, B.end, record.start + D * V->childZoneStart,
                                     record.start + D * V->childZoneEnd, false, childDistances);
        // Reserves the full size at once, so the pointer below stays valid while bones are
        // appended. The array is cut to its real size after the loop.
        if (!B.bones.resize(maxBones))
            continue;
        Bone* bones = B.bones.getData();
        bones[0] = Bone{record.position, record.direction, record.start, record.radius, 0};
        B.boneCount = 1;
        // The radius from which the taper starts. It is kept apart from the bones' own radii
        // because each child lowers it for all bones that follow.
        float R = record.radius;
        float c = record.start;
        float runningPitch = 0.0f, runningTurn = 0.0f;
        int ci = 0;
        vec3d sum;
        int atBone = 0;
        // Turns the current bone away from the children that start at it.
        auto bendCurrent = [&]() {
            if (atBone > 0) {
                Bone& K = bones[B.boneCount - 1];
                // Uses the average of the weighted child directions, so the strength of the bend
                // does not grow with the number of children.
                K.direction = unit(mul(sub(K.direction, mul(sum, bp.bendAway / float(atBone))), 0.5f));
            }
            sum.setZero();
            atBone = 0;
        };
        // Appends a bone at distance d after the current one; false when the bough is full.
        auto appendBone = [&](float d) {
            if (B.boneCount >= maxBones)
                return false;
            // Must come first: the new bone is placed along the current bone's direction, which
            // the children at that bone may still change.
            bendCurrent();
            const Bone& K = bones[B.boneCount - 1];
            const float span = B.end - record.start;
            const float w = span > 0.0f ? (B.end - d) / span : 0.0f;
            // w falls from 1 at the bough's start to 0 at its end, so the radius goes from R down
            // to minRadius.
            const float te = powf(w, bp.taperExponent);
            const float radius = (1.0f - te) * bp.minRadius + te * R;
            const float t = d - K.distance;
            // The largest kink in degrees, growing towards the end and with the bone's length. At
            // half the end distance, with a bone a twentieth of it and a kink of 1, it is 0.5 *
            // 1200 * 0.05 = 30, so each axis turns by up to 15 either way.
            const float h = B.end > 0.0f ? (d / B.end) * V->kink * 1200.0f * t / B.end : 0.0f;
            const float ay = h * (0.5f - randomFloat());
            const float ax = h * (0.5f - randomFloat());
            const float az = h * (0.5f - randomFloat());
            matrix3d turn;
            turn.setRotationDegrees(ay, ax, az);
            // The offset is given length t before it is rotated, so bones stay as far apart as
            // their distances say.
            vec3d offset = mul(unit(add(K.direction, V->attraction)), t);
            offset.rotateBy(turn);
            bones[B.boneCount] = Bone{add(K.position, offset), unit(offset), d, radius, 0};
            ++B.boneCount;
            c = d;
            return true;
        };
        // Records a child starting at the current bone. childCount rises only when the record
        // really got a slot, so it matches the number of records above base; past maxBoughs the
        // child is dropped.
        auto pushChild = [&](const vec3d& direction, float radius) {
            const int childLevel = levelIndex + 1 < 3 ? levelIndex + 1 : 3;
            const Bone& K = bones[B.boneCount - 1];
            if (boughsMade >= maxBoughs)
                return;
            if (BoughEx* slot = stack.at(top)) {
                ++boughsMade;
                *slot = BoughEx{nullptr, K.position, direction, c, radius, B.end, childLevel};
                ++top;
                ++B.childCount;
            }
        };
        bool full = false;
        for (int bi = 0; bi < boneN && !full; ++bi) {
            const float P = *boneDistances.at(bi);
            // Handles the children lying before the next bone P. With the current bone at 2 and P
            // at 5, a child at 2 forks the current bone, one at 3.5 first gets a bone of its own,
            // and one at 5 waits until the bone at P exists. The tolerance of 0.001 treats nearly
            // equal distances as the same bone.
            while (!full && ci < childN && *childDistances.at(ci) > c - 0.001f && *childDistances.at(ci) < P - 0.001f) {
                const float S = *childDistances.at(ci);
                if (S > c + 0.001f && !appendBone(S)) {
                    full = true;
                    break;
                }
                Bone& K = bones[B.boneCount - 1];
                // Makes generateNodes place a ring at this bone even if the bough neither bends
                // nor thins there.
                K.fork = 1;
                vec3d g = K.direction;
                // With the bough almost along up, the cross product below would be close to zero
                // and give no usable axis, so a swapped direction is used.
                if (vec3d::angleDegrees(V->up, g) < 4.0f || bp.alternate)
                    g = swapYZ(g);
                const vec3d zRow = unit(cross(V->up, g));
                const vec3d xRow = unit(cross(zRow, V->up));
                matrix3d frame;
                frame.setAxes(xRow, V->up, zRow, vec3d());
                float turn;
                if (bp.alternate) {
                    turn = (rand() & 1) ? 180.0f : 0.0f;
                } else {
                    // Accumulates from child to child, so successive children wind around the
                    // bough; offset and random part are added for this child only and do not build
                    // up.
                    runningTurn += V->angleStep.y;
                    turn = runningTurn + V->angleOffset.y + (0.5f - randomFloat()) * V->angleRandom.y;
                }
                runningPitch += V->angleStep.x;
                const float pitch = runningPitch + V->angleOffset.x + (0.5f - randomFloat()) * V->angleRandom.x;
                matrix3d rx, ry, m;
                rx.setRotationX(pitch);
                ry.setRotationY(turn);
                m.multiply(rx, ry);
                m.multiply(m, frame);
                const vec3d childDirection = m.getRow(3);
                const float u = bp.childThicknessMin + randomFloat() * (1.0f - bp.childThicknessMin);
                // Lies between 0.3 for u = 0 and 0.15 for u = 1, so a larger u gives a thicker
                // child. At u = 1 the child gets 0.85 of the bone's radius.
                const float q = 0.3f / (1.0f + u);
                float childRadius = K.radius * (1.0f - q);
                if (childRadius < bp.minRadius)
                    childRadius = bp.minRadius;
                // The child's radius is taken before this line thins the bone. The bone itself
                // loses little, while R loses ten times the exponent: with q = 0.15 and radiusLoss
                // 0.1 the factors are about 0.98 and 0.83.
                K.radius *= powf(q, bp.radiusLoss * 0.1f);
                R *= powf(q, bp.radiusLoss);
                if (K.radius < bp.minRadius)
                    K.radius = bp.minRadius;
                pushChild(childDirection, childRadius);
                // Weighted by the square of u, so thick children push the bough aside more than
                // thin ones.
                const vec3d weighted = mul(childDirection, u * u);
                sum.addAssign(weighted);
                ++atBone;
                if (V->twins) {
                    // The child's direction mirrored across the plane that zRow is perpendicular
                    // to: only its part along zRow changes sign.
                    const vec3d twin = sub(childDirection, mul(zRow, 2.0f * vec3d::dot(childDirection, zRow)));
                    pushChild(twin, childRadius);
                    sum.addAssign(weighted);
                    ++atBone;
                }
                ++ci;
            }
            if (full || !appendBone(P))
                break;
            // Once the children of a level are used up, the rest of the bough goes on with the
            // next level's parameters and new child slots from P on. Children pushed later
            // therefore get a deeper level. The last level repeats.
            if (ci >= childN) {
                levelIndex = levelIndex + 1 < 3 ? levelIndex + 1 : 3;
                V = &bp.levels[levelIndex];
                ci = 0;
                childN = distributeSlots(0, roundHalfDown(float(V->segments) * V->childShare), V->segments,
                                         bp.childCountExponent, bp.length, P + (bp.length - P) * V->childZoneStart,
                                         P + (bp.length - P) * V->childZoneEnd, false, childDistances);
            }
        }
        // The last bone still has its bend pending, as no further bone is appended to trigger it.
        bendCurrent();
        B.bones.resize(B.boneCount);
        if (B.childCount > 0 && makeOwned(B.children, B.childCount)) {
            for (int i = 0; i < B.childCount; ++i) {
                // Record base + i belongs to child i, and this gives it the bough it will fill. No
                // record may remain with a null bough, so the other branch drops them all when the
                // children could not be allocated.
                BoughEx& child = *stack.at(base + i);
                child.bough = &B.child(i);
                child.bough->level = child.level;
            }
        } else {
            top = base;
            B.childCount = 0;
        }
    }
}

void Tree::Bough::generateRoots(const Param& param, Bough& trunk)
{
    const TreeRootParam& rp = param.root;
    const float zoneHeight = rp.zone * param.bone.length;
    freeOwned(trunk.roots);
    trunk.rootCount = 0;
    trunk.rootBoneCount = 0;
    if (rp.count <= 0)
        return;
    // Bone distances ascend, so the bones below the zone height are the first ones. This needs the
    // trunk's bones, so genBones has to run before.
    while (trunk.rootBoneCount < trunk.boneCount && trunk.bones.at(trunk.rootBoneCount)->distance < zoneHeight)
        ++trunk.rootBoneCount;
    if (!makeOwned(trunk.roots, rp.count))
        return;
    trunk.rootCount = rp.count;
    const int n = trunk.rootBoneCount;
    float angle = 0.0f;
    for (int r = 0; r < rp.count; ++r) {
        Root& points = trunk.root(r);
        if (!points.resize(n))
            continue;
        const float thickness = rp.thicknessMin + randomFloat() * (rp.thicknessMax - rp.thicknessMin);
        // The angle adds up from root to root. A step of 60 with a jitter of 20 gives 60 + 10
        // minus 0 to 19, so 51 to 70 degrees. The check avoids a modulo by 0.
        angle += float(rp.angleStep + rp.angleJitter / 2 - (rp.angleJitter > 0 ? rand() % rp.angleJitter : 0));
        matrix3d rotation;
        rotation.setRotationY(angle);
        for (int i = 0; i < n; ++i) {
            const Bone& bone = *trunk.bones.at(i);
            // 0 at the ground and 1 at the top of the zone; a single bone counts as the ground.
            const float e = n > 1 ? float(i) / float(n - 1) : 0.0f;
            const float f = powf(e, rp.spreadExponent);
            // A sideways direction at the bone, turned about Y by the root's angle. The root's
            // point is moved out along it by the spread, and its thickness becomes the sphere
            // radius that woodRing tests.
            vec3d x = unit(cross(vec3d(0.0f, 0.0f, 1.0f), bone.direction));
            x.rotateBy(rotation);
            const float spread = (f * rp.spreadAtTop + (1.0f - f) * rp.spreadAtGround) *
                                 (randomFloat() * rp.spreadRandom + 1.0f - rp.spreadRandom / 2.0f);
            *points.at(i) = Bone{add(bone.position, mul(x, spread)), sub(mul(x, 1.0f - f), mul(bone.direction, f)), 0.0f,
                                 thickness, 0};
        }
    }
}

// Needs finished bones and roots. Follows each bough's curve, stores rings where the shape calls
// for them, and sets the bough's bounds, which testOverlap and the final box both use.
void Tree::Bough::generateNodes(Bough& trunk, const Param& param, bbox3d& out)
{
    const float length = param.bone.length;
    BoughStack stack(&trunk);
    bool outSet = false;
    float frondStart = 0.0f;
    bool frondStartSet = false;
    DynArray<Node*> rings(64);
    while (Bough* B = stack.pop()) {
        // Pushed before the checks below, so children are visited even when this bough has no
        // bones.
        pushChildren(stack, *B);
        freeOwned(B->nodes);
        B->nodeCount = 0;
        if (B->boneCount < 1)
            continue;
        const int levelIndex = B->level < 0 ? 0 : B->level > 3 ? 3 : B->level;
        const TreeLevelParam& V = param.bone.levels[levelIndex];
        const float segments = float(V.segments);
        // Candidate rings per unit of length, blended from one per segment to 1000 over the whole
        // tree length. With 20 segments, length 10 and a ringDensity of 0.1 this is (18 + 100) /
        // 10 = 11.8.
        const float dO = ((1.0f - param.mesh.ringDensity) * segments + param.mesh.ringDensity * 1000.0f) / length;
        const float dG = ((1.0f - param.root.ringDensity) * segments + param.root.ringDensity * 1000.0f) / length;
        const float dT = float(V.segments / 4) / length;
        const Bone* bones = B->bones.getData();
        B->bounds.resetToPoint(bones[0].position);
        // The first frond bough of the walk sets the start for all of them, so the blade width
        // falls along one common scale.
        if (V.frond && !frondStartSet) {
            frondStart = bones[0].distance;
            frondStartSet = true;
        }
        const int rootBones = B->rootBoneCount < B->boneCount ? B->rootBoneCount : B->boneCount;
        RingContext context{param, *B, V, rootBones < B->boneCount ? bones[rootBones].distance : B->end,
                            frondStart, V.frond != 0};
        // Room for the most rings; cut to the rings made at the end.
        ArrayHeap<Node*>& made = B->nodes;
        made.resize(maxRings);
        int count = 0;
        vec3d lastTangent;
        float lastRadius = 0.0f;
        auto ring = [&](const vec3d& p, const vec3d& d, float r, float x, int i, float t) {
            // Keeps one slot back for the closing ring, which must still fit when the limit is
            // reached.
            Node* node = count < maxRings - 1 ? new (std::nothrow) Node : nullptr;
            if (!node)
                return;
            *made.at(count) = node;
            if (context.frond)
                frondRing(context, *node, p, d, x);
            else
                woodRing(context, *node, p, d, r, x, i, t, count == 0);
            ++count;
            lastTangent = d;
            lastRadius = r;
        };
        for (int i = 0; i + 1 < B->boneCount && made.getCount() > 0; ++i) {
            const BoneCurve curve(bones, B->boneCount, i);
            const float segmentLength = length > 0.0f ? sqrtf(vec3d::distanceSquared(curve.p0, curve.p3)) : 0.0f;
            const bool inRoot = i < rootBones;
            float density = inRoot ? dG : dO;
            float step = pairStep(segmentLength, density);
            const float d0 = bones[i].distance, d1 = bones[i + 1].distance;
            // Stopping half a step early avoids a ring crowding the next bone. With a step of 0.25
            // the limit is 0.875 and t takes 0, 0.25, 0.5 and 0.75; with 0.3 it stops after 0.6.
            for (float t = 0.0f; t < 1.0f - step / 2.0f && count < maxRings - 1; t += step) {
                const vec3d p = curve.point(t);
                const vec3d tangent = curve.tangent(t);
                const float radius = curve.radius(t + 0.001f);
                const float x = d0 + t * (d1 - d0);
                // In the root zone each step makes a ring, since the outline of the roots changes
                // throughout. The density moves from the ground value towards a quarter of the
                // segments at the zone's top.
                if (inRoot) {
                    ring(p, tangent, radius, x, i, t);
                    const float a = context.zoneTop > 0.0f ? powf(x / context.zoneTop, param.root.ringDensityExponent)
                                                           : 1.0f;
                    density = (1.0f - a) * dG + a * dT;
                    step = pairStep(segmentLength, density);
                } else if ((t == 0.0f && (i == 0 || bones[i].fork)) ||
                           vec3d::dot(tangent, lastTangent) < param.mesh.bendThreshold ||
                           lastRadius - radius > param.mesh.radiusThreshold) {
                    // Above the roots a ring is made only at the bough's start, at a fork, or when
                    // the direction or thickness has moved past its threshold since the last ring.
                    // Straight stretches thus cost few triangles.
                    ring(p, tangent, radius, x, i, t);
                }
            }
        }
        const int lastBone = B->boneCount - 1;
        const vec3d lastDirection = count > 0 ? lastTangent : bones[lastBone].direction;
        // The closing ring sits on the last bone with the smallest radius, so a bough reaches its
        // end even if the loop placed nothing near it.
        if (Node* node = made.getCount() > 0 ? new (std::nothrow) Node : nullptr) {
            *made.at(count) = node;
            if (context.frond)
                frondRing(context, *node, bones[lastBone].position, lastDirection, B->end);
            else
                woodRing(context, *node, bones[lastBone].position, lastDirection, param.bone.minRadius, B->end,
                         lastBone, 1.0f, count == 0);
            ++count;
        }
        made.resize(count);
        for (int k = 0; k < count; ++k) {
            const Node& node = B->node(k);
            for (int v = 0; v < node.vertexCount; ++v) {
                B->bounds.min.minimize(node.vertices.at(v)->position);
                B->bounds.max.maximize(node.vertices.at(v)->position);
            }
        }
        B->bounds.updateCenter();
        B->nodeCount = B->nodes.getCount();
        // The first bough overwrites the caller's box, whatever it held; later ones are merged
        // into it.
        if (!outSet) {
            out = B->bounds;
            outSet = true;
        } else {
            out.merge(B->bounds);
        }
    }
    out.updateCenter();
}

void Tree::Bough::generateMesh(Bough& trunk, SourceMesh* wood, SourceMesh* frond, DynArray<vec3d>* positions,
                               int* count, const Param& param)
{
    if (wood)
        wood->clear();
    if (frond)
        frond->clear();
    BoughStack stack(&trunk);
    while (Bough* B = stack.pop()) {
        pushChildren(stack, *B);
        const int levelIndex = B->level < 0 ? 0 : B->level > 3 ? 3 : B->level;
        const TreeLevelParam& V = param.bone.levels[levelIndex];
        // The level decides the target mesh. When the caller passes null for one kind, those
        // boughs are skipped but their children are still visited.
        SourceMesh* mesh = V.frond ? frond : wood;
        if (!mesh || B->nodeCount < 1)
            continue;
        // Counted before anything is written, so a bough goes in whole or not at all.
        int total = 0;
        for (int k = 0; k < B->nodeCount; ++k)
            total += B->node(k).vertexCount;
        // 16-bit indices: a bough that would pass them is left out.
        if (mesh->vertexCount() + total > 65535)
            continue;
        // -1 means there is no ring yet to join the first one to.
        int previous = -1;
        for (int k = 0; k < B->nodeCount; ++k) {
            const Node& node = B->node(k);
            const int first = mesh->vertexCount();
            for (int v = 0; v < node.vertexCount; ++v) {
                const RingVertex& ring = *node.vertices.at(v);
                putVertex(*mesh, first + v, ring.position, ring.normal, ring.u, ring.v);
            }
            mesh->vertexCount() = first + node.vertexCount;
            if (previous >= 0) {
                const Node& before = B->node(k - 1);
                if (V.frond)
                    joinFrond(*mesh, node.vertexCount / 3, previous, first);
                else
                    joinWood(*mesh, before, previous, node, first);
            }
            // Closes the end of the bough with a fan around the ring's first vertex. A ring of one
            // or two vertices makes no triangle.
            if (!V.frond && V.capEnd && k == B->nodeCount - 1)
                for (int j = 0; j + 2 < node.vertexCount; ++j)
                    mesh->addTriangle(first, first + j + 2, first + j + 1);
            previous = first;
        }
    }
    if (wood) {
        wood->updateBounds();
        if (positions && count) {
            // Appends behind the positions already counted, so one array can collect the wood of
            // several calls.
            for (int v = 0; v < wood->vertexCount(); ++v) {
                const float* p = wood->getVertex(v)->position;
                if (vec3d* slot = positions->at(*count + v))
                    slot->set(p[0], p[1], p[2]);
            }
            *count += wood->vertexCount();
        }
    }
    if (frond)
        frond->updateBounds();
}

int Tree::Bough::placeObjects(Bough& trunk, DynArray<ObjectInfo>& out, const ObjectParam& param,
                              const bbox3d& branchBox)
{
    if (trunk.boneCount < 1)
        return 0;
    int placed = 0;
    vec3d running;
    DynArray<float> distances(64);
    const vec3d boxSize(branchBox.getSizeX(), branchBox.getSizeY(), branchBox.getSizeZ());
    BoughStack stack(&trunk);
    while (Bough* B = stack.pop()) {
        pushChildren(stack, *B);
        if (B->boneCount < 1)
            continue;
        const Bone* bones = B->bones.getData();
        const int lastBone = B->boneCount - 1;
        const float L = B->end;
        // The zone is a share of the bough's end distance but cannot begin before the bough does.
        // A bough from 6 to 10 with a zone of 0.3 to 0.8 gets 6 to 8.
        const float zoneStart = param.zoneStart * L > bones[0].distance ? param.zoneStart * L : bones[0].distance;
        const float zoneEnd =
            param.zoneEnd * L < bones[lastBone].distance ? param.zoneEnd * L : bones[lastBone].distance;
        if (!(zoneEnd > zoneStart))
            continue;
        const int n = distributeSlots(0, roundHalfDown(float(param.slots) * param.density), param.slots, 1.0f, L,
                                      zoneStart, zoneEnd, param.tipObject != 0, distances);
        for (int idx = 0; idx < n && placed < maxPlacements; ++idx) {
            const float x = *distances.at(idx);
            // The distances are sorted and the tip lies at the full length, so it is the last one.
            const bool tip = param.tipObject && idx == n - 1;
            int j = 0;
            // Finds the bone pair holding x and stops at the last pair, so the end of the curve is
            // the last bone when x is the tip.
            while (j + 1 < lastBone && bones[j + 1].distance < x)
                ++j;
            const BoneCurve curve(bones, B->boneCount, j);
            vec3d position, tangent;
            float offset;
            if (tip) {
                position = curve.p3;
                tangent = unit(sub(curve.p3, curve.point(0.999f)));
                offset = param.tipOffset;
            } else {
                const float span = bones[j + 1 <= lastBone ? j + 1 : j].distance - bones[j].distance;
                const float t = (span > 0.0f ? (x - bones[j].distance) / span : 0.0f) + 0.001f;
                position = curve.point(t);
                tangent = unit(sub(curve.point(t + 0.001f), position));
                offset = curve.radius(t) * param.surfaceOffset;
            }
            matrix3d frame;
            if (param.faceDirection) {
                vec3d g = tangent;
                // A tangent almost along the facing direction would leave the cross product
                // without a usable axis.
                if (vec3d::angleDegrees(param.facing, g) < 8.0f)
                    g = swapYZ(g);
                const vec3d third = unit(cross(g, param.facing));
                const vec3d firstRow = unit(cross(param.facing, third));
                frame.setAxes(firstRow, param.facing, third, vec3d());
            } else {
                // The attractor is given in units of the branch box, and objects are directed away
                // from that point.
                const vec3d away(param.attractor.x * boxSize.x, param.attractor.y * boxSize.y,
                                 param.attractor.z * boxSize.z);
                frame.setDirection(unit(sub(position, away)));
            }
            // 0 places the object on the first side, 1 on the second, and 2 on both.
            const int choice = param.randomSides ? rand() % 3 : 0;
            for (int side = 0; side < 2; ++side) {
                if ((choice == 0 && side == 1) || (choice == 1 && side == 0))
                    continue;
                matrix3d m = frame;
                float s = param.tipScale;
                // The tip object keeps the plain frame and its own scale. It also leaves the
                // running rotation alone, which otherwise carries on across the boughs of the
                // tree.
                if (!tip) {
                    running.addAssign(param.rotationStep);
                    const float a = param.rotationBase.x + running.x + (0.5f - randomFloat()) * param.rotationRandom.x;
                    const float b = param.rotationBase.y + running.y + (0.5f - randomFloat()) * param.rotationRandom.y;
                    const float c = param.rotationBase.z + running.z + (0.5f - randomFloat()) * param.rotationRandom.z;
                    matrix3d rx, ry, rz;
                    rx.setRotationX(a);
                    ry.setRotationY(b);
                    rz.setRotationZ(c);
                    m.multiply(rx, ry);
                    m.multiply(m, rz);
                    m.multiply(m, frame);
                    s = param.scaleRange.x + randomFloat() * (param.scaleRange.y - param.scaleRange.x);
                }
                // The second side negates rows 1 and 3 together, which is a half turn and not a
                // mirror image, and moves the object to the opposite surface.
                const float sign = side == 0 ? 1.0f : -1.0f;
                const vec3d third = frame.getRow(3);
                const vec3d at = add(position, mul(third, sign * offset));
                m.setAxes(mul(m.getRow(1), sign * param.size.x * s), mul(m.getRow(2), param.size.y * s),
                          mul(m.getRow(3), sign * param.size.z * s), at);
                ObjectInfo info;
                info.transform = m;
                info.mirror = rand() & 1;
                const float u = param.colourRange.x + randomFloat() * (param.colourRange.y - param.colourRange.x);
                // Blends from white to the tint: u = 0 gives 255 whatever the tint, u = 1 the tint
                // itself, and a tint of 0 with u = 0.5 gives 127.
                auto channel = [u](uint8_t tint) { return uint8_t(((1.0f - u) + u * float(tint) / 255.0f) * 255.0f); };
                info.tint.b = channel(param.tint.b);
                info.tint.g = channel(param.tint.g);
                info.tint.r = channel(param.tint.r);
                info.tint.a = channel(param.tint.a);
                info.variant = param.variantCount > 0 ? rand() % param.variantCount : 0;
                if (ObjectInfo* slot = out.at(placed)) {
                    *slot = info;
                    ++placed;
                }
            }
        }
    }
    return placed;
}

// False means only that the record was refused. A file that ends early or a failed allocation
// returns true and keeps what was read up to then.
bool Tree::Bough::read(TreeRecord::Reader& reader)
{
    FileInterface& file = reader.file;
    BoughStack stack(this);
    while (Bough* B = stack.pop()) {
        B->clear();
        int32_t header[5];
        float endDistance;
        if (!TreeRecord::readValue(file, header, int(sizeof header)) || !TreeRecord::readValue(file, &endDistance, 4))
            return true;
        // Negative counts are read as 0.
        const int32_t bonesN = header[0] > 0 ? header[0] : 0;
        const int32_t rootsN = header[1] > 0 ? header[1] : 0;
        const int32_t rootBones = header[2] > 0 ? header[2] : 0;
        const int32_t childrenN = header[3] > 0 ? header[3] : 0;
        // The counts are compared with the bytes left before any array is made. 36 is the size of
        // a bone or root point, nine values of four bytes; 24 is the smallest child record, five
        // header values and the end distance.
        const int64_t left = TreeRecord::bytesLeft(file);
        if (int64_t(bonesN) * 36 > left || int64_t(rootsN) * rootBones * 36 > left || int64_t(childrenN) * 24 > left ||
            rootBones > bonesN || header[4] < 0 || header[4] > 3) {
            DebugLog::write(L"Tree file refused: a bough of %i bones, %i roots of %i points, %i children, level %i\r\n",
                            int(bonesN), int(rootsN), int(rootBones), int(childrenN), int(header[4]));
            reader.refused = true;
            return false;
        }
        B->level = header[4];
        B->end = endDistance;
        if (!B->bones.resize(bonesN) || !makeOwned(B->roots, rootsN) || !makeOwned(B->children, childrenN))
            return true;
        // Set only once the arrays exist, so a failed allocation leaves the bough with counts of
        // 0.
        B->boneCount = bonesN;
        B->rootCount = rootsN;
        B->rootBoneCount = rootBones;
        B->childCount = childrenN;
        if (bonesN > 0 && file.read(B->bones.getData(), bonesN * 36) != bonesN * 36)
            return true;
        for (int r = 0; r < rootsN; ++r) {
            Root& points = B->root(r);
            if (!points.resize(rootBones) ||
                (rootBones > 0 && file.read(points.getData(), rootBones * 36) != rootBones * 36))
                return true;
        }
        // The children's records follow this one, first child first, just as write puts them out.
        pushChildren(stack, *B);
    }
    return true;
}

// The counterpart of read: header, end distance, bones, the points of each root, then the
// children. The order and sizes must match there, since the record holds no markers between its
// parts.
void Tree::Bough::write(FileInterface& file)
{
    BoughStack stack(this);
    while (Bough* B = stack.pop()) {
        const int32_t header[5] = {B->boneCount, B->rootCount, B->rootBoneCount, B->childCount, B->level};
        file.write(header, int32_t(sizeof header));
        file.write(&B->end, 4);
        if (B->boneCount > 0)
            file.write(B->bones.getData(), B->boneCount * 36);
        for (int r = 0; r < B->rootCount; ++r)
            if (B->rootBoneCount > 0)
                file.write(B->root(r).getData(), B->rootBoneCount * 36);
        pushChildren(stack, *B);
    }
}

// Boxes that only touch count as overlapping; they must meet on all three axes.
bool Tree::Bough::overlaps(const bbox3d& box) const
{
    return bounds.min.x <= box.max.x && bounds.max.x >= box.min.x && bounds.min.y <= box.max.y &&
           bounds.max.y >= box.min.y && bounds.min.z <= box.max.z && bounds.max.z >= box.min.z;
}
