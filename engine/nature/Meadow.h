// The grass of a render view: layers of blades placed on the ground in square cells that stream
// in and out around the camera, lit by the sun or tinted by the ground, bending away from
// obstacles, drawn from baked static ranges or streamed through a ring vertex buffer. A grass
// loader supplies the layers, obstacles and the quad index buffer; without layers every hook
// returns at once.
#pragma once

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/DirectionalLight.h"
#include "core/DynArray.h"
#include "core/Material.h"
#include "core/OrientedBox.h"
#include "core/SCList.h"
#include "core/String.h"
#include "core/Vector.h"
#include "render/BufferPool.h"
#include "render/StructTexture.h"
#include "render/TextureProj.h"

#include <d3d9.h>

#include <cstdint>

class Meadow : public TextureProj::Interface {
public:
    // What the blades stand on: the landscape's terrain, water areas and roads.
    class Ground {
    public:
        virtual ~Ground() {}
        // Height at (x, z) at the level (-FLT_MAX where there is no ground) with the upward,
        // not normalised normal of the ground there.
        virtual float height(float x, float z, int level, vec3d& normal) = 0;
        // The lit ground colour at (x, z); found is 1 when the ground had a colour there.
        virtual Color colour(float x, float z, int& found) = 0;
        // The ground's material, for blades lit by the sun.
        virtual Material material() = 0;
        // 1 when the point lies under water in some water area.
        virtual int isUnderWater(const vec3d& point) = 0;
        // 1 when (x, z) lies on a road.
        virtual int isOnRoad(float x, float z) = 0;
    };

    // A ball of an obstacle.
    struct Sphere {
        vec3d centre;
        float radius;
        float radiusSquared;
    };

    // Something that bends the grass: a box around it and the shapes the blades meet.
    struct Obstacle {
        float strength;
        bbox3d box;
        SCList<OrientedBox> boxes;
        SCList<Sphere> spheres;
    };

    struct Blade {
        int kind;
        // Beyond its fade distance.
        int hidden;
        // Shape computed.
        int computed;
        // Layer colour darkened by the variance.
        Color colour;
        Color litColour;
        float height;
        // 0 to 1: the blade shrinks with distance.
        float sizeFactor;
        // 1, or the placement point's weight.
        float weight;
        float fadeDistanceSquared;
        // From the camera, in x and z.
        float distanceSquared;
        // 1 / (fade distance squared - full-size distance squared).
        float fadeRate;
        float springSpeed;
        vec3d base;
        vec3d groundNormal;
        vec3d restDirection;
        // Rest direction plus bend, normalised.
        vec3d currentDirection;
        // Half-width vectors.
        vec3d sideA;
        vec3d sideB;
        // Offset of the direction in x and z.
        vec2d bend;
    };

    class GrasLayer {
    public:
        class Patch {
        public:
            Meadow* meadow;
            // Baked vertices; null when none are held.
            BufferPool::Range* staticRange;
            // count blades, owned (delete[]).
            Blade* blades;
            int count;
            int visibleBlades;
            // Visible blades when the static range was last filled.
            int bakedCount;
            int visible;
            intvec2d cell;
            // x and z: the cell grown by half the blade width; y: the blades' extent.
            bbox3d box;
            // From the camera to the box centre.
            float distanceSquared;
            // From the camera to the patch when the blades were last sorted.
            vec2d lastDirection;
            // Fires when the sun light changed since the patch was last lit.
            LightTracker lightWatch;
            // Distances squared at rebuilds: the last dynamic rebuild, the last steady distance
            // and the last distance.
            float lastDynamic;
            float lastSteady;
            float lastDistance;
            // 0 none, 1 baked, 3 streamed.
            int state;
            // An obstacle's box overlaps the patch.
            int touched;

            Patch(Meadow* owner, int ix, int iz);
            // Frees the blades and gives the static range back.
            ~Patch();
            Patch(const Patch&) = delete;
            Patch& operator=(const Patch&) = delete;

            void releaseStatic();
        };

        // A projection and a patch it reaches.
        struct PatchTexProj {
            TextureProj* projection;
            Patch* patch;
        };

        // (min x, min z, max x, max z).
        struct Rectangle {
            float minX;
            float minZ;
            float maxX;
            float maxZ;
        };

        enum State { stateNone = 0, stateBaked = 1, stateStreamed = 3 };
        enum Lighting { lightingSun = 0, lightingGround = 1 };

        Meadow* meadow;
        String name;
        // (x, z, weight) for placement mode 1.
        SCList<vec3d> points;
        // (x, z, radius squared): a spot lies inside every circle.
        SCList<vec3d> circles;
        // A spot lies inside every rectangle.
        SCList<Rectangle> rectangles;
        // Managed vertex buffers of the baked patches.
        SCList<BufferPool> staticPools;
        SCList<Patch> patches;
        // Front (drawn, farthest first) and back (filled by the update); swapped after a change.
        DynArray<Patch*> visibleLists[2];
        int visibleCounts[2];
        int front;
        StructTexture texture;
        float smallestHeight;
        float largestHeight;
        // Half width of a blade.
        float width;
        // Each blade fades out at a random distance between them; fade end is also the
        // streaming radius.
        float fadeStart;
        float fadeEnd;
        float cellSize;
        // Allowed y of the ground normal (inclusive).
        float slopeMin;
        float slopeMax;
        // Allowed ground height (exclusive).
        float heightMin;
        float heightMax;
        // Patches farther away receive no projections.
        float projectionDistance;
        // Blades stand this far below the ground height.
        float sink;
        // A spot must be under water (1) or not (0); also the render pass.
        int inWater;
        // A spot must be on a road (1) or not (0).
        int onRoad;
        Color colour;
        // Camera at the last streaming step; far away at first, so that the first update makes
        // every wanted patch.
        vec3d lastCamera;
        // Placement tries (mode 0) or the cap on placed points (mode 1).
        int bladesPerPatch;
        // 4 for kind 1, 8 for kind 2, 12, 16, 4 for kind 5.
        int verticesPerBlade;
        // 1 to 5.
        int bladeKind;
        // Random tilt range in degrees (0 = upright).
        int tilt;
        // Per-channel random darkening.
        int colourVariance;
        float groundColourFactor;
        int lighting;
        // The visible set changed in this update.
        int changed;
        int receivesProjections;
        float fullSizeDistanceSquared;
        // 0 random spots, 1 the layer's points.
        int placementMode;
        // 1 blades; other types are never placed.
        int patchType;
        DynArray<PatchTexProj> projectionEntries;
        int projectionCount;

        explicit GrasLayer(Meadow* owner);
        // Deletes the patches, then the static pools.
        ~GrasLayer();
        GrasLayer(const GrasLayer&) = delete;
        GrasLayer& operator=(const GrasLayer&) = delete;

        // Vertices of a blade of the kind; 0 for an unknown kind.
        static int verticesForKind(int kind);

        // Adds the patches of cells that came within the radius of camera, deletes those that
        // left it.
        void stream(const vec3d& camera);
        void update(const vec3d& camera, float step);
        // Lights the blade by the layer's lighting mode.
        void lightBlade(Blade& blade);
        // Lighting, height, sides and tilt of a blade before it is first shown.
        void computeShape(Blade& blade);
        // The blade's vertices (verticesForKind of its kind, 24 bytes each) at out.
        static void writeBlade(const Blade& blade, uint8_t* out);

    private:
        Patch* createPatch(int ix, int iz);
        // A spot of the cell that passes the rules, with the ground normal there; false after
        // four failed tries.
        bool findSpot(const Patch& patch, vec3d& spot, vec3d& normal);
        void setUpBlade(Blade& blade, const vec3d& base, const vec3d& normal, float weight);
        void updatePatch(Patch& patch, const vec3d& camera, float step, DynArray<Patch*>& back, int& backCount);
        // Baking (streamed false) or the streaming rebuild of the patch's blades.
        void rebuild(Patch& patch, bool streamed, bool relight, const Obstacle* const* touching, int touchingCount,
                     float step);
        // Pushes the blade away from the obstacles it runs into, or lets an unpushed bent blade
        // spring back; keepTouched is set while the blade is still moving.
        void bendBlade(Blade& blade, const Obstacle* const* touching, int touchingCount, float step,
                       bool& keepTouched);
    };

    static constexpr int kBatchSize = 1024;
    static constexpr int kCapacity = 4096;
    static constexpr int kVertexSize = 24;
    // Vertices of a pool of baked ranges.
    static constexpr int kPoolVertices = 4096;
    static constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    // Obstacles of a patch that take part in the bending.
    static constexpr int kMaxTouching = 16;

    SCList<GrasLayer> layers;
    SCList<Obstacle> obstacles;
    // Projections that announced themselves; not owned.
    SCList<TextureProj> projections;
    // The ring for streamed blades; made and released by the view.
    IDirect3DVertexBuffer9* vertexBuffer;
    uint8_t* lockPointer;
    int batchSize;
    int ringOffset;
    int capacity;
    int batchVertices;
    int batchTriangles;
    // Every 4 vertices form 2 triangles; supplied by the loader, released with the meadow.
    IDirect3DIndexBuffer9* indexBuffer;
    // 0: skipped while the device's render mask is set.
    int drawnInReflections;
    // Not owned; the landscape's at first. Null: no spot is found and no blade is placed.
    Ground* ground;

    Meadow();
    // Releases the buffers, deletes the layers and obstacles, forgets the projections.
    ~Meadow() override;
    Meadow(const Meadow&) = delete;
    Meadow& operator=(const Meadow&) = delete;

    // The landscape's terrain, water areas and roads.
    static Ground& landscape();

    void addTexProj(TextureProj* projection) override;
    void removeTexProj(TextureProj* projection) override;

    // Streams, culls, sorts, bends and bakes each layer around the current view's camera.
    void update();
    // The grey of a projection pass: 102 near, rising towards the projection distance, held to
    // 255 for a patch that moved beyond it since the entries were gathered.
    static int projectionGrey(float distanceSquared, float limitSquared);
    // Draws the layers whose in-water flag equals pass.
    void render(int pass);

private:
    void beginStates(IDirect3DDevice9* d3d);
    void endStates(IDirect3DDevice9* d3d);
    void drawPatch(IDirect3DDevice9* d3d, GrasLayer& layer, GrasLayer::Patch& patch);
    void streamPatch(GrasLayer& layer, GrasLayer::Patch& patch);
    void drawBaked(IDirect3DDevice9* d3d, GrasLayer& layer, GrasLayer::Patch& patch);
    void drawProjection(IDirect3DDevice9* d3d, GrasLayer& layer, const GrasLayer::PatchTexProj& entry);
};
