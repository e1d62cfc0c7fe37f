// The water manager and its areas: activation by distance, the near (waves) and far (flat mesh)
// drawing, the under-water test and the device hooks.
#include "nature/WaterManager.h"

#include "nature/WaterPhysics.h"
#include "render/FrameStatistics.h"
#include "render/RenderTexture.h"
#include "render/TextureProj.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

namespace {

// Squared ground-plane distance from p to the box's x-z rectangle (0 inside).
float groundDistanceSquared(const vec3d& p, const bbox3d& box)
{
    // Each axis adds only the part of p that lies outside the box, and height is ignored. For a
    // box from x = 100 to 300, p.x = 90 gives dx = 10 and p.x = 200 gives 0. The result stays
    // squared, so callers must compare it with squared ranges.
    const float dx = p.x < box.min.x ? box.min.x - p.x : (p.x > box.max.x ? p.x - box.max.x : 0.0f);
    const float dz = p.z < box.min.z ? box.min.z - p.z : (p.z > box.max.z ? p.z - box.max.z : 0.0f);
    return dx * dx + dz * dz;
}

// Five floats, 20 bytes, laid out as D3DFVF_XYZ | D3DFVF_TEX1 expects. uploadMesh and drawMesh
// write the stride 20 as a number, so a new field has to change there too.
struct AreaVertex
{
    float x, y, z, u, v;
};

void setStage(IDirect3DDevice9* d3d, DWORD stage, DWORD colourOp, DWORD alphaOp)
{
    d3d->SetTextureStageState(stage, D3DTSS_COLOROP, colourOp);
    d3d->SetTextureStageState(stage, D3DTSS_ALPHAOP, alphaOp);
}

// The stage takes the camera-space vertex position as its coordinate, runs it through the stage's
// texture matrix and divides by the third component. The matrix set for the stage must therefore
// deliver w in third place.
void projectFromCamera(IDirect3DDevice9* d3d, DWORD stage)
{
    d3d->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    d3d->SetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
}

void clampSampler(IDirect3DDevice9* d3d, DWORD sampler, DWORD mode)
{
    d3d->SetSamplerState(sampler, D3DSAMP_ADDRESSU, mode);
    d3d->SetSamplerState(sampler, D3DSAMP_ADDRESSV, mode);
}

// A null texture unbinds the stage, so the texture of an earlier draw is not sampled there.
void bindRenderTexture(RenderTexture* texture, DWORD stage)
{
    if (texture)
        texture->getTexture()->bind(stage);
    else
        D3D::Device::device->SetTexture(stage, nullptr);
}

// A range of n elements from the first pool with room, else from a new pool appended to the list.
BufferPool::Range* allocateFrom(SCList<BufferPool>& pools, int n, bool vertices, int size, int vertexSize, DWORD fvf)
{
    // A request larger than a whole pool could never be met and would add a new pool on every try.
    // An area with more than 4096 points or 8192 indices thus gets no range, and drawMesh skips
    // it.
    if (n < 1 || n > size)
        return nullptr;
    for (SCList<BufferPool>::Node* node = pools.getHead(); node; node = node->next)
        if (BufferPool::Range* range = node->element->allocate(n))
            return range;
    BufferPool* pool = new (std::nothrow) BufferPool();
    const bool made = pool && (vertices ? pool->createVertexPool(size, vertexSize, fvf) : pool->createIndexPool(size));
    // The list takes the pool over only when append succeeds; until then it belongs to this
    // function.
    if (!made || !pools.append(pool)) {
        delete pool;
        return nullptr;
    }
    return pool->allocate(n);
}

void loseHook(void*)
{
    WaterManager::instance().loseDevice();
}

void restoreHook(void*)
{
    WaterManager::instance().restoreDevice();
}

} // namespace

matrix3d WaterManager::projectiveMatrix;
SCList<BufferPool> WaterManager::vertexPools;
SCList<BufferPool> WaterManager::indexPools;
WaterManager::AreaCallback WaterManager::areaBuilt = nullptr;
WaterManager::AreaCallback WaterManager::areaReleased = nullptr;
WaterManager::SceneCallback WaterManager::afterReflection = nullptr;

namespace Water {

// The reflection receives this while the later members are still unset, which works because its
// constructor only stores the pointer. A waveRange of 0 keeps a new area flat, since render asks
// for waveRange > d and d is at least 0.
Area::Area()
    : reflection(this), colour{0, 0, 0, 255}, macroSize(1.0f), level(0.0f), depthAlphaFactor(0.0f), fadeRange(0.0f),
      maxReflectionAlpha(0.0f), physics(nullptr), waveRange(0.0f), built(0), physicsCreated(0), points(16),
      pointCount(0), indices(48), indexCount(0), vertexRange(nullptr), indexRange(nullptr), dots(8)
{
}

// clear comes first because it may call areaReleased, which still needs a whole area. The mesh
// ranges go back to their pools here, so the pools must outlive the areas.
Area::~Area()
{
    clear();
    freeMeshRanges();
    alphaTexture.release();
    delete physics;
}

void Area::clear()
{
    // indexCount stays as it is; with pointCount 0 the index check in isUnderWater rejects each
    // triangle, so the freed points are not read.
    points.freeData();
    pointCount = 0;
    releasePhysics();
    unbuild();
}

bool Area::build()
{
    // The return value tells update whether to move the area to the active list, so a second call
    // on a built area must give false.
    if (built)
        return false;
    reflection.init();
    AreaTools::makeAlphaTexture(*this);
    built = 1;
    if (WaterManager::areaBuilt)
        WaterManager::areaBuilt(this);
    return true;
}

bool Area::unbuild()
{
    if (!built)
        return false;
    alphaTexture.release();
    // Only the area's own outline is emptied. The reflection texture is shared under one key with
    // other areas and is left alone.
    reflection.outline.count = 0;
    reflection.outlineCount = 0;
    built = 0;
    if (WaterManager::areaReleased)
        WaterManager::areaReleased(this);
    return true;
}

void Area::createPhysics()
{
    if (physicsCreated || !physics)
        return;
    // physicsCreated stays 0 when creation fails, so the next frame within wave range tries again.
    if (physics->create())
        physicsCreated = 1;
}

void Area::releasePhysics()
{
    if (physics)
        physics->release();
    physicsCreated = 0;
}

// The null pointers matter as much as the freeing: uploadMesh fills a range only when its pointer
// is null, and drawMesh draws only when both are set.
void Area::freeMeshRanges()
{
    if (vertexRange)
        vertexRange->pool->free(vertexRange);
    if (indexRange)
        indexRange->pool->free(indexRange);
    vertexRange = nullptr;
    indexRange = nullptr;
}

void Area::uploadMesh()
{
    const float width = box.getSizeX(), depth = box.getSizeZ();
    // An existing range is kept as it is, so changed points or a changed level reach the buffer
    // only after freeMeshRanges.
    if (!vertexRange && pointCount > 0) {
        vertexRange = allocateFrom(WaterManager::vertexPools, pointCount, true, 4096, 20, D3DFVF_XYZ | D3DFVF_TEX1);
        void* data = nullptr;
        if (vertexRange && SUCCEEDED(vertexRange->pool->vertexBuffer->Lock(
                               static_cast<UINT>(vertexRange->start * 20), static_cast<UINT>(pointCount * 20), &data, 0))) {
            AreaVertex* out = static_cast<AreaVertex*>(data);
            for (int i = 0; i < pointCount; ++i) {
                const vec2d& p = points.getData()[i];
                // A point's y is the world z. The texture coordinates run from 0 to 1 across the
                // box, as the alpha texture does: with box x from 100 to 300, a point at 150 gets
                // u = 0.25. A box without extent gives 0 instead of a division by zero.
                out[i] = {p.x, level, p.y, width > 0 ? (p.x - box.min.x) / width : 0.0f,
                          depth > 0 ? (p.y - box.min.z) / depth : 0.0f};
            }
            vertexRange->pool->vertexBuffer->Unlock();
        }
    }
    if (!indexRange && indexCount > 0) {
        indexRange = allocateFrom(WaterManager::indexPools, indexCount, false, 8192, 0, 0);
        void* data = nullptr;
        if (indexRange && SUCCEEDED(indexRange->pool->indexBuffer->Lock(
                              static_cast<UINT>(indexRange->start * 2), static_cast<UINT>(indexCount * 2), &data, 0))) {
            std::copy(indices.getData(), indices.getData() + indexCount, static_cast<uint16_t*>(data));
            indexRange->pool->indexBuffer->Unlock();
        }
    }
}

void Area::drawMesh()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!vertexRange || !indexRange)
        return;
    // The stream offset makes the area's first vertex number 0, so the stored indices need no
    // shift and the base vertex is 0. The index buffer has no such offset and uses the start index
    // of the range instead.
    d3d->SetStreamSource(0, vertexRange->pool->vertexBuffer, static_cast<UINT>(vertexRange->start * 20), 20);
    d3d->SetIndices(indexRange->pool->indexBuffer);
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(pointCount),
                              static_cast<UINT>(indexRange->start), static_cast<UINT>(indexCount / 3));
    D3D::FrameStatistics::add(indexCount / 3);
}

int Area::isUnderWater(const vec3d& p, float* depth) const
{
    // The cheap box and level test comes before the triangles. A point exactly at the level still
    // counts and gives depth 0.
    if (p.y > level || p.x < box.min.x || p.x > box.max.x || p.z < box.min.z || p.z > box.max.z)
        return 0;
    const vec2d* corners = points.getData();
    const uint16_t* triangles = indices.getData();
    for (int t = 0; t + 2 < indexCount; t += 3) {
        bool inside = true;
        for (int e = 0; e < 3 && inside; ++e) {
            const int ia = triangles[t + e], ib = triangles[t + (e + 1) % 3];
            // An index beyond the points drops this triangle only; the search goes on with the
            // next one.
            if (ia >= pointCount || ib >= pointCount) {
                inside = false;
                break;
            }
            const vec2d& a = corners[ia];
            const vec2d& b = corners[ib];
            // A positive value puts p outside this edge; 0, on the edge, counts as inside. For (x,
            // z) corners (0,0), (4,0), (0,4) and p = (1,1) the edges give -4, -8 and -4, so p is
            // inside. A triangle wound the other way gives positive values for its inner points
            // and is never hit.
            if ((b.y - a.y) * (p.x - a.x) - (p.z - a.y) * (b.x - a.x) > 0.0f)
                inside = false;
        }
        if (inside) {
            if (depth)
                *depth = level - p.y;
            return 1;
        }
    }
    return 0;
}

int Area::render(D3D::Device::SwapChain* view)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    const Camera& camera = view->camera;
    // d is squared, so waveRange below and fadeRange in the reflection are compared as squared
    // distances too.
    const float d = groundDistanceSquared(camera.position, box);
    const float reach = 1.1f * camera.viewDistance;
    // With a view distance of 1000 the limit is 1100, the same as in WaterManager::update. The
    // result 9 asks the manager to move the area back to the waiting list.
    if (d > reach * reach)
        return unbuild() ? 9 : 10;
    // An area out of view keeps its textures and stays active; only distance unbuilds it.
    if (ViewFrustrum::testBox(box, camera.worldFrustum) == Relation::Outside)
        return 10;
    // This must run before the states below are set, because it draws a whole scene into another
    // target and changes the same texture stages.
    reflection.render(view, d);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                     D3DCOLORWRITEENABLE_BLUE);
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(255, 90, 90, 90));
    // Triangles wound as the under-water test expects face away from a camera above them.
    d3d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const RenderTexture* sun = WaterManager::instance().skyMask.sun;
    // Near water: stage 0 adds the grey factor to the projected reflection, stage 1 multiplies by
    // the area's colour and supplies the depth alpha, stage 2 adds the vertex colour and alpha,
    // and stage 3 adds the projected sun.
    if (waveRange > d) {
        createPhysics();
        // The flat mesh is not drawn while the waves are, so its ranges go back to the pools;
        // uploadMesh fills new ones when the camera leaves the wave range.
        freeMeshRanges();
        setStage(d3d, 0, D3DTOP_ADD, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        projectFromCamera(d3d, 0);
        clampSampler(d3d, 0, D3DTADDRESS_CLAMP);
        setStage(d3d, 1, D3DTOP_MODULATE, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        clampSampler(d3d, 1, D3DTADDRESS_CLAMP);
        setStage(d3d, 2, D3DTOP_ADD, D3DTOP_ADD);
        d3d->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
        d3d->SetTextureStageState(2, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
        setStage(d3d, 3, D3DTOP_ADD, D3DTOP_ADD);
        projectFromCamera(d3d, 3);
        clampSampler(d3d, 3, D3DTADDRESS_CLAMP);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        // Matrices apply from left to right: camera space to world, mirrored about the water
        // level, into view space, then through the projection to texture coordinates. A wave
        // vertex off the level is thus looked up where the mirrored view drew it.
        matrix3d inverseView, reflected, transform;
        inverseView.setInverseOf(camera.view);
        reflected.multiply(reflection.reflectionMatrix, camera.view);
        transform.multiply(inverseView, reflected);
        transform.multiplyAssign(WaterManager::projectiveMatrix);
        d3d->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&transform));
        d3d->SetTransform(D3DTS_TEXTURE3, reinterpret_cast<const D3DMATRIX*>(&transform));
        bindRenderTexture(reflection.current, 0);
        alphaTexture.bind(1);
        bindRenderTexture(const_cast<RenderTexture*>(sun), 3);
        if (physics && physicsCreated)
            physics->render();
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        setStage(d3d, 0, D3DTOP_MODULATE, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d3d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        d3d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        clampSampler(d3d, 0, D3DTADDRESS_WRAP);
        // Later draws expect ordinary texture coordinates, so generation, projection and clamping
        // are undone stage by stage. Stage 0 goes back to MODULATE above and is left out of the
        // loop.
        const DWORD indexes[4] = {0, 1, 1, 3};
        for (DWORD s = 1; s < 4; ++s) {
            setStage(d3d, s, D3DTOP_DISABLE, D3DTOP_DISABLE);
            d3d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, indexes[s]);
            d3d->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        }
        d3d->SetTextureStageState(2, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(2, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        clampSampler(d3d, 1, D3DTADDRESS_WRAP);
        clampSampler(d3d, 3, D3DTADDRESS_WRAP);
    } else {
        // Far water: the simulation is released and the flat mesh is drawn with three stages,
        // without the one that adds vertex colours.
        if (physicsCreated)
            releasePhysics();
        uploadMesh();
        setStage(d3d, 0, D3DTOP_ADD, D3DTOP_DISABLE);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TFACTOR);
        projectFromCamera(d3d, 0);
        setStage(d3d, 1, D3DTOP_MODULATE, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        setStage(d3d, 2, D3DTOP_ADD, D3DTOP_ADD);
        projectFromCamera(d3d, 2);
        clampSampler(d3d, 2, D3DTADDRESS_CLAMP);
        // The flat mesh lies in the mirror plane, where mirroring moves no point, so the plain
        // projection replaces the longer product of the near branch.
        d3d->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&WaterManager::projectiveMatrix));
        d3d->SetTransform(D3DTS_TEXTURE2, reinterpret_cast<const D3DMATRIX*>(&WaterManager::projectiveMatrix));
        bindRenderTexture(reflection.current, 0);
        alphaTexture.bind(1);
        bindRenderTexture(const_cast<RenderTexture*>(sun), 2);
        // The vertices were written in world coordinates, so the world matrix must be the
        // identity.
        const matrix3d identity;
        d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
        d3d->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
        drawMesh();
        setStage(d3d, 0, D3DTOP_MODULATE, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
        d3d->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        d3d->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
        for (DWORD s = 1; s < 3; ++s) {
            setStage(d3d, s, D3DTOP_DISABLE, D3DTOP_DISABLE);
            d3d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, 1);
            d3d->SetTextureStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
        }
        clampSampler(d3d, 2, D3DTADDRESS_WRAP);
    }
    // 0xF turns all four channels on again; the water itself wrote no alpha to the target.
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
    d3d->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(D3D::getDevice()->defaultCullMode));
    d3d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_SPECULARENABLE, FALSE);
    d3d->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    return 10;
}

} // namespace Water

// Each row is an array of its own and goes before the array of rows. The reset fields let the
// destructor call this again after releaseAll.
void WaterManager::CellGrid::release()
{
    if (rows)
        for (int r = 0; r < rowCount; ++r)
            delete[] rows[r];
    delete[] rows;
    rows = nullptr;
    rowCount = 0;
    cells.freeData();
}

WaterManager& WaterManager::instance()
{
    static WaterManager manager;
    return manager;
}

// The -FLT_MAX position marks that no activation pass has run yet; update tests for it and
// releaseAll sets it again.
WaterManager::WaterManager()
    : enabled(0), fullPass(0), lastCamera(-FLT_MAX, -FLT_MAX, -FLT_MAX), cursor(nullptr), macrosPerSide(16),
      macrosPerPatch(256), examined(0), hooksAdded(false)
{
}

WaterManager::~WaterManager()
{
    deleteAreas(waiting);
    deleteAreas(active);
}

void WaterManager::deleteAreas(SCList<Water::Area>& list)
{
    // The cursor points into the waiting list and would dangle once its nodes are gone.
    if (&list == &waiting)
        cursor = nullptr;
    list.clear(true);
}

void WaterManager::update()
{
    D3D::Device::SwapChain* view = D3D::Device::currentView;
    examined = 0;
    if (!enabled || !view)
        return;
    const Camera& camera = view->camera;
    // The first pass runs at once, and a later one needs a camera move: at view distance 1000,
    // more than about 1.14 units. While the camera stands still, no more areas are examined.
    const bool first = lastCamera.x == -FLT_MAX;
    if (!first && !(vec3d::distance(camera.position, lastCamera) > 0.00114492f * camera.viewDistance))
        return;
    lastCamera = camera.position;
    const int waitingCount = *waiting.getCountRef();
    // A normal pass looks at a sixteenth of the waiting areas to spread the work: 40 areas give 2.
    // With 10 the division gives 0, so all 10 are taken. fullPass asks for one complete pass and
    // is cleared by it.
    int count = fullPass ? waitingCount : waitingCount / 16;
    if (count == 0 && waitingCount > 0)
        count = waitingCount;
    fullPass = 0;
    const float reach = 1.1f * camera.viewDistance;
    bool wrapped = false;
    for (int i = 0; i < count && waiting.getHead(); ++i) {
        // The cursor carries on where the last pass stopped and returns to the head at most once
        // in a pass, so the loop ends even when the list shrinks.
        if (!cursor) {
            if (wrapped)
                break;
            cursor = waiting.getHead();
            wrapped = true;
        }
        SCList<Water::Area>::Node* node = cursor;
        // The cursor moves on before the node may be unlinked, otherwise it would be left on a
        // node that is no longer in the list.
        cursor = node->next;
        ++examined;
        Water::Area* area = node->element;
        if (groundDistanceSquared(camera.position, area->box) < reach * reach && area->build()) {
            node->unlink();
            active.append(area);
        }
    }
}

void WaterManager::render(D3D::Device::SwapChain* view)
{
    if (!enabled || !view || !D3D::Device::device)
        return;
    // The sky and sun textures must be ready first, since each area's reflection fades into the
    // sky and its surface adds the sun.
    skyMask.render(view);
    SCList<Water::Area>::Node* node = active.getHead();
    while (node) {
        // The successor is read first because the node may be unlinked below.
        SCList<Water::Area>::Node* next = node->next;
        Water::Area* area = node->element;
        if (area->render(view) == 9) {
            node->unlink();
            waiting.append(area);
        }
        node = next;
    }
}

void WaterManager::restoreDevice()
{
    D3D::Device::SwapChain* view = D3D::Device::currentView;
    // Maps clip space to texture space: x and y from -1..1 to 0..1 with y turned over, and w into
    // the third component for the projected division. Clip (-w, w) becomes (0, 0, w), the top left
    // corner. Without a current view the old matrix stays.
    matrix3d bias;
    bias.m11 = 0.5f;
    bias.m22 = -0.5f;
    bias.m33 = 0.0f;
    bias.m41 = 0.5f;
    bias.m42 = 0.5f;
    bias.m43 = 1.0f;
    bias.m44 = 1.0f;
    if (view)
        projectiveMatrix.multiply(view->camera.projection, bias);
    for (SCList<Water::Area>::Node* node = active.getHead(); node; node = node->next)
        if (node->element->physics && node->element->physicsCreated)
            node->element->physics->restoreDevice();
}

void WaterManager::loseDevice()
{
    for (SCList<Water::Area>::Node* node = active.getHead(); node; node = node->next)
        if (node->element->physics && node->element->physicsCreated)
            node->element->physics->releaseDynamicBuffers();
}

void WaterManager::releaseAll()
{
    if (hooksAdded) {
        D3D::Device* device = D3D::getDevice();
        device->removeResetHook(D3D::Device::releaseWater, loseHook, nullptr);
        device->removeResetHook(D3D::Device::restoreWater, restoreHook, nullptr);
        hooksAdded = false;
    }
    cellGrid.release();
    enabled = 0;
    // Areas go before the pools because their destructors return mesh ranges to them. The hooks
    // were removed first, so no reset reaches the manager during or after the teardown.
    deleteAreas(waiting);
    deleteAreas(active);
    BufferPool::deleteList(vertexPools);
    BufferPool::deleteList(indexPools);
    BufferPool::deleteList(Water::Area::Physics::flatPools);
    lastCamera.set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
}

void WaterManager::addResetHooks()
{
    D3D::Device* device = D3D::getDevice();
    // Without a device the flag stays false, so a later call can still register the hooks.
    if (hooksAdded || !device)
        return;
    hooksAdded = device->addResetHook(D3D::Device::releaseWater, loseHook, nullptr) &&
                 device->addResetHook(D3D::Device::restoreWater, restoreHook, nullptr);
}
