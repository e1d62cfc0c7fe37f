// Oriented bounding box: a centre, three axes and the half extents along them.
#pragma once

#include "core/BoundingSphere.h"

struct bbox2d;
struct bbox3d;
struct matrix3d;
struct plane3d;
struct Resolution;

// The box spans centre +- axis i times half i. Corner k takes +axis i half i when bit i-1 of k is
// clear and -axis i half i when it is set: corner 0 = centre + a + b + c, corner 7 = centre - a - b - c.
// The sphere part's radius is set only by updateRadius and setFromBBox (radius squared only).
struct OrientedBox : bsphere3d {
    vec3d axis1, axis2, axis3;
    float half1, half2, half3;

    // Centre 0, unit world axes, half extents 0.
    OrientedBox() { reset(); }
    OrientedBox& reset();
    OrientedBox& assign(const OrientedBox& other) { *this = other; return *this; }

    // From an axis-aligned box: its centre and radius squared (the radius stays 1), world axes.
    OrientedBox& setFromBBox(const bbox3d& box);
    // From local corners and a matrix: the axes are M's rows as they are (a scale scales them).
    OrientedBox& setFromCorners(const matrix3d& m, const vec3d& min, const vec3d& max);
    // This box moved by M into out (radius 1); axes divided by the length of M's rows, half
    // extents multiplied by it.
    void transform(OrientedBox& out, const matrix3d& m) const;

    // Corner k (0..7); any other k gives (0, 0, 0).
    vec3d& getCorner(vec3d& out, int k) const;
    void getCorners(vec3d out[8]) const;
    // Full sizes along the box axes.
    vec3d& getSize(vec3d& out) const;
    float getSizeX() const;
    float getSizeY() const;
    float getSizeZ() const;
    // Half sizes along the world axes.
    float getHalfSizeX() const;
    float getHalfSizeY() const;
    float getHalfSizeZ() const;
    // Radius of the sphere through corner 0.
    OrientedBox& updateRadius();

    // Face plane 0..5: +axis1, -axis1, +axis2, -axis2, +axis3, -axis3, through corner 0 for the
    // positive faces and corner 7 for the negative ones; normals point out of the box, or into
    // it when reversed is set. Another index gives the default plane.
    plane3d getFacePlane(int index, bool reversed) const;

    // (plane point - centre) . plane normal.
    float centerDistanceToPlane(const plane3d& plane) const;
    // The plane with the given normal through the lowest corner along it.
    void supportPlane(plane3d& out, const vec3d& normal) const;
    // Pixel rectangle of the projected corners; the circle centre becomes its middle.
    void projectToScreenRect(const Resolution& resolution, const matrix3d& viewProjection, bbox2d& out) const;
    // Moves target's faces outwards (keeping its axes) until it contains source's corners.
    static void growToEnclose(const OrientedBox& source, OrientedBox& target);
    // Grows the half extents so that p lies within them (unit axes assumed).
    OrientedBox& extendToPoint(const vec3d& p);

    // The face a ray enters through: 0/1 the +/- face of axis 1, 2/3 of axis 2, 4/5 of axis 3, with t
    // the ray parameter (sign not checked) and lastHitNormal its outward normal. 7 when a face was
    // tried and missed, 6 when no face could be tried (origin within all slabs); t = 0 for both.
    // Callers treat every result but 7 as a hit.
    static int intersectRay(float& t, const OrientedBox& box, const vec3d& direction, const vec3d& origin);
    // Outward normal of the face of the last hit of intersectRay.
    static vec3d lastHitNormal;

    // Separating-axis test; touching boxes overlap.
    static bool intersects(const OrientedBox& a, const OrientedBox& b);
};
