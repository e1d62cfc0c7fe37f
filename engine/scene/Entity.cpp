// Entities: attaching meshes, bounds and cell range, drawing at once, clearing.
#include "scene/Entity.h"

#include "core/CrashTrace.h"
#include "render/SwapChain.h"
#include "scene/Physics.h"
#include "scene/PhysicsManager.h"
#include "scene/Shadow.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <windows.h>

#include <new>

TRACE_FILE(L"scene/Entity.cpp");

namespace {

// Centre, axes and half extents equal.
bool sameBox(const OrientedBox& a, const OrientedBox& b)
{
    // Exact comparison without tolerance: the smallest change in any component counts as a move,
    // and so does a NaN.
    return a.center.x == b.center.x && a.center.y == b.center.y && a.center.z == b.center.z && a.axis1.x == b.axis1.x
           && a.axis1.y == b.axis1.y && a.axis1.z == b.axis1.z && a.axis2.x == b.axis2.x && a.axis2.y == b.axis2.y
           && a.axis2.z == b.axis2.z && a.axis3.x == b.axis3.x && a.axis3.y == b.axis3.y && a.axis3.z == b.axis3.z
           && a.half1 == b.half1 && a.half2 == b.half2 && a.half3 == b.half3;
}

} // namespace

// A null view leaves the manager null; addMesh and the shadow and physics creators then return
// null.
EntityManager::Entity::Entity(D3D::Device::SwapChain* view, int owner)
    : Entity(view ? view->entities : nullptr)
{
    ownerValue = owner;
}

// The entity is not in the scene's list yet; the first successful addMesh appends it. An all-zero
// local box stands for empty, which updateBounds tests for.
EntityManager::Entity::Entity(EntityManager* scene)
    : hidden(0), noStaticCollision(0), renderMask(0), projectionDistanceSquared(kProjectionDistanceSquared), manager(scene),
      physics(nullptr), updateCounter(0), ownerValue(-1), managerNode(nullptr), visibility(visibleFresh), changed(0),
      texProjs(2), texProjCount(0), shadow(nullptr), movedCount(0), projectionChanged(0)
{
    localBox.min.setZero();
    localBox.max.setZero();
    localBox.center.setZero();
}

// The manager must still exist here, because clear raises and lowers its flags and waits on it.
EntityManager::Entity::~Entity()
{
    clear();
    if (managerNode) {
        managerNode->unlink();
        managerNode = nullptr;
    }
    subEntities.clear(false);
}

void EntityManager::Entity::update()
{
    // Copied before updateBounds overwrites it, so the old and new boxes can be compared.
    const OrientedBox before = worldOrientedBox;
    if (updateBounds())
        changed = 1;
    ++updateCounter;
    if (!sameBox(before, worldOrientedBox)) {
        ++movedCount;
        projectionChanged = 1;
        // Aimed only after the bounds are recomputed, so the shadow sees the new box.
        if (shadow)
            shadow->aim();
    }
}

EntityManager::Shadow* EntityManager::Entity::createShadow(float maxDistance, float top, float depth, float fadeRange,
                                                          float apexHeight, int shadeLevel, int quality)
{
    // The parameters count only when a shadow is made; a later call with other values returns the
    // existing shadow unchanged.
    if (!shadow && manager && manager->getShadowManager())
        shadow = new (std::nothrow)
            Shadow(this, maxDistance, top, depth, fadeRange, apexHeight, shadeLevel, quality);
    return shadow;
}

bool EntityManager::Entity::isSkipped() const
{
    if (hidden)
        return true;
    D3D::Device* device = D3D::getDevice();
    // With an entity mask of 6 and a device mask of 2, the shared bit 2 skips the entity. A mask
    // of 0 never skips, and without a device only hidden counts.
    return device && (renderMask & device->renderMask) != 0;
}

EntityManager::Physics* EntityManager::Entity::createPhysics(float mass)
{
    PhysicsManager* simulation = manager ? manager->physics : nullptr;
    // An existing component comes back with its old mass; the mass passed in is then ignored.
    if (!simulation || simulation->rigidBodiesLeft <= 0 || physics)
        return physics;
    physics = new (std::nothrow) Physics(this, simulation, mass);
    return physics;
}

EntityManager::Physics* EntityManager::Entity::createPhysics(float mass, int kind)
{
    PhysicsManager* simulation = manager ? manager->physics : nullptr;
    if (!simulation || !simulation->getSimulator())
        return nullptr;
    // The kind is written only to a component made here; an existing one keeps its own.
    if (!physics && simulation->rigidBodiesLeft > 0) {
        physics = new (std::nothrow) Physics(this, simulation, mass);
        if (physics)
            physics->kind = kind;
    }
    return physics;
}

bool EntityManager::Entity::isMoving() const
{
    // A physics component decides alone; the moved flags of sub-entities are then not looked at.
    if (physics)
        return physics->atRest == 0;
    for (SCList<SubEntity>::Node* n = subEntities.getHead(); n; n = n->next)
        if (n->element->moved)
            return true;
    return false;
}

EntityManager::SubEntity* EntityManager::Entity::addMesh(SourceMesh& mesh, bool ownMatrix, bool mergeBounds,
                                                          bool takeTree, bool forceNew, ShaderCallback shader,
                                                          DrawCallback draw)
{
    TRACE_HERE();
    if (!manager)
        return nullptr;
    // A stored mesh found by name is shared, and the geometry and takeTree passed in are then not
    // used. Callers whose mesh differs under the same name need forceNew.
    StoredMesh* stored = forceNew ? nullptr : StoredMesh::find(mesh.getName());
    bool created = false;
    if (!stored) {
        stored = new (std::nothrow) StoredMesh(&mesh, takeTree);
        if (!stored)
            return nullptr;
        created = true;
    }
    // Remembers whether this call added the entity to the list, so that a failure below removes it
    // only in that case.
    const bool joined = managerNode == nullptr;
    if (joined) {
        managerNode = manager->entities.append(this);
        if (!managerNode) {
            if (created)
                delete stored;
            return nullptr;
        }
    }
    // The sub-entity places itself at the cells of its mesh box alone.
    const OctreeSector cells = *this;
    SubEntity* sub = new (std::nothrow) SubEntity(this, stored, shader, draw, ownMatrix);
    // A sub-entity without its mesh use or its owner node is only half attached and is discarded
    // as a failure.
    if (!sub || !sub->meshUse || !sub->ownerNode) {
        delete sub;
        // Only a stored mesh made by this call and left without uses is deleted; one found by name
        // may serve other entities.
        if (created && stored->uses == 0)
            delete stored;
        static_cast<OctreeSector&>(*this) = cells;
        if (joined) {
            managerNode->unlink();
            managerNode = nullptr;
        }
        return nullptr;
    }
    // Every sub-entity of a placed entity sits at the entity's cells.
    if (cells.isPlaced()) {
        static_cast<OctreeSector&>(*this) = cells;
        SubEntity::Octree::place(sub->meshUse->octree, sub, cells);
    }
    // Own-matrix parts stay out of the local box because updateBounds adds their current box on
    // every run; merged here, their starting place would remain in the bounds for good.
    if (!ownMatrix && mergeBounds) {
        bbox3d b;
        b.setFromOBB(stored->box);
        localBox.merge(b);
    }
    return sub;
}

// Meshes attached with forceNew can repeat a name, and then only the earliest in list order is
// found.
EntityManager::SubEntity* EntityManager::Entity::findSubEntity(const String& meshName) const
{
    for (SCList<SubEntity>::Node* n = subEntities.getHead(); n; n = n->next) {
        StoredMesh* stored = n->element->getStoredMesh();
        if (stored && stringsEqual(stored->name, meshName))
            return n->element;
    }
    return nullptr;
}

bool EntityManager::Entity::updateBounds()
{
    vec3d lo = localBox.min, hi = localBox.max;
    bool movedAny = false;
    for (SCList<SubEntity>::Node* n = subEntities.getHead(); n; n = n->next) {
        SubEntity* sub = n->element;
        if (!sub->ownMatrix)
            continue;
        // Has to run before the moved flag and the box are read. It stands apart from the test
        // below so that every own-matrix part is refreshed, even after one has already moved.
        sub->updateOwnMatrix();
        movedAny = movedAny || sub->moved;
        bbox3d b;
        b.setFromOBB(sub->box);
        // All zeros means nothing has been gathered yet, so the first box replaces the range.
        // Merging a box from 5 to 6 would otherwise stretch it to 0 to 6 and pull in the origin.
        if (lo.x == 0.0f && lo.y == 0.0f && lo.z == 0.0f && hi.x == 0.0f && hi.y == 0.0f && hi.z == 0.0f) {
            lo = b.min;
            hi = b.max;
        } else {
            lo.minimize(b.min);
            hi.maximize(b.max);
        }
    }
    // The gathered range is in entity space; the world matrix turns it into an oriented box, and
    // the axis-aligned box around that selects the octree cells.
    worldOrientedBox.setFromCorners(worldMatrix, lo, hi);
    worldBox.setFromOBB(worldOrientedBox);
    const OctreeSector cells = OctreeSector::fromBox(worldBox);
    // While the entity stays within the same cells, the octrees are left untouched, which keeps
    // small moves cheap.
    if (!cells.equals(*this)) {
        static_cast<OctreeSector&>(*this) = cells;
        for (SCList<SubEntity>::Node* n = subEntities.getHead(); n; n = n->next)
            if (n->element->meshUse)
                SubEntity::Octree::place(n->element->meshUse->octree, n->element, *this);
    }
    return movedAny;
}

// Tests neither hidden nor the render mask, so the caller decides whether the entity should
// appear. The shadowsAllowed flag matters only together with projectionPass.
void EntityManager::Entity::drawNow(bool projectionPass, bool shadowsAllowed)
{
    TRACE_HERE();
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    // Scaled world matrices would otherwise change the length of the normals and with it the
    // lighting.
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    for (SCList<SubEntity>::Node* n = subEntities.getHead(); n; n = n->next) {
        StoredMesh* stored = n->element->getStoredMesh();
        if (!stored)
            continue;
        stored->bind();
        n->element->draw();
    }
    device->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    if (projectionPass && manager)
        manager->renderProjections(shadowsAllowed, this);
}

void EntityManager::Entity::clear()
{
    TRACE_HERE();
    if (manager) {
        // Deleting is raised before busy is read: a triangle query that starts now returns at
        // once, one already running is waited for.
        manager->deleting = 1;
        // A full fence: without it the processor could read busy before the raised flag is visible
        // to the query's thread, and both sides could go ahead.
        MemoryBarrier();
        while (manager->triangleQueryBusy)
            Sleep(1);
        // The physics component is deleted below, so a running simulation step has to finish
        // first.
        if (physics && manager->physics)
            manager->physics->waitForStep();
    }
    worldOrientedBox.reset();
    localBox.min.setZero();
    localBox.max.setZero();
    localBox.center.setZero();
    setNotPlaced();
    hidden = 0;
    renderMask = 0;
    updateCounter = 0;
    visibility = visibleFresh;
    while (SCList<SubEntity>::Node* n = subEntities.getHead()) {
        SubEntity* sub = n->unlink();
        // The node has just been taken out of the list, so the sub-entity must not keep pointing
        // to it while it is destroyed.
        sub->ownerNode = nullptr;
        delete sub;
    }
    // Projection entries hold pointers to slots that lead back to this entity. The slot is set to
    // null so that an entry does not reach the entity after clearing; this needs the old
    // texProjCount, which is reset only afterwards.
    for (int i = 0; i < texProjCount; ++i) {
        EntityTexProj* element = texProjs.at(i);
        ProjectionEntry* entry = element ? element->entry : nullptr;
        if (!entry)
            continue;
        for (int k = 0; k < entry->count; ++k) {
            EntityTexProj** slot = entry->reached.at(k);
            if (slot && *slot && (*slot)->entity == this) {
                *slot = nullptr;
                // One slot per entry is cleared, the first that leads to this entity.
                break;
            }
        }
    }
    texProjCount = 0;
    delete shadow;
    shadow = nullptr;
    delete physics;
    physics = nullptr;
    // Lowered last, so triangle queries stay turned away until the sub-entities, shadow and
    // physics are gone.
    if (manager)
        manager->deleting = 0;
}
