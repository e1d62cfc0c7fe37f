// Plane setters, classification and intersections.
#include "core/Plane.h"

plane3d& plane3d::setNormalPoint(const vec3d& n, const vec3d& p)
{
    normal = n;
    point = p;
    distance = vec3d::dot(n, p);
    return *this;
}

plane3d& plane3d::setNormalDistance(const vec3d& n, float d)
{
    normal = n;
    distance = d;
    // n . (n d) equals d times the squared length of n, so this point lies on the plane only when
    // n has unit length.
    vec3d::scaled(point, n, d);
    return *this;
}

plane3d& plane3d::setPoint(const vec3d& p)
{
    point = p;
    distance = vec3d::dot(p, normal);
    return *this;
}

plane3d plane3d::flipped() const
{
    plane3d result;
    vec3d n;
    vec3d::negated(n, normal);
    result.setNormalPoint(n, point);
    return result;
}

Relation plane3d::classifyPoint(const vec3d& p, float tolerance) const
{
    vec3d offset;
    // The offset runs from p to the plane, so its sign is the reverse of distanceTo: for the plane
    // y = 0 and p = (0, 2, 0), d is -2 and p is in front.
    vec3d::minus(offset, point, p);
    float d = vec3d::dot(offset, normal);
    if (d < -tolerance)
        return Relation::InFront;
    if (d > tolerance)
        return Relation::Behind;
    return Relation::OnPlane;
}

bool plane3d::intersectRay(const vec3d& origin, const vec3d& direction, float& t) const
{
    float d = vec3d::dot(normal, direction);
    if (d == 0.0f)
        return false;
    // Plane y = 0, origin (0, 5, 0), direction (0, -1, 0): d = -1 and t = -5, and origin - t
    // direction is (0, 0, 0).
    t = (vec3d::dot(normal, origin) - distance) / d;
    return true;
}

bool vec3d::intersectSegmentPlane(vec3d& out, const vec3d& start, const vec3d& end, const plane3d& plane, float* t)
{
    vec3d v;
    minus(v, end, start);
    float d = dot(v, plane.normal);
    if (d == 0.0f)
        return false;
    vec3d toPoint;
    minus(toPoint, plane.point, start);
    // Fraction of the way from start to end, both ends included: from y = 3 to y = -1 across y = 0
    // it is -3 / -4 = 0.75.
    float s = dot(toPoint, plane.normal) / d;
    if (s < 0.0f || s > 1.0f)
        return false;
    out.set(start.x + s * v.x, start.y + s * v.y, start.z + s * v.z);
    if (t)
        *t = s;
    return true;
}

bool intersectThreePlanes(vec3d& p, const plane3d& a, const plane3d& b, const plane3d& c)
{
    vec3d bc, ca, ab;
    vec3d::cross(bc, b.normal, c.normal);
    p = bc;
    // Zero when two of the planes are parallel or all three normals lie in one plane, so there is
    // no single common point.
    float det = vec3d::dot(a.normal, bc);
    if (det == 0.0f)
        return false;
    vec3d::cross(ca, c.normal, a.normal);
    vec3d::cross(ab, a.normal, b.normal);
    p.set((a.distance * bc.x + b.distance * ca.x + c.distance * ab.x) / det,
          (a.distance * bc.y + b.distance * ca.y + c.distance * ab.y) / det,
          (a.distance * bc.z + b.distance * ca.z + c.distance * ab.z) / det);
    return true;
}
