// The insects of a render view: swarms of butterflies flying Bezier paths in their boxes, landing
// on surfaces and taking off again, drawn in batches through one ring vertex buffer.
#pragma once

#include "core/BoundingBox.h"
#include "core/Matrix.h"
#include "core/Quaternion.h"
#include "core/SCList.h"
#include "render/Device.h"
#include "render/StructTexture.h"
#include "scene/EntityManager.h"

#include <d3d9.h>

#include <cstdint>

class ViewFrustrum;
struct OrientedBox;

class InsectSystem {
public:
    class Swarm;
    class Insect;
    class Butterfly;

    // Tests the segment start..end against surfaces that are not entities; nonzero on a hit, with
    // end moved to the hit point and EntityManager::lastHitNormal set.
    typedef int (*LandingCallback)(D3D::Device::SwapChain* view, const vec3d& start, vec3d& end);
    // Hears the entity a butterfly starts landing on.
    typedef void (*EntityHitHook)(EntityManager::Entity* entity);
    // The millisecond clock of the leave times.
    typedef uint32_t (*Clock)();

    struct Settings {
        // A row of insect images.
        StructTexture texture;
        // Columns and rows of images in the texture.
        intvec2d atlasGrid;
        float smallestSize;
        float largestSize;
        float flySpeed;
        float landSpeed;
        float flyWingSpeed;
        float landWingSpeed;
        float sitWingSpeed;
        // Lowest wing angles in degrees.
        float flyWingBase;
        float sitWingBase;
        // Highest wing angle in degrees.
        float wingTop;
        // Path-parameter step of the landing look-ahead.
        float lookAheadStep;

        Settings();
    };

    class Swarm {
    public:
        Swarm(InsectSystem* owner, const bbox3d* area, int kindArgument);
        ~Swarm();
        Swarm(const Swarm&) = delete;
        Swarm& operator=(const Swarm&) = delete;

        // Deletes every insect, then appends count butterflies with random paths (kind 0 only).
        void populate(int count);
        void setLandingAllowed(int flag) { landingAllowed = flag; }
        // One butterfly whose path starts at start, then start + offset, then a random point.
        void addButterfly(const vec3d& start, const vec3d& offset);
        // Deletes the most recently appended insect.
        void removeLast();
        // A point of the box, uniform per axis.
        vec3d randomPoint() const;
        // Draws the insects (kind 0 only) with the swarm's matrix as world transform.
        void render();
        // Draws the insects not outside the frustum for a shadow map; true when it drew any.
        bool renderVisible(const ViewFrustrum& frustum);

        InsectSystem* system;
        SCList<Swarm>::Node* node;
        SCList<Insect> insects;
        // 0: butterflies; no other kind creates or draws anything.
        int kind;
        // Flight area in the swarm's coordinates.
        bbox3d box;
        // World transform of the swarm.
        matrix3d matrix;
        int landingAllowed;
    };

    class Insect {
    public:
        static constexpr int kMaxPathPoints = 4;

        explicit Insect(Swarm* owner);
        virtual ~Insect() = default;
        Insect(const Insect&) = delete;
        Insect& operator=(const Insect&) = delete;

        // Moves along the path by the time step.
        virtual void update(float step);
        // Appends the insect's vertices to the system's current batch.
        virtual void writeVertices() = 0;

        // Path start (or a random point), start + offset (or a random point), a random point.
        void setPath(const vec3d* start, const vec3d* offset);
        // Bezier control points and rate of the segment from the current point; nothing
        // without a next point.
        void computeSegment();
        // Position and rows from the path parameter, turned towards the landing rotation by blend.
        void updateMatrix();
        // Point of the current segment at t.
        vec3d pointAt(float at) const;
        // True when a chord of the segment (steps of step) meets an entity before the terrain.
        bool isPathBlocked(float step) const;
        // The surface point along the normal through the target (target - normal without a hit).
        vec3d findLandingPoint() const;
        // Box around the insect in the swarm's coordinates.
        void getBox(OrientedBox& out) const;

        Swarm* swarm;
        // Rows: right, up, heading, position.
        matrix3d matrix;
        Quaternion landingRotation;
        // Path points: at most one before the current one, the current one, the next, one more.
        vec3d path[kMaxPathPoints];
        int pathCount;
        int current;
        vec3d segment[4];
        vec3d target;
        vec3d normal;
        vec3d landingPoint;
        // Wing length and half body length.
        float size;
        float speed;
        float t;
        // Path parameter up to which the path has been searched for a landing place.
        float lookAheadMark;
        // 3 / segment length.
        float rate;
        // 0 flight rotation, 1 landing rotation.
        float blend;
    };

    class Butterfly : public Insect {
    public:
        // A flying butterfly on a path from start and offset (random points where null).
        Butterfly(Swarm* owner, const vec3d* start, const vec3d* offset);

        void update(float step) override;
        void writeVertices() override;
        void chooseAtlasCell();

        void fly(float step);
        void land(float step);
        void sit(float step);
        // The number of scene parts overlapping the butterfly's box.
        int countNeighbours() const;

        void (Butterfly::*state)(float step);
        float wingPhase;
        float wingSpeed;
        float wingBase;
        // Squared distance from the landing start to the target; 0.4 after a take-off.
        float approach;
        // (size cos angle, -size sin angle).
        vec2d wing;
        vec2d texCoords[6];
        uint32_t leaveTime;
        int neighbours;
    };

    static constexpr int kBatchSize = 1024;
    static constexpr int kCapacity = 4096;
    static constexpr int kVertexSize = 32;
    static constexpr int kIndexButterflies = 682;

    explicit InsectSystem(D3D::Device::SwapChain* owner);
    // Releases the buffers and the texture; deletes every swarm with its insects.
    ~InsectSystem();
    InsectSystem(const InsectSystem&) = delete;
    InsectSystem& operator=(const InsectSystem&) = delete;

    // Makes the index buffer the first time and marks the system for its vertex buffer.
    void createIndexBuffer();
    // Makes the vertex buffer when the index buffer was made and the vertex buffer is missing.
    void createVertexBuffer();
    StructTexture& getTexture() { return settings.texture; }
    void setLandingCallback(LandingCallback callback) { landingCallback = callback; }
    // A new swarm appended to the list, populated with count insects only when a box is given.
    Swarm* addSwarm(const bbox3d* box, int kind, int count);
    void removeSwarm(Swarm* swarm);
    // Every insect of every swarm, by the frame time step.
    void update();
    // Every swarm, in list order.
    void render();
    // True when an insect of a butterfly swarm is not outside the frustum.
    bool isAnyVisible(const ViewFrustrum& frustum) const;
    // Every swarm's visible insects; true when any was drawn.
    bool renderVisible(const ViewFrustrum& frustum);

    // Locks batch size vertices at the ring offset (DISCARD at 0) and clears the batch counts.
    void lockBatch();
    // Unlocks, draws the batch when it holds vertices and then advances the ring.
    void flushBatch();

    D3D::Device::SwapChain* view;
    int indexBufferMade;
    Settings settings;
    LandingCallback landingCallback;
    // Not set by the program.
    EntityHitHook entityHitHook;
    Clock clock;
    IDirect3DVertexBuffer9* vertexBuffer;
    uint8_t* lockPointer;
    int batchSize;
    int ringOffset;
    int capacity;
    int batchVertices;
    int batchTriangles;
    IDirect3DIndexBuffer9* indexBuffer;
    SCList<Swarm> swarms;
};
