// Oriented box: construction, transforms, corners, ray and overlap tests, growing.
#include "core/OrientedBox.h"

#include "core/BoundingBox.h"
#include "core/BoundingBox2d.h"
#include "core/FastSqrt.h"
#include "core/Matrix.h"
#include "core/Plane.h"
#include "core/Resolution.h"

#include <cmath>

// Keeps a box as a center, three axis vectors and a half extent along each, and builds,
// transforms, measures, grows and tests such boxes. A half extent counts in lengths of its axis,
// so the real reach is axis times half, and scale may sit in either of the two. Face planes,
// support planes, screen rectangles and enclosing all work from the numbered corners of getCorner.
// Changing the shape does not refresh the sphere radius; updateRadius does that as a separate
// step. lastHitNormal is one value shared by all boxes, overwritten by each hit of intersectRay.
vec3d OrientedBox::lastHitNormal;

namespace {

vec3d scaledCopy(const vec3d& v, float s)
{
    return vec3d(v.x * s, v.y * s, v.z * s);
}

vec3d sum(const vec3d& a, const vec3d& b)
{
    return vec3d(a.x + b.x, a.y + b.y, a.z + b.z);
}

vec3d difference(const vec3d& a, const vec3d& b)
{
    return vec3d(a.x - b.x, a.y - b.y, a.z - b.z);
}

}

OrientedBox& OrientedBox::reset()
{
    center.setZero();
    half1 = half2 = half3 = 0.0f;
    axis1.set(1.0f, 0.0f, 0.0f);
    axis2.set(0.0f, 1.0f, 0.0f);
    axis3.set(0.0f, 0.0f, 1.0f);
    return *this;
}

plane3d OrientedBox::getFacePlane(int index, bool reversed) const
{
    plane3d plane;
    if (index < 0 || index > 5)
        return plane;
    const vec3d* axes[3] = {&axis1, &axis2, &axis3};
    const bool positive = (index & 1) == 0;
    vec3d normal = *axes[index / 2];
    // The normal points out of the box unless reversed is set. Index 3 means the negative side of
    // axis2: unreversed, the normal becomes -axis2.
    if (positive == reversed)
        normal.set(-normal.x, -normal.y, -normal.z);
    vec3d corner;
    // Corner 0 lies on all three positive faces and corner 7 on all three negative ones, so these
    // two serve every index.
    getCorner(corner, positive ? 0 : 7);
    plane.setNormalPoint(normal, corner);
    return plane;
}

OrientedBox& OrientedBox::setFromBBox(const bbox3d& box)
{
    // The sphere part is reset first, as doing it later would wipe the center and radiusSquared
    // copied from box.
    static_cast<bsphere3d&>(*this) = bsphere3d();
    center = box.center;
    radiusSquared = box.radiusSquared;
    axis1.set(1.0f, 0.0f, 0.0f);
    axis2.set(0.0f, 1.0f, 0.0f);
    axis3.set(0.0f, 0.0f, 1.0f);
    half1 = box.max.x - center.x;
    half2 = box.max.y - center.y;
    half3 = box.max.z - center.z;
    return *this;
}

// min and max are in the local space of m. The rows are taken over without normalizing, so a scale
// stays in the axes: x from -1 to 3 under a scale of 2 gives half1 = 2, an axis of length 2 and a
// getSizeX of 8.
OrientedBox& OrientedBox::setFromCorners(const matrix3d& m, const vec3d& min, const vec3d& max)
{
    half1 = (max.x - min.x) / 2.0f;
    half2 = (max.y - min.y) / 2.0f;
    half3 = (max.z - min.z) / 2.0f;
    vec3d::transform(center, vec3d(min.x + half1, min.y + half2, min.z + half3), m);
    axis1 = m.getRow(1);
    axis2 = m.getRow(2);
    axis3 = m.getRow(3);
    return *this;
}

// Moves the scale of m out of the axes into the half extents. Dividing the axis and multiplying
// the half by the same row length leaves their product, and so the corners, unchanged. No row of m
// may have length 0.
void OrientedBox::transform(OrientedBox& out, const matrix3d& m) const
{
    // Working in a local box lets out be this same box.
    OrientedBox result;
    vec3d::transform(result.center, center, m);
    float s1 = m.getRow(1).length(), s2 = m.getRow(2).length(), s3 = m.getRow(3).length();
    vec3d::rotated(result.axis1, axis1, m);
    vec3d::rotated(result.axis2, axis2, m);
    vec3d::rotated(result.axis3, axis3, m);
    vec3d::divided(result.axis1, result.axis1, s1);
    vec3d::divided(result.axis2, result.axis2, s2);
    vec3d::divided(result.axis3, result.axis3, s3);
    result.half1 = s1 * half1;
    result.half2 = s2 * half2;
    result.half3 = s3 * half3;
    out = result;
}

vec3d& OrientedBox::getCorner(vec3d& out, int k) const
{
    if (k < 0 || k > 7)
        return out.setZero();
    // Bits 0, 1 and 2 of k choose the negative side of axes 1, 2 and 3: k = 5 gives (-half1,
    // +half2, -half3).
    float s1 = k & 1 ? -half1 : half1, s2 = k & 2 ? -half2 : half2, s3 = k & 4 ? -half3 : half3;
    return out.set(center.x + axis1.x * s1 + axis2.x * s2 + axis3.x * s3,
                   center.y + axis1.y * s1 + axis2.y * s2 + axis3.y * s3,
                   center.z + axis1.z * s1 + axis2.z * s2 + axis3.z * s3);
}

void OrientedBox::getCorners(vec3d out[8]) const
{
    for (int k = 0; k < 8; ++k)
        getCorner(out[k], k);
}

vec3d& OrientedBox::getSize(vec3d& out) const
{
    return out.set(getSizeX(), getSizeY(), getSizeZ());
}

float OrientedBox::getSizeX() const
{
    return axis1.length() * half1 * 2.0f;
}

float OrientedBox::getSizeY() const
{
    return axis2.length() * half2 * 2.0f;
}

float OrientedBox::getSizeZ() const
{
    return axis3.length() * half3 * 2.0f;
}

// This is the reach along the world's x axis, as an axis-aligned box around this one needs it,
// whereas getSizeX measures along the box's own axis. A box with halves of 1 turned 45 degrees
// about z gives 0.707 + 0.707 = 1.414.
float OrientedBox::getHalfSizeX() const
{
    return std::fabs(axis1.x) * half1 + std::fabs(axis2.x) * half2 + std::fabs(axis3.x) * half3;
}

float OrientedBox::getHalfSizeY() const
{
    return std::fabs(axis1.y) * half1 + std::fabs(axis2.y) * half2 + std::fabs(axis3.y) * half3;
}

float OrientedBox::getHalfSizeZ() const
{
    return std::fabs(axis1.z) * half1 + std::fabs(axis2.z) * half2 + std::fabs(axis3.z) * half3;
}

OrientedBox& OrientedBox::updateRadius()
{
    // This is the offset of corner 0; with perpendicular axes the corners are all equally far from
    // the center, so one is enough. Half extents 1, 2, 2 on unit axes give radiusSquared 9.
    vec3d d = sum(sum(scaledCopy(axis1, half1), scaledCopy(axis2, half2)), scaledCopy(axis3, half3));
    radiusSquared = vec3d::dot(d, d);
    radius = fastSqrt(radiusSquared);
    return *this;
}

float OrientedBox::centerDistanceToPlane(const plane3d& plane) const
{
    // The result is positive when the center lies behind the plane: for a plane at y = 5 facing up
    // and a center at the origin it is 5.
    return vec3d::dot(difference(plane.point, center), plane.normal);
}

void OrientedBox::supportPlane(plane3d& out, const vec3d& normal) const
{
    vec3d corners[8];
    getCorners(corners);
    out.setNormalPoint(normal, corners[0]);
    for (int k = 1; k < 8; ++k) {
        // Every corner found behind the plane pulls it back to itself, so at the end no corner is
        // behind by more than the tolerance. For halves of 1 around the origin and normal (0, 1,
        // 0), the plane starts at y = 1 and stops at y = -1.
        if (out.classifyPoint(corners[k], kPlaneTolerance) == Relation::Behind)
            out.setPoint(corners[k]);
    }
}

void OrientedBox::projectToScreenRect(const Resolution& resolution, const matrix3d& m, bbox2d& out) const
{
    vec3d corners[8];
    getCorners(corners);
    for (int k = 0; k < 8; ++k) {
        vec3d p(corners[k]);
        p.project(m);
        // The first corner seeds the rectangle, so no artificial start value can end up in the
        // result.
        if (k == 0) {
            out.min.set(p.x, p.y);
            out.max.set(p.x, p.y);
            continue;
        }
        if (p.x < out.min.x) out.min.x = p.x;
        if (p.y < out.min.y) out.min.y = p.y;
        if (p.x > out.max.x) out.max.x = p.x;
        if (p.y > out.max.y) out.max.y = p.y;
    }
    float w = static_cast<float>(resolution.width), h = static_cast<float>(resolution.height);
    out.min.x *= w;
    out.max.x *= w;
    out.min.y *= h;
    out.max.y *= h;
    out.center.set((out.min.x + out.max.x) / 2.0f, (out.min.y + out.max.y) / 2.0f);
}

// Pushes the six face planes of target outward over the corners of source, then derives center and
// half extents from the moved planes; the axes stay. If target spans -1 to 1 on a unit axis and
// source reaches 5, the planes stand at -1 and 5, giving center 2 and half 3.
void OrientedBox::growToEnclose(const OrientedBox& source, OrientedBox& target)
{
    vec3d corners[8];
    source.getCorners(corners);

    // Outward planes +1, -1, +2, -2, +3, -3 of the target.
    const vec3d* axes[3] = { &target.axis1, &target.axis2, &target.axis3 };
    const float halves[3] = { target.half1, target.half2, target.half3 };
    plane3d planes[6];
    for (int i = 0; i < 3; ++i) {
        vec3d n = axes[i]->normalized();
        vec3d reach = scaledCopy(*axes[i], halves[i]);
        planes[2 * i].setNormalPoint(n, sum(target.center, reach));
        planes[2 * i + 1].setNormalPoint(scaledCopy(n, -1.0f), difference(target.center, reach));
    }
    for (int p = 0; p < 6; ++p) {
        for (int k = 0; k < 8; ++k) {
            if (planes[p].classifyPoint(corners[k], kPlaneTolerance) == Relation::InFront)
                planes[p].setPoint(corners[k]);
        }
    }

    // One plane of each axis per corner: (+1, -3, +2), (+1, +2, +3), (+1, +3, -2), (+1, -2, -3) and
    // the same with -1.
    enum { P1, M1, P2, M2, P3, M3 };
    // The enumerators equal the indices into planes, + before - for each axis. Each triple meets
    // in one corner of the grown box, and the mean of the eight corners is its center.
    static const int triples[8][3] = { { P1, M3, P2 }, { P1, P2, P3 }, { P1, P3, M2 }, { P1, M2, M3 },
                                       { M1, M3, P2 }, { M1, P2, P3 }, { M1, P3, M2 }, { M1, M2, M3 } };
    vec3d total;
    for (const auto& t : triples) {
        vec3d p;
        intersectThreePlanes(p, planes[t[0]], planes[t[1]], planes[t[2]]);
        total.addAssign(p);
    }
    vec3d::scaled(target.center, total, 1.0f / 8.0f);
    // The center must be final before this, because each half is measured from it to the plus
    // plane and then divided by the axis length to get back to axis units.
    float* newHalves[3] = { &target.half1, &target.half2, &target.half3 };
    for (int i = 0; i < 3; ++i) {
        const plane3d& plus = planes[2 * i];
        *newHalves[i] = vec3d::dot(difference(plus.point, target.center), plus.normal) / axes[i]->length();
    }
}

// The center stays, so the box grows on both sides: half1 = 1 and a point 5 away give -5 to 5. The
// projections are compared with the half extents directly, which requires unit axes.
OrientedBox& OrientedBox::extendToPoint(const vec3d& p)
{
    vec3d offset = difference(p, center);
    float d1 = std::fabs(vec3d::dot(offset, axis1));
    float d2 = std::fabs(vec3d::dot(offset, axis2));
    float d3 = std::fabs(vec3d::dot(offset, axis3));
    if (d1 > half1) half1 = d1;
    if (d2 > half2) half2 = d2;
    if (d3 > half3) half3 = d3;
    return *this;
}

// Returns the face hit, numbered as in getFacePlane, or 6 when no face plane qualified for a test
// and 7 when those tested were missed. An origin inside the box gives 6. t counts in lengths of
// direction, and is 0 without a hit.
int OrientedBox::intersectRay(float& t, const OrientedBox& box, const vec3d& direction, const vec3d& origin)
{
    const vec3d r = difference(origin, box.center);
    const vec3d* axes[3] = { &box.axis1, &box.axis2, &box.axis3 };
    const float halves[3] = { box.half1, box.half2, box.half3 };
    static const int order[3] = { 0, 2, 1 };
    bool tried = false;

    for (int a : order) {
        const vec3d& A = *axes[a];
        vec3d s = scaledCopy(A, halves[a]);
        float dirA = vec3d::dot(direction, A);
        if (dirA == 0.0f)
            continue;
        float plusReach = vec3d::dot(difference(s, r), A);
        float minusReach = -vec3d::dot(sum(r, s), A);
        bool plusFace;
        float hit;
        // Only a face whose outer side holds the origin is a candidate. With half 1 on a unit
        // axis, an origin at 5 and direction -1, plusReach is -4 and hit is 4.
        if (plusReach < 0.0f) {
            plusFace = true;
            hit = plusReach / dirA;
        } else if (minusReach > 0.0f) {
            plusFace = false;
            hit = minusReach / dirA;
        } else {
            continue;
        }
        tried = true;

        vec3d q = sum(r, scaledCopy(direction, hit));
        bool within = true;
        for (int b = 0; b < 3 && within; ++b) {
            if (b == a)
                continue;
            vec3d u = scaledCopy(*axes[b], halves[b]);
            // The point must lie strictly between the two faces of each other axis, so one exactly
            // on an edge counts as a miss.
            within = vec3d::dot(difference(u, q), *axes[b]) > 0.0f
                     && vec3d::dot(difference(scaledCopy(u, -1.0f), q), *axes[b]) < 0.0f;
        }
        if (within) {
            t = hit;
            // The normal keeps the length of the axis, and a miss leaves the previous value
            // standing.
            lastHitNormal = plusFace ? A : scaledCopy(A, -1.0f);
            return 2 * a + (plusFace ? 0 : 1);
        }
    }
    t = 0.0f;
    return tried ? 7 : 6;
}

// Looks for an axis on which the projections of the two boxes are apart; 15 candidates decide it
// for two boxes. Cubes with halves of 1 and centers 3 apart along x are separated at once, as 3 >
// 1 + 1. Boxes that just touch count as intersecting, since the comparisons are strict.
bool OrientedBox::intersects(const OrientedBox& a, const OrientedBox& b)
{
    const vec3d T = difference(a.center, b.center);
    const vec3d* bAxes[3] = { &b.axis1, &b.axis2, &b.axis3 };
    const vec3d* aAxes[3] = { &a.axis1, &a.axis2, &a.axis3 };
    const float bHalves[3] = { b.half1, b.half2, b.half3 };
    const float aHalves[3] = { a.half1, a.half2, a.half3 };

    vec3d A[3], B[3];
    float eb[3], ea[3];
    for (int i = 0; i < 3; ++i) {
        // The letters are crossed over: A and eb describe box b, while B and ea describe box a.
        // Extents include the axis length, so scaled axes work too.
        A[i] = bAxes[i]->normalized();
        B[i] = aAxes[i]->normalized();
        eb[i] = bAxes[i]->length() * bHalves[i];
        ea[i] = aAxes[i]->length() * aHalves[i];
    }
    float R[3][3], absR[3][3], TA[3];
    for (int i = 0; i < 3; ++i) {
        TA[i] = vec3d::dot(T, A[i]);
        for (int j = 0; j < 3; ++j) {
            R[i][j] = vec3d::dot(A[i], B[j]);
            absR[i][j] = std::fabs(R[i][j]);
        }
    }

    // The axes of b.
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(TA[i]) > eb[i] + ea[0] * absR[i][0] + ea[1] * absR[i][1] + ea[2] * absR[i][2])
            return false;
    }
    // The axes of a.
    for (int j = 0; j < 3; ++j) {
        if (std::fabs(vec3d::dot(T, B[j])) > eb[0] * absR[0][j] + eb[1] * absR[1][j] + eb[2] * absR[2][j] + ea[j])
            return false;
    }
    // The nine products A_i x B_j.
    for (int i = 0; i < 3; ++i) {
        int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (int j = 0; j < 3; ++j) {
            int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            // The distance along the cross product is expanded into terms of TA and R, so no cross
            // product is computed. For exactly parallel axes both sides are 0 and the pair
            // separates nothing.
            float distance = std::fabs(TA[i2] * R[i1][j] - TA[i1] * R[i2][j]);
            float reach = eb[i1] * absR[i2][j] + eb[i2] * absR[i1][j] + ea[j1] * absR[i][j2] + ea[j2] * absR[i][j1];
            if (distance > reach)
                return false;
        }
    }
    return true;
}
