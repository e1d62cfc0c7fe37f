// The scene of a render view: its lifetime, the per-frame update with the projection lists, the
// render passes grouped by stored mesh, the shadow-caster passes and the state blocks around a
// device reset. The spatial queries are in EntityManagerQuery.cpp.
#include "scene/EntityManager.h"

#include "core/CrashTrace.h"
#include "core/ViewFrustrum.h"
#include "render/SwapChain.h"
#include "scene/Entity.h"
#include "scene/PhysicsManager.h"
#include "scene/Shadow.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <new>

// Draws a view's entities mesh by mesh, so that the buffers of a stored mesh are bound once for
// the sub-entities that share it. update() pairs visible entities with the projections reaching
// them, and renderProjections() reads those lists later, so update() has to run first. render()
// sets each entity's visibility class, which its mesh draws, the projection pass and the
// post-render hooks then share. The shadow-caster passes ignore that class and test against the
// frustum they are given. Passes leave the device states they touch at fixed defaults, not at the
// values they found.
TRACE_FILE(L"scene/EntityManager.cpp");

// One table for all scenes, zeroed at start. Every pointer in it is tested before its call, so a
// partly filled table only drops the steps it lacks.
EntityManager::ProjectionCalls EntityManager::projectionCalls = {};

namespace {

typedef EntityManager::SubEntity::Octree Octree;

// The frustum of the view made current last, else the scene's own view.
const ViewFrustrum* currentFrustum(D3D::Device::SwapChain* view)
{
    if (D3D::Device::currentView)
        return &D3D::Device::currentView->camera.worldFrustum;
    // With neither view the result is null: render() then draws nothing, and
    // renderProjectedEntity() leaves out its box test.
    return view ? &view->camera.worldFrustum : nullptr;
}

// The default cull mode and no texture transforms on stages 0 to 2.
void resetShaderStates(IDirect3DDevice9* device)
{
    device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->defaultCullMode));
    for (DWORD stage = 0; stage < 3; ++stage)
        device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

// The sub-entity's box moved by its entity's world matrix lies outside the frustum.
bool subEntityOutside(const EntityManager::SubEntity* sub, const ViewFrustrum& frustum)
{
    OrientedBox world;
    sub->box.transform(world, sub->owner->worldMatrix);
    return ViewFrustrum::testOBB(world, frustum) == Relation::Outside;
}

bool projectionOn(TextureProj* projection)
{
    const EntityManager::ProjectionCalls& calls = EntityManager::projectionCalls;
    return calls.isOn && calls.isOn(projection);
}

// Walks the octree with an explicit stack, skipping nodes outside the frustum with their
// subtrees; visit(sub) for every item of the other nodes.
template<class Visit>
void walkInFrustum(Octree* root, const ViewFrustrum& frustum, Visit visit)
{
    // A mesh use without an octree has nothing to visit.
    if (!root)
        return;
    DynArray<Octree*> stack(32);
    int depth = 0;
    *stack.at(depth++) = root;
    while (depth > 0) {
        Octree* node = *stack.at(--depth);
        // An item of a node that only crosses the frustum may itself lie outside, so the visitors
        // test the entity's box again.
        if (ViewFrustrum::testBox(node->box, frustum) == Relation::Outside)
            continue;
        // A visitor that returns false ends the whole walk, not just this node;
        // countShadowCasters() uses that to stop at its first find.
        for (Octree::Element* e = node->items.getHead(); e; e = e->next)
            if (!visit(e->element))
                return;
        for (Octree* child : node->children) {
            // The slot is null when the stack cannot grow. That child's subtree is then left out
            // and depth stays in step with the stored nodes.
            Octree** slot = child ? stack.at(depth) : nullptr;
            if (slot) {
                *slot = child;
                ++depth;
            }
        }
    }
}

} // namespace

EntityManager::EntityManager(D3D::Device::SwapChain* owner)
    : physics(nullptr), view(owner), queryResults(16), deleting(0), triangleQueryBusy(0), shadowManager(nullptr)
{
    // Made in the body, when all members handed over through this are initialised. If memory runs
    // out physics stays null, which the destructor checks.
    physics = new (std::nothrow) PhysicsManager(this);
}

EntityManager::~EntityManager()
{
    TRACE_HERE();
    // Bodies of components deleted from here on are cut off from the simulator.
    if (physics)
        physics->shutdown();
    queryResults.freeData();
    // Goes before the entities: the entries' links also sit in lists of the sub-entities and
    // unlink themselves from there, so those lists must still exist.
    projections.clear(true);
    // Each entity unlinks itself from the list as it goes.
    while (SCList<Entity>::Node* n = entities.getHead())
        delete n->element;
    // After the entities, whose shadows leave its octree.
    delete shadowManager;
    shadowManager = nullptr;
    delete physics;
    physics = nullptr;
    // Last, so that the octrees outlive the sub-entities that were entered in them.
    meshUses.clear(true);
}

void EntityManager::addTexProj(TextureProj* projection)
{
    ProjectionEntry* entry = new (std::nothrow) ProjectionEntry(projection);
    // If the list cannot take the entry nobody owns it, so it is freed here and the projection is
    // simply not added. The list is not searched first: adding a projection twice makes two
    // entries, and removeTexProj() takes the first.
    if (entry && !projections.append(entry))
        delete entry;
}

void EntityManager::removeTexProj(TextureProj* projection)
{
    SCList<ProjectionEntry>::Node* node = projections.getHead();
    while (node && node->element->projection != projection)
        node = node->next;
    if (!node)
        return;
    ProjectionEntry* entry = node->element;
    for (SCList<Entity>::Node* n = entities.getHead(); n; n = n->next) {
        Entity* e = n->element;
        // Only the first texProjCount elements are in use; update() overwrites the later ones
        // before it counts them again.
        for (int i = 0; i < e->texProjCount; ++i) {
            EntityTexProj* element = e->texProjs.at(i);
            if (element && element->entry == entry)
                element->entry = nullptr;
        }
    }
    entry->reached.freeData();
    entry->count = 0;
    node->remove(true);
}

void EntityManager::clearProjectionLists()
{
    // Only the counts go to zero. The arrays keep their storage, so a steady scene does not
    // allocate each frame.
    for (SCList<ProjectionEntry>::Node* n = projections.getHead(); n; n = n->next)
        n->element->count = 0;
}

// Works in two steps per entity: first it collects the projections whose frustum touches the
// entity's box, then it enters pointers to those elements in the projections' reached lists.
void EntityManager::update()
{
    TRACE_HERE();
    clearProjectionLists();
    SCList<Entity>::Node* next = nullptr;
    for (SCList<Entity>::Node* n = entities.getHead(); n; n = next) {
        // Read before the hook runs, so that the loop does not depend on this node's link
        // afterwards.
        next = n->next;
        Entity* e = n->element;
        e->frame();
        // A hidden entity still gets its frame hook but enters no reached list. Its changed flag
        // stays set until the first update in which it is visible.
        if (e->hidden)
            continue;
        e->texProjCount = 0;
        for (SCList<ProjectionEntry>::Node* p = projections.getHead(); p; p = p->next) {
            TextureProj* projection = p->element->projection;
            if (!projectionOn(projection) || !projectionCalls.frustum)
                continue;
            const ViewFrustrum* frustum = projectionCalls.frustum(projection);
            if (!frustum || ViewFrustrum::testOBB(e->worldOrientedBox, *frustum) == Relation::Outside)
                continue;
            EntityTexProj* element = e->texProjs.at(e->texProjCount);
            // The array could not grow: the projections found so far are kept and the rest are
            // dropped for this frame.
            if (!element)
                break;
            element->entry = p->element;
            element->entity = e;
            ++e->texProjCount;
        }
        // Pointers are taken only now: the array may have moved while it grew.
        for (int i = 0; i < e->texProjCount; ++i) {
            // If the first and third projections reach the entity, its elements 0 and 1 hold their
            // entries, texProjCount is 2, and each of the two entries gains one pointer.
            EntityTexProj* element = e->texProjs.at(i);
            ProjectionEntry* entry = element->entry;
            EntityTexProj** slot = entry->reached.at(entry->count);
            if (slot) {
                *slot = element;
                ++entry->count;
            }
        }
        e->changed = 0;
    }
}

// All pre-render hooks run before the first draw and all post-render hooks after the last, so a
// hook never falls between two mesh batches.
void EntityManager::render(bool projectionPass, bool classify, bool shadowsAllowed)
{
    TRACE_HERE();
    IDirect3DDevice9* device = D3D::Device::device;
    const ViewFrustrum* frustum = currentFrustum(view);
    if (!device || !frustum)
        return;
    for (SCList<Entity>::Node* n = entities.getHead(); n; n = n->next) {
        Entity* e = n->element;
        // The relation is stored as a number and later compared with the Visibility values, so
        // both enums must agree: 3 inside, 4 outside, 5 crossing. Without classify the class of an
        // earlier call stays in force.
        if (classify)
            e->visibility = static_cast<int32_t>(ViewFrustrum::testOBB(e->worldOrientedBox, *frustum));
        if (!e->isSkipped() && e->visibility != visibleOutside)
            e->preRender();
    }

    // World matrices that scale would otherwise change the length of the normals and with it the
    // lighting.
    device->SetRenderState(D3DRS_NORMALIZENORMALS, TRUE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_TFACTOR);
    for (SCList<MeshUse>::Node* u = meshUses.getHead(); u; u = u->next) {
        MeshUse* use = u->element;
        StoredMesh* stored = use->storedMesh;
        if (!use->octree || !stored || !stored->vertexBuffer || !stored->indexBuffer)
            continue;
        stored->bind();
        auto draw = [frustum](SubEntity* sub) {
            const Entity* e = sub->owner;
            // Class 4 draws nothing, and class 5 tests each sub-entity's own box. Classes 3 and 10
            // draw without that test.
            if (e->visibility == visibleOutside || e->isSkipped() || sub->hidden)
                return;
            if (e->visibility == visibleCrossing && subEntityOutside(sub, *frustum))
                return;
            sub->draw();
        };
        // The draws of one mesh change no state between them.
        StateBlock::beginBatch();
        Octree::drawVisible(use->octree, false, *frustum, draw);
        StateBlock::endBatch();
    }
    resetShaderStates(device);
    device->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

    // After the meshes, since each projection draws its receivers once more over what is already
    // there.
    if (projectionPass)
        renderProjections(shadowsAllowed, nullptr);

    for (SCList<Entity>::Node* n = entities.getHead(); n; n = n->next) {
        Entity* e = n->element;
        if (!e->isSkipped() && e->visibility != visibleOutside)
            e->postRender();
    }
}

// Draws what the last update() collected. A non-null only limits the pass to that entity.
void EntityManager::renderProjections(bool shadowsAllowed, Entity* only)
{
    if (!D3D::Device::device)
        return;
    for (SCList<ProjectionEntry>::Node* p = projections.getHead(); p; p = p->next) {
        ProjectionEntry* entry = p->element;
        if (!projectionOn(entry->projection))
            continue;
        const bool isLight = projectionCalls.isLight && projectionCalls.isLight(entry->projection);
        for (int i = 0; i < entry->count; ++i) {
            EntityTexProj* element = *entry->reached.at(i);
            // The slot of a deleted entity is nulled while count stays as it was, so gaps are
            // normal here.
            if (!element || (only && element->entity != only))
                continue;
            renderProjectedEntity(*entry, *element->entity, shadowsAllowed, isLight);
        }
    }
}

void EntityManager::renderProjectedEntity(ProjectionEntry& entry, Entity& e, bool shadowsAllowed, bool isLight)
{
    if (e.visibility == visibleOutside || e.hidden)
        return;
    IDirect3DDevice9* device = D3D::Device::device;
    D3D::Device* engine = D3D::getDevice();
    TextureProj* projection = entry.projection;
    const ViewFrustrum* frustum = currentFrustum(view);
    D3D::Device::SwapChain* camera = D3D::Device::currentView ? D3D::Device::currentView : view;
    bool shadows = shadowsAllowed;
    // Squares are compared to save the root, and the limit itself still counts: an offset of (30,
    // 0, 40) gives 2500 and keeps shadows at a limit of 2500. Without a camera the caller's choice
    // stands.
    if (shadows && camera) {
        const vec3d position(e.worldMatrix.m41, e.worldMatrix.m42, e.worldMatrix.m43);
        shadows = vec3d::distanceSquared(position, camera->camera.position) <= e.projectionDistanceSquared;
    }
    const bool pointLight = isLight && projectionCalls.isPointLight && projectionCalls.isPointLight(projection);
    for (SCList<SubEntity>::Node* n = e.subEntities.getHead(); n; n = n->next) {
        SubEntity* sub = n->element;
        StoredMesh* stored = sub->getStoredMesh();
        if (sub->hidden || sub->noProjections || !stored)
            continue;
        if (e.visibility == visibleCrossing && frustum && subEntityOutside(sub, *frustum))
            continue;
        // Aiming and adding the caster come before begin and the draw, which rely on the light's
        // matrix and shadow map.
        if (isLight) {
            if (pointLight && projectionCalls.aimAt)
                projectionCalls.aimAt(projection, e.worldOrientedBox.center);
            if (shadows && projectionCalls.addCaster)
                projectionCalls.addCaster(projection, sub);
        }
        device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(engine->otherCullMode));
        if (projectionCalls.begin)
            projectionCalls.begin(projection);
        // Bound for each sub-entity, after begin has applied its state blocks.
        stored->bind();
        const bool stencil = projectionCalls.wantsStencil && projectionCalls.wantsStencil(projection);
        if (stencil)
            device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        sub->drawProjection(projection, shadows);
        if (stencil)
            device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
        if (projectionCalls.end)
            projectionCalls.end(projection);
        device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(engine->defaultCullMode));
    }
}

// Every caster comes out in one flat colour. Entities are tested against this frustum, not by
// their visibility class, so one outside the camera's view can still cast.
bool EntityManager::renderShadowCasters(const ViewFrustrum& frustum, int* allStatic)
{
    TRACE_HERE();
    IDirect3DDevice9* device = D3D::Device::device;
    int unused = 1;
    // Gives the code below one variable to write to, whether or not the caller wants the answer.
    int& still = allStatic ? *allStatic : unused;
    still = 1;
    if (!device)
        return false;
    device->SetTexture(0, nullptr);
    // Selecting argument 1, set to the texture factor, makes colour and alpha ignore texture and
    // vertex colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    int count = 0;
    for (SCList<MeshUse>::Node* u = meshUses.getHead(); u; u = u->next) {
        StoredMesh* stored = u->element->storedMesh;
        if (!stored || !stored->vertexBuffer || !stored->indexBuffer)
            continue;
        stored->bind();
        walkInFrustum(u->element->octree, frustum, [&](SubEntity* sub) {
            Entity* e = sub->owner;
            if (sub->hidden || e->hidden || ViewFrustrum::testOBB(e->worldOrientedBox, frustum) == Relation::Outside)
                return true;
            sub->drawShadow();
            // A true result means the hook changed device state, so the mesh is bound again for
            // the sub-entities that follow.
            if (e->drawShadow(sub)) {
                still = 0;
                stored->bind();
            }
            // Once the flag is 0 nothing sets it back, so later casters are not asked.
            if (still == 1 && e->isMoving())
                still = 0;
            ++count;
            return true;
        });
    }
    resetShaderStates(device);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    return count != 0;
}

// Uses the same tests as renderShadowCasters() but draws nothing. It only ever clears allStatic,
// so the caller sets it to 1 beforehand.
int EntityManager::countShadowCasters(const ViewFrustrum& frustum, const Entity* excluded, int* allStatic)
{
    int count = 0;
    for (SCList<MeshUse>::Node* u = meshUses.getHead(); u; u = u->next) {
        walkInFrustum(u->element->octree, frustum, [&](SubEntity* sub) {
            Entity* e = sub->owner;
            if (e == excluded || sub->hidden || e->hidden
                || ViewFrustrum::testOBB(e->worldOrientedBox, frustum) == Relation::Outside)
                return true;
            ++count;
            // Without allStatic only "any or none" matters, so the walk ends here and the check
            // after it ends the loop over the meshes.
            if (!allStatic)
                return false;
            if (e->isMoving())
                *allStatic = 0;
            return true;
        });
        if (!allStatic && count)
            return 1;
    }
    return count;
}

// Direct3D 9 cannot reset a device while state blocks exist, so this runs before the reset. Hidden
// sub-entities are included.
void EntityManager::releaseStateBlocks()
{
    for (SCList<Entity>::Node* n = entities.getHead(); n; n = n->next)
        for (SCList<SubEntity>::Node* s = n->element->subEntities.getHead(); s; s = s->next)
            s->element->releaseStateBlocks();
}

// Runs after a successful reset, because recording needs a working device.
void EntityManager::recordStateBlocks()
{
    for (SCList<Entity>::Node* n = entities.getHead(); n; n = n->next)
        for (SCList<SubEntity>::Node* s = n->element->subEntities.getHead(); s; s = s->next)
            s->element->updateShader();
}
