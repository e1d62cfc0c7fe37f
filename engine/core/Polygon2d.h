// Growable 2-D polygon with an in-place convex hull.
#pragma once

#include "core/DynArray.h"
#include "core/Vector.h"

class polygon2d {
public:
    // The point array holds capacity only; count says how many points are in use.
    DynArray<vec2d> points;
    int count;

    polygon2d() : points(16), count(0) {}
    polygon2d(const polygon2d&) = delete;
    polygon2d& operator=(const polygon2d&) = delete;

    // Replaces the points by their convex hull (QuickHull), starting at the top extreme and running
    // clockwise with y up; points on hull edges are dropped. Three points or fewer stay as they
    // are; equal points give an empty hull, collinear points their two end points.
    void convexHull();
};
