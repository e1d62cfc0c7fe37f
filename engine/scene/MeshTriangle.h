// The triangle record of the mesh tools: corners, centroid, unit normal, and where the triangle
// sits in its mesh's index list.
#pragma once

#include "core/Vector.h"

#include <stdint.h>

struct triangle3dex {
    vec3d corners[3];
    vec3d centroid;
    vec3d normal;
    // Position of the triangle's first index in the index list (3t for triangle t).
    uint16_t firstIndex;
    // Vertex indices of the three corners.
    uint16_t vertices[3];
};

#if defined(__i386__)
static_assert(sizeof(triangle3dex) == 68, "triangle records are 68 bytes");
#endif
