// The process-wide terrain: the object, its content check and its device objects.
#include "nature/Terrain.h"

#include "scene/TriangleCollision.h"

#include <mmsystem.h>

namespace {

// Wraps timeGetTime because that function has the Windows calling convention, while Terrain::clock
// is a plain function pointer. The milliseconds start again at 0 after about 49.7 days, so times
// should be compared by unsigned difference.
DWORD systemClock()
{
    return timeGetTime();
}

} // namespace

void Terrain::collisionSource(EntityManager*)
{
    Terrain::instance().buildCollisionTriangles();
}

DWORD (*Terrain::clock)() = systemClock;

// The reference is to whatever light is current at the moment of the call, so fetch it anew for
// each use rather than keep it.
const DirectionalLight& Terrain::sunLight()
{
    static const DirectionalLight fallback;
    return D3D::Device::currentLight ? *D3D::Device::currentLight : fallback;
}

// Multiplies channel by channel and hands back the light it used, so that writeLightTile takes
// colours and direction from the same one. With the constructor's material, diffuse is the sun's
// own and ambient is 0.3 of the sun's.
const DirectionalLight& Terrain::litColours(float diffuse[3], float ambient[3]) const
{
    const DirectionalLight& sun = sunLight();
    const float materialDiffuse[3] = {material.diffuse.r, material.diffuse.g, material.diffuse.b};
    const float materialAmbient[3] = {material.ambient.r, material.ambient.g, material.ambient.b};
    for (int c = 0; c < 3; ++c) {
        diffuse[c] = materialDiffuse[c] * sun.diffuse[c];
        ambient[c] = materialAmbient[c] * sun.ambient[c];
    }
    return sun;
}

Terrain& Terrain::instance()
{
    static Terrain terrain;
    return terrain;
}

// A node owns its list array, tiles and children, but the listed Patch objects belong to
// Terrain::patches and are not deleted here. Deleting a child recurses through its destructor, and
// the nulled pointers let the node's own destructor call this again.
void Terrain::Quadtree::release()
{
    delete[] patches;
    patches = nullptr;
    patchCount = 0;
    delete tiles;
    tiles = nullptr;
    for (Quadtree*& child : children) {
        delete child;
        child = nullptr;
    }
}

Terrain::PatchDetail::PatchDetail()
    : range(nullptr), rangeLevel(-1), rangeStitchRow(-1), rangeStitchPrevious(-1), projections(8), projectionCount(0),
      xOrigin(0), zOrigin(0), tileU(0.0f), tileV(0.0f), light(0.78f), previousRow(nullptr), previousInRow(nullptr),
      colourDirty(0), rangeRefilled(0)
{
}

Terrain::PatchDetail::~PatchDetail()
{
    releaseRange();
}

// Gives the range back to the pool it came from, which must still exist at that moment.
void Terrain::PatchDetail::releaseRange()
{
    if (range)
        range->pool->free(range);
    range = nullptr;
}

// The cache keys start at -1, which matches no real cell or level, and the last camera at a
// position no camera has, so nothing counts as cached yet.
Terrain::Terrain()
    : detailScale(0.0f), levelDistanceFactor(0.0f), minLevel(0), maxLevel(5), heightMapSize(0), refinedSize(0),
      patchesPerSide(0), patchCount(0), vertexBuffer(nullptr), indexBuffer(nullptr), levelTables(), root(nullptr),
      ramp(), heights(nullptr), patches(nullptr), weights(nullptr), writePosition(0), batchVertices(0),
      batchTriangles(0), lockedVertices(nullptr), lockedIndices(nullptr), batchTiles(nullptr),
      stageOps{D3DTOP_MODULATE, D3DTOP_MODULATE, D3DTOP_ADDSIGNED, D3DTOP_ADD},
      lastLevelCamera(-FLT_MAX, -FLT_MAX, -FLT_MAX), drawInMaskedPasses(1), projectionPasses(1), batchDraws(0),
      cacheBlockI(-1), cacheBlockK(-1), cacheLevel(-1), cornerCache(), controlsCell{-1, -1}, controlsCache(),
      hooksAdded(false), drawTiles(nullptr)
{
    material.diffuse = ColorValue::ColorValueARGB(1.0f, 1.0f, 1.0f, 1.0f);
    material.ambient = ColorValue::ColorValueARGB(1.0f, 0.3f, 0.3f, 0.3f);
    material.specular = ColorValue();
    material.emissive = ColorValue();
    material.power = 0.0f;
    // The kit's triangle query asks the terrain first, unless a test set its own source.
    if (!TriangleCollision::terrainSource)
        TriangleCollision::terrainSource = collisionSource;
}

Terrain::~Terrain()
{
    // Withdraws only the terrain's own source; one set from elsewhere stays in place.
    if (TriangleCollision::terrainSource == collisionSource)
        TriangleCollision::terrainSource = nullptr;
    releaseAll();
}

void Terrain::addTexProj(TextureProj* projection)
{
    projections.append(projection);
}

void Terrain::removeTexProj(TextureProj* projection)
{
    // Compares pointers and takes out the first match only. Returning at once also keeps the loop
    // from reading next of an unlinked node.
    for (SCList<TextureProj>::Node* node = projections.getHead(); node; node = node->next) {
        if (node->element == projection) {
            node->unlink();
            return;
        }
    }
}

// The order of the tests matters: the range of n is settled before n * n is formed, and the
// pointers are known to be set before the later tests follow them.
bool Terrain::checkContent() const
{
    const int n = patchesPerSide;
    // Patch origins use n / 2: an even count keeps the terrain centred.
    if (n < 2 || n > 4096 || (n & 1) || patchCount != n * n || !patches || !heights || !weights || !root)
        return false;
    // A patch spans four height-map cells, and a row of cells needs one sample more than it has
    // cells: two patches per side need at least 9 samples.
    if (heightMapSize < 4 * n + 1 || heightMapSize > 65536 || refinedSize < 1)
        return false;
    if (minLevel < 0 || maxLevel > 5 || minLevel > maxLevel)
        return false;
    // Both the root's width and the vertical scale must be positive; the negated comparisons make
    // NaN fail too.
    if (!(root->bounds.max.x > root->bounds.min.x) || !(worldMatrix.m22 > 0.0f))
        return false;
    // initPatchDetail works out a patch's place and neighbours from its index alone, so the index
    // must equal the array position.
    for (int a = 0; a < patchCount; ++a)
        if (patches[a].index != a)
            return false;
    for (const LevelTable& table : levelTables) {
        if (!table.layout || !table.triangles || table.vertexCount < 3 || table.triangleCount < 1 ||
            table.vertexCount > kPoolVertices)
            return false;
        // Row and column address a 33 x 33 Grid, so a value outside 0 to 32 would read past it.
        for (int v = 0; v < table.vertexCount; ++v) {
            const LayoutVertex& l = table.layout[v];
            if (l.row < 0 || l.row >= kGrid || l.column < 0 || l.column >= kGrid)
                return false;
        }
        for (int t = 0; t < table.triangleCount * 3; ++t)
            if (table.triangles[t] >= table.vertexCount)
                return false;
    }
    // Coarse levels pass through the batch: one window each.
    for (int i = 27; i < kLevelTables; ++i)
        if (levelTables[i].vertexCount > kBatchWindow || levelTables[i].triangleCount * 3 > kBatchIndices)
            return false;
    // layerB may be null: computeColors then takes layerA unmixed.
    for (const RampEntry& entry : ramp)
        if (!entry.layerA)
            return false;
    return true;
}

void Terrain::restoreDevice()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!hasPatches() || !d3d)
        return;
    addResetHooks();
    // Lets go of buffers from an earlier call first, so running this twice does not leak them.
    releaseDevice();
    if (FAILED(d3d->CreateVertexBuffer(kBatchVertices * kVertexSize, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kFvf,
                                       D3DPOOL_DEFAULT, &vertexBuffer, nullptr)))
        vertexBuffer = nullptr;
    // Two bytes per 16-bit index: 4 windows of 12288 indices make 98304 bytes. On failure the
    // pointer is null, as for the vertex buffer.
    if (FAILED(d3d->CreateIndexBuffer(kBatchWindows * kBatchIndices * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                      D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indexBuffer, nullptr)))
        indexBuffer = nullptr;
    writePosition = 0;
}

// Both buffers live in the default pool, and Direct3D 9 refuses a Reset while such resources
// exist, so this must run before one.
void Terrain::releaseDevice()
{
    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
}

void Terrain::releaseHook(void* data)
{
    static_cast<Terrain*>(data)->releaseDevice();
}

void Terrain::restoreHook(void* data)
{
    static_cast<Terrain*>(data)->restoreDevice();
}

// restoreDevice calls this at each restore, and hooksAdded keeps it from registering the pair
// again. Without a device it does nothing, and a later call can still register.
void Terrain::addResetHooks()
{
    D3D::Device* device = D3D::getDevice();
    if (hooksAdded || !device)
        return;
    hooksAdded = device->addResetHook(D3D::Device::releaseTerrain, releaseHook, this) &&
                 device->addResetHook(D3D::Device::restoreTerrain, restoreHook, this);
}

void Terrain::releaseAll()
{
    // The hooks hold a pointer to this object, so they must go before it can be destroyed.
    if (hooksAdded) {
        D3D::Device* device = D3D::getDevice();
        device->removeResetHook(D3D::Device::releaseTerrain, releaseHook, this);
        device->removeResetHook(D3D::Device::restoreTerrain, restoreHook, this);
        hooksAdded = false;
    }
    // Patch details give their pool ranges back before the pools go.
    delete[] patches;
    patches = nullptr;
    patchCount = 0;
    delete root;
    root = nullptr;
    // The index buffer and both arrays belong to the table; assigning an empty table clears the
    // pointers and counts, so a second releaseAll finds nothing to free.
    for (LevelTable& table : levelTables) {
        D3D::releaseInterface(&table.indexBuffer);
        delete[] table.triangles;
        delete[] table.layout;
        table = LevelTable();
    }
    releaseDevice();
    detailA.release();
    detailB.release();
    delete[] heights;
    heights = nullptr;
    delete[] weights;
    weights = nullptr;
    projections.clear(false);
    BufferPool::deleteList(pools);
    colorLayers.clear(true);
    collisionCache.clear(true);
    for (RampEntry& entry : ramp)
        entry = RampEntry();
    heightMapSize = refinedSize = patchesPerSide = 0;
    // Same starting values as in the constructor, so that nothing remembered from the old content
    // matches the next one.
    lastLevelCamera.set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    cacheLevel = -1;
    controlsCell[0] = controlsCell[1] = -1;
    // These pointed into the buffers and tiles released above.
    lockedVertices = nullptr;
    lockedIndices = nullptr;
    batchTiles = nullptr;
}
