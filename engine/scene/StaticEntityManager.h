// The static entities of a render view: light scene objects in an octree that switch between a
// detailed near form and a far form drawn into the horizon as the camera moves.
#pragma once

#include "core/DynArray.h"
#include "core/SCList.h"
#include "core/Vector.h"
#include "render/Device.h"
#include "render/StructTexture.h"
#include "scene/EntityManager.h"
#include "scene/SceneOctree.h"

#include <cstdint>

class Camera;
class StaticEntity;
struct matrix3d;
struct OrientedBox;

class StaticEntityManager {
public:
    // Node data of the octree: the level-of-detail sprites of the node's region.
    struct LodSpriteSector {
        // One far sprite standing for an entity of the region.
        struct LodSprite {
            vec3d position;
            float size;
        };

        StructTexture textures[2];
        DynArray<LodSprite*> sprites;
        int32_t spriteCount;

        LodSpriteSector() : sprites(16), spriteCount(0) {}
        // Deletes the sprites; the textures are released with their handles.
        ~LodSpriteSector();
        LodSpriteSector(const LodSpriteSector&) = delete;
        LodSpriteSector& operator=(const LodSpriteSector&) = delete;
    };

    typedef SceneOctree<StaticEntity, LodSpriteSector> Octree;

    // A kind of static entity with its level-of-detail record.
    class Type {
    public:
        enum Shape { circle = 0, square = 1 };

        // Squared radius for the circle, half the square's side for the square.
        float nearRange;
        int32_t shape;
        // The far form: its sub-entities are drawn for every far entity of the type.
        EntityManager::Entity* farEntity;
        // The type's own entities (not in a view's octree); null when it has none.
        Octree* octree;

        Type() : nearRange(0.0f), shape(circle), farEntity(nullptr), octree(nullptr) {}
        virtual ~Type() {}
        Type(const Type&) = delete;
        Type& operator=(const Type&) = delete;
        // Size of an entity of scale 1; the radius of its ground circle.
        virtual float baseSize() = 0;
    };

    // Entities found by collectInBox.
    struct EntityList {
        DynArray<StaticEntity*> items;
        int32_t count;

        EntityList() : items(64), count(0) {}
        // False when out of memory.
        bool append(StaticEntity* entity);
    };

    // Process-wide list of types; the types are their owners' (the list never deletes them).
    static SCList<Type>& getTypes();

    // Starts without an octree and with the last update position far away.
    explicit StaticEntityManager(D3D::Device::SwapChain* owner);
    // Releases the detailed forms still held, deletes the octree and empties the type list
    // (without deleting the types).
    ~StaticEntityManager();
    StaticEntityManager(const StaticEntityManager&) = delete;
    StaticEntityManager& operator=(const StaticEntityManager&) = delete;

    // Places the entity in the octree by its ground circle; false when out of memory. The
    // entity stays its owner's; it must be removed before it is deleted.
    bool addEntity(StaticEntity* entity);
    // Takes the entity out of the octree, releasing its detailed form; nothing when not placed.
    void removeEntity(StaticEntity* entity);

    // Once per frame from the view's update: after the camera moved by more than 1 % of the
    // view distance, near entities get their detailed form and far ones lose it.
    void update();
    // Draws the far forms of the far entities inside the camera's circle and frustum, the
    // frustum's near plane moved to pass through target.
    void renderFar(const vec3d& target, Camera& camera);
    // Empties the list, then appends the entities of every node whose box overlaps the box,
    // from this octree and each type's own; true when the list is not empty.
    bool collectInBox(const OrientedBox& box, EntityList& list);

    // Whether an entity is near the point (forced detail, or within its type's near range).
    static bool isNear(StaticEntity& entity, const vec3d& point);

    D3D::Device::SwapChain* view;
    DynArray<Octree*> stack;
    Octree* root;
    vec3d lastUpdatePosition;
    // Set when the near and far forms were updated: the horizon draws its walls again and
    // clears it.
    int32_t horizonChanged;

private:
    void renderNode(Octree* node, const vec3d& camera, float radius, const ViewFrustrum& frustum);
    void drawFar(StaticEntity& entity);
    void collectFrom(Octree* node, const OrientedBox& box, EntityList& list);
};

// A static entity: its owner derives the detailed form it creates near the camera.
class StaticEntity {
public:
    // Forced-detail marker that keeps the detailed form whatever the distance.
    static const int32_t kKeepDetail = -2;

    StaticEntity() : scale(1.0f), forcedDetail(0), detail(0), octreeNode(nullptr), octreeElement(nullptr) {}
    virtual ~StaticEntity() {}
    StaticEntity(const StaticEntity&) = delete;
    StaticEntity& operator=(const StaticEntity&) = delete;

    // The detailed form's handle; 0 when it cannot be made.
    virtual intptr_t createDetail() = 0;
    virtual void releaseDetail(intptr_t handle) = 0;
    virtual StaticEntityManager::Type* getType() = 0;
    virtual void getMatrix(matrix3d& out) = 0;

    vec3d position;
    float scale;
    int32_t forcedDetail;
    // Handle of the detailed form; 0 when the entity has none.
    intptr_t detail;
    StaticEntityManager::Octree* octreeNode;
    SCList<StaticEntity>::Node* octreeElement;
};
