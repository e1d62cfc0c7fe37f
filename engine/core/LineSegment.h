// A line segment between two points.
#pragma once

#include "core/Vector.h"

struct LineSegment {
    vec3d start;
    vec3d end;

    LineSegment& set(const vec3d& s, const vec3d& e) { start = s; end = e; return *this; }
};
