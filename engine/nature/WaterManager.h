// The landscape's water: flat areas at their levels, activated as the camera comes within
// reach, drawn with a projected reflection of the scene and the mirrored sky, clear in the
// shallows by an alpha texture from the depth over the terrain, and moved near the camera by
// an integer wave simulation. One global manager; disabled (every hook returns at once) until
// a loader fills it.
#pragma once

#include "core/BoundingBox.h"
#include "core/DynArray.h"
#include "core/Matrix.h"
#include "core/Plane.h"
#include "core/Polygon3d.h"
#include "core/SCList.h"
#include "core/String.h"
#include "render/BufferPool.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"

#include <cstdint>

class RenderTexture;

namespace Water {

class Area;

// The sky mirrored about the horizontal plane, and the sun, once per view and frame.
class SkyMask
{
public:
    SkyMask();
    void render(D3D::Device::SwapChain* view);

    // Provided by the loader.
    RenderTexture* sky;
    RenderTexture* sun;
    matrix3d mirror;
    matrix3d mirroredCamera;
};

// The scene mirrored about an area's water level, faded toward the sky mask with distance.
class ReflectionMask
{
public:
    // Render-texture key of the shared reflection textures.
    static const int kKey = 25;

    explicit ReflectionMask(Area* owner);
    // Takes the shared reflection texture of the sky texture's size and sets the planes, the
    // reflection matrix and the outline from the area.
    void init();
    // distance: squared ground-plane distance from the camera to the area's box.
    void render(D3D::Device::SwapChain* view, float distance);
    void renderScene(D3D::Device::SwapChain* view);

    Area* area;
    RenderTexture* reflection;
    // The texture the area projects: the reflection when drawn this frame, else the sky mask's.
    RenderTexture* current;
    plane3d waterPlane;
    plane3d clipPlane;
    matrix3d reflectionMatrix;
    polygon3d outline;
    int32_t outlineCount;
};

class AreaTools
{
public:
    // "AlphaTex": the area colour with alpha min(maximum, sqrt(depth over the terrain) x factor).
    static void makeAlphaTexture(Area& area);
};

class Area
{
public:
    class Physics;

    struct Dot
    {
        vec2d a;
        vec2d b;
    };

    Area();
    // Clears the area, then frees its data, textures, physics and reflection.
    ~Area();
    Area(const Area&) = delete;
    Area& operator=(const Area&) = delete;

    // Reflection, alpha texture and the built flag; true when the build happened now.
    bool build();
    // Releases the alpha texture and the outline; true when it was built.
    bool unbuild();
    // 9 when the area went out of reach (and was built), else 10.
    int render(D3D::Device::SwapChain* view);
    // 1 with depth = level - p.y when p lies under the surface inside a triangle; else 0.
    int isUnderWater(const vec3d& p, float* depth) const;

    void createPhysics();
    void releasePhysics();
    void uploadMesh();
    void drawMesh();
    void freeMeshRanges();
    void clear();

    String name;
    bbox3d box;
    ReflectionMask reflection;
    // Blue, green, red and the maximum alpha.
    uint8_t colour[4];
    float macroSize;
    float level;
    float depthAlphaFactor;
    float fadeRange;
    float maxReflectionAlpha;
    Physics* physics;
    float waveRange;
    StructTexture alphaTexture;
    int32_t built;
    int32_t physicsCreated;
    DynArray<vec2d> points;
    int32_t pointCount;
    DynArray<uint16_t> indices;
    int32_t indexCount;
    BufferPool::Range* vertexRange;
    BufferPool::Range* indexRange;
    DynArray<Dot> dots;
};

} // namespace Water

class WaterManager
{
public:
    struct CellGrid
    {
        int32_t rowCount;
        int32_t** rows;
        DynArray<intvec2d> cells;

        CellGrid() : rowCount(0), rows(nullptr), cells(64) {}
        ~CellGrid() { release(); }
        CellGrid(const CellGrid&) = delete;
        CellGrid& operator=(const CellGrid&) = delete;
        void release();
    };

    // Optional callbacks of an embedding program (none set here).
    typedef void (*AreaCallback)(Water::Area* area);
    typedef void (*SceneCallback)();

    static WaterManager& instance();

    WaterManager();
    ~WaterManager();
    WaterManager(const WaterManager&) = delete;
    WaterManager& operator=(const WaterManager&) = delete;

    // Per frame: activation of waiting areas after a camera move.
    void update();
    // Per frame: sky mask, then every active area.
    void render(D3D::Device::SwapChain* view);
    // After a device reset: the projective matrix, the physics' dynamic buffers.
    void restoreDevice();
    // Before a reset: the physics' dynamic buffers.
    void loseDevice();
    // Deletes every area of the list.
    void deleteAreas(SCList<Water::Area>& list);
    // At device destruction: the cell grid, the enabled flag and every area.
    void releaseAll();
    // Registers the reset hooks once; a loader calls it when it enables the manager.
    void addResetHooks();

    CellGrid cellGrid;
    Water::SkyMask skyMask;
    SCList<Water::Area> waiting;
    SCList<Water::Area> active;
    int32_t enabled;
    int32_t fullPass;
    vec3d lastCamera;
    SCList<Water::Area>::Node* cursor;
    int32_t macrosPerSide;
    int32_t macrosPerPatch;
    // Areas examined by the last activation pass (statistics for tests).
    int32_t examined;

    // Current projection times the bias matrix.
    static matrix3d projectiveMatrix;
    static SCList<BufferPool> vertexPools;
    static SCList<BufferPool> indexPools;
    static AreaCallback areaBuilt;
    static AreaCallback areaReleased;
    static SceneCallback afterReflection;

private:
    bool hooksAdded;
};
