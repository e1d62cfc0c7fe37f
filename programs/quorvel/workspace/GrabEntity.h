// The grab and throw of the room's objects: an entity that is its own (idle) physics
// controller and owns the spring that pulls it toward the mouse, and the one grab state that
// records which object the user holds, the grab plane, its lift and the hover target.
#pragma once

#include "core/Matrix.h"
#include "core/Vector.h"
#include "scene/Entity.h"
#include "scene/Physics.h"
#include "scene/PhysicsSpring.h"

#include <stdint.h>

#include <vector>

class QVEntity;

class GrabEntity : public EntityManager::Entity, public EntityManager::Physics::Controller
{
public:
    // What a drag needs of the room it runs in; the workspace is the one in the program.
    class Room
    {
    public:
        virtual ~Room() {}
        virtual bool isRightButtonDown() = 0;
        // The mouse moved more than 3 pixels since the left press.
        virtual bool isDragging() = 0;
        // The ray from the camera through the mouse (unit direction).
        virtual void mouseRay(vec3d& origin, vec3d& direction) = 0;
        // The floor plane's z (the room's largest z).
        virtual float floorZ() = 0;
        // The objects that may receive a drop, in the icon list's order.
        virtual void dropCandidates(std::vector<QVEntity*>& out) = 0;
        // The "ThrowIntoFolder" setting.
        virtual bool throwsIntoFolders() = 0;
        // 1 move into the target (a folder), 2 open with it (a program), 0 nothing.
        virtual int dropKindOf(QVEntity* target) = 0;
        // Quorvel::setCursor's numbers.
        virtual void setCursor(int kind) = 0;
        // The target's item list and path, for a drop.
        virtual void dropOn(QVEntity* target, int kind) = 0;
        // The shown wastebasket's position and height; false without one (the recycle bin's
        // desktop icon hidden).
        virtual bool wastebasketPlace(vec3d& /*position*/, float& /*height*/) { return false; }
    };

    // The one grab state of the process.
    struct State
    {
        GrabEntity* held = nullptr;
        float lift = 0.0f;
        // How far a held icon rises over the grab plane: near the wastebasket, to fall in.
        float hoverHeight = 0.0f;
        // The held icon is near enough to the wastebasket to be over it: its rise before the
        // rim's cap exceeds 1.7 (the rim alone, under 1.2, would never let it).
        bool overWastebasket = false;
        QVEntity* hoverTarget = nullptr;
        vec3d localGrabPoint;
        int32_t flatMode = 0;
        // The grab plane: normal (0, 0, 1) through this point.
        vec3d planePoint;
        // Identity rotation; the translation is the target point.
        matrix3d targetFrame;
        Room* room = nullptr;
    };
    static State state;

    GrabEntity(D3D::Device::SwapChain* view, int kind);
    GrabEntity(EntityManager* scene, int kind);
    ~GrabEntity() override;

    // The controller's callback does nothing.
    void update(PhysicsKit::Body*) override {}
    using EntityManager::Entity::update;

    // Ends a drag: the saved damping back, the spring deleted.
    virtual void releaseGrab();

    vec3d toLocal(const vec3d& world) const;
    // The object picked at localPoint (its own frame); flat: picked on the middle of a face.
    static void setHeld(GrabEntity* object, const vec3d& localPoint, bool flat);
    // Attaches this object to the target frame with a spring.
    void beginDrag();
    // Once per full frame while the held object is dragged.
    static void updateHeld(float liftHeight, float lowestBottom);
    // Once per full frame for each dragging object: the spring's target kept inside the room
    // box (grown by 0.03) in x and y.
    void followTarget(const bbox3d& roomBox);
    // After the left release: the selection handed to the hover target. selected: the dragged
    // objects.
    static void dropOnTarget();

    static GrabEntity* heldObject() { return state.held; }
    static bool heldIsDragging() { return state.held && state.held->grabbed; }
    static int grabbedKind() { return state.held ? state.held->ownerValue : 0; }
    static bool isFlatMode() { return state.flatMode != 0; }
    bool isGrabbed() const { return grabbed != 0; }
    // The crossing of the segment with the plane; false when parallel or outside the segment.
    static bool intersectSegmentPlane(const vec3d& from, const vec3d& to, const plane3d& plane, vec3d& point,
                                      float* fraction);
    // Among candidates (held excluded), the one under held's position: horizontal distance
    // squared below a quarter of (half-width² + half-depth²) of the candidate's box; the
    // highest (smallest z) wins. Null when none.
    static QVEntity* findHoverTarget(const GrabEntity* held, const std::vector<QVEntity*>& candidates);

    float savedLinearDamping;
    float savedAngularDamping;
    int32_t grabbed;
    EntityManager::Physics::Spring* spring;
    matrix3d keptOrientation;
    vec3d dragOffset;
};
