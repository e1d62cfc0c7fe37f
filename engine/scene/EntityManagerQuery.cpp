// Spatial queries of the scene: sub-entities overlapping an oriented box, the ray cast that tests
// entity boxes first and the triangles of the nearest box hits, 16 at a time, and the static
// triangles handed to the physics kit.
#include "scene/EntityManager.h"

#include "core/CrashTrace.h"
#include "core/OrientedBox.h"
#include "scene/Entity.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"
#include "scene/TriangleCollision.h"

#include <windows.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

// Walks the octrees of the scene's mesh uses to find sub-entities in a box, the nearest triangle
// on a ray and static triangles near a box. rayCast collects sub-entities whose owner's box the
// ray meets and hands them in batches to resolveCandidates, which traces their triangles and keeps
// the nearest hit in a shared Ray; rayTest adds a length limit. queryTriangles passes over mesh
// uses that findTriangleSources has not flagged, so the flags must be set first.
TRACE_FILE(L"scene/EntityManagerQuery.cpp");

vec3d EntityManager::lastHitNormal;
vec2d EntityManager::lastHitTexCoord;

namespace {

typedef EntityManager::SubEntity::Octree Octree;

// Every item of every node, nodes not pruned, through an explicit stack.
template<class Visit>
void walkAll(Octree* root, Visit visit)
{
    if (!root)
        return;
    DynArray<Octree*> stack(32);
    int depth = 0;
    *stack.at(depth++) = root;
    while (depth > 0) {
        Octree* node = *stack.at(--depth);
        for (Octree::Element* e = node->items.getHead(); e; e = e->next)
            visit(e->element);
        for (Octree* child : node->children) {
            Octree** slot = child ? stack.at(depth) : nullptr;
            // A child that gets no slot is left out with its whole subtree; depth counts only
            // filled slots, so a pop never reads an unset one.
            if (slot) {
                *slot = child;
                ++depth;
            }
        }
    }
}

// The length of the cross product is twice the area: corners (0,0,0), (1,0,0) and (0,1,0) give 1,
// not 0.5. rayCast only takes ratios or compares with zero, so the factor cancels.
float triangleArea(const vec3d& a, const vec3d& b, const vec3d& c)
{
    vec3d ab, ac, n;
    vec3d::minus(ab, b, a);
    vec3d::minus(ac, c, a);
    vec3d::cross(n, ab, ac);
    return n.length();
}

} // namespace

// Working state of one rayCast. The triangle and world matrix are copies, while texCoords still
// points at the stored mesh's array, which must stay alive until the cast ends.
struct EntityManager::Ray {
    static constexpr int kCandidates = 16;
    struct Candidate {
        float distance;
        SubEntity* sub;
    };

    vec3d origin;
    vec3d direction;
    int minLevel;
    float best;
    Candidate candidates[kCandidates];
    int count;
    // The best hit so far.
    SubEntity* hit;
    vec3d worldHit;
    vec3d meshHit;
    triangle3dex triangle;
    matrix3d world;
    const vec2d* texCoords;
    int vertexCount;
};

// Each call refills the member array queryResults from index 0, so a result lasts only until the
// next query. Only the first count entries belong to this query; older ones may follow them.
DynArray<EntityManager::SubEntity*>& EntityManager::queryBox(const OrientedBox& box, int* count)
{
    int found = 0;
    for (SCList<MeshUse>::Node* u = meshUses.getHead(); u; u = u->next) {
        walkAll(u->element->octree, [&](SubEntity* sub) {
            OrientedBox world;
            sub->box.transform(world, sub->owner->worldMatrix);
            if (!OrientedBox::intersects(world, box))
                return;
            if (SubEntity** slot = queryResults.at(found)) {
                *slot = sub;
                ++found;
            }
        });
    }
    if (count)
        *count = found;
    return queryResults;
}

void EntityManager::resolveCandidates(Ray& ray)
{
    // Sorting lets the loop stop early, as a triangle is not met before the ray enters its box.
    // With boxes at 2, 5 and 9 and a triangle hit at 4 in the first, the other two are never
    // traced.
    std::sort(ray.candidates, ray.candidates + ray.count,
              [](const Ray::Candidate& a, const Ray::Candidate& b) { return a.distance < b.distance; });
    for (int i = 0; i < ray.count; ++i) {
        const Ray::Candidate& c = ray.candidates[i];
        if (!(c.distance < ray.best))
            break;
        SubEntity* sub = c.sub;
        StoredMesh* stored = sub->getStoredMesh();
        if (!stored || !stored->triangleTree)
            continue;
        MeshTools::MeshTrace trace;
        trace.reset(ray.best);
        const matrix3d& world = *sub->drawMatrix;
        // Default culling: only faces turned towards the ray; no or reversed culling: both sides.
        bool hit = trace.trace(world, ray.direction, ray.origin, stored->triangleTree, 1) != 0;
        // The second trace stands left of the ||, so it runs even after a hit, and its miss does
        // not cancel that hit.
        if (sub->material.cullSetting == ShaderMethod::cullNone || sub->material.cullSetting == ShaderMethod::cullOther)
            hit = trace.trace(world, ray.direction, ray.origin, stored->triangleTree, 0) != 0 || hit;
        if (!hit || !trace.hitTriangle)
            continue;
        ray.best = trace.t;
        ray.hit = sub;
        ray.worldHit = trace.worldHit;
        ray.meshHit = trace.hit;
        ray.triangle = *trace.hitTriangle;
        ray.world = world;
        ray.texCoords = stored->texCoords;
        ray.vertexCount = stored->vertexCount;
    }
    ray.count = 0;
}

// end gives only the direction: a hit beyond it still counts. On a hit, end becomes the hit point;
// on a miss, end, the outputs and the static results keep their values.
bool EntityManager::rayCast(const vec3d& origin, vec3d& end, int minLevel, float* distance, SubEntity** hit,
                            bool wantTexCoord)
{
    TRACE_HERE();
    Ray ray;
    ray.origin = origin;
    vec3d::minus(ray.direction, end, origin);
    if (ray.direction.length() <= 0.0f)
        return false;
    ray.direction.normalize();
    ray.minLevel = minLevel;
    ray.best = FLT_MAX;
    ray.count = 0;
    ray.hit = nullptr;
    ray.texCoords = nullptr;
    ray.vertexCount = 0;
    for (SCList<MeshUse>::Node* u = meshUses.getHead(); u; u = u->next) {
        walkAll(u->element->octree, [&](SubEntity* sub) {
            const Entity* e = sub->owner;
            if (e->hidden || sub->level < ray.minLevel)
                return;
            float t = 0.0f;
            // The box is the owner's, so sub-entities of one entity get the same t and only their
            // triangles decide between them.
            if (OrientedBox::intersectRay(t, e->worldOrientedBox, ray.direction, ray.origin) == 7)
                return;
            // The negated less-than also drops a NaN distance. A box no nearer than the best hit
            // cannot improve on it and takes no place in the batch.
            if (!(t < ray.best) || t < 0.0f)
                return;
            ray.candidates[ray.count].distance = t;
            ray.candidates[ray.count].sub = sub;
            // Resolving at 16 empties the batch before the next write could pass the array's end.
            // Of 20 candidates from one octree, 16 are resolved here and 4 after the walk.
            if (++ray.count == Ray::kCandidates)
                resolveCandidates(ray);
        });
        if (ray.count)
            resolveCandidates(ray);
    }
    if (!ray.hit)
        return false;

    end = ray.worldHit;
    if (distance)
        *distance = vec3d::distance(ray.origin, ray.worldHit);
    if (hit)
        *hit = ray.hit;
    vec3d::rotated(lastHitNormal, ray.triangle.normal, ray.world);
    if (wantTexCoord && ray.texCoords) {
        const triangle3dex& tri = ray.triangle;
        const float whole = triangleArea(tri.corners[0], tri.corners[1], tri.corners[2]);
        // A triangle without area would mean dividing by zero, and an index past the vertex count
        // would read outside texCoords; either way lastHitTexCoord keeps its old value.
        bool inRange = whole > 0.0f;
        for (int k = 0; k < 3; ++k)
            inRange = inRange && tri.vertices[k] < ray.vertexCount;
        if (inRange) {
            // Each corner weighs with the area of the sub-triangle opposite it.
            const float w0 = triangleArea(ray.meshHit, tri.corners[1], tri.corners[2]) / whole;
            const float w1 = triangleArea(tri.corners[0], ray.meshHit, tri.corners[2]) / whole;
            const float w2 = triangleArea(tri.corners[0], tri.corners[1], ray.meshHit) / whole;
            const vec2d& a = ray.texCoords[tri.vertices[0]];
            const vec2d& b = ray.texCoords[tri.vertices[1]];
            const vec2d& c = ray.texCoords[tri.vertices[2]];
            // A hit on corner 0 has weights 1, 0 and 0 and yields a; one at the centroid weighs
            // each corner by a third.
            lastHitTexCoord.x = a.x * w0 + b.x * w1 + c.x * w2;
            lastHitTexCoord.y = a.y * w0 + b.y * w1 + c.y * w2;
        }
    }
    return true;
}

// The target comes first here, but rayCast takes the start first. With the target 10 away, a hit
// at 12 returns 0 and one at exactly 10 counts; distance and hit are written only when 1 is
// returned.
int EntityManager::rayTest(const vec3d& target, const vec3d& start, float* distance, RayHit* hit)
{
    vec3d end = target;
    float d = 0.0f;
    if (!rayCast(start, end, INT_MIN, &d, nullptr, false))
        return 0;
    // Only what lies between the start and the target counts.
    if (d > vec3d::distance(start, target))
        return 0;
    if (distance)
        *distance = d;
    if (hit) {
        hit->position = end;
        hit->normal = lastHitNormal;
    }
    return 1;
}

void EntityManager::queryTriangles()
{
    // Busy is raised before deleting is read, and Entity::clear raises deleting before it reads
    // busy: one of the two always sees the other.
    triangleQueryBusy = 1;
    MemoryBarrier();
    if (deleting) {
        triangleQueryBusy = 0;
        return;
    }
    const bbox3d& box = TriangleCollision::queryBox;
    // The kit queries from one thread at a time (the buffers are process-wide too).
    static DynArray<Octree*> stack(128);
    for (SCList<MeshUse>::Node* u = meshUses.getHead(); u; u = u->next) {
        MeshUse* use = u->element;
        StoredMesh* stored = use->storedMesh;
        if (!use->octree || !stored || !stored->triangleTree || !use->givesTriangles)
            continue;
        Octree** root = stack.at(0);
        if (!root)
            break;
        *root = use->octree;
        int depth = 1;
        while (depth > 0) {
            Octree* node = *stack.at(--depth);
            // Skipping a node drops its children too, which relies on its box enclosing everything
            // below it.
            if (!TriangleCollision::overlaps(node->box, box))
                continue;
            for (Octree::Element* item = node->items.getHead(); item; item = item->next) {
                SubEntity* sub = item->element;
                const Entity* e = sub->owner;
                // Entities with physics take part as bodies, not as static triangles.
                if (e->hidden || e->physics || e->noStaticCollision || sub->hidden || sub->level < TriangleCollision::minimumLevel
                    || !TriangleCollision::overlaps(e->worldBox, box))
                    continue;
                const matrix3d& draw = sub->drawMatrix ? *sub->drawMatrix : e->worldMatrix;
                matrix3d inverse;
                inverse.setInverseOf(draw);
                TriangleCollision::addTreeTriangles(stored->triangleTree, draw, inverse);
            }
            for (Octree* child : node->children) {
                Octree** slot = child ? stack.at(depth) : nullptr;
                if (slot) {
                    *slot = child;
                    ++depth;
                }
            }
        }
    }
    // The barrier keeps the walk's reads ahead of the flag's fall, so a thread that sees busy at 0
    // does not meet a walk still under way.
    MemoryBarrier();
    triangleQueryBusy = 0;
}

// Flags a mesh use once one sub-entity has an owner with neither physics nor noStaticCollision,
// which ends its walk. Hidden entities and levels do not count here; queryTriangles tests those
// for each item.
bool EntityManager::findTriangleSources()
{
    static DynArray<Octree*> stack(128);
    bool any = false;
    for (SCList<MeshUse>::Node* u = meshUses.getHead(); u; u = u->next) {
        MeshUse* use = u->element;
        use->givesTriangles = 0;
        Octree** root = use->octree ? stack.at(0) : nullptr;
        if (!root)
            continue;
        *root = use->octree;
        int depth = 1;
        while (depth > 0 && !use->givesTriangles) {
            Octree* node = *stack.at(--depth);
            for (Octree::Element* item = node->items.getHead(); item && !use->givesTriangles; item = item->next)
                use->givesTriangles = item->element->owner->physics || item->element->owner->noStaticCollision ? 0 : 1;
            for (Octree* child : node->children) {
                Octree** slot = child ? stack.at(depth) : nullptr;
                if (slot) {
                    *slot = child;
                    ++depth;
                }
            }
        }
        any = any || use->givesTriangles;
    }
    return any;
}

void EntityManager::clearCollisionBuffers()
{
    TriangleCollision::clearBuffers();
}
