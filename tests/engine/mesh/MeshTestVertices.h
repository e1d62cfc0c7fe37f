// Vertex layouts of the other mesh formats, and small helpers shared by the mesh tests.
#pragma once

#include "core/Vector.h"
#include "scene/Mesh.h"

#include <stdint.h>

// 338: position, normal, colour, texture coordinate.
struct ColoredVertex {
    vec3d position;
    vec3d normal;
    uint32_t color;
    float u, v;
    ColoredVertex() : color(0), u(0.0f), v(0.0f) {}
};

// 66: position and colour.
struct SkyVertex {
    vec3d position;
    uint32_t color;
    SkyVertex() : color(0) {}
};

// 18: position and normal.
struct LitVertex {
    vec3d position;
    vec3d normal;
};

// The mesh most tests use; its vertices carry position, normal and texture coordinates, the three
// attributes setVertex writes.
typedef Mesh<EntityMeshVertex, 274> EntityMesh;

// Copies the three floats into a new vec3d, so the result keeps its value when the mesh is edited
// afterwards.
template<class M>
vec3d positionOf(M& mesh, int i)
{
    const float* p = mesh.getVertex(i)->position;
    return vec3d(p[0], p[1], p[2]);
}

template<class M>
vec3d normalOf(M& mesh, int i)
{
    const float* n = mesh.getVertex(i)->normal;
    return vec3d(n[0], n[1], n[2]);
}

// Writes position, normal and texture coordinates together, so an omitted argument puts zeros over
// what was there. The vertex count is not raised here; the caller sets it.
template<class M>
void setVertex(M& mesh, int i, const vec3d& p, const vec3d& n = vec3d(), float u = 0.0f,
                      float v = 0.0f)
{
    VertexPointers* vp = mesh.getVertex(i);
    vp->position[0] = p.x;
    vp->position[1] = p.y;
    vp->position[2] = p.z;
    vp->normal[0] = n.x;
    vp->normal[1] = n.y;
    vp->normal[2] = n.z;
    vp->texCoords[0] = u;
    vp->texCoords[1] = v;
}

// Stores actual in a local so that its expression runs once, not once per coordinate. A tolerance
// of 0.0f demands equal values. The do-while makes the macro a single statement.
#define EXPECT_VEC3_NEAR(actual, ex, ey, ez, tolerance)                                                             \
    do {                                                                                                           \
        const vec3d expectVec3Value = (actual);                                                                    \
        EXPECT_NEAR(expectVec3Value.x, (ex), (tolerance));                                                         \
        EXPECT_NEAR(expectVec3Value.y, (ey), (tolerance));                                                         \
        EXPECT_NEAR(expectVec3Value.z, (ez), (tolerance));                                                         \
    } while (0)
