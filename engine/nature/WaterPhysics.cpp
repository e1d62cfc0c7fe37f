// The wave patches of a water area: the cell grid, macro placement, the integer wave step, and
// the simulated, flat-macro and flat-mesh drawing.
#include "nature/WaterPhysics.h"

#include "nature/Terrain.h"
#include "render/DeviceBuffers.h"
#include "render/FrameStatistics.h"

#include <mmsystem.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// timeGetTime is declared WINAPI, so this plain function gives the clock pointer a target with the
// calling convention it expects.
DWORD systemClock()
{
    return timeGetTime();
}

// The Windows runtime's rand yields 0 to 32767, and step subtracts 16384 from it to centre the
// noise on zero. A replacement generator needs the same range.
int systemRandom()
{
    return std::rand();
}

// Height is ignored and no root is taken, so limits compared with the result are squared: a
// farThreshold of 250000 switches patches at 500 units.
float groundDistanceSquared(const vec3d& a, const vec3d& b)
{
    const float dx = a.x - b.x, dz = a.z - b.z;
    return dx * dx + dz * dz;
}

const vec3d& cameraPosition()
{
    // The static fallback keeps the returned reference valid while there is no current view.
    static const vec3d origin;
    return D3D::Device::currentView ? D3D::Device::currentView->camera.position : origin;
}

// Without a current view nothing counts as outside, so everything is processed.
bool outsideView(const bbox3d& box)
{
    D3D::Device::SwapChain* view = D3D::Device::currentView;
    return view && ViewFrustrum::testBox(box, view->camera.worldFrustum) == Relation::Outside;
}

// A flat quad over the box at the water level: (min x, max z), (max x, max z), (min x, min z),
// (max x, min z), colour 0.
void writeQuad(Water::Area::Physics::Vertex* out, const bbox3d& box, const Water::Area::Physics& p)
{
    const float y = p.area->level;
    // Texture coordinates run from 0 to 1 over the whole area, not over the box, and append maps
    // its vertices the same way, so the texture continues from quad to simulated macro. With x0 0
    // and x1 200, an edge at x 50 gets u 0.25.
    const float xs[4] = {box.min.x, box.max.x, box.min.x, box.max.x};
    const float zs[4] = {box.max.z, box.max.z, box.min.z, box.min.z};
    for (int k = 0; k < 4; ++k)
        out[k] = {xs[k], y, zs[k], 0, (xs[k] - p.x0) / (p.x1 - p.x0), (zs[k] - p.z0) / (p.z1 - p.z0)};
}

void setWorld(IDirect3DDevice9* d3d, const matrix3d& m)
{
    d3d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&m));
}

} // namespace

using Physics = Water::Area::Physics;

DWORD (*Physics::clock)() = systemClock;
int (*Physics::random)() = systemRandom;
// Shared by every instance, so a range is handed back through its own pool pointer and not through
// an area.
SCList<BufferPool> Physics::flatPools;

// The zero macro size and zero batch windows fail checkParameters, so the owner has to fill in the
// parameters before create does anything. The tick counter starts at 1 because a tag of 0 marks a
// cell that is never stepped.
Physics::Physics(Area* owner)
    : area(owner), x0(0), z0(0), x1(0), z1(0), grid(nullptr), columns(0), rows(0), bufferA(0), bufferB(1),
      visible(64), visibleCount(0), gridIndices(nullptr), quadIndices(nullptr), simulated(), flat(),
      flatVertices(nullptr), flatIndices(nullptr), tickCounter(1), lastTick(0), flatDirty(0), farCount(0),
      randomShift(0), macroCells(0), lightingScale(0), lightingOffset(0), colourAlphaScale(0), verticalScale(1),
      farThreshold(0), distanceFactor(0), k1(0), k2(0), k3(0), k4(1), k5(0)
{
}

Physics::~Physics()
{
    release();
    visibleCount = 0;
    patches.clear(true);
}

// The negated comparisons further down also turn away NaN, which would pass a plain "less or
// equal" test.
bool Physics::checkParameters() const
{
    const int n = macroCells;
    auto shift = [](int k) { return k >= 0 && k < 16; };
    if (n < 2 || n > 64 || k4 == 0 || !shift(k1) || !shift(k2) || !shift(k3) || !shift(k5) || !shift(randomShift))
        return false;
    // A window of n x n vertices lets append put one macro into an empty window, and 4 does the
    // same for a quad. The limit of 65536 is the reach of 16-bit indices.
    for (const Batch* b : {&simulated, &flat})
        if (b->window < n * n || b->window < 4 || b->capacity < b->window || b->window > 65536 ||
            b->capacity > 1 << 20)
            return false;
    const float s = area ? area->macroSize : 0.0f;
    if (!(s > 0.0f) || !(x1 > x0) || !(z1 > z0))
        return false;
    // This repeats the sizing of allocateGrid in doubles, so a huge rectangle is refused before
    // the casts and products there could overflow an int. Keep the two in step.
    const double across = std::floor((x1 - x0 + s / 2) / s) * (n - 1) + 1;
    const double down = std::floor((z1 - z0 + s / 2) / s) * (n - 1) + 1;
    return across >= 2 && down >= 2 && (across + 2) * (down + 2) <= 1 << 24;
}

// Neighbouring macros share their edge cells, hence n - 1 new cells per macro plus one. A width of
// 100 with macros of 25 and n 16 gives 4 * 15 + 1 = 61 columns. The extra two columns and rows
// form a border ring, so step can read all eight neighbours of an edge cell. Cells start zeroed,
// which means tag 0, until a macro is placed over them.
void Physics::allocateGrid()
{
    delete[] grid;
    grid = nullptr;
    const float s = area->macroSize;
    const int n = macroCells;
    columns = static_cast<int>((x1 - x0 + s / 2) / s) * (n - 1) + 1;
    rows = static_cast<int>((z1 - z0 + s / 2) / s) * (n - 1) + 1;
    grid = new (std::nothrow) Cell[static_cast<size_t>(columns + 2) * (rows + 2)]();
}

bool Physics::create()
{
    if (grid)
        return true;
    if (!checkParameters())
        return false;
    allocateGrid();
    if (!grid)
        return false;
    const int n = macroCells;
    // k copies of the N x N grid's triangles, copy c offset by c x N x N.
    const int copies = (simulated.window + n * n - 1) / (n * n);
    std::vector<uint16_t> indices;
    // Copy c serves the macro in slot c of a window, so one draw call covers several macros. The
    // numbering r * n + q has to match the vertex order written by append.
    for (int c = 0; c < copies; ++c)
        for (int r = 0; r + 1 < n; ++r)
            for (int q = 0; q + 1 < n; ++q) {
                const int base = c * n * n;
                const int quad[6] = {r * n + q, r * n + q + 1, (r + 1) * n + q, r * n + q + 1, (r + 1) * n + q + 1,
                                     (r + 1) * n + q};
                for (int v : quad)
                    indices.push_back(static_cast<uint16_t>(base + v));
            }
    gridIndices = D3D::createFilledIndexBuffer(static_cast<int>(indices.size()), indices.data());
    // The two triangles follow the corner order of writeQuad, one repetition for every four
    // vertices of the flat window.
    const uint16_t pattern[6] = {0, 1, 2, 2, 1, 3};
    if (D3D::getDevice())
        quadIndices = D3D::getDevice()->createRepeatedIndexBuffer(pattern, 6, flat.window / 4);
    restoreDevice();
    // Simulated vertices are written in grid units with z negated. This matrix scales them to
    // cells and moves the first row to z1, so row steps run toward z0, and the output height
    // becomes an offset from the water level.
    gridMatrix = matrix3d();
    gridMatrix.m11 = (x1 - x0) / static_cast<float>(columns - 1);
    gridMatrix.m22 = verticalScale;
    gridMatrix.m33 = (z1 - z0) / static_cast<float>(rows - 1);
    gridMatrix.m41 = x0;
    gridMatrix.m42 = area->level;
    gridMatrix.m43 = z1;
    flatDirty = 1;
    return true;
}

// Buffers in the default pool do not survive a device reset, so they are dropped through
// releaseDynamicBuffers before it and made again here. Only missing ones are created, which makes
// repeated calls harmless.
void Physics::restoreDevice()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    for (Batch* b : {&simulated, &flat})
        if (!b->buffer && FAILED(d3d->CreateVertexBuffer(static_cast<UINT>(b->capacity * kVertexSize),
                                                         D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_DEFAULT,
                                                         &b->buffer, nullptr)))
            b->buffer = nullptr;
}

void Physics::releaseDynamicBuffers()
{
    for (Batch* b : {&simulated, &flat}) {
        if (b->locked && b->buffer)
            b->buffer->Unlock();
        b->locked = nullptr;
        D3D::releaseInterface(&b->buffer);
        // A fresh buffer has to start at 0, where lock asks for a discard.
        b->writePosition = 0;
    }
}

// The patches themselves stay in the list. With their macros freed and inUse at 0, they are placed
// again on the new grid if create is called later.
void Physics::release()
{
    for (SCList<Patch>::Node* node = patches.getHead(); node; node = node->next)
        node->element->freeMacros();
    delete[] grid;
    grid = nullptr;
    columns = rows = 0;
    D3D::releaseInterface(&gridIndices);
    D3D::releaseInterface(&quadIndices);
    releaseDynamicBuffers();
    if (flatVertices)
        flatVertices->pool->free(flatVertices);
    if (flatIndices)
        flatIndices->pool->free(flatIndices);
    flatVertices = flatIndices = nullptr;
}

void Physics::lock(Batch& batch)
{
    batch.locked = nullptr;
    if (!batch.buffer)
        return;
    void* data = nullptr;
    // No-overwrite promises the driver that vertices of earlier draws stay untouched, which holds
    // because flush moves on by a whole window after each draw. On the wrap to 0 a discard
    // supplies new memory instead of waiting for the GPU.
    const DWORD flags = batch.writePosition == 0 ? D3DLOCK_DISCARD : D3DLOCK_NOOVERWRITE;
    if (SUCCEEDED(batch.buffer->Lock(static_cast<UINT>(batch.writePosition * kVertexSize),
                                     static_cast<UINT>(batch.window * kVertexSize), &data, flags)))
        batch.locked = static_cast<Vertex*>(data);
}

// The write position goes in as the base vertex, so the same indices counted from 0 serve every
// window. An empty batch draws nothing and keeps its position, while a partly filled one still
// uses up its whole window.
void Physics::flush(Batch& batch, IDirect3DIndexBuffer9* indices, bool relock)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (batch.locked) {
        batch.buffer->Unlock();
        batch.locked = nullptr;
    }
    if (batch.vertices > 0 && batch.buffer && indices) {
        d3d->SetStreamSource(0, batch.buffer, 0, kVertexSize);
        d3d->SetIndices(indices);
        d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, batch.writePosition, 0, static_cast<UINT>(batch.vertices), 0,
                                  static_cast<UINT>(batch.triangles));
        D3D::FrameStatistics::add(batch.triangles);
        batch.writePosition += batch.window;
        if (batch.writePosition >= batch.capacity)
            batch.writePosition = 0;
    }
    batch.vertices = 0;
    batch.triangles = 0;
    if (relock)
        lock(batch);
}

// The patch pass comes first: it fills the flat batch, collects the near macros in visible and
// counts the far patches. The later stages depend on those results. The pointers in visible hold
// for this frame only, since a patch may free its macros in the next.
void Physics::render()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!grid || !d3d)
        return;
    farCount = 0;
    visibleCount = 0;
    const DWORD now = clock();
    // The unsigned difference survives the wrap of the millisecond clock: from 0xFFFFFFF0 to 0x12
    // it is 34, a tick. At most one step is made per frame, and time lost in a slow frame is not
    // caught up.
    const bool tick = static_cast<int32_t>(now - lastTick) >= kTickMilliseconds;
    if (tick)
        lastTick = now;
    d3d->SetFVF(kFvf);
    lock(flat);
    for (SCList<Patch>::Node* node = patches.getHead(); node; node = node->next)
        node->element->render(tick);
    setWorld(d3d, matrix3d());
    flush(flat, quadIndices, false);

    lock(simulated);
    // Set before the appends, because append may draw a full window in the middle of the loop.
    setWorld(d3d, gridMatrix);
    Patch::Macro** list = visible.getData();
    // Nearest macros are drawn first.
    std::sort(list, list + visibleCount, [](const Patch::Macro* a, const Patch::Macro* b) { return a->factor < b->factor; });
    for (int i = 0; i < visibleCount; ++i)
        list[i]->append(*this);
    flush(simulated, gridIndices, false);

    // Runs after the patch pass, when farCount and the far flags of this frame agree.
    if (flatDirty) {
        buildFlatMesh();
        flatDirty = 0;
    }
    // The flat mesh holds world coordinates, and the grid matrix is still set.
    setWorld(d3d, matrix3d());
    drawFlatMesh();
    // The swap waits until every macro has stepped, so all of them read the same finished heights.
    // The counter goes from 255 to 1, skipping the 0 that marks dry cells.
    if (tick) {
        std::swap(bufferA, bufferB);
        tickCounter = static_cast<uint8_t>(tickCounter == 255 ? 1 : tickCounter + 1);
    }
}

void Physics::buildFlatMesh()
{
    // Old ranges go back first, so their room can be used by the new mesh.
    if (flatVertices)
        flatVertices->pool->free(flatVertices);
    if (flatIndices)
        flatIndices->pool->free(flatIndices);
    flatVertices = flatIndices = nullptr;
    // The vertex limit is the tighter one: 1024 patches fill 4096 vertices but need only 6144
    // indices.
    if (farCount <= 0 || farCount * 4 > 4096 || farCount * 6 > 8192)
        return;
    for (SCList<BufferPool>::Node* node = flatPools.getHead(); node && !flatVertices; node = node->next)
        flatVertices = node->element->allocate(farCount * 4);
    // A new pool is made only when no existing one has room. It is deleted again if its buffer or
    // its place in the list fails.
    if (!flatVertices) {
        BufferPool* pool = new (std::nothrow) BufferPool();
        if (pool && pool->createVertexPool(4096, kVertexSize, kFvf) && flatPools.append(pool))
            flatVertices = pool->allocate(farCount * 4);
        else
            delete pool;
    }
    flatIndices = BufferPool::allocateFromIndexPools(WaterManager::indexPools, farCount * 6);
    // A range obtained without its partner stays held until the next rebuild or release, and
    // drawFlatMesh skips drawing unless it has both.
    if (!flatVertices || !flatIndices)
        return;
    void* data = nullptr;
    if (SUCCEEDED(flatVertices->pool->vertexBuffer->Lock(static_cast<UINT>(flatVertices->start * kVertexSize),
                                                         static_cast<UINT>(farCount * 4 * kVertexSize), &data, 0))) {
        Vertex* out = static_cast<Vertex*>(data);
        int written = 0;
        // The bound on written keeps the quads inside the locked range.
        for (SCList<Patch>::Node* node = patches.getHead(); node && written < farCount; node = node->next)
            if (node->element->farFlag)
                node->element->writeFlatQuad(out + 4 * written++);
        flatVertices->pool->vertexBuffer->Unlock();
    }
    if (SUCCEEDED(flatIndices->pool->indexBuffer->Lock(static_cast<UINT>(flatIndices->start * 2),
                                                       static_cast<UINT>(farCount * 12), &data, 0))) {
        uint16_t* out = static_cast<uint16_t*>(data);
        for (int q = 0; q < farCount; ++q) {
            const int c = 4 * q;
            const int quad[6] = {c, c + 1, c + 2, c + 1, c + 3, c + 2};
            for (int k = 0; k < 6; ++k)
                out[6 * q + k] = static_cast<uint16_t>(quad[k]);
        }
        flatIndices->pool->indexBuffer->Unlock();
    }
}

void Physics::drawFlatMesh()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!flatVertices || !flatIndices)
        return;
    // The stream offset moves vertex 0 to the start of the range, so the indices can count from 0
    // wherever the pool placed it.
    d3d->SetStreamSource(0, flatVertices->pool->vertexBuffer, static_cast<UINT>(flatVertices->start * kVertexSize),
                         kVertexSize);
    d3d->SetIndices(flatIndices->pool->indexBuffer);
    d3d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(flatVertices->count),
                              static_cast<UINT>(flatIndices->start), static_cast<UINT>(flatIndices->count / 3));
    D3D::FrameStatistics::add(flatIndices->count / 3);
}

void Physics::Patch::freeMacros()
{
    delete[] macros;
    macros = nullptr;
    allocated = 0;
    inUse = 0;
}

// Called while no macro is in use. If allocation fails, inUse stays 0 and render tries again in
// the next frame. When positions is set, it has to hold at least as many entries as there are
// macros.
void Physics::Patch::placeMacros()
{
    const WaterManager& manager = WaterManager::instance();
    const int count = requested > 0 ? requested : manager.macrosPerPatch;
    if (count != allocated) {
        Macro* fresh = new (std::nothrow) Macro[count]();
        if (!fresh)
            return;
        delete[] macros;
        macros = fresh;
        allocated = count;
    }
    // The lower bound of 1 keeps the division valid. With side 4, macro 6 lands at j 2, i 1.
    const int side = std::max(1, manager.macrosPerSide);
    for (int m = 0; m < count; ++m) {
        const int j = positions ? positions[m].x : m % side;
        const int i = positions ? positions[m].y : m / side;
        macros[m].placed = macros[m].place(*this, j, i) ? 1 : 0;
    }
    inUse = count;
}

bool Physics::Patch::Macro::place(Patch& patch, int j, int i)
{
    Physics& p = *patch.physics;
    const Area& area = *p.area;
    const float s = area.macroSize;
    const int n = p.macroCells;
    const float x = j * s + patch.box.min.x;
    const float z = i * s + patch.box.min.z;
    // With macros of 25 and n 16, an x 50 beyond the area's edge gives 2 * 15 + 1 = 31. For rows,
    // the macro touching the far edge gives 1 * 15 - 16 + 2 = 1, the first row inside the border.
    column = std::max(0, static_cast<int>((x - area.box.min.x + s / 2) / s) * (n - 1) + 1);
    // Rows count from the far z edge; the block keeps off the border row.
    row = std::max(0, static_cast<int>((area.box.max.z - z + s / 2) / s) * (n - 1) - n + 2);
    // Indices 1 to columns and 1 to rows are the real cells. Staying within them leaves the ring
    // around the block for neighbour reads.
    if (column < 1 || row < 1 || column + n - 1 > p.columns || row + n - 1 > p.rows)
        return false;
    // The margin of 2 around the level matters only for culling, as quads take their height from
    // the level.
    box.min.set(x, area.level - 2.0f, z);
    box.max.set(x + s, area.level + 2.0f, z + s);
    box.updateCenter();
    box.updateRadius();
    const float cellWidth = (p.x1 - p.x0) / static_cast<float>(p.columns - 1);
    const float cellDepth = (p.z1 - p.z0) / static_cast<float>(p.rows - 1);
    Terrain& terrain = Terrain::instance();
    for (int q = 0; q < n; ++q)
        for (int r = 0; r < n; ++r) {
            Cell& c = p.cell(column + q, row + r);
            // Both buffers get the same small height from 0 to 15, so the first step finds a
            // slightly rough surface. Edge cells shared with a macro placed earlier are reset too.
            const int16_t h = static_cast<int16_t>(random() & 15);
            c.height[0] = c.height[1] = h;
            c.velocity = 0;
            c.output = 0;
            c.colour[0] = c.colour[1] = c.colour[2] = c.colour[3] = 0;
            const float ground = terrain.getHeight(p.x0 + cellWidth * (column + q - 1),
                                                   p.z1 - cellDepth * (row + r - 1), 3);
            // Cells over ground at or above the level get 0 and are never stepped, so they stay
            // flat with colour 0.
            c.tag = ground < area.level ? 255 : 0;
        }
    return true;
}

// A patch out of view keeps its macros but they pause. A far one frees them, so its waves start
// afresh when the camera returns.
void Physics::Patch::render(bool tick)
{
    int nowFar = 0;
    if (!outsideView(box)) {
        distance = groundDistanceSquared(cameraPosition(), box.center);
        nowFar = distance > physics->farThreshold ? 1 : 0;
        if (nowFar) {
            freeMacros();
            ++physics->farCount;
        } else {
            if (inUse == 0)
                placeMacros();
            for (int m = 0; m < inUse; ++m)
                if (macros[m].placed)
                    macros[m].process(*this, tick);
        }
    }
    // Leaving the view also clears the flag, so the flat mesh holds only far patches that are in
    // view.
    if (nowFar != farFlag) {
        farFlag = nowFar;
        physics->flatDirty = 1;
    }
}

void Physics::Patch::writeFlatQuad(Vertex* out) const
{
    writeQuad(out, box, *physics);
}

void Physics::Patch::Macro::process(Patch& patch, bool tick)
{
    if (outsideView(box))
        return;
    Physics& p = *patch.physics;
    // The factor grows with the squared distance and reaches 1 where macros turn flat. With
    // distanceFactor 0.0001, 50 units give 0.25 and are simulated, while 120 units give 1.44 and
    // become a quad.
    factor = groundDistanceSquared(cameraPosition(), box.center) * p.distanceFactor;
    if (static_cast<int>(factor) != 0) {
        appendFlat(p);
        return;
    }
    if (tick)
        step(p);
    // If no slot is available, the macro is left out of this frame's drawing.
    Macro** slot = p.visible.at(p.visibleCount);
    if (slot) {
        *slot = this;
        ++p.visibleCount;
    }
}

// Heights of neighbours are read from buffer B and results go to buffer A, so the order in which
// cells and macros are visited does not change the waves.
void Physics::Patch::Macro::step(Physics& p)
{
    const int n = p.macroCells;
    const int A = p.bufferA, B = p.bufferB;
    // Fades height and light toward the flat look with distance: a factor of 0.5 leaves 0.75, and
    // 1 leaves nothing.
    const float a = std::max(0.0f, 1.0f - factor * factor);
    const float s = p.area->macroSize;
    // Which neighbouring macros (dx, dz in -1..1) are drawn flat, and from that which edge and
    // corner classes of the block (0 first, 1 inside, 2 last) face one.
    bool beyond[3][3] = {};
    bool anyBeyond = false;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dz = -1; dz <= 1; ++dz) {
            if (!dx && !dz)
                continue;
            const vec3d centre(box.center.x + dx * s, box.center.y, box.center.z + dz * s);
            beyond[dx + 1][dz + 1] = groundDistanceSquared(cameraPosition(), centre) * p.distanceFactor >= 1.0f;
            anyBeyond = anyBeyond || beyond[dx + 1][dz + 1];
        }
    // A neighbour at +x flattens the whole last column, corners included, while a diagonal one
    // flattens only the corner it touches. The inside class never matches.
    bool meetsFlat[3][3] = {};
    if (anyBeyond)
        for (int ex = 0; ex < 3; ++ex)
            for (int ez = 0; ez < 3; ++ez)
                for (int dx = 0; dx < 3; ++dx)
                    for (int dz = 0; dz < 3; ++dz)
                        if (beyond[dx][dz] && (dx == 1 || dx == ex) && (dz == 1 || dz == ez) && !(dx == 1 && dz == 1))
                            meetsFlat[ex][ez] = true;
    static const DirectionalLight fallback;
    const DirectionalLight& sun = D3D::Device::currentLight ? *D3D::Device::currentLight : fallback;
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f)); };
    // Cells of a column lie next to each other; the next column is a stride further.
    const int stride = p.rows + 2;
    const uint8_t tick = p.tickCounter;
    for (int q = 0; q < n; ++q) {
        Cell* const here = &p.cell(column + q, row);
        const Cell* const left = here - stride;
        const Cell* const right = here + stride;
        const int ex = q == 0 ? 0 : (q == n - 1 ? 2 : 1);
        for (int r = 0; r < n; ++r) {
            Cell& c = here[r];
            // The tag keeps a shared edge cell from being stepped twice in a tick. The first macro
            // to reach it also decides its output and colour.
            if (c.tag == 0 || c.tag == tick)
                continue;
            c.tag = tick;
            const int H = c.height[A];
            const int V = c.velocity;
            const int S = left[r].height[B] + right[r].height[B] + here[r - 1].height[B] + here[r + 1].height[B];
            // Noise enters only where the height is below 4, which keeps calm water moving. With
            // randomShift 10 it ranges from -16 to 15.
            const int R = H < 4 ? (p.random() - 16384) >> p.randomShift : 0;
            // Positive velocity lowers the surface. Higher neighbours reduce it and so lift the
            // cell, the k3 term pulls back toward zero and k1 damps. With k1 4, k2 2, k3 5, k4 64,
            // k5 2, H 8, V 0 and S 64, the velocity is 0 + 0 - ((16 - 8) >> 2) = -2 and the new
            // height 8 - 0 + 2 = 10.
            const int16_t v2 = static_cast<int16_t>(V + (H >> p.k3) - (((S >> p.k5) - H) >> p.k2) - (V >> p.k1) - R);
            const int16_t h2 = static_cast<int16_t>(H - H / p.k4 - v2);
            c.velocity = v2;
            c.height[A] = h2;
            // Rows run toward -z: the block's first row faces +z.
            const int ez = r == 0 ? 2 : (r == n - 1 ? 0 : 1);
            // Drawn at the level with colour 0, these cells meet the neighbouring quad without a
            // gap. Their height and velocity still run on underneath.
            if (meetsFlat[ex][ez]) {
                c.output = 0;
                c.colour[0] = c.colour[1] = c.colour[2] = c.colour[3] = 0;
                continue;
            }
            c.output = static_cast<int16_t>(a * h2);
            // The slope compares the sums of three cells on either side, taken from the same
            // buffer B as the wave step.
            const int gx = left[r - 1].height[B] + left[r].height[B] + left[r + 1].height[B] - right[r - 1].height[B] -
                           right[r].height[B] - right[r + 1].height[B];
            const int gz = left[r - 1].height[B] + here[r - 1].height[B] + right[r - 1].height[B] -
                           left[r + 1].height[B] - here[r + 1].height[B] - right[r + 1].height[B];
            const float L = std::clamp(((gx * sun.direction.x + gz * sun.direction.z) * p.lightingScale + p.lightingOffset) * a,
                                       0.0f, 255.0f);
            // Stored as blue, green, red, alpha, and append relies on this order. The clamp comes
            // before the cast because a float outside the byte range has no defined result.
            c.colour[0] = byte(L * sun.diffuse[2]);
            c.colour[1] = byte(L * sun.diffuse[1]);
            c.colour[2] = byte(L * sun.diffuse[0]);
            c.colour[3] = byte(L * p.colourAlphaScale);
        }
    }
}

void Physics::Patch::Macro::append(Physics& p)
{
    // An exact fit also flushes: with n 16 and a window of 1024, three macros go in and the fourth
    // starts a new window. If the window holds just one macro, flushing the empty batch merely
    // locks it again.
    const int n = p.macroCells;
    if (p.simulated.vertices + n * n >= p.simulated.window)
        p.flush(p.simulated, p.gridIndices, true);
    if (!p.simulated.locked)
        return;
    Vertex* out = p.simulated.locked + p.simulated.vertices;
    for (int r = 0; r < n; ++r)
        for (int q = 0; q < n; ++q) {
            const Cell& c = p.cell(column + q, row + r);
            // The subtraction removes the border ring, so the first real cell lies at 0 and
            // gridMatrix can place it at x0 and z1.
            const float gx = static_cast<float>(column + q - 1), gz = static_cast<float>(row + r - 1);
            const DWORD colour = D3DCOLOR_ARGB(c.colour[3], c.colour[2], c.colour[1], c.colour[0]);
            out[r * n + q] = {gx, static_cast<float>(c.output), -gz, colour, gx / static_cast<float>(p.columns - 1),
                              1.0f - gz / static_cast<float>(p.rows - 1)};
        }
    p.simulated.vertices += n * n;
    p.simulated.triangles += 2 * (n - 1) * (n - 1);
}

// Uses the same window rule as append, with four vertices per macro. When the lock failed, the
// quad is dropped for this frame.
void Physics::Patch::Macro::appendFlat(Physics& p)
{
    if (p.flat.vertices + 4 >= p.flat.window)
        p.flush(p.flat, p.quadIndices, true);
    if (!p.flat.locked)
        return;
    writeQuad(p.flat.locked + p.flat.vertices, box, p);
    p.flat.vertices += 4;
    p.flat.triangles += 2;
}
