// The base of everything that stands in a scene: world matrix, bounds in three forms, octree
// cell range, owned sub-entities, the projections reaching it this frame, and the hooks through
// which the scene's passes talk to the derived classes.
#pragma once

#include "core/BoundingBox.h"
#include "core/DynArray.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/SCList.h"
#include "scene/EntityManager.h"
#include "scene/Mesh.h"
#include "scene/SceneOctree.h"

class Shader;

class EntityManager::Entity : public OctreeSector
{
public:
    typedef Mesh<EntityManager::MeshVertex, 274> SourceMesh;

    // An operation of the owning entity's class, bound to the owner part it applies to: the
    // shader callback sets states while they are recorded, the draw callback runs before each
    // draw. A null function is an empty callback.
    struct ShaderCallback {
        void (*function)(Entity* owner, void* part, Shader& material);
        void* part;

        ShaderCallback() : function(nullptr), part(nullptr) {}
        ShaderCallback(void (*f)(Entity*, void*, Shader&), void* p) : function(f), part(p) {}
    };
    typedef ShaderCallback DrawCallback;

    // Squared distance from the camera beyond which the entity adds no shadow casters (280²).
    static constexpr float kProjectionDistanceSquared = 78400.0f;

    // Empty and not placed, not yet in the scene's list; the manager is the view's scene (null for
    // a view without one).
    Entity(D3D::Device::SwapChain* view, int ownerValue);
    // A scene given directly (previews and tests without a view).
    explicit Entity(EntityManager* scene);
    // clear, then the entity leaves the scene's list.
    virtual ~Entity();
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    // Bounds and octree placement again, one update more; the changed flag is set when an
    // own-matrix sub-entity moved. When the world box moved: the moved counter grows, the
    // projection-changed flag is set and the shadow is aimed again.
    virtual void update();
    // After the physics layer moved the entity.
    virtual void updateNow() { update(); }
    // A pick ray with a message code hit the sub-entity.
    virtual void onPick(SubEntity* /*hit*/, PickEvent& /*event*/) {}
    // Before the main batch pass and after the main and projection passes, for every visible
    // entity.
    virtual void preRender() {}
    virtual void postRender() {}
    // After the sub-entity was drawn into a shadow map; true when device state changed (the
    // caller binds the mesh buffers again and the entity counts as not static).
    virtual bool drawShadow(SubEntity* /*sub*/) { return false; }
    // At the start of every scene update, hidden entities included.
    virtual void frame() {}
    // Once per linked projection pass (EntityManager::updateProjections), before its links.
    virtual void projectionPass() {}

    // Attaches the mesh: the stored mesh of its name (a new one when there is none or forceNew
    // is set), the local box merged when mergeBounds is set and ownMatrix is not, the entity joins
    // the scene's list, and a new sub-entity is placed in the scene's octree of that stored mesh.
    // Null without a scene or when out of memory (the entity is left as it was).
    SubEntity* addMesh(SourceMesh& mesh, bool ownMatrix, bool mergeBounds, bool takeTree, bool forceNew,
                       ShaderCallback shader, DrawCallback draw);
    // The first sub-entity whose stored mesh has that name (case-sensitive), or null.
    SubEntity* findSubEntity(const String& meshName) const;
    // Recomputes the world boxes and the cell range from the local box, the own-matrix
    // sub-entities and the world matrix; re-places every sub-entity when the range changed.
    // True when an own-matrix sub-entity moved.
    bool updateBounds();
    // Draws the sub-entities at once, outside the scene's passes (glow, previews); with
    // projectionPass also the projections that reached the entity at the last update.
    void drawNow(bool projectionPass, bool shadowsAllowed);
    // Back to the empty state: no sub-entities, projections, shadow or physics, not placed,
    // visibility 10. The entity stays in the scene's list and keeps its world matrix.
    void clear();
    // The entity's projected shadow when it has none (see Shadow's constructor); the current
    // one otherwise. Null without a scene or when out of memory. Receivers are added to the
    // shadow's projection by the caller; deleting the shadow switches it off.
    Shadow* createShadow(float maxDistance, float top, float depth, float fadeRange, float apexHeight,
                         int shadeLevel, int quality);

    // The entity's physics component, made when it has none and the scene has a rigid body
    // left; otherwise the current one (possibly null).
    Physics* createPhysics(float mass);
    // The same with the component's kind, for a scene whose simulator runs: null while it has
    // none (the current component is then not returned either).
    Physics* createPhysics(float mass, int kind);
    bool hasPhysics() const { return physics != nullptr; }
    Physics* getPhysics() const { return physics; }
    // With a physics component: not at rest. Without one: a sub-entity's moved flag is set.
    bool isMoving() const;
    // Hidden, or sharing a render-mask bit with the device's render mask.
    bool isSkipped() const;

    int32_t hidden;
    // Set: without physics the entity is no fixed scenery either; its triangles stay out of the
    // static collision geometry (a marker or token drawn over a body must not push it).
    int32_t noStaticCollision;
    int32_t renderMask;
    matrix3d worldMatrix;
    OrientedBox worldOrientedBox;
    bbox3d worldBox;
    SCList<SubEntity> subEntities;
    float projectionDistanceSquared;
    EntityManager* manager;
    bbox3d localBox;
    // Owned; null until createPhysics.
    Physics* physics;
    int32_t updateCounter;
    int32_t ownerValue;
    SCList<Entity>::Node* managerNode;
    int32_t visibility;
    int32_t changed;
    DynArray<EntityTexProj> texProjs;
    int32_t texProjCount;
    // Owned; null without a shadow.
    Shadow* shadow;
    // Updates that found the world box moved; the shadow clears it.
    int32_t movedCount;
    // Set by an update that moved the world box, cleared by the linked projection pass.
    int32_t projectionChanged;
};
