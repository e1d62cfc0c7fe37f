// The scene of a render view: its entities, one mesh use (with an octree) per stored mesh they
// draw, the texture projections that reach the view, and the spatial queries on all of them.
#pragma once

#include "core/DynArray.h"
#include "core/SCList.h"
#include "core/Vector.h"
#include "render/Device.h"
#include "render/TextureProj.h"
#include "scene/VertexData.h"

#include <stdint.h>

class ViewFrustrum;
struct OrientedBox;
struct EntityPickResult;

class EntityManager {
public:
    // The vertex of every entity mesh (FVF 274).
    typedef EntityMeshVertex MeshVertex;
    class Entity;
    class SubEntity;
    class StoredMesh;
    class MeshUse;
    // The physics layer (scene/PhysicsManager.h, scene/Physics.h, scene/CollisionBody.h).
    class PhysicsManager;
    class Physics;
    class CollisionBody;
    // Projected shadows of single entities (scene/Shadow.h).
    class Shadow;
    class ShadowManager;

    // Visibility classes of an entity against the view frustum; a new entity is "fresh", which
    // counts as visible.
    enum Visibility { visibleInside = 3, visibleOutside = 4, visibleCrossing = 5, visibleFresh = 10 };

    struct ProjectionEntry;
    // A sub-entity that a projection falls on, with the indices of the triangles it covers
    // (the linked pass of updateProjections and drawProjections). Owned by the sub-entity's
    // list; the projection entry's list points at it.
    struct ProjectionLink {
        ProjectionEntry* entry;
        SubEntity* subEntity;
        // The covered triangles' indices; its stamp is the sum of the indices.
        TextureProj::IndexRange range;
        // A skinned mesh receives as a whole.
        int32_t wholeMesh;
        SCList<ProjectionLink>::Node* entryNode;
        SCList<ProjectionLink>::Node* subEntityNode;

        ProjectionLink(ProjectionEntry* e, SubEntity* s)
            : entry(e), subEntity(s), wholeMesh(0), entryNode(nullptr), subEntityNode(nullptr)
        {
        }
        // Leaves both lists and frees the range.
        ~ProjectionLink();
        ProjectionLink(const ProjectionLink&) = delete;
        ProjectionLink& operator=(const ProjectionLink&) = delete;
    };
    // One projection that reaches an entity this frame; held in the entity's own array.
    struct EntityTexProj {
        ProjectionEntry* entry;
        Entity* entity;
    };
    // A texture projection that reaches the view, with the entities it reaches this frame.
    struct ProjectionEntry {
        TextureProj* projection;
        // Pointers into the entities' own arrays; an element is cleared when its entity goes.
        DynArray<EntityTexProj*> reached;
        int32_t count;
        // The linked pass's receivers (not owned).
        SCList<ProjectionLink> links;

        explicit ProjectionEntry(TextureProj* p) : projection(p), reached(16), count(0) {}
        // Deletes the links.
        ~ProjectionEntry();
        ProjectionEntry(const ProjectionEntry&) = delete;
        ProjectionEntry& operator=(const ProjectionEntry&) = delete;
    };

    // What the scene needs of a texture projection; the projections fill it in when they start.
    // Until then (null functions) no projection is on, and none reaches an entity.
    struct ProjectionCalls {
        // Switched on.
        bool (*isOn)(TextureProj* projection);
        // The projection's frustum in world space.
        const ViewFrustrum* (*frustum)(TextureProj* projection);
        bool (*isLight)(TextureProj* projection);
        // A light of kind 0 (a point light).
        bool (*isPointLight)(TextureProj* projection);
        // Turns a point light's projector towards the point and sets its texture matrix on stage 0.
        void (*aimAt)(TextureProj* projection, const vec3d& point);
        // Adds the sub-entity as a caster to the light's shadow map.
        void (*addCaster)(TextureProj* projection, SubEntity* sub);
        // Around one projected draw: begin captures the shared state block, applies the other and
        // the projection's states; end applies the projection's own block and the captured one.
        void (*begin)(TextureProj* projection);
        void (*end)(TextureProj* projection);
        bool (*wantsStencil)(TextureProj* projection);
    };
    static ProjectionCalls projectionCalls;

    typedef EntityPickResult PickResult;
    // Handed to the entity a pick ray with a message code hit.
    struct PickEvent {
        const vec3d* start;
        const vec3d* end;
        float distance;
        void* messageData;
        int32_t messageCode;
    };
    // Where rayTest met the scene.
    struct RayHit {
        vec3d position;
        vec3d normal;
    };

    // Normal (world space) of the triangle the last successful ray cast hit, and the texture
    // coordinate of the hit point when the cast asked for it.
    static vec3d lastHitNormal;
    static vec2d lastHitTexCoord;

    // The view's empty scene.
    explicit EntityManager(D3D::Device::SwapChain* owner);
    // Shuts the simulator down, then deletes the projection entries, the remaining entities
    // (through their virtual destructor), the physics manager and the mesh uses.
    ~EntityManager();
    EntityManager(const EntityManager&) = delete;
    EntityManager& operator=(const EntityManager&) = delete;

    // A projection reaching the view: a new entry at the end of the list.
    void addTexProj(TextureProj* projection);
    // Forgets the projection's entry; no entity keeps an element pointing to it. Nothing for a
    // projection that was never added.
    void removeTexProj(TextureProj* projection);
    void clearProjectionLists();

    // Once per frame: every entity's frame hook, and for the visible ones the projections that
    // reach their oriented box.
    void update();
    // Classifies the entities against the current view's frustum (with classify), calls the
    // pre-render hooks, draws the stored-mesh batches, the projection pass (with projectionPass),
    // then the post-render hooks. An entity that is hidden or whose render mask shares a bit with
    // the device's render mask takes part in none of it.
    void render(bool projectionPass, bool classify, bool shadowsAllowed);
    // The projection pass alone (also used by Entity::drawNow for one entity).
    void renderProjections(bool shadowsAllowed, Entity* only);

    // The linked projection pass, a second way of projecting beside update and
    // renderProjections that runs only when called. Every entity's projection hook; then for
    // each link whose entity or projection changed, the triangles inside the projection's
    // planes (a skinned mesh whole when its box touches them): none removes the link, a new
    // index sum takes a new range. Then gatherReceivers.
    void updateProjections();
    // Links every sub-entity that a changed projection's planes reach through the mesh
    // octrees and that has no link to it yet (not hidden, taking projections, at most 8192
    // vertices, not the excluded entity, the only entity when one is named); the next pass
    // collects their triangles.
    void gatherReceivers();
    // Clears the stencil, then draws every link of every projection once more under it.
    void drawProjections();
    // One link: its triangles (or the whole mesh) with the projection applied; nothing without
    // a range or when the entity's render mask meets the device's.
    void drawProjectionLink(TextureProj* projection, ProjectionLink* link);
    // The shadow record, made with the first shadow; null when it cannot be made.
    ShadowManager* getShadowManager();

    // Draws the visible sub-entities not outside the frustum untextured in the texture-factor
    // colour; allStatic (when given) becomes 0 when one of them moves or changed device state.
    // True when it drew any.
    bool renderShadowCasters(const ViewFrustrum& frustum, int* allStatic);
    // The number of those sub-entities, leaving out excluded's; without allStatic it returns 1 at
    // the first one found.
    int countShadowCasters(const ViewFrustrum& frustum, const Entity* excluded, int* allStatic);

    // The sub-entities (hidden ones too) whose world box overlaps the box; count receives their
    // number. The buffer stays valid until the next query.
    DynArray<SubEntity*>& queryBox(const OrientedBox& box, int* count);

    // The ray from origin through end against the triangles of every sub-entity at minLevel or
    // above whose entity is not hidden. On a hit: end becomes the hit point, distance and hit
    // (when given) receive the distance and the sub-entity, lastHitNormal (and with wantTexCoord
    // lastHitTexCoord) are set; true. False with nothing written otherwise.
    bool rayCast(const vec3d& origin, vec3d& end, int minLevel, float* distance, SubEntity** hit,
                 bool wantTexCoord);
    // Nonzero when a triangle lies on the segment from start to target; distance and hit, when
    // given, receive where.
    int rayTest(const vec3d& target, const vec3d& start, float* distance, RayHit* hit);

    // Appends the static triangles inside the physics query box (TriangleCollision::queryBox):
    // those of every visible sub-entity at the minimum level or above whose entity has no physics
    // component and no noStaticCollision flag, placed in world space. Nothing while an entity is being cleared.
    void queryTriangles();
    // Marks the mesh uses that only entities with physics or noStaticCollision draw, which queryTriangles then
    // passes by; once per simulation advance, before it. False when no mesh use is left to
    // give triangles.
    bool findTriangleSources();
    // Frees the storage of the process-wide physics triangle buffers (device teardown, program end).
    static void clearCollisionBuffers();

    // Around a device reset: every sub-entity releases its state blocks, then records them again.
    void releaseStateBlocks();
    void recordStateBlocks();
    void releaseDevice() { releaseStateBlocks(); }
    void restoreDevice() { recordStateBlocks(); }

    // Entities in the scene's list.
    int entityCount() const { return *entities.getCountRef(); }

    // One record per stored mesh that sub-entities of this scene draw, owned.
    SCList<MeshUse> meshUses;
    // The scene's rigid-body simulation, owned (held by pointer: its class is defined in its own
    // header, which needs this one). Constructed without a simulator; null only when out of memory.
    PhysicsManager* physics;
    D3D::Device::SwapChain* view;
    // Owned; an entity joins with its first mesh and leaves when it is deleted.
    SCList<Entity> entities;
    SCList<ProjectionEntry> projections;
    DynArray<SubEntity*> queryResults;
    // Set while an entity is being cleared; the physics triangle query returns at once then.
    volatile int32_t deleting;
    // Set while the physics triangle query reads the octrees.
    volatile int32_t triangleQueryBusy;
    // The entities' shadows; null until the first shadow (owned).
    ShadowManager* shadowManager;

private:
    struct Ray;
    void resolveCandidates(Ray& ray);
    void renderProjectedEntity(ProjectionEntry& entry, Entity& entity, bool shadowsAllowed, bool isLight);
};

// Result of a view's pick ray (EntityManager::PickResult; declared outside the class so that the
// render view can name it): kind 0 nothing, 1 a sub-entity, 2 the terrain.
struct EntityPickResult {
    int32_t kind;
    EntityManager::SubEntity* hit;
};
