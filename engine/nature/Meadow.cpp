// The grass of a render view: the meadow's lists, its frame update and the drawing of its
// layers from baked ranges, through the ring buffer and under texture projections.
#include "nature/Meadow.h"

#include "core/Timer.h"
#include "nature/RingBatch.h"
#include "render/Device.h"
#include "render/FrameStatistics.h"
#include "render/SwapChain.h"
#include "render/TextureProjLight.h"

#include <new>

// Both buffers start null and are supplied from outside. Until the index buffer is set, render()
// draws nothing; without the vertex buffer only streamed patches are skipped, while baked ones
// still draw.
Meadow::Meadow()
    : vertexBuffer(nullptr), lockPointer(nullptr), batchSize(kBatchSize), ringOffset(0), capacity(kCapacity),
      batchVertices(0), batchTriangles(0), indexBuffer(nullptr), drawnInReflections(1), ground(&landscape())
{
}

Meadow::~Meadow()
{
    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
    // The layer destructor deletes patches before pools, because a patch's static range points
    // into a pool.
    layers.deleteAll();
    // The projections are not owned by the meadow, hence clear(false) here where the other two
    // lists use deleteAll().
    projections.clear(false);
    obstacles.deleteAll();
}

void Meadow::addTexProj(TextureProj* projection)
{
    // Null is ignored but duplicates are not filtered: a projection added twice is listed twice.
    if (projection)
        projections.append(projection);
}

void Meadow::removeTexProj(TextureProj* projection)
{
    // Unlinks the first match only, so one call undoes one addTexProj(). The loop stops there and
    // never reads next from an unlinked node.
    for (SCList<TextureProj>::Node* node = projections.getHead(); node; node = node->next)
        if (node->element == projection) {
            node->unlink();
            break;
        }
    // Entries gathered this frame must not outlive the projection.
    for (SCList<GrasLayer>::Node* node = layers.getHead(); node; node = node->next)
        node->element->projectionCount = 0;
}

void Meadow::update()
{
    // The camera comes from the view that is current at the time of the call, so that view must be
    // set before the update; with none, the grass keeps its last state.
    const D3D::Device::SwapChain* current = D3D::Device::currentView;
    if (!layers.getHead() || !current)
        return;
    const vec3d camera = current->camera.position;
    // Read once, so that every layer moves by the same step within a frame.
    const float step = Timer::frameFactor.load();
    for (SCList<GrasLayer>::Node* node = layers.getHead(); node; node = node->next)
        node->element->update(camera, step);
}

int Meadow::projectionGrey(float distanceSquared, float limitSquared)
{
    // Works on squared distances, so the grey rises slowly near the camera and faster far away. At
    // half the limit the ratio is 0.25, which adds 38 and gives 140; at twice the limit the sum is
    // 714 and is cut to 255.
    const int grey = 102 + static_cast<int>(distanceSquared / limitSquared * 152.99999848f);
    return grey > 255 ? 255 : grey;
}

// Sets what every grass draw relies on. render() calls it once for all layers, so code that
// changes these states in between must call it again, as drawProjection() does.
void Meadow::beginStates(IDirect3DDevice9* d3d)
{
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    // Blades are flat, so both sides have to be drawn.
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ALPHAREF, 50);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Clamping keeps filtering at the image border from picking up texels of the opposite edge.
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d3d->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    d3d->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ONE);
    // No per-patch transform is used: the blade vertices already hold world positions.
    matrix3d identity;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    d3d->SetFVF(kFvf);
    d3d->SetIndices(indexBuffer);
}

// Writes fixed defaults instead of values saved by beginStates(), so a caller's own settings of
// these states do not survive. World transform, vertex format and indices stay as the grass left
// them.
void Meadow::endStates(IDirect3DDevice9* d3d)
{
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->defaultCullMode));
    d3d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d3d->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_SRCBLENDALPHA, D3DBLEND_ONE);
    d3d->SetRenderState(D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
}

// Rewrites the patch's visible blades into the ring on each call and draws them in batches.
// ringOffset carries over to the next patch, so successive patches use successive parts of the
// buffer.
void Meadow::streamPatch(GrasLayer& layer, GrasLayer::Patch& patch)
{
    if (!vertexBuffer)
        return;
    const int perBlade = layer.verticesPerBlade;
    lockPointer = lockRingBatch(vertexBuffer, ringOffset, batchSize, kVertexSize);
    batchVertices = 0;
    batchTriangles = 0;
    for (int i = 0; i < patch.count; ++i) {
        const Blade& blade = patch.blades[i];
        if (blade.hidden)
            continue;
        // The comparison is strict, so a batch never fills completely: with 4 vertices per blade
        // and a batch of 1024 it holds 255 blades (1020 vertices), and the next blade starts a new
        // batch.
        if (batchVertices + perBlade < batchSize) {
            batchVertices += perBlade;
            batchTriangles += perBlade / 2;
        } else {
            ringOffset = flushRingBatch(vertexBuffer, lockPointer, ringOffset, batchSize, capacity, kVertexSize,
                                        batchVertices, batchTriangles);
            lockPointer = lockRingBatch(vertexBuffer, ringOffset, batchSize, kVertexSize);
            // The blade that did not fit opens the new batch, so the counts start with it and not
            // at zero.
            batchVertices = perBlade;
            batchTriangles = perBlade / 2;
        }
        if (!lockPointer)
            continue;
        GrasLayer::writeBlade(blade, lockPointer);
        lockPointer += perBlade * kVertexSize;
    }
    // Sends the last, partly filled batch; when every blade is hidden, the counts are still zero
    // here.
    ringOffset = flushRingBatch(vertexBuffer, lockPointer, ringOffset, batchSize, capacity, kVertexSize, batchVertices,
                                batchTriangles);
    lockPointer = nullptr;
}

// Draws from a range in a static pool and fills that range only when needed. visibleBlades must
// equal the number of blades not hidden: it sizes the lock, while the loop below writes one blade
// for each that is not hidden.
void Meadow::drawBaked(IDirect3DDevice9* d3d, GrasLayer& layer, GrasLayer::Patch& patch)
{
    const int vertices = patch.visibleBlades * layer.verticesPerBlade;
    // A range cannot span pools, so a patch above 4096 vertices is not drawn; at 16 vertices per
    // blade that is more than 256 visible blades.
    if (vertices <= 0 || vertices > kPoolVertices)
        return;
    // Only a changed count is noticed here. A change of shape or colour with the same count needs
    // releaseStatic() to get the vertices rewritten.
    if (!patch.staticRange || patch.visibleBlades != patch.bakedCount) {
        // The old range goes back first, so its space can be reused and the search below starts
        // with no range.
        patch.releaseStatic();
        for (SCList<BufferPool>::Node* node = layer.staticPools.getHead(); node && !patch.staticRange;
             node = node->next)
            patch.staticRange = node->element->allocate(vertices);
        if (!patch.staticRange) {
            BufferPool* pool = new (std::nothrow) BufferPool();
            if (!pool)
                return;
            // Until the append succeeds the pool belongs to this function; afterwards the layer's
            // list owns it.
            if (!pool->createVertexPool(kPoolVertices, kVertexSize, kFvf) || !layer.staticPools.append(pool)) {
                delete pool;
                return;
            }
            patch.staticRange = pool->allocate(vertices);
            if (!patch.staticRange)
                return;
        }
        void* locked = nullptr;
        IDirect3DVertexBuffer9* buffer = patch.staticRange->pool->vertexBuffer;
        if (FAILED(buffer->Lock(static_cast<UINT>(patch.staticRange->start * kVertexSize),
                                static_cast<UINT>(vertices * kVertexSize), &locked, 0)) ||
            !locked) {
            // Dropping the unfilled range makes the next draw bake again instead of showing
            // undefined vertices.
            patch.releaseStatic();
            return;
        }
        uint8_t* out = static_cast<uint8_t*>(locked);
        for (int i = 0; i < patch.count; ++i)
            if (!patch.blades[i].hidden) {
                GrasLayer::writeBlade(patch.blades[i], out);
                out += layer.verticesPerBlade * kVertexSize;
            }
        buffer->Unlock();
        patch.bakedCount = patch.visibleBlades;
    }
    // The byte offset puts the patch's first vertex at index 0, so one index buffer serves every
    // range: a start of 100 gives 2400 bytes.
    d3d->SetStreamSource(0, patch.staticRange->pool->vertexBuffer,
                         static_cast<UINT>(patch.staticRange->start * kVertexSize), kVertexSize);
    // Four vertices make two triangles: 10 blades of 8 vertices are 80 vertices and 40 triangles.
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertices), 0,
                              static_cast<UINT>(vertices / 2));
    D3D::FrameStatistics::add(vertices / 2);
}

// A patch in stateNone draws nothing.
void Meadow::drawPatch(IDirect3DDevice9* d3d, GrasLayer& layer, GrasLayer::Patch& patch)
{
    if (patch.state == GrasLayer::stateStreamed)
        streamPatch(layer, patch);
    else if (patch.state == GrasLayer::stateBaked)
        drawBaked(d3d, layer, patch);
}

// Draws one patch a second time with the projection's texture, then brings back the grass states
// for the draws that follow.
void Meadow::drawProjection(IDirect3DDevice9* d3d, GrasLayer& layer, const GrasLayer::PatchTexProj& entry)
{
    TextureProj* projection = entry.projection;
    // Leaves the grass states first, so that the capture below records the ordinary ones.
    endStates(d3d);
    if (TextureProj::sharedCapture && TextureProj::sharedApply) {
        TextureProj::sharedCapture->Capture();
        TextureProj::sharedApply->Apply();
    }
    projection->apply();
    // Stage 0 multiplies the projected texture by the grey factor; its alpha is the inverted
    // texture alpha times the blade's vertex alpha.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    if (const D3D::Device::SwapChain* current = D3D::Device::currentView)
        d3d->SetRenderState(D3DRS_FOGCOLOR, current->camera.fogColor);
    layer.texture.bind(1);
    // The vertex format has a single coordinate set, so stage 1 must read set 0. This stage
    // multiplies in the grass texture, whose alpha cuts the projection to the blade's outline.
    d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    d3d->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d3d->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The same grey goes into red, green and blue: 140 becomes 0x008C8C8C. The zero alpha does no
    // harm, since stage 0 takes its alpha from the vertices.
    const DWORD grey = static_cast<DWORD>(projectionGrey(entry.patch->distanceSquared,
                                                         layer.projectionDistance * layer.projectionDistance));
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR,
                        (grey << 16) | (grey << 8) | grey);
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    if (projection->isLight()) {
        static_cast<LightProj*>(projection)->shadowMap.bindResult(0);
        d3d->SetTexture(2, nullptr);
        d3d->SetTexture(3, nullptr);
    }
    matrix3d identity;
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
    d3d->SetFVF(kFvf);
    d3d->SetIndices(indexBuffer);
    // A baked patch reuses its range here, while a streamed one is written into the ring again.
    drawPatch(d3d, layer, *entry.patch);

    // Stage 1 is switched off and its coordinate index reset before the projection restores its
    // own states.
    d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
    d3d->SetTexture(1, nullptr);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    projection->restoreStates();
    if (TextureProj::sharedCapture)
        TextureProj::sharedCapture->Apply();
    // render() sets the states only once, so they must be back before the next patch or layer is
    // drawn.
    beginStates(d3d);
    layer.texture.bind(0);
}

void Meadow::render(int pass)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d || !layers.getHead() || !indexBuffer)
        return;
    const bool masked = D3D::getDevice()->renderMask != 0;
    if (masked && !drawnInReflections)
        return;
    beginStates(d3d);
    for (SCList<GrasLayer>::Node* node = layers.getHead(); node; node = node->next) {
        GrasLayer& layer = *node->element;
        // writeBlade() writes as many vertices as the blade's kind needs, while the output pointer
        // advances by verticesPerBlade; a layer where the two differ would overlap blades or leave
        // gaps.
        if (layer.patchType != 1 || layer.inWater != pass ||
            layer.verticesPerBlade != GrasLayer::verticesForKind(layer.bladeKind))
            continue;
        layer.texture.bind(0);
        // The update fills the other list and swaps afterwards, so this one is complete. Its
        // farthest-first order is what the alpha blending needs.
        GrasLayer::Patch* const* visible = layer.visibleLists[layer.front].getData();
        for (int i = 0; i < layer.visibleCounts[layer.front]; ++i)
            drawPatch(d3d, layer, *visible[i]);
        // Projections are left out while a render mask is set, even when the grass itself is
        // drawn.
        if (masked)
            continue;
        for (int i = 0; i < layer.projectionCount; ++i)
            drawProjection(d3d, layer, layer.projectionEntries.getData()[i]);
    }
    endStates(d3d);
}
