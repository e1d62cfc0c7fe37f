// The base of every room object that can be grabbed: a uniform scale with its animation and
// mouse scaling, a collision body scaled through it, the rigid body placed by mode, recovery
// of an object that left the room, and four state flags.
#pragma once

#include "core/BoundingBox.h"
#include "core/Matrix.h"
#include "core/String.h"
#include "core/Vector.h"
#include "decorations/FuncInstInterface.h"
#include "decorations/Grab.h"
#include "scene/CollisionBody.h"
#include "scene/Entity.h"

#include <windows.h>

#include <stdint.h>

class BaseEntityData;
class BasePackage;
class Room;
class Window;
#include "platform/AudioDevice.h"

class BaseEntity : public EntityManager::Entity,
                   public EntityManager::CollisionBody::Geometry::Interface,
                   public Grab::Interface
{
public:
    // Flag numbers: bit 1 << number of flags.
    enum Flag { flagMovable = 1, flagSelected = 2, flagTransient = 4, flagUndeletable = 8 };

    // The scale steps: factor, least scale and the usual largest scale.
    static constexpr float scaleStep = 1.3f;
    static constexpr float minScale = 0.5f;
    static constexpr float defaultMaxScale = 1.73f;

    BaseEntity(D3D::Device::SwapChain* view, Room* room, bool movable);
    // Clears the collision body before the entity goes.
    ~BaseEntity() override;

    void setFlag(int number, bool on);
    bool testFlag(int number) const { return (flags & (1 << number)) != 0; }
    bool isMovable() const { return testFlag(flagMovable); }
    void setMovable(bool on) { setFlag(flagMovable, on); }
    void setTransient(bool on) { setFlag(flagTransient, on); }
    bool isTransient() const { return testFlag(flagTransient); }
    void setUndeletable(bool on) { setFlag(flagUndeletable, on); }
    bool isUndeletable() const { return testFlag(flagUndeletable); }

    // The room's window hands mouse events to the entity under the cursor.
    virtual int onMouse(EntityManager::SubEntity* hit, const MouseRecord& record);
    // A pick ray with a message code: the code is the mouse event, the data the window.
    void onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event) override;
    // The scale animation, mouse scaling and recovery; the decoration runs it every frame.
    virtual void frameUpdate();
    virtual BaseEntity* setSelected(bool on);
    virtual bool isSelected() const { return testFlag(flagSelected); }
    virtual bool hasItem() const { return false; }
    virtual BasePackage* getPackage() = 0;
    virtual D3D::Device::SwapChain* getSwapChain() = 0;
    // The world matrix and the scale into the record.
    virtual void writeData(BaseEntityData& record);
    virtual void refresh() {}
    virtual void getTooltipText(String& out) { out = String(); }
    virtual float getMaxScale() { return defaultMaxScale; }
    virtual void beforeScale() {}
    // Shapes to the kit again, mass from the box, the body's scale; with stop the body halts.
    // Nothing without a physics component.
    virtual void applyScale(bool stop);
    virtual void afterScale() {}

    // Scale steps of the menu entries; a step past the limits is refused with false.
    bool startGrow();
    bool startShrink();
    bool canGrow();
    bool canShrink();
    int resetScale();
    bool isDefaultScale() const { return scale == 1.0f; }
    bool isDefaultOrientation() const { return false; }
    // scale = value, then applyScale (true).
    void setScale(float value);
    float getScale() const { return scale; }
    // scale = value, and the body's scale follows without the shapes being rebuilt (timed
    // moves).
    void setBodyScale(float value);
    // The scale of the first two axes besides the uniform scale (a picture frame's
    // proportions); applyScale or setBodyScale hands it to the body.
    void setAxisScale(const vec2d& value) { axisScale = value; }
    const vec2d& getAxisScale() const { return axisScale; }
    // Mouse scaling from the current cursor position (start) or no more.
    void setDragStart(bool start);

    // A free place in the room for the object.
    vec3d getFreePlace(vec3d& out);
    // The body to the place under the cursor or a free place; the pin and fixation go.
    void place(bool keepHeight);
    // The rigid body placed by mode 0 to 7; false when the package is no decoration package
    // or no rigid body can be made.
    bool createBody(Window* window, int mode, BaseEntityData* data, const bbox3d& box, BasePackage* package,
                    Audio::File* sound1, Audio::File* sound2);
    // The package box's largest third coordinate after transform, times the scale.
    float getHeightOffset(const bbox3d& packageBounds, const matrix3d& transform) const;
    // A task of kind 4 standing the object upright.
    void restoreOrientation();
    bool isOutsideRange() const;
    bool isOutsideRoom() const;

    // Scales a box or sphere shape (size and offset); cylinders stay.
    void adjust(int kind, EntityManager::CollisionBody::GeometryValues& values) override;

    EntityManager::Physics* getBody() override { return physics; }
    matrix3d& getGrabMatrix(matrix3d& out) override { return out = worldMatrix; }
    bbox3d& getBounds(bbox3d& out) override { return out = worldBox; }

    Room* getRoom() const { return room; }
    EntityManager::CollisionBody& getCollisionBody() { return collisionBody; }
    float getExtent() const { return extent; }
    void setMassFactor(float value) { massFactor = value; }

    // The cursor position (GetCursorPos unless a test replaced it).
    static BOOL(WINAPI* cursorPosition)(POINT* point);

protected:
    // The package's placement matrix and its bounding box.
    virtual void getPackagePlacement(matrix3d& transform, bbox3d& bounds) = 0;
    // The function manager's pin and fixation after a new placement; the decoration drops them.
    virtual void afterPlace() {}
    // A task standing the object upright; the decoration starts it.
    virtual void startUprightTask(const vec3d& point, const vec3d& direction, const vec3d& up) = 0;
    // Mode 2's placement by the package's functions; the decoration knows them.
    virtual void placeByFunctions(matrix3d& m, BaseEntityData* data, float h) { (void)m; (void)data; (void)h; }

    float scale;
    Room* room;
    EntityManager::CollisionBody collisionBody;
    float massFactor;
    float extent;
    float scaleFrom;
    float scaleTo;
    float scaleTime;
    POINT dragStart;
    vec2d axisScale;
    int32_t flags;
};
