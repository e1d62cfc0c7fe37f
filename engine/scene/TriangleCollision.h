// The static triangles that moving bodies collide with: for every query box of the kit, the
// terrain's and the scene's triangles inside it, in process-wide buffers refilled per query.
#pragma once

#include <stdint.h>

#include "core/BoundingBox.h"
#include "core/DynArray.h"
#include "core/Matrix.h"
#include "scene/MeshTools.h"
#include "scene/PhysicsKit.h"

class EntityManager;

class TriangleCollision
{
public:
    // Appends the triangles of one source inside queryBox.
    typedef void (*Source)(EntityManager* scene);

    // The kit's query: refills the buffers with the terrain's triangles, then the scene's; the
    // storage stays valid until the next query. Returns the triangle count.
    static int query(EntityManager* scene, const vec3d& min, const vec3d& max, const vec3d** vertices,
                     const PhysicsKit::Triangle** triangles);
    // One triangle in world space.
    static void addTriangle(const vec3d& a, const vec3d& b, const vec3d& c);
    // The triangles of a mesh's tree inside the query box, placed by the draw matrix (row
    // vectors); inverse is the draw matrix's inverse.
    static void addTreeTriangles(const MeshTools::BinaryTiangleTree* root, const matrix3d& draw,
                                 const matrix3d& inverse);
    // True when the boxes overlap on every axis (touching counts).
    static bool overlaps(const bbox3d& a, const bbox3d& b);
    // Frees the buffers' storage.
    static void clearBuffers();

    // The terrain's source runs first, then the scene's (the entity manager's query).
    static Source terrainSource;
    static Source sceneSource;

    static DynArray<int> candidates;
    static DynArray<PhysicsKit::Triangle> triangles;
    static DynArray<vec3d> vertices;
    static int32_t triangleCount;
    static int32_t vertexCount;
    static bbox3d queryBox;
    static int32_t minimumLevel;
};
