// Test tool: small entity meshes built vertex by vertex.
#pragma once

#include "scene/EntityManager.h"
#include "scene/Mesh.h"

typedef Mesh<EntityManager::MeshVertex, 274> EntityMesh;

// A square from (x0, y0) to (x1, y1) in the plane z, facing -z (front faces clockwise as seen
// from the origin looking along +z).
inline void makeQuad(EntityMesh& mesh, float x0, float y0, float x1, float y1, float z)
{
    const float corners[4][2] = {{x0, y1}, {x1, y1}, {x0, y0}, {x1, y0}};
    for (int i = 0; i < 4; ++i) {
        VertexPointers* v = mesh.getVertex(i);
        v->position[0] = corners[i][0];
        v->position[1] = corners[i][1];
        v->position[2] = z;
        v->normal[0] = 0.0f;
        v->normal[1] = 0.0f;
        v->normal[2] = -1.0f;
        v->texCoords[0] = i & 1 ? 1.0f : 0.0f;
        v->texCoords[1] = i & 2 ? 1.0f : 0.0f;
    }
    mesh.vertexCount() = 4;
    mesh.addTriangle(0, 1, 2);
    mesh.addTriangle(1, 3, 2);
    mesh.updateBounds();
}
