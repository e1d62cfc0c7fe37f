// The scene's linked projection pass: projections linked to the sub-entities they fall on,
// each link holding the indices of the covered triangles in the shared index pools, kept up to
// date only where an entity or a projection changed, and drawn once more under the projection.
#include "scene/EntityManager.h"

#include "core/CrashTrace.h"
#include "core/ViewFrustrum.h"
#include "render/Device.h"
#include "scene/Entity.h"
#include "scene/MeshTools.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <new>

// Keeps one link per pair of projection and receiving sub-entity, and redraws only the triangles
// that the projection covers. updateProjections() refreshes or deletes existing links, then
// gatherReceivers() adds missing ones, still without triangles; a later updateProjections()
// collects those. drawProjections() goes through the links by projection, and drawProjectionLink()
// lends the link's indices to the stored mesh for one draw. A link sits in two lists, and its
// destructor leaves both, so it can be deleted from either side.
TRACE_FILE(L"scene/EntityManagerLinks.cpp");

namespace {

// Vertices a receiving mesh may have: its indices must fit 16 bits.
const int kMaxReceiverVertices = 8192;

// Keeps the pair unique: a second link would draw the same projection twice on one mesh.
bool linkedTo(const EntityManager::SubEntity* sub, const EntityManager::ProjectionEntry* entry)
{
    for (SCList<EntityManager::ProjectionLink>::Node* n = sub->projectionLinks.getHead(); n; n = n->next)
        if (n->element->entry == entry)
            return true;
    return false;
}

} // namespace

EntityManager::ProjectionLink::~ProjectionLink()
{
    range.release();
    // Either node is null when gatherReceivers() could not finish linking.
    if (entryNode)
        entryNode->unlink();
    if (subEntityNode)
        subEntityNode->unlink();
}

EntityManager::ProjectionEntry::~ProjectionEntry()
{
    // Ends because each link's destructor takes its node out of this list.
    while (SCList<ProjectionLink>::Node* n = links.getHead())
        delete n->element;
}

void EntityManager::updateProjections()
{
    TRACE_HERE();
    D3D::Device* engine = D3D::getDevice();
    const int deviceMask = engine ? engine->renderMask : 0;
    uint16_t* scratch = TextureProj::IndexRange::scratch();
    ViewFrustrum planes;
    for (SCList<Entity>::Node* en = entities.getHead(); en; en = en->next) {
        Entity* e = en->element;
        e->projectionPass();
        for (SCList<SubEntity>::Node* sn = e->subEntities.getHead(); sn; sn = sn->next) {
            SubEntity* sub = sn->element;
            SCList<ProjectionLink>::Node* next = nullptr;
            for (SCList<ProjectionLink>::Node* ln = sub->projectionLinks.getHead(); ln; ln = next) {
                // Read first, because the link may be deleted below.
                next = ln->next;
                ProjectionLink* link = ln->element;
                TextureProj* p = link->entry->projection;
                if (!p->applyDuringMaskedPasses && deviceMask != 0)
                    continue;
                if (!e->projectionChanged && !p->changed)
                    continue;
                // A copy, since the planes are moved into the mesh's space below while the
                // projection's own frustum must stay in world space for the next receiver.
                planes = p->frustum;
                if (!p->disabled) {
                    matrix3d inverseWorld;
                    // Moving the few planes back through the inverse draw matrix saves moving
                    // every vertex into world space.
                    inverseWorld.setInverseOf(*sub->drawMatrix);
                    // m44 is 1 in a parallel projection and 0 in a perspective one, which takes
                    // the other path.
                    if (p->projection.m44 == 1.0f)
                        ViewFrustrum::transform(inverseWorld, planes);
                    else
                        p->frustumInSpace(inverseWorld, planes);
                }
                StoredMesh* stored = sub->getStoredMesh();
                int count = 0, checksum = 0;
                if (stored && stored->boneAnim) {
                    // A skinned mesh moves its vertices: it receives as a whole.
                    if (ViewFrustrum::testOBB(sub->box, planes) != Relation::Outside) {
                        // Marks the whole mesh. Collected counts are indices, three per triangle,
                        // so two triangles give 6 and a real count is never 1.
                        count = 1;
                        checksum = 1;
                    }
                } else if (stored) {
                    MeshTools::collectTriangles(stored->triangleTree, planes, scratch,
                                                TextureProj::IndexRange::maxIndices, count, checksum,
                                                p->skipFacingAway != 0);
                }
                // Also reached when the sub-entity has no stored mesh. If the projection falls on
                // it again, gatherReceivers() makes a new link.
                if (count == 0) {
                    delete link;
                    continue;
                }
                // Triangles (0,1,2) and (2,1,3) sum to 9; while the sum stays 9 the range is kept
                // and no indices are copied.
                if (checksum == link->range.stamp)
                    continue;
                if (count == 1) {
                    link->range.release();
                    link->wholeMesh = 1;
                } else {
                    // More indices than a range holds: no range, tried again by later passes.
                    link->range.fill(count, checksum);
                    link->wholeMesh = 0;
                }
            }
        }
        // Cleared only after all of the entity's sub-entities have seen it. The projection's own
        // flag is left set, as gatherReceivers() still reads it.
        e->projectionChanged = 0;
    }
    gatherReceivers();
}

void EntityManager::gatherReceivers()
{
    TRACE_HERE();
    D3D::Device* engine = D3D::getDevice();
    const int deviceMask = engine ? engine->renderMask : 0;
    for (SCList<ProjectionEntry>::Node* pn = projections.getHead(); pn; pn = pn->next) {
        ProjectionEntry* entry = pn->element;
        TextureProj* p = entry->projection;
        // Only projections that changed look for new receivers; the links of the others stay as
        // they are.
        if (!p->changed || p->disabled)
            continue;
        auto link = [this, entry, p, deviceMask](SubEntity* sub) {
            Entity* e = sub->owner;
            StoredMesh* stored = sub->getStoredMesh();
            if ((deviceMask != 0 && e->renderMask != 0) || e->hidden || sub->hidden || sub->noProjections || !stored)
                return;
            if (stored->vertexCount > kMaxReceiverVertices || e == p->excludedEntity)
                return;
            // A named entity replaces the box test: all others are refused, and it is taken
            // without testing its box.
            if (p->onlyEntity ? p->onlyEntity != e
                              : ViewFrustrum::testOBB(e->worldOrientedBox, p->frustum) == Relation::Outside)
                return;
            if (linkedTo(sub, entry))
                return;
            ProjectionLink* created = new (std::nothrow) ProjectionLink(entry, sub);
            if (!created)
                return;
            // If either list refuses the link, entryNode is null and the link is deleted, so none
            // is ever left in just one list.
            created->subEntityNode = sub->projectionLinks.append(created);
            created->entryNode = created->subEntityNode ? entry->links.append(created) : nullptr;
            if (!created->entryNode)
                delete created;
        };
        for (SCList<MeshUse>::Node* un = meshUses.getHead(); un; un = un->next)
            SubEntity::Octree::drawVisible(un->element->octree, false, p->frustum, link);
    }
}

void EntityManager::drawProjections()
{
    TRACE_HERE();
    IDirect3DDevice9* device = D3D::Device::device;
    D3D::Device* engine = D3D::getDevice();
    if (!device || !engine)
        return;
    // Only the stencil is cleared; the colour and depth arguments are ignored.
    device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0);
    // The test is prepared but left off. With every operation on KEEP, a draw that enables it
    // reads the stencil without changing it.
    device->SetRenderState(D3DRS_STENCILENABLE, FALSE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILREF, 2);
    device->SetRenderState(D3DRS_STENCILMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_STENCILWRITEMASK, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(engine->defaultCullMode));
    for (SCList<ProjectionEntry>::Node* pn = projections.getHead(); pn; pn = pn->next) {
        TextureProj* p = pn->element->projection;
        if (p->disabled)
            continue;
        for (SCList<ProjectionLink>::Node* ln = pn->element->links.getHead(); ln; ln = ln->next) {
            ProjectionLink* link = ln->element;
            // The visibility class comes from the last render() that classified, so this pass
            // belongs after it.
            const Entity* e = link->subEntity->owner;
            if (e->hidden || link->subEntity->hidden || e->visibility == visibleOutside)
                continue;
            drawProjectionLink(p, link);
        }
    }
}

void EntityManager::drawProjectionLink(TextureProj* projection, ProjectionLink* link)
{
    IDirect3DDevice9* device = D3D::Device::device;
    D3D::Device* engine = D3D::getDevice();
    SubEntity* sub = link->subEntity;
    StoredMesh* stored = sub->getStoredMesh();
    // A link that gatherReceivers() has just made has neither range nor whole-mesh mark and is
    // passed over here.
    if (!device || !stored || (!link->range.range && !link->wholeMesh))
        return;
    if ((engine->renderMask & sub->owner->renderMask) != 0)
        return;
    device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(engine->otherCullMode));
    // The capture must come first, as it saves the values that the shared block and the projection
    // then overwrite.
    if (TextureProj::sharedCapture && TextureProj::sharedApply) {
        TextureProj::sharedCapture->Capture();
        TextureProj::sharedApply->Apply();
    }
    projection->apply();
    // The stored mesh is shared by other sub-entities, so its own indices are kept here and put
    // back right after the draw.
    IDirect3DIndexBuffer9* ownIndices = stored->indexBuffer;
    const int ownStart = stored->startIndex;
    const int ownTriangles = stored->triangleCount;
    if (!link->wholeMesh) {
        stored->indexBuffer = link->range.getBuffer();
        stored->startIndex = link->range.getFirstIndex();
        // A range of 36 indices draws 12 triangles.
        stored->triangleCount = link->range.range ? link->range.range->count / 3 : 0;
    }
    // Must follow the swap, so that the device gets the link's index buffer.
    stored->bind();
    sub->drawProjection(projection, false);
    stored->indexBuffer = ownIndices;
    stored->startIndex = ownStart;
    stored->triangleCount = ownTriangles;
    projection->restoreStates();
    if (TextureProj::sharedCapture)
        TextureProj::sharedCapture->Apply();
    // Comes after the captured block, which was taken while the other cull mode was set.
    device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(engine->defaultCullMode));
}
