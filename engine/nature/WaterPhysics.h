// The wave surface of a water area near the camera: a grid of integer wave cells stepped about
// 30 times a second, divided into patches of square macros; near macros are simulated and drawn
// as small lit meshes, far ones as flat quads, far patches as one quad each in a flat mesh.
#pragma once

#include "core/BoundingBox.h"
#include "core/DynArray.h"
#include "core/Matrix.h"
#include "core/SCList.h"
#include "nature/WaterManager.h"
#include "render/BufferPool.h"

#include <d3d9.h>

#include <cstdint>

class Water::Area::Physics
{
public:
    static const DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    static const int kVertexSize = 24;
    static const int kTickMilliseconds = 34;

    struct Vertex
    {
        float x, y, z;
        DWORD colour;
        float u, v;
    };

    struct Cell
    {
        int16_t height[2];
        int16_t velocity;
        uint8_t tag;
        uint8_t colour[4];
        int16_t output;
    };

    // A dynamic vertex buffer drawn in windows around a ring.
    struct Batch
    {
        IDirect3DVertexBuffer9* buffer;
        Vertex* locked;
        int32_t window;
        int32_t writePosition;
        int32_t capacity;
        int32_t vertices;
        int32_t triangles;
    };

    class Patch
    {
    public:
        class Macro
        {
        public:
            // Places the macro's N x N block at integer position (j, i) of its patch; false (left
            // unplaced) when the block does not fit the grid.
            bool place(Patch& patch, int j, int i);
            void process(Patch& patch, bool tick);
            // One wave step of every wet cell not yet stepped in this tick.
            void step(Physics& physics);
            void append(Physics& physics);
            void appendFlat(Physics& physics);

            bbox3d box;
            int32_t column;
            int32_t row;
            float factor;
            int32_t placed;
        };

        explicit Patch(Physics* owner) : physics(owner), positions(nullptr), requested(0), macros(nullptr),
                                         allocated(0), inUse(0), farFlag(0), distance(0.0f) {}
        ~Patch() { freeMacros(); delete[] positions; }
        Patch(const Patch&) = delete;
        Patch& operator=(const Patch&) = delete;

        void placeMacros();
        void freeMacros();
        void render(bool tick);
        void writeFlatQuad(Vertex* out) const;

        Physics* physics;
        bbox3d box;
        intvec2d* positions;
        int32_t requested;
        Macro* macros;
        int32_t allocated;
        int32_t inUse;
        int32_t farFlag;
        float distance;
    };

    explicit Physics(Area* owner);
    ~Physics();
    Physics(const Physics&) = delete;
    Physics& operator=(const Physics&) = delete;

    // True when the parameters can size and divide (N of at least 2, window and capacity, the
    // divisor, shifts below 16, a grid rectangle); create refuses others.
    bool checkParameters() const;
    // Grid, index buffers, dynamic buffers and the grid matrix; nothing when a grid exists.
    bool create();
    void release();
    void render();
    void restoreDevice();
    void releaseDynamicBuffers();

    void allocateGrid();
    Cell& cell(int column, int row) { return grid[column * (rows + 2) + row]; }
    void buildFlatMesh();
    void drawFlatMesh();
    // Draws the open batch from its write position, then advances and relocks (when asked).
    void flush(Batch& batch, IDirect3DIndexBuffer9* indices, bool relock);
    void lock(Batch& batch);

    Area* area;
    float x0, z0, x1, z1;
    SCList<Patch> patches;
    Cell* grid;
    int32_t columns;
    int32_t rows;
    int32_t bufferA;
    int32_t bufferB;
    DynArray<Patch::Macro*> visible;
    int32_t visibleCount;
    IDirect3DIndexBuffer9* gridIndices;
    IDirect3DIndexBuffer9* quadIndices;
    Batch simulated;
    Batch flat;
    BufferPool::Range* flatVertices;
    BufferPool::Range* flatIndices;
    uint8_t tickCounter;
    matrix3d gridMatrix;
    uint32_t lastTick;
    int32_t flatDirty;
    int32_t farCount;

    int32_t randomShift;
    int32_t macroCells;
    float lightingScale;
    float lightingOffset;
    float colourAlphaScale;
    float verticalScale;
    float farThreshold;
    float distanceFactor;
    int32_t k1, k2, k3, k4, k5;

    // The clock of the ticks (timeGetTime unless a test replaced it) and the random generator.
    static DWORD (*clock)();
    static int (*random)();
    // Pools of the flat meshes (4096 vertices each).
    static SCList<BufferPool> flatPools;
};
