// Planes (normal . p = distance) and the result numbering shared by the geometric tests.
#pragma once

#include "core/Vector.h"

// Result of point-to-plane and volume-to-region tests.
enum class Relation : int {
    Behind = 0,   // behind the plane by more than the tolerance
    InFront = 1,  // in front of the plane (the side the normal points to) by more than the tolerance
    OnPlane = 2,  // within the tolerance of the plane
    Inside = 3,   // a volume entirely inside a region
    Outside = 4,  // a volume entirely outside a region
    Crossing = 5, // a volume crossing or touching a boundary
};

// Tolerance the engine passes to classifyPoint.
constexpr float kPlaneTolerance = 0.001f;

// The plane normal . p = distance through a reference point; the normal is expected to be unit
// length (nothing normalises it). Every setter keeps distance = normal . point.
struct plane3d {
    vec3d normal;
    float distance;
    vec3d point;

    // The horizontal plane through the origin, normal (0, 1, 0).
    plane3d() : normal(0.0f, 1.0f, 0.0f), distance(0.0f) {}

    plane3d& set(const vec3d& n, const vec3d& p) { return setNormalPoint(n, p); }
    plane3d& setNormalPoint(const vec3d& n, const vec3d& p);
    // Reference point = n times d.
    plane3d& setNormalDistance(const vec3d& n, float d);
    // Through p, keeping the normal.
    plane3d& setPoint(const vec3d& p);
    plane3d& assign(const plane3d& other) { *this = other; return *this; }

    // Normal -n through the same reference point.
    plane3d flipped() const;
    // Signed distance, positive in front.
    float distanceTo(const vec3d& p) const { return vec3d::dot(p, normal) - distance; }
    // InFront, Behind, or OnPlane within the tolerance (a point exactly at the tolerance is on it).
    Relation classifyPoint(const vec3d& p, float tolerance) const;
    // False when the ray runs parallel (t untouched). Otherwise t is the NEGATED ray parameter:
    // the hit is origin - t direction, so a hit ahead of the origin has t < 0.
    bool intersectRay(const vec3d& origin, const vec3d& direction, float& t) const;
};

// The common point of three planes. False when the determinant is exactly 0; p then holds the
// cross product of b's and c's normals.
bool intersectThreePlanes(vec3d& p, const plane3d& a, const plane3d& b, const plane3d& c);
