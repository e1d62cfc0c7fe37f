// Axis-aligned box: setters, corners, face planes and ray tests.
#include "core/BoundingBox.h"

#include "core/Camera.h"
#include "core/FastSqrt.h"
#include "core/OrientedBox.h"

// Maintains a box as min and max corners beside an inherited sphere of center and radius, and
// answers overlap, plane, ray and distance queries. The two halves are not kept in step
// automatically: several setters change the corners or the center and leave the radius to a later
// updateRadius. That call measures from center, so updateCenter has to come first when the corners
// have moved. The plane and ray queries read only the corners, while the camera distance also
// needs a current center.
bbox3d& bbox3d::assignCorners(const bbox3d& other)
{
    min = other.min;
    max = other.max;
    center = other.center;
    return *this;
}

bbox3d& bbox3d::setSphere(const vec3d& c, float r)
{
    center = c;
    setRadius(r);
    return *this;
}

// Center 5 and size 4 on an axis give 3 to 7. The radius is set to 0, not to the box's extent.
bbox3d& bbox3d::setCenterSize(const vec3d& c, const vec3d& size)
{
    setSphere(c, 0.0f);
    min.set(c.x - size.x / 2.0f, c.y - size.y / 2.0f, c.z - size.z / 2.0f);
    max.set(c.x + size.x / 2.0f, c.y + size.y / 2.0f, c.z + size.z / 2.0f);
    return *this;
}

bbox3d& bbox3d::resetToPoint(const vec3d& p)
{
    min = max = center = p;
    return *this;
}

bbox3d& bbox3d::updateCenter()
{
    center.set((min.x + max.x) / 2.0f, (min.y + max.y) / 2.0f, (min.z + max.z) / 2.0f);
    return *this;
}

// Half the diagonal, provided center is the midpoint of min and max.
bbox3d& bbox3d::updateRadius()
{
    return setRadiusToPoint(max);
}

bbox3d& bbox3d::setRadiusToPoint(const vec3d& p)
{
    radiusSquared = vec3d::distanceSquared(center, p);
    radius = fastSqrt(radiusSquared);
    return *this;
}

// Holds for a point anywhere, not just at the origin; a box flat along one or two axes is not
// empty.
bool bbox3d::isEmpty() const
{
    return max.x - min.x == 0.0f && max.y - min.y == 0.0f && max.z - min.z == 0.0f;
}

// An empty box, including one reset to a point, takes over the other's corners and center.
// Otherwise the corners grow and center is recomputed; the radius stays as it was in both cases.
bbox3d& bbox3d::merge(const bbox3d& other)
{
    if (isEmpty())
        return assignCorners(other);
    min.minimize(other.min);
    max.maximize(other.max);
    return updateCenter();
}

bbox3d& bbox3d::clear()
{
    center.setZero();
    min.setZero();
    max.setZero();
    return *this;
}

// Boxes that merely touch count as overlapping.
bool bbox3d::overlaps(const bbox3d& other) const
{
    return other.min.x <= max.x && other.max.x >= min.x && other.min.y <= max.y && other.max.y >= min.y
           && other.min.z <= max.z && other.max.z >= min.z;
}

bbox3d& bbox3d::setFromOBB(const OrientedBox& box)
{
    // Resets the whole sphere part, so it has to precede the assignment of center.
    static_cast<bsphere3d&>(*this) = bsphere3d();
    center = box.center;
    vec3d h(box.getHalfSizeX(), box.getHalfSizeY(), box.getHalfSizeZ());
    vec3d::minus(min, center, h);
    vec3d::plus(max, center, h);
    return *this;
}

// A set bit picks min: corner 0 is max, corner 7 is min, and corner 5 is (min.x, max.y, min.z).
void bbox3d::getCorners(vec3d out[8]) const
{
    for (int k = 0; k < 8; ++k)
        out[k].set(k & 1 ? min.x : max.x, k & 2 ? min.y : max.y, k & 4 ? min.z : max.z);
}

void bbox3d::getPlanes(plane3d out[6], bool inward) const
{
    // The sign flips normal and distance together, keeping distance equal to normal · point: max.x
    // = 10 gives 1 and 10 outward, -1 and -10 inward.
    float s = inward ? -1.0f : 1.0f;
    out[0].normal.set(s, 0.0f, 0.0f);  out[0].distance = s * max.x;  out[0].point = max;
    out[1].normal.set(-s, 0.0f, 0.0f); out[1].distance = -s * min.x; out[1].point = min;
    out[2].normal.set(0.0f, s, 0.0f);  out[2].distance = s * max.y;  out[2].point = max;
    out[3].normal.set(0.0f, -s, 0.0f); out[3].distance = -s * min.y; out[3].point = min;
    out[4].normal.set(0.0f, 0.0f, s);  out[4].distance = s * max.z;  out[4].point = max;
    out[5].normal.set(0.0f, 0.0f, -s); out[5].distance = -s * min.z; out[5].point = min;
}

plane3d bbox3d::getFacePlane(int face) const
{
    plane3d planes[6];
    if (face < 0 || face > 5)
        return plane3d();
    getPlanes(planes, false);
    return planes[face];
}

namespace {

// The component of v along axis a (0 x, 1 y, 2 z).
float axisOf(const vec3d& v, int a)
{
    return a == 0 ? v.x : a == 1 ? v.y : v.z;
}

// NotTried is kept apart from Missed because intersectRay answers false once a face was tried and
// none was hit.
enum FaceTry { NotTried, Missed, Hit };

// Tries the face of axis a that the origin lies outside of; b and c are the axes checked on the face.
FaceTry tryFace(const bbox3d& box, const vec3d& o, const vec3d& d, int a, int b, int c, float& t)
{
    float side;
    if (axisOf(box.min, a) > axisOf(o, a) && axisOf(d, a) != 0.0f)
        side = axisOf(box.min, a);
    else if (axisOf(o, a) > axisOf(box.max, a) && axisOf(d, a) != 0.0f)
        side = axisOf(box.max, a);
    else
        return NotTried;
    // Counted in lengths of d: a face at 2, origin 0 and d = 0.5 give s = 4. It is a distance only
    // for a unit direction.
    float s = (side - axisOf(o, a)) / axisOf(d, a);
    float hb = axisOf(o, b) + s * axisOf(d, b);
    float hc = axisOf(o, c) + s * axisOf(d, c);
    if (axisOf(box.min, b) <= hb && hb <= axisOf(box.max, b) && axisOf(box.min, c) <= hc && hc <= axisOf(box.max, c)) {
        t = s;
        return Hit;
    }
    return Missed;
}

}

// Tries at most one face per axis, in the order z, x, y, and stops at the first hit. An origin
// inside the box tries no face, so fallback stays true and the answer is true with t = 0.
bool bbox3d::intersectRay(const vec3d& direction, const Camera& camera, float& t) const
{
    const vec3d& o = camera.position;
    bool fallback = true;

    FaceTry z = tryFace(*this, o, direction, 2, 0, 1, t);
    if (z == Hit)
        return true;
    if (z == Missed)
        fallback = false;

    FaceTry x = tryFace(*this, o, direction, 0, 1, 2, t);
    if (x == Hit)
        return true;
    if (x == Missed)
        fallback = false;

    FaceTry y = tryFace(*this, o, direction, 1, 0, 2, t);
    if (y == Hit)
        return true;
    t = 0.0f;
    if (y == Missed)
        return false;
    return fallback;
}

float bbox3d::horizontalDistanceSquaredFromCamera(const Camera& camera) const
{
    const vec3d& p = camera.position;
    bool inX = min.x < p.x && p.x < max.x;
    bool inZ = min.z < p.z && p.z < max.z;
    // center decides which side is nearer. For x from 2 to 6 and a camera at x = 0, dx is 2; if it
    // is also 3 beyond max.z, the result is 4 + 9 = 13.
    float dz = p.z < center.z ? min.z - p.z : p.z - max.z;
    float dx = p.x < center.x ? min.x - p.x : p.x - max.x;
    if (inX && inZ)
        return 0.0f;
    if (inX)
        return dz * dz;
    if (inZ)
        return dx * dx;
    return dx * dx + dz * dz;
}
