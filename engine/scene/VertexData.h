// One element of a mesh vertex array: the vertex itself and four component pointers into it,
// and the vertex of every entity mesh.
#pragma once

#include "core/Vector.h"
#include "render/ShaderMethod.h"

#include <stdint.h>

// Position, normal and one texture coordinate pair (FVF 274 = XYZ | NORMAL | TEX1). It is the
// vertex that EntityManager names MeshVertex.
struct EntityMeshVertex {
    vec3d position;
    vec3d normal;
    float u, v;

    EntityMeshVertex() : u(0.0f), v(0.0f) {}
};

#if defined(__i386__)
static_assert(sizeof(EntityMeshVertex) == 32, "entity mesh vertices are 32 bytes");
#endif

// The vertex T followed by pointers to its position, normal, diffuse colour and first texture
// coordinate pair as far as format N has them (the others point at a shared dummy). Copies take
// only the T part: the pointers of an element always point into the element itself.
template<class T, int N>
struct VertexData {
    T vertex;
    VertexPointers pointers;

    VertexData() : vertex() { pointers.set(&vertex, N); }
    VertexData(const VertexData& other) : vertex(other.vertex) { pointers.set(&vertex, N); }
    VertexData& operator=(const VertexData& other)
    {
        vertex = other.vertex;
        return *this;
    }
};
