// View frustum: extraction from matrices, box tests, fitting and plane sections.
#include "core/ViewFrustrum.h"

#include "core/BoundingBox.h"
#include "core/FastSqrt.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/Polygon3d.h"

#include <cmath>

namespace {

// Builds a frustum's planes from a matrix, classifies boxes against them, reshapes the side planes
// and cuts the volume with another plane. A point p is in front of a plane when dot(normal, p) is
// at least distance, and normals point inwards. Each plane also stores a point lying on it, which
// transform uses to recompute the distance. Index order matters throughout: corners come from
// intersecting neighbouring side planes, and the fitting code addresses planes 2 to 5 as left,
// top, right and bottom.
void setCoefficients(plane3d& plane, float a, float b, float c, float d)
{
    // Dividing by the normal's length makes the distance a true length. Coefficients (0, 0, 2, -4)
    // give s = 0.5, normal (0, 0, 1), distance 2 and point (0, 0, 2).
    float s = 1.0f / fastSqrt(a * a + b * b + c * c);
    plane.normal.set(a * s, b * s, c * s);
    plane.distance = -d * s;
    vec3d::scaled(plane.point, plane.normal, plane.distance);
}

vec3d midpoint(const vec3d& a, const vec3d& b)
{
    return vec3d((a.x + b.x) / 2.0f, (a.y + b.y) / 2.0f, (a.z + b.z) / 2.0f);
}

vec3d along(const vec3d& p, const vec3d& direction, float s)
{
    return vec3d(p.x + direction.x * s, p.y + direction.y * s, p.z + direction.z * s);
}

// Corners A = far/2/3, B = far/3/4, C = far/4/5 of the far rectangle.
bool farCorners(const ViewFrustrum& f, vec3d& a, vec3d& b, vec3d& c)
{
    // B is adjacent to both A and C, so distance(b, a) is the width and distance(b, c) the height,
    // while A and C are diagonal and their midpoint is the rectangle's centre.
    return intersectThreePlanes(a, f.planes[1], f.planes[2], f.planes[3])
           && intersectThreePlanes(b, f.planes[1], f.planes[3], f.planes[4])
           && intersectThreePlanes(c, f.planes[1], f.planes[4], f.planes[5]);
}

// The plane through the eye position and a direction, leaning on p.
void leanOn(plane3d& plane, const vec3d& direction, const vec3d& eye, const vec3d& p)
{
    vec3d toEye, n;
    vec3d::minus(toEye, eye, p);
    // The plane contains both the direction and the line from p to the eye. The sign of the
    // direction decides which way the normal points, so reversing it would swap inside and
    // outside.
    vec3d::cross(n, direction, toEye);
    plane.setNormalPoint(n.normalize(), p);
}

}

void ViewFrustrum::extractFromMatrix(const matrix3d& m, ViewFrustrum& out)
{
    // The matrix columns are gathered because a row vector times column i gives clip component i;
    // each plane is then a sum or difference of columns.
    const float c1[4] = { m.m11, m.m21, m.m31, m.m41 };
    const float c2[4] = { m.m12, m.m22, m.m32, m.m42 };
    const float c3[4] = { m.m13, m.m23, m.m33, m.m43 };
    const float c4[4] = { m.m14, m.m24, m.m34, m.m44 };
    float k[6][4];
    for (int i = 0; i < 4; ++i) {
        // The near plane is z >= 0 and the far plane w - z >= 0, matching a clip depth of 0 to w.
        // The sides follow from x and y lying between -w and w.
        k[0][i] = c3[i];
        k[1][i] = c4[i] - c3[i];
        k[2][i] = c4[i] + c1[i];
        k[3][i] = c4[i] - c2[i];
        k[4][i] = c4[i] - c1[i];
        k[5][i] = c4[i] + c2[i];
    }
    for (int p = 0; p < 6; ++p)
        setCoefficients(out.planes[p], k[p][0], k[p][1], k[p][2], k[p][3]);
    out.count = 6;
}

Relation ViewFrustrum::testBox(const bbox3d& box, const ViewFrustrum& frustum)
{
    if (frustum.count < 3)
        return Relation::Outside;
    bool crossing = false;
    for (int i = 0; i < frustum.count; ++i) {
        const plane3d& plane = frustum.planes[i];
        const vec3d& n = plane.normal;
        // Picks the box corner furthest along the normal; if even that one is behind the plane,
        // the whole box is. A zero normal component adds nothing to the dot product, so either
        // side would do there.
        vec3d farthest(n.x <= 0.0f ? box.min.x : box.max.x, n.y <= 0.0f ? box.min.y : box.max.y,
                       n.z <= 0.0f ? box.min.z : box.max.z);
        vec3d nearest(n.x <= 0.0f ? box.max.x : box.min.x, n.y <= 0.0f ? box.max.y : box.min.y,
                      n.z <= 0.0f ? box.max.z : box.min.z);
        if (plane.distance - vec3d::dot(n, farthest) > 0.0f)
            return Relation::Outside;
        // Crossing cannot be returned at once, since a later plane may still put the box outside.
        // The result therefore means that no single plane rejected the box and at least one
        // touched or cut it.
        if (plane.distance - vec3d::dot(n, nearest) >= 0.0f)
            crossing = true;
    }
    return crossing ? Relation::Crossing : Relation::Inside;
}

Relation ViewFrustrum::testOBB(const OrientedBox& box, const ViewFrustrum& frustum)
{
    if (frustum.count < 3)
        return Relation::Outside;
    Relation result = Relation::Inside;
    for (int i = 0; i < frustum.count; ++i) {
        const plane3d& plane = frustum.planes[i];
        const vec3d& n = plane.normal;
        // Half the box's extent along the normal, assuming unit axes. With e = 2, a centre at
        // signed distance f = -3 is outside, f = 1 crosses and f = 3 is inside.
        float e = std::fabs(vec3d::dot(box.axis1, n)) * box.half1 + std::fabs(vec3d::dot(box.axis2, n)) * box.half2
                  + std::fabs(vec3d::dot(box.axis3, n)) * box.half3;
        float f = vec3d::dot(n, box.center) - plane.distance;
        if (-e > f)
            return Relation::Outside;
        if (e >= f)
            result = Relation::Crossing;
    }
    return result;
}

void ViewFrustrum::transform(const matrix3d& m, ViewFrustrum& frustum)
{
    for (int i = 0; i < frustum.count; ++i) {
        plane3d& plane = frustum.planes[i];
        // The point takes the full transform and the normal only the rotation, so the distance has
        // to be recomputed from both afterwards.
        plane.point.transformBy(m);
        plane.normal.rotateBy(m);
        plane.distance = vec3d::dot(plane.point, plane.normal);
    }
}

bool ViewFrustrum::isParallel(const ViewFrustrum& frustum)
{
    for (int i = 2; i < frustum.count; ++i) {
        // The near normal stands for the view axis; a side plane parallel to that axis has a
        // normal perpendicular to it, hence a dot product near 0.
        if (std::fabs(vec3d::dot(frustum.planes[0].normal, frustum.planes[i].normal)) <= 0.001f)
            return true;
    }
    return false;
}

void ViewFrustrum::fitToAspect(ViewFrustrum& frustum, float ratio)
{
    vec3d a, b, c;
    if (frustum.count < 6 || !farCorners(frustum, a, b, c))
        return;
    float width = vec3d::distance(b, a);
    float height = vec3d::distance(b, c);
    float current = height / width;
    vec3d centre = midpoint(a, c);
    plane3d* p = frustum.planes;
    // Only the short dimension grows. A 4 by 2 rectangle has current = 0.5: ratio 1 gives o = 2
    // and a height of 4, whereas ratio 0.25 gives o = 4 and a width of 8.
    if (ratio > current) {
        vec3d h;
        // Far normal cross left normal points from top to bottom, which is why the top plane takes
        // -o and the bottom plane +o. The normals keep their direction and the planes only shift.
        vec3d::cross(h, p[1].normal, p[2].normal);
        h.normalize();
        float o = width * ratio / 2.0f;
        p[3].setNormalPoint(vec3d(p[3].normal), along(centre, h, -o));
        p[5].setNormalPoint(vec3d(p[5].normal), along(centre, h, o));
    } else {
        vec3d e;
        // Far normal cross bottom normal points from left to right, so the left plane moves by -o
        // and the right plane by +o.
        vec3d::cross(e, p[1].normal, p[5].normal);
        e.normalize();
        float o = height / ratio / 2.0f;
        p[2].setNormalPoint(vec3d(p[2].normal), along(centre, e, -o));
        p[4].setNormalPoint(vec3d(p[4].normal), along(centre, e, o));
    }
}

void ViewFrustrum::getViewRectangle(const ViewFrustrum& frustum, matrix3d& m, int choice)
{
    vec3d a, b, c;
    if (frustum.count < 6 || !farCorners(frustum, a, b, c))
        return;
    float width = vec3d::distance(b, a);
    float height = vec3d::distance(b, c);
    const plane3d* p = frustum.planes;
    vec3d first, second;
    bool found;
    if (isParallel(frustum)) {
        // Two diagonal corners of the near rectangle, whose midpoint is its centre.
        found = intersectThreePlanes(first, p[0], p[2], p[3]) && intersectThreePlanes(second, p[0], p[4], p[5]);
    } else {
        // Opposite side planes of a perspective frustum meet in a line behind the near plane; the
        // other two sides cut it at two points. When w holds, top and bottom form the line,
        // otherwise left and right. A 4 by 2 rectangle with choice 0 uses left and right.
        bool w = choice == 0 ? width < height : width >= height;
        if (w)
            found = intersectThreePlanes(first, p[3], p[4], p[5]) && intersectThreePlanes(second, p[5], p[2], p[3]);
        else
            found = intersectThreePlanes(first, p[2], p[3], p[4]) && intersectThreePlanes(second, p[4], p[5], p[2]);
    }
    // The matrix is written only after both intersections succeed, so a failure leaves no partial
    // result.
    if (!found)
        return;
    m.m11 = 1.0f / width;
    m.m22 = 1.0f / height;
    vec3d anchor = midpoint(first, second);
    m.m41 = anchor.x;
    m.m42 = anchor.y;
    m.m43 = anchor.z;
}

void ViewFrustrum::fitViewToOutline(vec3d& point, matrix3d& view, vec3d* size, const ViewFrustrum& frustum, int choice)
{
    matrix3d m;
    getViewRectangle(frustum, m, choice);
    // The reciprocals undo what getViewRectangle stored: a width of 4 is kept as 0.25 and comes
    // back as 4.
    if (size)
        size->set(1.0f / m.m11, 1.0f / m.m22, 1.0f / m.m33);
    point = m.getRow(4);
    view.setViewPosition(point);
}

void ViewFrustrum::tightenToPoints(const vec3d& u, const vec3d& v, const ViewFrustrum& source, ViewFrustrum& target,
                                   const vec3d* points, int n, const vec3d& cameraPosition)
{
    if (n < 3 || source.count == 0)
        return;
    target.planes[0] = source.planes[0];
    target.planes[1] = source.planes[1];
    target.count = source.count;
    // In the order of planes 2 to 5. With u = +x, v = +y and a view along +z, -v yields a left
    // plane facing +x and -u a top plane facing -y.
    const vec3d directions[4] = { vec3d(-v.x, -v.y, -v.z), vec3d(-u.x, -u.y, -u.z), v, u };
    for (int s = 0; s < 4; ++s) {
        const plane3d& from = source.planes[2 + s];
        plane3d& to = target.planes[2 + s];
        bool behind = false;
        for (int i = 0; i < n && !behind; ++i)
            behind = from.classifyPoint(points[i], kPlaneTolerance) == Relation::Behind;
        // A point already behind the source plane means that side cannot be tightened without
        // going beyond the source, so the source plane stays.
        if (behind) {
            to = from;
            continue;
        }
        leanOn(to, directions[s], cameraPosition, points[0]);
        for (int i = 1; i < n; ++i) {
            // Leaning again on each point found behind moves the plane outwards step by step until
            // it rests on an outermost point.
            if (to.classifyPoint(points[i], kPlaneTolerance) == Relation::Behind)
                leanOn(to, directions[s], cameraPosition, points[i]);
        }
    }
}

bool ViewFrustrum::intersectPlane(const ViewFrustrum& frustum, const plane3d& plane, polygon3d& polygon,
                                  bool ignoreNearFar)
{
    if (frustum.count < 3)
        return false;
    // Near and far are left out, so the index arithmetic below wraps around the side planes alone.
    const plane3d* sides = frustum.planes + 2;
    const int k = frustum.count - 2;
    int smallest = 0, largest = 0;
    // Both walks go around the sides cyclically from an extreme of this dot product, the first
    // from the smallest and the second from the largest. On ties the lower index wins.
    float low = vec3d::dot(sides[0].normal, plane.normal), high = low;
    for (int j = 1; j < k; ++j) {
        float d = vec3d::dot(sides[j].normal, plane.normal);
        if (d < low) {
            low = d;
            smallest = j;
        }
        if (d > high) {
            high = d;
            largest = j;
        }
    }

    // Each pass adds at most one point per side plane, so twice the plane limit is enough.
    vec3d kept[ViewFrustrum::maxPlanes * 2];
    int found = 0;
    // Side edges: the plane meets two neighbouring side planes.
    for (int step = 0; step < k; ++step) {
        int j = (smallest + step) % k, next = (j + 1) % k;
        vec3d p;
        if (!intersectThreePlanes(p, plane, sides[j], sides[next]))
            continue;
        if (ignoreNearFar
            || (frustum.planes[0].classifyPoint(p, kPlaneTolerance) != Relation::Behind
                && frustum.planes[1].classifyPoint(p, kPlaneTolerance) != Relation::Behind))
            kept[found++] = p;
    }
    // Far edges: the plane meets the far plane between two side planes.
    if (found < 4) {
        for (int step = 0; step < k; ++step) {
            // Adding k before subtracting 1 keeps the index from going negative: j = 0 with k = 4
            // gives 3.
            int j = (largest + step) % k, before = (j + k - 1) % k, after = (j + 1) % k;
            vec3d p;
            if (!intersectThreePlanes(p, plane, frustum.planes[1], sides[j]))
                continue;
            // The line of the far plane and side j runs on past the corners; testing both
            // neighbouring sides keeps just the stretch that is a real far edge.
            if (sides[before].classifyPoint(p, kPlaneTolerance) != Relation::Behind
                && sides[after].classifyPoint(p, kPlaneTolerance) != Relation::Behind)
                kept[found++] = p;
        }
    }
    // Points are added after whatever the polygon already holds; it is not cleared here.
    for (int i = 0; i < found; ++i)
        polygon.append(kept[i]);
    return found > 0;
}
