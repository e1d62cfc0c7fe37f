// The kit's static-triangle query: buffers, the triangle-tree walk and the sources.
#include "scene/TriangleCollision.h"

#include "core/OrientedBox.h"
#include "scene/EntityManager.h"

#include <initializer_list>

namespace {

// Collects the static triangles near a query box for the physics kit. A query stores its box in
// shared state and runs the terrain source and then the scene source, which are expected to append
// through addTriangle, directly or by way of addTreeTriangles. The tree walk tests nodes in mesh
// space and adds the triangles it meets in world space. Since box, buffers and counts are static,
// one query must finish and its result be read before the next begins.
void sceneTriangles(EntityManager* scene)
{
    scene->queryTriangles();
}

} // namespace

TriangleCollision::Source TriangleCollision::terrainSource = nullptr;
TriangleCollision::Source TriangleCollision::sceneSource = sceneTriangles;
DynArray<int> TriangleCollision::candidates(64);
DynArray<PhysicsKit::Triangle> TriangleCollision::triangles(64);
DynArray<vec3d> TriangleCollision::vertices(64);
int32_t TriangleCollision::triangleCount = 0;
int32_t TriangleCollision::vertexCount = 0;
bbox3d TriangleCollision::queryBox;
int32_t TriangleCollision::minimumLevel = 0;

// Boxes that end at x = 5 and begin at x = 5 overlap, so flat boxes around axis-aligned triangles
// are still found.
bool TriangleCollision::overlaps(const bbox3d& a, const bbox3d& b)
{
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
}

int TriangleCollision::query(EntityManager* scene, const vec3d& min, const vec3d& max, const vec3d** outVertices,
                             const PhysicsKit::Triangle** outTriangles)
{
    triangleCount = 0;
    vertexCount = 0;
    queryBox.min = min;
    queryBox.max = max;
    queryBox.updateCenter();
    queryBox.updateRadius();
    if (terrainSource)
        terrainSource(scene);
    if (sceneSource && scene)
        sceneSource(scene);
    // The data pointers are fetched only after the sources have run, because growing a buffer may
    // move its storage.
    int count = triangleCount;
    *outVertices = vertices.getData();
    *outTriangles = triangles.getData();
    // The kit reads the buffers before the next query; the counts start again then.
    triangleCount = 0;
    vertexCount = 0;
    return count;
}

void TriangleCollision::addTriangle(const vec3d& a, const vec3d& b, const vec3d& c)
{
    // All three buffers are grown before anything is written, so a failed allocation drops the
    // whole triangle and leaves the counts matching.
    if (!vertices.ensureSize(vertexCount + 3) || !triangles.ensureSize(triangleCount + 1) ||
        !candidates.ensureSize(triangleCount + 1))
        return;
    PhysicsKit::Triangle* t = triangles.at(triangleCount);
    // Vertices are not shared between triangles: the second triangle gets indices 3, 4 and 5.
    t->indices[0] = vertexCount;
    t->indices[1] = vertexCount + 1;
    t->indices[2] = vertexCount + 2;
    *candidates.at(triangleCount) = triangleCount;
    ++triangleCount;
    *vertices.at(vertexCount++) = a;
    *vertices.at(vertexCount++) = b;
    *vertices.at(vertexCount++) = c;
}

void TriangleCollision::addTreeTriangles(const MeshTools::BinaryTiangleTree* root, const matrix3d& draw,
                                         const matrix3d& inverse)
{
    if (!root)
        return;
    // The query box in the mesh's space: as an oriented box, then its axis-aligned box.
    OrientedBox world, local;
    world.setFromBBox(queryBox);
    world.half1 = (queryBox.max.x - queryBox.min.x) * 0.5f;
    world.half2 = (queryBox.max.y - queryBox.min.y) * 0.5f;
    world.half3 = (queryBox.max.z - queryBox.min.z) * 0.5f;
    world.transform(local, inverse);
    bbox3d box;
    // The box around the turned query box can be larger than it, so the walk may return extra
    // triangles near the edges. A square of half size 1 turned by 45 degrees gets half size 1.41.
    box.setFromOBB(local);

    // Kept between calls to save allocations, which also means that the walk cannot be nested.
    static DynArray<const MeshTools::BinaryTiangleTree*> stack(128);
    const MeshTools::BinaryTiangleTree** first = stack.at(0);
    if (!first)
        return;
    *first = root;
    int depth = 1;
    while (depth > 0) {
        const MeshTools::BinaryTiangleTree* node = *stack.at(--depth);
        if (!overlaps(node->box, box))
            continue;
        // A node with a triangle is treated as a leaf; its children are not visited.
        if (node->triangle) {
            vec3d corners[3];
            for (int k = 0; k < 3; ++k)
                vec3d::transform(corners[k], node->triangle->corners[k], draw);
            addTriangle(corners[0], corners[1], corners[2]);
            continue;
        }
        for (const MeshTools::BinaryTiangleTree* child : {node->left, node->right}) {
            const MeshTools::BinaryTiangleTree** slot = child ? stack.at(depth) : nullptr;
            // A missing child or a failed growth of the stack skips that branch, and the walk goes
            // on with the rest.
            if (slot) {
                *slot = child;
                ++depth;
            }
        }
    }
}

// Pointers handed out by the last query are invalid after this. The walk's own stack is kept.
void TriangleCollision::clearBuffers()
{
    candidates.freeData();
    triangles.freeData();
    vertices.freeData();
    triangleCount = 0;
    vertexCount = 0;
}
