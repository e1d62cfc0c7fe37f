// Bounding sphere: centre, radius and the radius squared kept beside it.
#pragma once

#include "core/Vector.h"

struct bsphere3d {
    vec3d center;
    float radius = 1.0f;
    float radiusSquared = 1.0f;

    // Radius r, radius squared r r.
    bsphere3d& setRadius(float r) { radius = r; radiusSquared = r * r; return *this; }
    bsphere3d& assign(const bsphere3d& other) { center = other.center; radius = other.radius; radiusSquared = other.radiusSquared; return *this; }
};
