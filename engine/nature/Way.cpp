// The process-wide road network: the edge-distance query, the terrain's sinking and painting,
// the projection entries and the drawing.
#include "nature/Way.h"

#include "core/ViewFrustrum.h"
#include "render/Device.h"
#include "render/FrameStatistics.h"
#include "render/SwapChain.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace {

// Finds whether a ground point lies on a road and how deep inside its edge, and uses that answer
// to sink the terrain and paint its colours. The queries go through walk, which visits the points
// of the trees in networks; box tests drop most of the work before edgeDistance does the exact
// test. walk keeps its pending lists in the member stack, so a visitor must not start another
// walk. update links projections to pieces, and render later turns those links into index ranges
// and draws them over the roads.
bool boxesOverlap(const bbox3d& a, const bbox3d& b)
{
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
}

// Height is ignored and the borders count as inside. A point in the box may still lie beside the
// road, so a hit has to be confirmed by edgeDistance.
bool withinPiece(const bbox3d& box, float x, float z)
{
    return x >= box.min.x && x <= box.max.x && z >= box.min.z && z <= box.max.z;
}

// False as well for a missing piece and for a piece without a style, so callers can pass
// point.segment unchecked.
bool affectsTerrain(const Way::Segment* segment)
{
    return segment && segment->style && segment->style->affectsTerrain;
}

// Sinking depth at distance d inside the edge.
float sinkDepth(float d)
{
    // The ground falls from 0 at the edge to 9 at about 16.7 units in and stays level from there:
    // d = 5 gives 2.7, d = 20 gives 9. Starting at 0 keeps it joined to the ground beside the
    // road.
    return 9.0f * std::min(1.0f, 0.06f * d);
}

} // namespace

Way& Way::instance()
{
    // Built on the first call. At program exit the destructor runs clear, which hands mesh ranges
    // back to their pools, so those pools must still exist then unless the network was emptied
    // before.
    static Way way;
    return way;
}

Way::Segment::Mesh::~Mesh()
{
    if (vertices)
        vertices->pool->free(vertices);
    if (indices)
        indices->pool->free(indices);
    delete tree;
}

Way::Segment::~Segment()
{
    // Entries leave their projection record's list, then go.
    while (SCList<ProjectionEntry>::Node* node = projections.getHead()) {
        ProjectionEntry* entry = node->element;
        // The entry sits in two lists, the piece's and the record's, and the piece owns it. It has
        // to leave the record's list first, or that list would keep a pointer to a deleted entry.
        // update adds an entry to its record once, so the search can end at the first match.
        if (entry->record)
            for (SCList<ProjectionEntry>::Node* e = entry->record->entries.getHead(); e; e = e->next)
                if (e->element == entry) {
                    e->unlink();
                    break;
                }
        node->remove(true);
    }
    delete[] meshes;
}

// Clearing a branch deletes its points, whose destructors do the same for their own branches. A
// whole tree therefore goes with its root list, and the recursion is as deep as the branches nest.
Way::Point::~Point()
{
    delete segment;
    while (SCList<SCList<Point>>::Node* node = branches.getHead()) {
        node->element->clear(true);
        node->remove(true);
    }
}

// Works in the x-z plane: reject points beyond either end, find the nearest section, then measure
// to the edge lines on that section's side. Example: sections at z = 0, 10 and 20, edges at x = -4
// and 4, normal along +x. The point (-1, 9) is nearest to z = 10, falls on the left half, and both
// left edge lines give 30 / 10 = 3.
float Way::Segment::edgeDistance(float x, float z, int* inside, float* t) const
{
    if (inside)
        *inside = 0;
    if (count < 1)
        return FLT_MAX;
    const Pos* sections = centreLine.getData();
    const Pos& first = sections[0];
    const Pos& last = sections[count - 1];
    // Both products must be above 0, so a point exactly on an end section is outside. With a
    // single section the two conditions contradict each other, so such a piece covers nothing. The
    // negated form also rejects NaN. t is not written on this path; read it only when inside is 1.
    if (!((x - first.centre.x) * first.tangent.x + (z - first.centre.z) * first.tangent.z > 0.0f) ||
        !((last.centre.x - x) * last.tangent.x + (last.centre.z - z) * last.tangent.z > 0.0f))
        return FLT_MAX;
    // The nearest section: walk on while the distance keeps falling.
    auto distance2 = [&](int i) {
        const float dx = sections[i].centre.x - x, dz = sections[i].centre.z - z;
        return dx * dx + dz * dz;
    };
    int nearest = 0;
    float best = distance2(0);
    // Stops at the first section that is not nearer than the one before, so the sections must be
    // stored in order along the road. On a tie the earlier one stays.
    while (nearest + 1 < count && distance2(nearest + 1) < best) {
        ++nearest;
        best = distance2(nearest);
    }
    // t moves in whole sections, without interpolation: with 5 sections and the nearest at index 3
    // it is 3 / 4 = 0.75.
    if (t)
        *t = count > 1 ? static_cast<float>(nearest) / static_cast<float>(count - 1) : 0.0f;
    const Pos& s = sections[nearest];
    const Pos* previous = nearest > 0 ? &sections[nearest - 1] : nullptr;
    const Pos* next = nearest + 1 < count ? &sections[nearest + 1] : nullptr;
    const vec3d* E;
    const vec3d* F;
    const vec3d* G;
    // The normal points from the left edge to the right one, so a positive product means the left
    // half. F, E, G run forward along the left edge but backward along the right one; that way the
    // road's interior gives a positive cross product on both sides, and a negative one below means
    // the point is past the edge.
    if ((s.centre.x - x) * s.normal.x + (s.centre.z - z) * s.normal.z > 0.0f) {
        E = &s.left;
        F = previous ? &previous->left : nullptr;
        G = next ? &next->left : nullptr;
    } else {
        E = &s.right;
        F = next ? &next->right : nullptr;
        G = previous ? &previous->right : nullptr;
    }
    float result = FLT_MAX;
    if (F) {
        const float c1 = (x - F->x) * (E->z - F->z) - (z - F->z) * (E->x - F->x);
        if (c1 < 0.0f)
            return FLT_MAX;
        // The cross product divided by the length is the distance to the endless line through F
        // and E. Edge points that coincide give no direction and count as distance 0, which avoids
        // a division by zero.
        const float length = std::sqrt((E->x - F->x) * (E->x - F->x) + (E->z - F->z) * (E->z - F->z));
        result = std::min(result, length > 0.0f ? c1 / length : 0.0f);
    }
    if (G) {
        const float c2 = (x - E->x) * (G->z - E->z) - (z - E->z) * (G->x - E->x);
        if (c2 < 0.0f)
            return FLT_MAX;
        const float length = std::sqrt((G->x - E->x) * (G->x - E->x) + (G->z - E->z) * (G->z - E->z));
        result = std::min(result, length > 0.0f ? c2 / length : 0.0f);
    }
    if (inside)
        *inside = 1;
    return result;
}

Way::Way() : modelers(4), stack(64), modelerCount(0), lastPiece(nullptr) {}

Way::~Way()
{
    clear();
}

// The networks go while the records still exist, because a dying piece reaches its record through
// each entry. furtherA and furtherB can follow later: walk does not enter them, so update hangs no
// entries on their pieces.
void Way::clear()
{
    // Pieces take their entries out of the records as they go.
    while (SCList<SCList<Point>>::Node* node = networks.getHead()) {
        node->element->clear(true);
        node->remove(true);
    }
    projectionRecords.clear(true);
    furtherA.clear(true);
    furtherB.clear(true);
    modelers.freeData();
    modelerCount = 0;
    // lowerHeight tries this piece first, so it must not outlive the pieces deleted above.
    lastPiece = nullptr;
}

// Visits a tree without recursion: a popped list is run through from head to tail while the
// branches of its points are pushed for later, last pushed first. For a list A, B where only A has
// branches, a1 and a2, the order is A, B, a2's points, a1's points. Where roads overlap, this
// order decides which piece a query takes.
template<class Visit>
void Way::walk(Visit visit)
{
    for (SCList<SCList<Point>>::Node* network = networks.getHead(); network; network = network->next) {
        int depth = 0;
        SCList<Point>** slot = stack.at(depth);
        if (!slot)
            return;
        *slot = network->element;
        ++depth;
        while (depth > 0) {
            // The list pointer is copied out first, since the first branch pushed below reuses
            // this very slot.
            SCList<Point>* list = *stack.at(--depth);
            for (SCList<Point>::Node* node = list->getHead(); node; node = node->next) {
                for (SCList<SCList<Point>>::Node* branch = node->element->branches.getHead(); branch;
                     branch = branch->next) {
                    SCList<Point>** top = stack.at(depth);
                    // Without a slot the branch is left out, along with everything below it, and
                    // the walk goes on.
                    if (top) {
                        *top = branch->element;
                        ++depth;
                    }
                }
                visit(*node->element, node->next ? node->next->element : nullptr);
            }
        }
    }
}

void Way::lowerHeights(float grid[33][33], const bbox3d& box)
{
    // Lasts for the whole walk: where pieces meet or cross, the first one covering a grid point
    // sinks it and later ones pass it by, so no point sinks twice.
    bool done[33][33] = {};
    const float sizeX = box.getSizeX(), sizeZ = box.getSizeZ();
    walk([&](Point& point, Point*) {
        Segment* piece = point.segment;
        // This test compares heights too, unlike withinPiece, so box has to span the patch's
        // height range or a road above or below it is missed.
        if (!affectsTerrain(piece) || !boxesOverlap(piece->box, box))
            return;
        for (int j = 0; j < 33; ++j)
            for (int i = 0; i < 33; ++i) {
                const float x = box.min.x + j / 32.0f * sizeX;
                // The columns run backwards: i = 0 lies on max.z and i = 32 on min.z. Dividing by
                // 32 puts the first and last of the 33 samples on the box's borders.
                const float z = box.min.z + (32 - i) / 32.0f * sizeZ;
                if (done[j][i] || !withinPiece(piece->box, x, z))
                    continue;
                int inside = 0;
                const float d = piece->edgeDistance(x, z, &inside, nullptr);
                if (!inside)
                    continue;
                grid[j][i] -= sinkDepth(d);
                done[j][i] = true;
            }
    });
}

float Way::lowerHeight(float x, float z, float height)
{
    auto tryPiece = [&](Segment* piece, float& result) {
        if (!affectsTerrain(piece) || !withinPiece(piece->box, x, z))
            return false;
        int inside = 0;
        const float d = piece->edgeDistance(x, z, &inside, nullptr);
        if (!inside)
            return false;
        result = height - sinkDepth(d);
        // A following query that falls on the same piece is then answered without a walk.
        lastPiece = piece;
        return true;
    };
    float result = height;
    if (lastPiece && tryPiece(lastPiece, result))
        return result;
    bool found = false;
    walk([&](Point& point, Point*) {
        // walk cannot be stopped early, so after a hit the remaining points just fall through.
        // lastPiece already failed above and is not tried again.
        if (!found && point.segment != lastPiece)
            found = tryPiece(point.segment, result);
    });
    return result;
}

void Way::paintColours(uint16_t* tile, const bbox3d& box)
{
    bool done[16][16] = {};
    const float sizeX = box.getSizeX(), sizeZ = box.getSizeZ();
    walk([&](Point& point, Point* next) {
        Segment* piece = point.segment;
        // The colour is blended from this point to the next, so a piece on the last point of a
        // list paints nothing.
        if (!next || !affectsTerrain(piece) || !boxesOverlap(piece->box, box))
            return;
        for (int i = 0; i < 16; ++i)
            for (int j = 0; j < 16; ++j) {
                const float x = box.min.x + j / 15.0f * sizeX;
                const float z = box.min.z + i / 15.0f * sizeZ;
                if (done[i][j] || !withinPiece(piece->box, x, z))
                    continue;
                int inside = 0;
                float t = 0.0f;
                const float d = piece->edgeDistance(x, z, &inside, &t);
                if (!inside)
                    continue;
                done[i][j] = true;
                auto mix = [t](uint8_t a, uint8_t b) {
                    return static_cast<int>((1.0f - t) * a + t * b);
                };
                // Brings the 8-bit channels to the 5, 6 and 5 bits of the pixel. For red 200 and
                // 100 at t = 0.25 the mix is 175, and 175 >> 3 = 21.
                const int road[3] = {mix(point.colour.r, next->colour.r) >> 3,
                                     mix(point.colour.g, next->colour.g) >> 2,
                                     mix(point.colour.b, next->colour.b) >> 3};
                // The paint fades in from the edge and stops at 65 percent, so the tile's own
                // colour shows through. At d = 10, k is 0.39: an old value of 10 and a road value
                // of 30 give 10 + 7 = 17. The result stays between the two, so no channel spills
                // into its neighbour.
                const float k = 0.65f * std::min(1.0f, 0.06f * d);
                uint16_t& pixel = tile[i * 16 + j];
                const int old[3] = {(pixel >> 11) & 31, (pixel >> 5) & 63, pixel & 31};
                int out[3];
                for (int c = 0; c < 3; ++c)
                    out[c] = old[c] + static_cast<int>((road[c] - old[c]) * k);
                pixel = static_cast<uint16_t>((out[0] << 11) | (out[1] << 5) | out[2]);
            }
    });
}

int Way::isOnRoad(float x, float z)
{
    int on = 0;
    walk([&](Point& point, Point*) {
        // Once on is set no further piece may be asked, because edgeDistance starts by clearing
        // it. The style is not looked at, so pieces that leave the terrain alone count as road
        // too.
        if (on || !point.segment || !withinPiece(point.segment->box, x, z))
            return;
        point.segment->edgeDistance(x, z, &on, nullptr);
    });
    return on;
}

void Way::update()
{
    walk([&](Point& point, Point*) {
        Segment* piece = point.segment;
        if (!piece || (piece->style && !piece->style->receivesProjections))
            return;
        for (SCList<ProjectionRecord>::Node* r = projectionRecords.getHead(); r; r = r->next) {
            ProjectionRecord* record = r->element;
            // Links are only revised for projections marked as changed; the others keep the
            // entries they have.
            if (!record->projection || !record->projection->changed)
                continue;
            SCList<ProjectionEntry>::Node* existing = piece->projections.getHead();
            while (existing && existing->element->record != record)
                existing = existing->next;
            if (ViewFrustrum::testBox(piece->box, record->projection->frustum) == Relation::Outside) {
                if (existing) {
                    for (SCList<ProjectionEntry>::Node* e = record->entries.getHead(); e; e = e->next)
                        if (e->element == existing->element) {
                            // The record's node goes first, as in the Segment destructor, because
                            // the removal below deletes the entry.
                            e->unlink();
                            break;
                        }
                    existing->remove(true);
                }
            } else if (!existing) {
                ProjectionEntry* entry = new (std::nothrow) ProjectionEntry();
                if (!entry)
                    continue;
                entry->record = record;
                entry->segment = piece;
                // The piece's list becomes the owner, so it is filled before the record's. If that
                // fails, nothing owns the entry yet and it is deleted here.
                if (!piece->projections.append(entry)) {
                    delete entry;
                    continue;
                }
                record->entries.append(entry);
            }
        }
    });
}

// Uses segment.style unchecked and relies on the world transform and vertex format set by render
// before its walk.
void Way::drawPiece(Segment& segment)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    Style* style = segment.style;
    if (style->stateBlock)
        style->stateBlock->Apply();
    style->shader.applyCullMode();
    style->shader.applyTextureTransforms();
    for (int i = 0; i < segment.meshCount; ++i) {
        Segment::Mesh& mesh = segment.meshes[i];
        if (!mesh.vertices || !mesh.indices)
            continue;
        // A style has three textures: meshes 0 and 1 use their own, and all later ones share the
        // third.
        style->textures[std::min(i, 2)].bind(0);
        // The offset is in bytes, so a range starting at vertex 100 begins at 3200. It makes the
        // mesh's indices count from its own first vertex, which is why the base vertex below is 0.
        d3d->SetStreamSource(0, mesh.vertices->pool->vertexBuffer, static_cast<UINT>(mesh.vertices->start * kVertexSize),
                             kVertexSize);
        d3d->SetIndices(mesh.indices->pool->indexBuffer);
        d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(mesh.vertices->count),
                                  static_cast<UINT>(mesh.indices->start), static_cast<UINT>(mesh.indices->count / 3));
        D3D::FrameStatistics::add(mesh.indices->count / 3);
    }
    style->shader.resetStates();
}

void Way::drawProjections(Segment& segment)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    for (SCList<ProjectionEntry>::Node* node = segment.projections.getHead(); node; node = node->next) {
        ProjectionEntry& entry = *node->element;
        TextureProj* projection = entry.record ? entry.record->projection : nullptr;
        if (!projection || projection->disabled)
            continue;
        // An entry has eight slots, so a ninth mesh and those after it get no projection.
        for (int i = 0; i < segment.meshCount && i < 8; ++i) {
            Segment::Mesh& mesh = segment.meshes[i];
            TextureProj::IndexRange& slot = entry.slots[i];
            // An index range is reused until the projection changes. A slot without one is
            // searched again on each call.
            if (slot.range && !projection->changed)
                continue;
            // The triangles of the mesh's tree inside the projection's frustum.
            uint16_t* scratch = TextureProj::IndexRange::scratch();
            int count = 0;
            DynArray<MeshTools::BinaryTiangleTree*> nodes(128);
            int depth = 0;
            if (mesh.tree && nodes.at(0)) {
                *nodes.at(depth++) = mesh.tree;
            }
            while (depth > 0) {
                MeshTools::BinaryTiangleTree* tree = *nodes.at(--depth);
                // A box outside the frustum drops its whole subtree. Triangles are judged by their
                // boxes alone, so some that merely come near the frustum are kept.
                if (ViewFrustrum::testBox(tree->box, projection->frustum) == Relation::Outside)
                    continue;
                if (tree->triangle) {
                    // Triangles that no longer fit are left out whole, so scratch is not overrun
                    // and count stays a multiple of 3.
                    if (count + 3 <= TextureProj::IndexRange::maxIndices) {
                        scratch[count++] = tree->triangle->vertices[0];
                        scratch[count++] = tree->triangle->vertices[1];
                        scratch[count++] = tree->triangle->vertices[2];
                    }
                    continue;
                }
                for (MeshTools::BinaryTiangleTree* child : {tree->left, tree->right})
                    if (child && nodes.at(depth))
                        *nodes.at(depth++) = child;
            }
            // fill is given just the count, as the indices wait in scratch; it has to run before
            // the next mesh overwrites them.
            if (count == 0)
                slot.release();
            else
                slot.fill(count, 1);
        }
        projection->apply();
        const matrix3d identity;
        // Set after apply, so that the vertices, which are stored in world space, are drawn where
        // they stand whatever apply did to the transform.
        d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
        for (int i = 0; i < segment.meshCount && i < 8; ++i) {
            Segment::Mesh& mesh = segment.meshes[i];
            TextureProj::IndexRange& slot = entry.slots[i];
            if (!slot.range || !mesh.vertices)
                continue;
            segment.style->textures[std::min(i, 2)].bind(1);
            // Draws the mesh's vertices a second time, through the slot's shorter index list. The
            // offset must match drawPiece, since the tree's triangles number the vertices from the
            // start of the mesh.
            d3d->SetStreamSource(0, mesh.vertices->pool->vertexBuffer,
                                 static_cast<UINT>(mesh.vertices->start * kVertexSize), kVertexSize);
            d3d->SetIndices(slot.getBuffer());
            d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(mesh.vertices->count),
                                      static_cast<UINT>(slot.getFirstIndex()),
                                      static_cast<UINT>(slot.range->count / 3));
        }
        projection->restoreStates();
    }
}

void Way::render(int pass)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    D3D::Device::SwapChain* view = D3D::Device::currentView;
    if (!d3d || !view || !networks.getHead())
        return;
    const Camera& camera = view->camera;
    const matrix3d identity;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    d3d->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material));
    d3d->SetFVF(kFvf);
    walk([&](Point& point, Point*) {
        Segment* piece = point.segment;
        if (!piece || !piece->style || !piece->style->drawn ||
            ViewFrustrum::testBox(piece->box, camera.worldFrustum) == Relation::Outside)
            return;
        // Measured on the ground plane to the centre of the box and compared squared, which saves
        // the root: a draw distance of 500 is stored as 250000.
        const float dx = piece->box.center.x - camera.position.x, dz = piece->box.center.z - camera.position.z;
        if (dx * dx + dz * dz > piece->style->drawDistanceSquared)
            return;
        drawPiece(*piece);
        if (pass == 1 && piece->projections.getHead()) {
            drawProjections(*piece);
            D3D::getDevice()->setDefaultStates();
            // The format was set once before the walk, so it is set again after the state reset
            // for the pieces still to come.
            d3d->SetFVF(kFvf);
        }
    });
}
