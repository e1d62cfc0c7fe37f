// The interface every decoration function instance and listener implements: the events,
// commands, clicks and record writes a placed decoration hands on to it.
#pragma once

#include "core/Vector.h"
#include "scene/EntityManager.h"

#include <stdint.h>

class BaseEntityData;
class DialogMenu;
class String;
class Window;
struct matrix3d;

// What the window hands an entity under the cursor: the ray's start, the hit point, the
// distance, the window and the event (0 hover, 1 left press, 2 context-menu message,
// 3 delayed right click, 4 double-click).
struct MouseRecord
{
    vec3d start;
    vec3d hitPoint;
    float distance;
    Window* window;
    int32_t event;

    MouseRecord() : distance(0.0f), window(nullptr), event(0) {}
};

class FuncInstInterface
{
public:
    virtual ~FuncInstInterface() = default;
    // A menu command the window does not carry out itself.
    virtual void onCommand(int command, Window* window) = 0;
    // Entries of the decoration's context menu.
    virtual void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) = 0;
    // A double-click on the decoration; true when taken.
    virtual bool onClick(EntityManager::SubEntity* hit, Window* window) = 0;
    // The instance's fields of the decoration's room-file record.
    virtual void writeData(BaseEntityData& record) = 0;
    // Extends or replaces the decoration's tooltip text.
    virtual void appendTooltip(String& text) { (void)text; }
    virtual void onMouseDown(const MouseRecord& record) { (void)record; }
    // A left press on the decoration, heard before anything else (also while the camera
    // follows it); true takes the press.
    virtual bool onControlClick(Window* window) { (void)window; return false; }
    // The grab let the decoration go.
    virtual void onRelease() {}
    virtual void refresh() {}
    virtual void onCameraFocus() {}
    virtual void onCameraRelease() {}
    // Once, after the decoration got its rigid body and collision shapes.
    virtual void onBuild() {}
    // Every frame, before and after the decoration's own step.
    virtual void update() {}
    virtual void postUpdate() {}
    // The window's idle and hidden standby steps.
    virtual void onIdle() {}
    // The window may drop into its idle state; an instance that animates answers false.
    virtual bool canIdle() const { return true; }
    virtual void onHidden() {}
    // Before the decoration is drawn, with its world matrix.
    virtual void preRender(const matrix3d& world) { (void)world; }
    // Before the decoration leaves the room.
    virtual void onRemove() {}
    // The ray from origin along direction meets the instance's own pick shape at a distance
    // t with 0 < t < maximum; none by default.
    virtual bool hitTest(const vec3d& origin, const vec3d& direction, float maximum) const
    {
        (void)origin, (void)direction, (void)maximum;
        return false;
    }
    // The cursor ray from eye to the picked point of the decoration meets the pick shape (up
    // to just beyond the point); none by default.
    virtual bool hitsPick(const vec3d& eye, const vec3d& picked) const
    {
        (void)eye, (void)picked;
        return false;
    }
    // The contents the instance keeps open (a pile's items); nothing by default.
    virtual void openContents() {}
    // The decoration flies into a folder (true) or stays after all (false); a caption hides
    // for the flight and shows again.
    virtual void onFolderFlight(bool flying) { (void)flying; }
};
