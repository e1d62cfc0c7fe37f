// Static entities: octree placement, the near/far switch after camera moves, the far drawing for
// the horizon and the box query.
#include "scene/StaticEntityManager.h"

#include "core/Camera.h"
#include "core/CrashTrace.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "render/SwapChain.h"
#include "scene/Entity.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <cfloat>
#include <cmath>

// Keeps a view's static entities in an octree and switches each between a detailed and a far form.
// After enough camera movement, update walks the tree, creating detail handles for near entities
// and releasing those of far ones in the nodes it reaches; renderFar then draws the type's shared
// far model for entities without a handle. Both judge distance from lastUpdatePosition, which
// keeps the two forms in step. update and the destructor walk with the one member stack, so such
// walks must not nest, while renderNode and collectFrom recurse.
TRACE_FILE(L"scene/StaticEntityManager.cpp");

namespace {

// Ground circles (x, z) of the two centres overlap.
bool circlesOverlap(const vec3d& a, float ra, const vec3d& b, float rb)
{
    // Height is ignored. Squares are compared to avoid a root, and circles that only touch do not
    // count: radii 3 and 2 at distance 5 give 25 < 25, which is false.
    const float dx = a.x - b.x;
    const float dz = a.z - b.z;
    const float r = ra + rb;
    return dx * dx + dz * dz < r * r;
}

// An entity without a type gets radius 0 and is treated as a point.
float radiusOf(StaticEntity& entity)
{
    StaticEntityManager::Type* type = entity.getType();
    return type ? type->baseSize() * entity.scale : 0.0f;
}

} // namespace

StaticEntityManager::LodSpriteSector::~LodSpriteSector()
{
    // spriteCount, not the array's capacity, tells which slots hold sprites.
    for (int i = 0; i < spriteCount; ++i)
        delete *sprites.at(i);
}

bool StaticEntityManager::EntityList::append(StaticEntity* entity)
{
    // Asks for the slot just past the last used one. count rises only after the store, so a failed
    // append leaves the list as it was.
    StaticEntity** slot = items.at(count);
    if (!slot)
        return false;
    *slot = entity;
    ++count;
    return true;
}

SCList<StaticEntityManager::Type>& StaticEntityManager::getTypes()
{
    // Never freed: the list must not delete the types at exit.
    static SCList<Type>* list = new SCList<Type>();
    return *list;
}

// With FLT_MAX as the last position the squared distance overflows to infinity, so the first
// update passes the movement test wherever the camera starts.
StaticEntityManager::StaticEntityManager(D3D::Device::SwapChain* owner)
    : view(owner), stack(128), root(nullptr), lastUpdatePosition(FLT_MAX, FLT_MAX, FLT_MAX), horizonChanged(0)
{
}

StaticEntityManager::~StaticEntityManager()
{
    TRACE_HERE();
    int depth = 0;
    if (root && stack.at(0)) {
        *stack.at(depth++) = root;
        while (depth > 0) {
            Octree* node = *stack.at(--depth);
            // Entities still in the tree must be alive here, because releaseDetail is a virtual
            // call on them. This has to come before the octree is deleted, as the tree is the way
            // to reach them.
            for (SCList<StaticEntity>::Node* e = node->items.getHead(); e; e = e->next) {
                StaticEntity* entity = e->element;
                if (entity->detail)
                    entity->releaseDetail(entity->detail);
                entity->detail = 0;
            }
            for (Octree* child : node->children)
                if (child && stack.at(depth))
                    *stack.at(depth++) = child;
        }
    }
    delete root;
    root = nullptr;
    getTypes().clear(false);
}

bool StaticEntityManager::addEntity(StaticEntity* entity)
{
    if (!entity)
        return false;
    // The box is a cube around the position: base size 3 at scale 2 reaches 6 units each way. It
    // is computed only here, so an entity that is moved or rescaled should be removed and added
    // again.
    const float r = radiusOf(*entity);
    bbox3d box;
    box.min.set(entity->position.x - r, entity->position.y - r, entity->position.z - r);
    box.max.set(entity->position.x + r, entity->position.y + r, entity->position.z + r);
    return Octree::place(root, entity, OctreeSector::fromBox(box));
}

void StaticEntityManager::removeEntity(StaticEntity* entity)
{
    if (!entity || !entity->octreeNode)
        return;
    // Released while the entity is still placed; once it is out of the tree, update no longer
    // visits it.
    if (entity->detail)
        entity->releaseDetail(entity->detail);
    entity->detail = 0;
    Octree::remove(root, entity);
}

bool StaticEntityManager::isNear(StaticEntity& entity, const vec3d& point)
{
    // Tested before the type, so a forced entity counts as near even without one.
    if (entity.forcedDetail == StaticEntity::kKeepDetail)
        return true;
    Type* type = entity.getType();
    if (!type)
        return false;
    const float dx = entity.position.x - point.x;
    const float dz = entity.position.z - point.z;
    // nearRange has two meanings: a value of 100 reaches 10 units for a circle, where it is a
    // squared radius, but 100 units along each axis for a square.
    if (type->shape == Type::circle)
        return dx * dx + dz * dz < type->nearRange;
    return std::fabs(dx) < type->nearRange && std::fabs(dz) < type->nearRange;
}

void StaticEntityManager::update()
{
    if (!root || !view)
        return;
    const vec3d& camera = view->camera.position;
    const float radius = view->camera.viewDistance;
    const float step = 0.01f * radius;
    // With a view distance of 1000 the step is 10, so a move of 10 units or less since the last
    // pass changes nothing. A slow camera still gets there, because the stored position changes
    // only when a pass runs.
    if (vec3d::distanceSquared(camera, lastUpdatePosition) <= step * step)
        return;
    lastUpdatePosition = camera;
    horizonChanged = 1;

    int depth = 0;
    if (!stack.at(0))
        return;
    *stack.at(depth++) = root;
    while (depth > 0) {
        Octree* node = *stack.at(--depth);
        if (!circlesOverlap(node->box.center, node->box.radius, camera, radius))
            continue;
        for (SCList<StaticEntity>::Node* e = node->items.getHead(); e; e = e->next) {
            StaticEntity* entity = e->element;
            if (isNear(*entity, lastUpdatePosition)) {
                // A createDetail that returned 0 is tried again on the next pass that reaches the
                // entity.
                if (!entity->detail)
                    entity->detail = entity->createDetail();
            } else if (entity->detail) {
                entity->releaseDetail(entity->detail);
                entity->detail = 0;
            }
        }
        for (Octree* child : node->children)
            if (child && stack.at(depth))
                *stack.at(depth++) = child;
    }
}

void StaticEntityManager::renderFar(const vec3d& target, Camera& camera)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!root || !d3d)
        return;
    TRACE_HERE();
    // Works on a copy, so moving plane 0 to the target leaves the camera's own frustum unchanged.
    ViewFrustrum frustum = camera.worldFrustum;
    if (frustum.count > 0)
        frustum.planes[0].setNormalPoint(frustum.planes[0].normal, target);
    const matrix3d identity;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    // World matrices may contain scale, which would change the length of the normals and with it
    // the lighting.
    d3d->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    // The range comes from the manager's own view when there is one, so a different camera passed
    // in does not change how far entities are drawn.
    renderNode(root, camera.position, view ? view->camera.viewDistance : camera.viewDistance, frustum);
    d3d->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

void StaticEntityManager::renderNode(Octree* node, const vec3d& camera, float radius, const ViewFrustrum& frustum)
{
    // The cheap circle test comes first; a rejected node drops its whole subtree.
    if (!circlesOverlap(node->box.center, node->box.radius, camera, radius)
        || ViewFrustrum::testBox(node->box, frustum) == Relation::Outside)
        return;
    for (SCList<StaticEntity>::Node* e = node->items.getHead(); e; e = e->next) {
        StaticEntity* entity = e->element;
        if (entity->detail)
            continue;
        const float r = radiusOf(*entity);
        if (!circlesOverlap(entity->position, r, camera, radius))
            continue;
        bbox3d box;
        box.min.set(entity->position.x - r, entity->position.y - r, entity->position.z - r);
        box.max.set(entity->position.x + r, entity->position.y + r, entity->position.z + r);
        box.updateCenter();
        box.updateRadius();
        // Uses the point of the last update, not the current camera, so an entity does not change
        // form between passes. A near entity whose detail could not be made is not drawn here
        // either.
        if (ViewFrustrum::testBox(box, frustum) == Relation::Outside || isNear(*entity, lastUpdatePosition))
            continue;
        drawFar(*entity);
    }
    for (Octree* child : node->children)
        if (child)
            renderNode(child, camera, radius, frustum);
}

void StaticEntityManager::drawFar(StaticEntity& entity)
{
    Type* type = entity.getType();
    if (!type || !type->farEntity)
        return;
    IDirect3DDevice9* d3d = D3D::Device::device;
    matrix3d placement;
    entity.getMatrix(placement);
    for (SCList<EntityManager::SubEntity>::Node* n = type->farEntity->subEntities.getHead(); n; n = n->next) {
        EntityManager::SubEntity* sub = n->element;
        EntityManager::StoredMesh* mesh = sub->getStoredMesh();
        if (!mesh)
            continue;
        matrix3d world;
        // Combines the sub-entity's matrix with the entity's placement, which lets one far model
        // serve every entity of the type.
        world.multiply(*sub->drawMatrix, placement);
        const bool blocks = sub->stateBlocks.isRecorded();
        if (blocks)
            sub->stateBlocks.begin();
        d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
        mesh->bind();
        mesh->drawTriangles();
        if (blocks)
            sub->stateBlocks.end();
    }
}

bool StaticEntityManager::collectInBox(const OrientedBox& box, EntityList& list)
{
    // Only the count is reset, so a reused list keeps its storage; entries beyond count are stale.
    list.count = 0;
    collectFrom(root, box, list);
    // The types' trees belong to no single view, so a query through any manager includes them.
    for (SCList<Type>::Node* t = getTypes().getHead(); t; t = t->next)
        collectFrom(t->element->octree, box, list);
    return list.count > 0;
}

void StaticEntityManager::collectFrom(Octree* node, const OrientedBox& box, EntityList& list)
{
    // Covers an empty tree, a type without an octree and absent children alike.
    if (!node)
        return;
    OrientedBox nodeBox;
    nodeBox.setFromBBox(node->box);
    if (!OrientedBox::intersects(nodeBox, box))
        return;
    // Only the node's box is tested, not each entity, so the result holds candidates that may lie
    // outside the query box.
    for (SCList<StaticEntity>::Node* e = node->items.getHead(); e; e = e->next)
        list.append(e->element);
    for (Octree* child : node->children)
        collectFrom(child, box, list);
}
