// The base of every object in the room: placement of a new object, its rigid body from its
// collision pieces, its scale (also by the mouse), its projected shadow, and the hooks through
// which the workspace asks whether it rests, is busy or has left the room.
#pragma once

#include "workspace/GrabEntity.h"

#include "core/BoundingBox.h"
#include "core/OrientedBox.h"
#include "platform/AudioDevice.h"
#include "scene/CollisionBody.h"
#include "render/TextureProj.h"
#include "scene/SubEntity.h"

#include <windows.h>

#include <stdint.h>

class Fixation;
class Job;
class PileLink;
class Stand;

class QVEntity : public GrabEntity, public EntityManager::CollisionBody::Geometry::Interface
{
public:
    // Where new objects go: the taken-in point and the places the other objects keep.
    class Placement
    {
    public:
        virtual ~Placement() {}
        // The drop point for the last context menu's position, when one was requested.
        virtual void computeDropPoint(QVEntity&) {}
        virtual vec3d nextGridCell() = 0;
        virtual vec3d nextStackPosition() = 0;
        virtual vec3d wallpaperWallPosition() { return vec3d(); }
        // The web-link object's three style positions (0 to 2).
        virtual vec3d linkPosition(int) { return vec3d(); }
        virtual vec3d boardPosition() { return vec3d(); }
        virtual matrix3d storedMatrix() { return matrix3d(); }
    };
    // The room's placement; null places everything at the origin.
    static Placement* placement;
    // The room's box (the surface's inner box).
    static bbox3d roomBox;
    // The "DynMousePointer" setting.
    static int dynamicPointer;

    // kind: 1 icon-like objects, 2 the wastebasket, 3 desk objects.
    QVEntity(D3D::Device::SwapChain* view, int kind);
    QVEntity(EntityManager* scene, int kind);
    ~QVEntity() override;

    // ---- Virtual operations
    virtual void place(int mode, Audio::File* hardHit, Audio::File* softHit);
    virtual void updateShadow(bool wanted, const vec3d& lightDirection);
    virtual bool isIcon() const { return false; }
    virtual bool isWallpaper() const { return false; }
    virtual bool isDecoration() const { return false; }
    virtual Job* getJob() { return nullptr; }
    virtual Fixation* getFixation() { return nullptr; }
    virtual PileLink* getPileLink() { return nullptr; }
    virtual Stand* getStand() { return nullptr; }
    virtual QVEntity* setSelected(bool) { return this; }
    virtual bool isSelected() const { return false; }
    virtual void createBody(bool wake);
    virtual void prepareBody() {}
    virtual void afterBody() {}
    virtual void attach() = 0;
    virtual void detach() = 0;
    virtual bool isResting() const;
    virtual bool isBusy() const { return scaling != 0; }
    virtual bool isOutsideRoom() const;
    virtual void tick() {}
    virtual void getBounds(OrientedBox& box) const;
    // The mouse ray meets the getBounds box farther than 0 and nearer than maxDistance.
    virtual bool hitByRay(const vec3d& origin, const vec3d& direction, float maxDistance) const;
    // An icon's caption shown or hidden (a pile's name stands for its members).
    virtual void showCaption(bool) {}
    virtual void applyHighlightA() {}
    virtual void applyHighlightB() {}
    // The link record that chains stacked objects; null when unlinked.
    virtual void* getLink() { return nullptr; }

    // ---- Geometry interface: every piece scaled as the body is built.
    void adjust(int kind, EntityManager::CollisionBody::GeometryValues& values) override;

    // ---- Non-virtual operations
    // Resolution: 0 a quarter, 1 half, 2 the device's shadow size, 3 double, 4 four times.
    void setShadow(bool on, int resolution, bool force);
    bool hasShadow() const { return shadow != nullptr; }
    void setScale(float value);
    float getScale() const { return scale; }
    void setScaleLimits(float minimum, float maximum);
    // Shift held: the mouse moved right or up enlarges, 0.01 a pixel, kept within the limits.
    void scaleByMouse(float mouseX, float mouseY);
    void startScaling(float mouseX, float mouseY);
    void stopScaling() { scaling = 0; }
    bool isScaling() const { return scaling != 0; }
    bool isMoving() const { return false; }
    bool hasFixation() { return getFixation() != nullptr; }
    bool isPinned() const { return pinnedSide >= 0; }
    // The body's momentum grows by velocity x mass.
    void push(const vec3d& velocity);
    // The display flag that the shaded sub-entity's shader callback reads: a new value records
    // that sub-entity's state blocks again.
    void setShaderFlag(int value);
    int getShaderFlag() const { return shaderFlag; }
    bool hasLink() { return getLink() != nullptr; }
    // The DWORD value's number, raised by one in the key; 9999 turns over to -1.
    static int nextObjectNumber(HKEY key, const wchar_t* valueName);
    // 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z; any other the zero vector.
    static vec3d axisOfSide(int side);
    static vec3d randomUnitCubeVector();
    static void setDynamicPointer(int on);

    // ---- Fields
    EntityManager::CollisionBody collision;
    EntityManager::CollisionBody::Geometry* mainPiece;
    int32_t scaling;
    float massFactor;
    float scale;
    float minScale;
    float maxScale;
    float bodySize;
    float lastMouse[2];
    float aspect[2];
    int32_t recordNumber;
    // The fixation's room side while pinned (Entity jobs), -1 otherwise.
    int32_t pinnedSide;
    int32_t shaderFlag;
    EntityManager::SubEntity* shadedSubEntity;
    // Receives the shadow's projector (the room surface); null in a room without one.
    static TextureProj::Interface* shadowReceiver;
    // Casts a made shadow on the receiver: the shadow attaches its projection there while in
    // range, and it leaves the receiver by itself when the shadow goes, also with its entity.
    static void castOnReceiver(EntityManager::Shadow* shadow);
};
