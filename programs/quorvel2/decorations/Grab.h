// Grabbing and throwing room objects with the mouse: springs pull the grabbed objects towards
// an anchor that follows the cursor; letting go leaves them their velocity.
#pragma once

#include "core/BoundingBox.h"
#include "core/DynArray.h"
#include "core/Matrix.h"
#include "core/Plane.h"
#include "core/String.h"
#include "core/Vector.h"
#include "scene/Physics.h"

#include <stdint.h>

class BaseEntity;
class FolderRoom;

class Grab
{
public:
    class Interface;
    class Scene;

    // Spring constants per unit of mass, tuned for the physics layer's sub-steps of 1/35 s:
    // with a damping of 35 the explicit sub-step loses the whole relative speed each step and
    // the group follows the anchor without ringing.
    static const float stiffnessPerMass;
    static const float dampingPerMass;
    // How far an object may be dragged past the room's side walls.
    static const float wallMargin;

    // What a drag reads of the cursor every frame.
    struct Cursor
    {
        vec3d rayStart;
        vec3d rayDirection;
        int32_t overWindow;
        // The cursor moved more than 3 pixels since the press.
        int32_t dragStarted;
    };

    Grab();
    ~Grab();
    Grab(const Grab&) = delete;
    Grab& operator=(const Grab&) = delete;

    // The press on an object: mode 1 an ordinary grab, 0 a translating grab.
    void begin(Scene* scene, Interface* held, const vec3d& hitPoint, int32_t mode);
    // Per frame while held is grabbed: lifts over obstacles, moves the anchor under the cursor.
    void drag(float margin, float height);
    // The left button went up: the drop target takes the dragged items.
    void drop();

    Interface* getHeld() const { return held; }
    Scene* getScene() const { return scene; }
    const matrix3d& getAnchor() const { return anchor; }
    int32_t getMode() const { return mode; }
    const vec3d& getLocalPoint() const { return localPoint; }
    bool isLifting() const { return lifting != 0; }
    Interface* getDropTarget() const { return dropTarget; }
    // 1 when an object is held and it belongs to room.
    bool isHoldingIn(const FolderRoom* room) const;
    bool holdsObjectInRoom(const FolderRoom* room) const { return isHoldingIn(room); }
    // The room object under the resting cursor (the window's hover step sets it), or null.
    void setHovered(BaseEntity* entity) { hovered = entity; }
    BaseEntity* getHovered() const { return hovered; }
    // An object going away: a drag it held ends, and it stops being the drop target.
    void forget(const Interface* object);
    // An entity going away stops being the hovered one.
    void forgetHovered(const BaseEntity* entity);
    // A scene going away: its drag ends.
    void forgetScene(const Scene* gone);

    // The highest level (smallest z) that obstacles raise an object of box and radius to: the
    // floor, and for every lifting box a blend of the floor and its top by its distance.
    static float obstacleHeight(const bbox3d& box, float radius, float floorZ, const bbox3d* lifters, int count);
    float getObstacleHeight(const bbox3d& box, float radius);

    // The argument text for starting a program with paths: each quoted so that the program's
    // command-line parser gives back the path (backslashes before the closing quote doubled),
    // followed by a blank.
    static String quoteArguments(const String* paths, int count);

private:
    Scene* scene;
    matrix3d anchor;
    plane3d dragPlane;
    float heightOffset;
    float bottomZ;
    float bottomOffset;
    int32_t mode;
    vec3d localPoint;
    Interface* held;
    BaseEntity* hovered;
    Interface* dropTarget;
    int32_t lifting;

    friend class Interface;
};

// What a grab needs of the room and window it runs in; the room's grab scene implements it.
class Grab::Scene
{
public:
    virtual ~Scene() {}
    virtual const FolderRoom* getRoom() const = 0;
    // The cursor of this frame; false when there is none.
    virtual bool getCursor(Cursor& cursor) = 0;
    virtual const bbox3d& getRoomBox() = 0;
    // The z of the floor plane.
    virtual float getFloorZ() = 0;
    // The boxes of the objects that lift others dragged over them (not held itself).
    virtual int getLifters(const Interface* held, DynArray<bbox3d>& boxes) = 0;
    // The icon that would take the held object if dropped now, or null.
    virtual Interface* findDropTarget(Interface* held) = 0;
    // The held object was dropped onto target.
    virtual void dropOnto(Interface* target) = 0;
    // The grabbing hand as the cursor.
    virtual void showGrabCursor() = 0;
};

// The grabbed object's half: its spring and what the grab saved of its body.
class Grab::Interface
{
public:
    Interface();
    virtual ~Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // Ends the grab: damping restored, spring deleted; the body keeps its momentum. Call it
    // before the physics component goes.
    virtual void releaseGrab();
    // The object's physics component, or null.
    virtual EntityManager::Physics* getBody() = 0;
    // The world matrix with scale through which the grab point maps onto this object.
    virtual matrix3d& getGrabMatrix(matrix3d& out) = 0;
    // The object's world bounding box.
    virtual bbox3d& getBounds(bbox3d& out) = 0;
    // Glowing as a drop target; nothing in the base (a placed decoration glows).
    virtual void setDropGlow(bool /*on*/) {}

    // Joins the grab of the controller: a spring from the controller's grab point on this
    // object to its anchor. Nothing without a body or with a spring already.
    void grab();
    // Per frame: the spring's anchor follows, kept within the room's side walls.
    void follow(const bbox3d& roomBox);

    bool isGrabbed() const { return grabbed != 0; }
    const vec3d& getOffset() const { return offset; }
    EntityManager::Physics::Spring* getSpring() const { return spring; }

private:
    float savedLinearDamping;
    float savedAngularDamping;
    int32_t grabbed;
    EntityManager::Physics::Spring* spring;
    matrix3d savedOrientation;
    vec3d offset;
};

extern Grab* grab;
