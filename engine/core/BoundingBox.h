// Axis-aligned bounding box with its bounding sphere.
#pragma once

#include "core/BoundingSphere.h"
#include "core/Plane.h"

class Camera;
struct OrientedBox;

// The sphere part holds the box centre and, where maintained, the radius enclosing the box. The box
// counts as empty while max - min is exactly 0 on all three axes.
struct bbox3d : bsphere3d {
    vec3d min;
    vec3d max;

    bbox3d& assign(const bbox3d& other) { *this = other; return *this; }
    // Copies min, max and the centre; the radius fields are kept.
    bbox3d& assignCorners(const bbox3d& other);
    // Centre c, radius r.
    bbox3d& setSphere(const vec3d& c, float r);
    // Box of the given full size around c; the radius becomes 0.
    bbox3d& setCenterSize(const vec3d& c, const vec3d& size);
    // min = max = centre = p; the radius is kept.
    bbox3d& resetToPoint(const vec3d& p);
    // Centre = (min + max) / 2.
    bbox3d& updateCenter();
    // Radius from the centre to max.
    bbox3d& updateRadius();
    // Radius from the centre to p.
    bbox3d& setRadiusToPoint(const vec3d& p);
    bool isEmpty() const;
    // Centre, min and max to (0, 0, 0); the radius is kept.
    bbox3d& clear();
    // True when the boxes overlap on all three axes; touching counts.
    bool overlaps(const bbox3d& other) const;
    // Takes in the other box's corners (an empty box just copies them); the radius is not updated.
    bbox3d& merge(const bbox3d& other);
    // The axis-aligned box around an oriented box (radius 1).
    bbox3d& setFromOBB(const OrientedBox& box);

    float getSizeX() const { return max.x - min.x; }
    float getSizeY() const { return max.y - min.y; }
    float getSizeZ() const { return max.z - min.z; }

    // Corners with x alternating fastest, max before min: (max.x, max.y, max.z), (min.x, max.y,
    // max.z), (max.x, min.y, max.z) ... (min.x, min.y, min.z).
    void getCorners(vec3d out[8]) const;
    // Face planes +x, -x, +y, -y, +z, -z; normals out of the box, or into it when inward is set.
    void getPlanes(plane3d out[6], bool inward) const;
    // Outward face plane 0..5 in the order of getPlanes; another number gives the default plane.
    plane3d getFacePlane(int face) const;

    // Ray from the camera's position. True on a hit with t the ray parameter (edges included; the sign
    // of t is not checked); an origin inside the box hits at t = 0.
    bool intersectRay(const vec3d& direction, const Camera& camera, float& t) const;
    // Squared distance in the x-z plane from the camera's position (0 when above or below the box).
    float horizontalDistanceSquaredFromCamera(const Camera& camera) const;
};
