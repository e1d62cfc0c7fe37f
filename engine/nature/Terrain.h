// The landscape's one global terrain: a square height map refined into curved patches that a
// quadtree groups, lit into tile textures, drawn in six levels of detail and queried for
// heights, rays, ground colours and physics triangles. Empty (every hook returns at once)
// until a loader fills it; see Terrain::checkContent for what a loader must supply.
#pragma once

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/DynArray.h"
#include "core/LightWatch.h"
#include "core/Material.h"
#include "core/Matrix.h"
#include "core/SCList.h"
#include "render/BufferPool.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"
#include "render/TextureProj.h"

#include <d3d9.h>

#include <cfloat>
#include <cstdint>

class EntityManager;
class Way;

class Terrain : public TextureProj::Interface, public D3D::Device::SwapChain::LoadProcessInterface
{
public:
    static const int kLevels = 6;
    static const int kLevelTables = 54;
    static const int kGrid = 33;
    static const int kPoolVertices = 17424;
    static const int kBatchVertices = 8192;
    static const int kBatchWindow = 2048;
    static const int kBatchIndices = 12288;
    // The index buffer holds one index window per vertex window, locked alongside it.
    static const int kBatchWindows = kBatchVertices / kBatchWindow;
    static const int kCacheSize = 257;
    static const int kTileTexels = 512;
    static const DWORD kFvf = D3DFVF_XYZ | D3DFVF_TEX1;
    static const int kVertexSize = 20;

    // Height units per raw sample step.
    static constexpr float kSampleUnit = 0.00390628f;

    typedef float Grid[kGrid][kGrid];

    struct Vertex
    {
        float x, y, z;
        float u, v;
    };

    // One vertex of a level table: a refined grid sample and its offsets from the patch origin.
    struct LayoutVertex
    {
        int32_t row;
        int32_t column;
        float x;
        float z;
    };

    // Level table entry: one level and stitch combination.
    struct LevelTable
    {
        IDirect3DIndexBuffer9* indexBuffer;
        uint16_t* triangles;
        int32_t triangleCount;
        int32_t vertexCount;
        LayoutVertex* layout;
    };

    // One colour ramp entry, by refined height 0 to 255.
    struct RampEntry
    {
        const uint16_t* layerA;
        const uint16_t* layerB;
        float weight;
        int32_t reserved;
    };

    // 256 x 256 R5G6B5 texels.
    struct ColorLayer
    {
        uint16_t texels[256 * 256];
    };

    struct Patch;

    struct TileTextures
    {
        StructTexture light;
        StructTexture colour;
        // Previous in x, next in x, previous in z, next in z; null at the terrain's edge.
        TileTextures* neighbours[4];
        Patch** patches;
        int32_t patchCount;

        TileTextures() : neighbours{nullptr, nullptr, nullptr, nullptr}, patches(nullptr), patchCount(0) {}
        ~TileTextures() { delete[] patches; }
        TileTextures(const TileTextures&) = delete;
        TileTextures& operator=(const TileTextures&) = delete;
    };

    struct Quadtree
    {
        Patch** patches;
        int32_t patchCount;
        int32_t leaf;
        TileTextures* tiles;
        bbox3d bounds;
        Quadtree* children[4];

        Quadtree() : patches(nullptr), patchCount(0), leaf(0), tiles(nullptr), children{nullptr, nullptr, nullptr, nullptr} {}
        ~Quadtree() { release(); }
        Quadtree(const Quadtree&) = delete;
        Quadtree& operator=(const Quadtree&) = delete;
        // Frees the patch list, the tile textures and the children.
        void release();
    };

    struct PatchDetail
    {
        Grid heights;
        BufferPool::Range* range;
        int32_t rangeLevel;
        int32_t rangeStitchRow;
        int32_t rangeStitchPrevious;
        DynArray<TextureProj*> projections;
        int32_t projectionCount;
        int32_t xOrigin;
        int32_t zOrigin;
        float tileU;
        float tileV;
        LightWatch light;
        Patch* previousRow;
        Patch* previousInRow;
        // [z][x]: rows run along z, columns along x, as the texels of the tiles.
        vec3d normals[16][16];
        uint16_t colours[16][16];
        int32_t colourDirty;
        int32_t rangeRefilled;

        PatchDetail();
        ~PatchDetail();
        PatchDetail(const PatchDetail&) = delete;
        PatchDetail& operator=(const PatchDetail&) = delete;
        void releaseRange();
    };

    struct Patch
    {
        int32_t level;
        // 0 the neighbour is coarser, 1 same level, 2 finer.
        int32_t stitchPrevious;
        int32_t stitchRow;
        int32_t index;
        vec3d centre;
        PatchDetail* detail;
        // Set by the roads; null without a road.
        Way* road;

        Patch() : level(0), stitchPrevious(1), stitchRow(1), index(0), detail(nullptr), road(nullptr) {}
        ~Patch() { delete detail; }
        Patch(const Patch&) = delete;
        Patch& operator=(const Patch&) = delete;
    };

    struct CollisionGrid
    {
        Grid heights;
        int32_t patchIndex;
        uint32_t fillTime;
    };

    // The process-wide terrain.
    static Terrain& instance();

    Terrain();
    ~Terrain() override;
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    void addTexProj(TextureProj* projection) override;
    void removeTexProj(TextureProj* projection) override;

    // True when the loaded content is consistent (sizes, tables, patch indices); a loader calls
    // it before the terrain is used and releaseAll when it fails.
    bool checkContent() const;
    bool hasPatches() const { return patches != nullptr && patchCount > 0; }

    // After a device reset, when patches exist: the batch's dynamic buffers.
    void restoreDevice();
    // Releases the batch's dynamic buffers (before a reset).
    void releaseDevice();
    // Back to empty: every table, grid, tile, pool and buffer.
    void releaseAll();

    // World height at (x, z); level 0 to 3. -FLT_MAX outside or without patches. Sets
    // EntityManager::lastHitNormal to the cell triangle's upward normal (not normalised).
    float getHeight(float x, float z, int level);
    // 1 when the segment from origin to end meets the ground: end moves to the hit, distance
    // (when given) gets the hit's distance and lastHitNormal the normalised normal. Else 0.
    int intersectRay(const vec3d& origin, vec3d& end, float* distance, unsigned level);
    // The lit ground colour; grey (127, 127, 127, alpha 255) without a patch detail there.
    Color getColor(float x, float z, int* found);
    // The triangles inside TriangleCollision's query box, appended to its buffers.
    void buildCollisionTriangles();
    // The terrain source of TriangleCollision (the scene is not used).
    static void collisionSource(EntityManager* scene);

    // Frame hooks: the level pass from the view's update, the drawing from its render.
    void updateLod();
    void draw(D3D::Device::SwapChain* view, int projectionPasses);

    // The refined 33 x 33 grid of patch index a (roads applied).
    void refinePatch(int a, Grid& grid);
    // Refined height (height units) of the curved surface at a global refined sample:
    // row along x from the terrain's minimum, column in height-map refined units.
    float evaluate(int row, int column);
    // The controls of height-map cell (r, c).
    void bezierPatch(int r, int c, float controls[4][4]) const;

    // ---- Content (filled by a loader) ----
    StructTexture detailA;
    StructTexture detailB;
    float detailScale;
    float levelDistanceFactor;
    int32_t minLevel;
    int32_t maxLevel;
    int32_t heightMapSize;
    int32_t refinedSize;
    int32_t patchesPerSide;
    int32_t patchCount;
    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
    SCList<BufferPool> pools;
    LevelTable levelTables[kLevelTables];
    Quadtree* root;
    SCList<ColorLayer> colorLayers;
    RampEntry ramp[256];
    uint16_t* heights;
    Patch* patches;
    SCList<CollisionGrid> collisionCache;
    Material material;
    // 16 tables of 81 weights; table 4j + i weighs control K[i][j] at position row * 9 + column.
    float* weights;
    matrix3d worldMatrix;
    matrix3d tileMatrix;
    matrix3d detailMatrix;
    matrix3d stage3Matrix;

    // Batch state.
    int32_t writePosition;
    int32_t batchVertices;
    int32_t batchTriangles;
    Vertex* lockedVertices;
    uint16_t* lockedIndices;
    TileTextures* batchTiles;

    DWORD stageOps[4];
    SCList<TextureProj> projections;
    vec3d lastLevelCamera;
    int32_t drawInMaskedPasses;
    int32_t projectionPasses;
    // Draw calls of the batch since the last draw started (statistics for tests and tuning).
    int32_t batchDraws;

    // The clock of the collision cache (timeGetTime unless a test replaced it).
    static DWORD (*clock)();

    // Level of a squared distance already scaled by the level distance factor.
    static int levelForDistance(int v);
    // Stitch mode toward a neighbour of the given level (no neighbour: -1).
    static int stitchMode(int own, int neighbour);

    // Working data of a patch.
    void initPatchDetail(Patch& patch);
    void computeColors(Patch& patch);
    void computeNormals(Patch& patch);
    void writeLightTile(Patch& patch, TileTextures* tiles);
    void writeColorTile(Patch& patch, TileTextures* tiles);

private:
    // The current view's sun, or the default light without a view.
    static const DirectionalLight& sunLight();
    // Material times the sun's diffuse and ambient colours (red, green, blue); the sun.
    const DirectionalLight& litColours(float diffuse[3], float ambient[3]) const;
    float rootWidth() const { return root->bounds.max.x - root->bounds.min.x; }
    float verticalScale() const { return worldMatrix.m22; }
    bool inside(float x, float z) const;
    // The patch box in world units (y from the root box).
    void patchBox(int a, bbox3d& box) const;
    int patchIndexAt(float x, float z) const;
    // Corner height (height units) of the level's grid; evaluated tells when the curved surface
    // was used. cache: 81 values of the current 9 x 9 block, or null.
    float cornerHeight(int i, int k, int level, int patchIndex, bool& evaluated);
    float cachedCorner(int i, int k, int level, int patchIndex);
    int intersectCell(int i, int k, int level, const vec3d& origin, const vec3d& direction, vec3d& end,
                      float* distance);
    float sampleRefinedHeight(Patch& patch, int row, int column);
    void writeBlock(Patch& patch, TileTextures* tiles, bool light, const uint16_t* block);
    float* refinedGridFor(int a);

    void selectLevels(Quadtree* node, TileTextures* tile, const vec3d& camera, float viewDistance);
    void createTiles(TileTextures* tile);
    void deleteTiles(Quadtree* node);
    void assignTexProjs();
    void drawNode(D3D::Device::SwapChain* view, Quadtree* node, bool tileSet);
    void drawPatch(Patch& patch, TileTextures* tiles);
    void drawFromPool(Patch& patch, TileTextures* tiles);
    void appendToBatch(Patch& patch);
    void flushBatch(bool relock);
    void lockBatch();
    void setStageSetup();
    void restoreStages();
    void addResetHooks();
    static void releaseHook(void* data);
    static void restoreHook(void* data);

    int32_t cacheBlockI;
    int32_t cacheBlockK;
    int32_t cacheLevel;
    float cornerCache[81];
    int32_t controlsCell[2];
    float controlsCache[4][4];
    bool hooksAdded;
    TileTextures* drawTiles;
};
