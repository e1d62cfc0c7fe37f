// The terrain's level pass and drawing: levels and stitch modes by camera distance, working data
// and tile textures with the view range, fine patches from shared pools, coarse ones through
// one dynamic batch, and the texture projections over the patches.
#include "nature/Terrain.h"

#include "render/FrameStatistics.h"
#include "render/TextureProjLight.h"

#include <algorithm>
#include <cmath>

namespace {

// Height is left out, so the tile and detail range in selectLevels doesn't depend on how high the
// camera is.
float distance2D(const vec3d& a, const vec3d& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

void setTransform(IDirect3DDevice9* d3d, D3DTRANSFORMSTATETYPE state, const matrix3d& m)
{
    d3d->SetTransform(state, reinterpret_cast<const D3DMATRIX*>(&m));
}

} // namespace

// Levels are only reselected after the camera has moved more than 0.5% of the view distance, 5
// units at a distance of 1000. The projections are reassigned on every call, because they can
// change while the camera stands still.
void Terrain::updateLod()
{
    D3D::Device::SwapChain* view = D3D::Device::currentView;
    if (!hasPatches() || !view)
        return;
    const Camera& camera = view->camera;
    // The sentinel start position is always far enough.
    const bool first = lastLevelCamera.x == -FLT_MAX;
    if (first || vec3d::distance(camera.position, lastLevelCamera) > 0.005f * camera.viewDistance) {
        lastLevelCamera = camera.position;
        selectLevels(root, nullptr, camera.position, camera.viewDistance);
    }
    assignTexProjs();
}

// Creates both textures of a tile and marks the patches that already have detail for rewriting.
// Patches without detail are left alone: selectLevels writes their texels right after it creates
// them.
void Terrain::createTiles(TileTextures* tile)
{
    tile->light.create(String(), kTileTexels, kTileTexels, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED);
    tile->colour.create(String(), kTileTexels, kTileTexels, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED);
    for (int p = 0; p < tile->patchCount; ++p) {
        PatchDetail* detail = tile->patches[p]->detail;
        if (detail) {
            // drawPatch looks at colourDirty only after it has seen a light change, so the light
            // record has to be cleared along with setting the flag.
            detail->light.clear();
            detail->colourDirty = 1;
        }
    }
}

// Drops what createTiles and initPatchDetail built once the node is out of range. The node must
// have tiles. The patches themselves stay, so neighbours can still read their levels, and the null
// detail makes selectLevels build it anew later.
void Terrain::deleteTiles(Quadtree* node)
{
    for (int p = 0; p < node->patchCount; ++p) {
        delete node->patches[p]->detail;
        node->patches[p]->detail = nullptr;
    }
    node->tiles->light.release();
    node->tiles->colour.release();
}

// Walks down until a node is wholly in range or a leaf, then sets the level of each patch listed
// there. The tile found on the way is handed down, so that patches of deeper nodes know which
// textures to write to.
void Terrain::selectLevels(Quadtree* node, TileTextures* tile, const vec3d& camera, float viewDistance)
{
    if (!node)
        return;
    const float d = distance2D(camera, node->bounds.center);
    const float r = node->bounds.radius;
    // With a view distance of 1000 and a radius of 100, a node is out beyond 1100 and whole below
    // 900; between the two its children decide for themselves.
    const bool out = d > viewDistance + r;
    const bool whole = d < viewDistance - r && viewDistance - r > 0.0f;
    if (node->tiles) {
        if (out)
            deleteTiles(node);
        else if (node->tiles->light.isEmpty() || node->tiles->colour.isEmpty())
            createTiles(node->tiles);
        tile = node->tiles;
    }
    if (out)
        return;
    if (!whole && !node->leaf) {
        for (Quadtree* child : node->children)
            selectLevels(child, tile, camera, viewDistance);
        return;
    }
    for (int p = 0; p < node->patchCount; ++p) {
        Patch& patch = *node->patches[p];
        // Squared distance spares a root per patch, so levelForDistance works on scaled squares.
        // Unlike the node test, this one counts height.
        const float scaled = vec3d::distanceSquared(camera, patch.centre) * levelDistanceFactor;
        // Capped before the cast, since converting a float beyond the int range is undefined.
        const int v = scaled > 1e9f ? 1000000000 : static_cast<int>(scaled);
        int level = levelForDistance(v);
        if (level < minLevel)
            level = minLevel;
        else if (level > maxLevel)
            level = maxLevel;
        patch.level = level;
        const bool created = !patch.detail;
        if (created)
            initPatchDetail(patch);
        PatchDetail* detail = patch.detail;
        // Without detail there are no neighbour links and no heights, so the patch keeps its level
        // but isn't prepared; the next level pass tries again.
        if (!detail)
            continue;
        // A missing neighbour is passed as level -1. The two modes pick the index table that joins
        // this patch to its neighbours, so they have to follow the level set above.
        patch.stitchPrevious = stitchMode(level, detail->previousInRow ? detail->previousInRow->level : -1);
        patch.stitchRow = stitchMode(level, detail->previousRow ? detail->previousRow->level : -1);
        if (created) {
            computeColors(patch);
            computeNormals(patch);
            if (tile && !tile->light.isEmpty()) {
                writeLightTile(patch, tile);
                writeColorTile(patch, tile);
            }
        }
        // From level 3 on, drawPatch sends patches without projections to the batch, so the pool
        // space is given back. A patch that does have projections gets a new range in
        // drawFromPool.
        if (level > 2)
            detail->releaseRange();
    }
}

// Rebuilds the projection list of each detailed patch from scratch by walking the quadtree once
// per enabled projection. Resetting the counts keeps the arrays' storage for the next call.
void Terrain::assignTexProjs()
{
    for (int a = 0; a < patchCount; ++a)
        if (patches[a].detail)
            patches[a].detail->projectionCount = 0;
    // Static so its memory is reused between calls, which also means this method must not run
    // twice at the same time.
    static DynArray<Quadtree*> stack(128);
    for (SCList<TextureProj>::Node* node = projections.getHead(); node; node = node->next) {
        TextureProj* projection = node->element;
        if (projection->disabled)
            continue;
        Quadtree** first = stack.at(0);
        if (!first)
            return;
        *first = root;
        int depth = 1;
        while (depth > 0) {
            // The node is copied out before its children are pushed, because the first child takes
            // over the slot just popped.
            Quadtree* q = *stack.at(--depth);
            if (ViewFrustrum::testBox(q->bounds, projection->frustum) == Relation::Outside)
                continue;
            if (q->leaf) {
                PatchDetail* detail = q->patchCount > 0 ? q->patches[0]->detail : nullptr;
                if (detail) {
                    // The count goes up only after a slot was obtained, so every index below
                    // projectionCount holds a projection written in this pass.
                    TextureProj** slot = detail->projections.at(detail->projectionCount);
                    if (slot) {
                        *slot = projection;
                        ++detail->projectionCount;
                    }
                }
                continue;
            }
            for (Quadtree* child : q->children) {
                Quadtree** slot = child ? stack.at(depth) : nullptr;
                if (slot) {
                    *slot = child;
                    ++depth;
                }
            }
        }
    }
}

// Sets the states shared by pooled and batched patches. The matrices of stages 0 to 2 are left to
// drawFromPool and flushBatch because they differ between the two, and the tile textures are bound
// by drawNode.
void Terrain::setStageSetup()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    for (DWORD s = 0; s < 4; ++s) {
        d3d->SetTextureStageState(s, D3DTSS_COLOROP, stageOps[s]);
        d3d->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    }
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    // The vertices carry one coordinate pair, so the later stages read set 0 too and differ only
    // by their texture matrix.
    for (DWORD s = 1; s < 4; ++s)
        d3d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 0);
    d3d->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->otherCullMode));
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    detailA.bind(2);
    setTransform(d3d, D3DTS_TEXTURE3, stage3Matrix);
    detailB.bind(3);
    setTransform(d3d, D3DTS_WORLD, worldMatrix);
}

// Puts back fixed values, not ones saved beforehand. It must cover what setStageSetup changes,
// since drawFromPool also calls it in mid-draw before a projection that has its own shader.
void Terrain::restoreStages()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    for (DWORD s = 1; s < 4; ++s)
        d3d->SetTextureStageState(s, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    for (DWORD s = 0; s < 3; ++s)
        d3d->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    d3d->SetTextureStageState(2, D3DTSS_TEXCOORDINDEX, 2);
    d3d->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->defaultCullMode));
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetTextureStageState(3, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT1);
    d3d->SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 3);
}

// Maps the next window of the vertex ring and its share of the index buffer. The member pointers
// are set only when both locks succeed, so non-null pointers mean that both buffers are locked.
void Terrain::lockBatch()
{
    lockedVertices = nullptr;
    lockedIndices = nullptr;
    if (!vertexBuffer || !indexBuffer)
        return;
    void* vertices = nullptr;
    void* indices = nullptr;
    // At the start of the ring the driver may hand out fresh memory. Later windows promise not to
    // touch vertices the GPU may still be reading, which holds because each window is written once
    // per round.
    const DWORD flags = writePosition == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    if (FAILED(vertexBuffer->Lock(static_cast<UINT>(writePosition * kVertexSize), kBatchWindow * kVertexSize,
                                  &vertices, flags)))
        return;
    // The index buffer follows the vertex ring: under Wine a discard is far dearer than a
    // no-overwrite lock, and the whole-buffer discard came once per window.
    const UINT indexOffset = static_cast<UINT>(writePosition / kBatchWindow * kBatchIndices * 2);
    // Window number times indices per window times 2 bytes: the third window, number 2, starts at
    // byte 4 * kBatchIndices. flushBatch must use the same start.
    if (FAILED(indexBuffer->Lock(indexOffset, kBatchIndices * 2, &indices, flags))) {
        // The vertex lock already succeeded and has to be undone, or the buffer would stay locked
        // with nobody holding its pointer.
        vertexBuffer->Unlock();
        return;
    }
    lockedVertices = static_cast<Vertex*>(vertices);
    lockedIndices = static_cast<uint16_t*>(indices);
}

// Draws the tree between setStageSetup and restoreStages. The batch is locked before the walk, and
// coarse patches gather in it until the tile changes, a window fills up or the walk ends.
void Terrain::draw(D3D::Device::SwapChain* view, int passes)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!hasPatches() || !d3d || !view)
        return;
    if (D3D::getDevice()->renderMask != 0 && !drawInMaskedPasses)
        return;
    setStageSetup();
    projectionPasses = passes;
    batchVertices = 0;
    batchTriangles = 0;
    batchDraws = 0;
    d3d->SetFVF(kFvf);
    lockBatch();
    drawNode(view, root, false);
    if (batchVertices > 0) {
        // No relock here: the batch must be left unlocked when drawing ends.
        flushBatch(false);
    } else if (lockedVertices) {
        // Nothing was queued, so flushBatch would return at once and leave the locks from
        // lockBatch in place.
        vertexBuffer->Unlock();
        indexBuffer->Unlock();
    }
    lockedVertices = nullptr;
    lockedIndices = nullptr;
    drawTiles = nullptr;
    restoreStages();
    projectionPasses = 1;
}

// Descends to the nodes that own tiles, binds these once, and draws as soon as a node is wholly
// visible or a leaf is partly visible. tileSet tells the children that an ancestor has bound the
// textures.
void Terrain::drawNode(D3D::Device::SwapChain* view, Quadtree* node, bool tileSet)
{
    if (!node)
        return;
    const Camera& camera = view->camera;
    const float V = camera.viewDistance;
    // Full 3D distance, while selectLevels measures along the ground. A high camera can therefore
    // skip nodes here whose detail is still kept.
    const float d = vec3d::distance(camera.position, node->bounds.center);
    const float r = node->bounds.radius;
    // A node that straddles the view range counts as crossing without a frustum test, since its
    // children must be checked anyway. Leaves have no children to refine the answer, so they are
    // always tested unless out of range.
    Relation relation;
    if (d > V + r)
        relation = Relation::Outside;
    else if ((d < V - r && V - r > 0.0f) || node->leaf)
        relation = ViewFrustrum::testBox(node->bounds, camera.worldFrustum);
    else
        relation = Relation::Crossing;
    bool drawHere = true;
    if (!tileSet) {
        if (!node->tiles) {
            drawHere = false;
        } else {
            if (relation == Relation::Outside)
                return;
            // Queued patches belong to the tile bound until now, so they must be drawn before the
            // textures change.
            flushBatch(true);
            node->tiles->light.bind(0);
            node->tiles->colour.bind(1);
            drawTiles = node->tiles;
            tileSet = true;
        }
    }
    if (drawHere && (relation == Relation::Inside || (node->leaf && relation == Relation::Crossing))) {
        for (int p = 0; p < node->patchCount; ++p)
            if (node->patches[p]->detail)
                drawPatch(*node->patches[p], drawTiles);
        return;
    }
    if (relation == Relation::Outside || node->leaf)
        return;
    for (Quadtree* child : node->children)
        drawNode(view, child, tileSet);
}

// Refreshes the patch's texels if the sun's light has changed, then picks the drawing path. Needs
// existing detail, which drawNode checks.
void Terrain::drawPatch(Patch& patch, TileTextures* tiles)
{
    PatchDetail* detail = patch.detail;
    if (detail->light.hasChanged(sunLight())) {
        writeLightTile(patch, tiles);
        if (detail->colourDirty) {
            writeColorTile(patch, tiles);
            detail->colourDirty = 0;
        }
    }
    // Projections repeat the draw call for a single patch, which isn't possible once its triangles
    // are merged into the batch.
    if (patch.level >= 3 && detail->projectionCount == 0)
        appendToBatch(patch);
    else
        drawFromPool(patch, tiles);
}

// Draws one patch from its own range in a shared vertex buffer, refilling it only when the level
// or a stitch mode has changed, and then repeats the draw for each projection.
void Terrain::drawFromPool(Patch& patch, TileTextures* tiles)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    PatchDetail* detail = patch.detail;
    // Nine tables per level, three for each row mode: level 2, row mode 1 and previous mode 2 give
    // 18 + 3 + 2 = 23. Both modes must lie between 0 and 2.
    const LevelTable& table = levelTables[patch.level * 9 + patch.stitchRow * 3 + patch.stitchPrevious];
    if (!detail->range || detail->rangeLevel != patch.level || detail->rangeStitchRow != patch.stitchRow ||
        detail->rangeStitchPrevious != patch.stitchPrevious) {
        detail->rangeLevel = patch.level;
        detail->rangeStitchRow = patch.stitchRow;
        detail->rangeStitchPrevious = patch.stitchPrevious;
        detail->rangeRefilled = 1;
        // The old range goes back first, so its space can serve the new request, which may need a
        // different vertex count.
        detail->releaseRange();
        for (SCList<BufferPool>::Node* node = pools.getHead(); node && !detail->range; node = node->next)
            detail->range = node->element->allocate(table.vertexCount);
        // No existing pool had room, so a new one is added. It is deleted again if its buffer
        // can't be created or the list can't take it.
        if (!detail->range) {
            BufferPool* pool = new (std::nothrow) BufferPool();
            if (pool && pool->createVertexPool(kPoolVertices, kVertexSize, kFvf) && pools.append(pool))
                detail->range = pool->allocate(table.vertexCount);
            else
                delete pool;
        }
        // The patch is left out of this frame; the missing range makes the next draw try again.
        if (!detail->range)
            return;
        void* data = nullptr;
        IDirect3DVertexBuffer9* buffer = detail->range->pool->vertexBuffer;
        if (buffer && SUCCEEDED(buffer->Lock(static_cast<UINT>(detail->range->start * kVertexSize),
                                             static_cast<UINT>(table.vertexCount * kVertexSize), &data, 0))) {
            Vertex* out = static_cast<Vertex*>(data);
            for (int v = 0; v < table.vertexCount; ++v) {
                const LayoutVertex& l = table.layout[v];
                // The texture coordinates are local to the patch; the matrices below move them to
                // their place. appendToBatch adds the tile offset to the coordinates instead.
                out[v] = {detail->xOrigin + l.x, detail->heights[l.row][l.column], detail->zOrigin + l.z, l.x, l.z};
            }
            buffer->Unlock();
        }
    }
    if (!detail->range)
        return;
    d3d->SetIndices(table.indexBuffer);
    d3d->SetStreamSource(0, detail->range->pool->vertexBuffer, static_cast<UINT>(detail->range->start * kVertexSize),
                         kVertexSize);
    matrix3d tile = tileMatrix;
    // For two-component coordinates the third row is the translation. With tileU 16 and a local x
    // of 3 this gives (3 + 17) * m11, the same as the batch gets from a coordinate of 20.
    tile.m31 = (detail->tileU + 1.0f) * tileMatrix.m11;
    tile.m32 = (detail->tileV + 1.0f) * tileMatrix.m22;
    setTransform(d3d, D3DTS_TEXTURE0, tile);
    setTransform(d3d, D3DTS_TEXTURE1, tile);
    matrix3d detailPlace = detailMatrix;
    detailPlace.m11 = detailPlace.m22 = detailScale;
    // Shifts the origin before scaling: with 8 patches a side the shift is 128, so an xOrigin of
    // -128 starts at 0.
    detailPlace.m31 = (16.0f * patchesPerSide + detail->xOrigin) * detailScale;
    detailPlace.m32 = (16.0f * patchesPerSide + detail->zOrigin) * detailScale;
    setTransform(d3d, D3DTS_TEXTURE2, detailPlace);
    auto drawRange = [&]() {
        d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(table.vertexCount), 0,
                                  static_cast<UINT>(table.triangleCount));
    };
    drawRange();

    D3D::Device* device = D3D::getDevice();
    if (detail->projectionCount > 0 && projectionPasses) {
        for (int p = 0; p < detail->projectionCount; ++p) {
            TextureProj* projection = *detail->projections.at(p);
            if (device->renderMask != 0)
                continue;
            const bool ownStates = projection->shader != nullptr;
            // A projection with its own shader starts from the default states, so the terrain's
            // stages are taken down first and set up again after its draw.
            if (ownStates) {
                restoreStages();
                device->setDefaultStates();
                d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
            }
            projection->apply();
            LightProj* light = projection->isLight() ? static_cast<LightProj*>(projection) : nullptr;
            // A light puts its shadow map on stage 0 and the tile's light texture on stage 1.
            // Stage 1 passes the colour through and multiplies the alpha by the tile's; the stages
            // after it are closed.
            if (light) {
                light->shadowMap.bindResult(0);
                tiles->light.bind(1);
                d3d->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFF000000u);
                d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
                d3d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
                d3d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
                d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
                d3d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
                d3d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
                d3d->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
                d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
                d3d->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
                d3d->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
                setTransform(d3d, D3DTS_TEXTURE1, tile);
                d3d->SetRenderState(D3DRS_FOGENABLE, D3D::Device::currentView->camera.fogEnabled ? TRUE : FALSE);
                d3d->SetTexture(2, nullptr);
                d3d->SetTexture(3, nullptr);
            }
            drawRange();
            if (light) {
                // The light pass took over all four texture slots, and the next projection or
                // patch expects the terrain's own textures there.
                tiles->light.bind(0);
                tiles->colour.bind(1);
                detailA.bind(2);
                detailB.bind(3);
            }
            projection->restoreStates();
            if (ownStates)
                setStageSetup();
        }
        // Projections may leave other states behind, so the whole terrain setup is redone before
        // the next patch, including the vertex format that draw sets only once.
        device->setDefaultStates();
        setStageSetup();
        d3d->SetTexture(0, nullptr);
        tiles->light.bind(0);
        d3d->SetFVF(kFvf);
        detail->rangeRefilled = 0;
    }
    D3D::FrameStatistics::add(table.triangleCount);
}

// Copies a coarse patch into the locked window. Patches with different origins can share one draw
// call because their positions and tile offsets are written into the vertices.
void Terrain::appendToBatch(Patch& patch)
{
    const PatchDetail* detail = patch.detail;
    const LevelTable& table = levelTables[patch.level * 9 + patch.stitchRow * 3 + patch.stitchPrevious];
    // Checked before writing, so a patch is never split between windows; the flush resets both
    // counts and locks the next window.
    if (batchVertices + table.vertexCount >= kBatchWindow ||
        (batchTriangles + table.triangleCount) * 3 > kBatchIndices)
        flushBatch(true);
    // If the lock failed, the patch is dropped for this frame and the counts stay unchanged.
    if (!lockedVertices || !lockedIndices)
        return;
    const int base = batchVertices;
    for (int v = 0; v < table.vertexCount; ++v) {
        const LayoutVertex& l = table.layout[v];
        lockedVertices[base + v] = {detail->xOrigin + l.x, detail->heights[l.row][l.column], detail->zOrigin + l.z,
                                    detail->tileU + 1.0f + l.x, detail->tileV + 1.0f + l.z};
    }
    uint16_t* indices = lockedIndices + batchTriangles * 3;
    // Indices count from the start of the window: table index 5 after 300 queued vertices becomes
    // 305. The window's own position is added by the draw call, which keeps the values small
    // enough for 16 bits.
    for (int i = 0; i < table.triangleCount * 3; ++i)
        indices[i] = static_cast<uint16_t>(table.triangles[i] + base);
    batchVertices += table.vertexCount;
    batchTriangles += table.triangleCount;
}

// Draws what is queued and moves on to the next window. With an empty batch it does nothing, so a
// lock already held stays usable.
void Terrain::flushBatch(bool relock)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (batchVertices == 0)
        return;
    if (lockedVertices) {
        vertexBuffer->Unlock();
        indexBuffer->Unlock();
    }
    lockedVertices = nullptr;
    lockedIndices = nullptr;
    d3d->SetIndices(indexBuffer);
    d3d->SetStreamSource(0, vertexBuffer, 0, kVertexSize);
    matrix3d tile = tileMatrix;
    // The vertices already contain their tile offset, so the matrix may only scale.
    tile.m31 = tile.m32 = tile.m41 = tile.m42 = 0.0f;
    setTransform(d3d, D3DTS_TEXTURE0, tile);
    setTransform(d3d, D3DTS_TEXTURE1, tile);
    matrix3d detailPlace = detailMatrix;
    detailPlace.m11 = detailPlace.m22 = detailScale;
    detailPlace.m31 = detailPlace.m32 = detailPlace.m41 = detailPlace.m42 = 0.0f;
    setTransform(d3d, D3DTS_TEXTURE2, detailPlace);
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, writePosition, 0, static_cast<UINT>(batchVertices),
                              static_cast<UINT>(writePosition / kBatchWindow * kBatchIndices),
                              static_cast<UINT>(batchTriangles));
    D3D::FrameStatistics::add(batchTriangles);
    ++batchDraws;
    // Moves on by a whole window even if it was only partly filled, because lockBatch derives the
    // index offset from the window number. Wrapping to 0 makes the next lock a discard.
    writePosition += kBatchWindow;
    if (writePosition >= kBatchVertices)
        writePosition = 0;
    batchVertices = 0;
    batchTriangles = 0;
    if (relock)
        lockBatch();
}
