// Axis-aligned 2-D box with a circle: the screen rectangle of a projected object.
#pragma once

#include "core/Vector.h"

struct bbox2d {
    vec2d center;
    float radius = 1.0f;
    float radiusSquared = 1.0f;
    vec2d min;
    vec2d max;

    bbox2d& setCircle(const vec2d& c, float r);
    // Circle at the midpoint with radius 0; min = (x1, y1), max = (x2, y2), not reordered.
    bbox2d& setCorners(float x1, float y1, float x2, float y2);
    // Squared distance from p to the box (0 inside); the side is chosen by the circle centre.
    float distanceSquaredToPoint(const vec2d& p) const;
    // Ray from origin: true when it meets a side (t written) or starts inside (t = 0).
    bool intersectRay(const vec2d& direction, const vec2d& origin, float& t) const;
};
