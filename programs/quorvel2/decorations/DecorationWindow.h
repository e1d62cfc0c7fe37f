// What decorations ask of the window that shows their room: its handle, render view, glow and
// virtual spaces, the standby, the drop placement and the context menu's record. The program
// window implements it.
#pragma once

#include "core/Vector.h"
#include "render/Device.h"
#include "decorations/SpaceHandle.h"
#include "scene/EntityManager.h"

#include <windows.h>

class BasePackage;
class Decoration;
class GlowManager;
class Room;
class Window;
struct bbox3d;

class DecorationWindow
{
public:
    // The decorations' side of a program window; set by the windows' code.
    static DecorationWindow* (*of)(Window* window);
    // of (window); null for a null window.
    static DecorationWindow* get(Window* window) { return window && of ? of(window) : nullptr; }

    virtual ~DecorationWindow() {}
    virtual Room* getRoom() const = 0;
    virtual D3D::Device::SwapChain* getSwapChain() const = 0;
    virtual GlowManager& getGlowManager() = 0;
    virtual SpaceHandle::Manager& getSpaceManager() = 0;
    // The owner of the dialogs and menus that decorations open.
    virtual HWND getOwnerHandle() const = 0;
    // Leaves the standby's idle state so that a frame is drawn.
    virtual void wake() = 0;
    // The standby waits only briefly before the next frame (an animation runs).
    virtual void requestShortWait() = 0;
    // While the window places dropped items under the cursor: getDropPosition gives the
    // floor point for an object of that extent.
    virtual bool hasDropMark() const = 0;
    virtual vec3d getDropPosition(const bbox3d& extent) = 0;
    // The window no longer places under the cursor (the drop mark goes, used or not).
    virtual void clearPlaceAtCursor() = 0;
    // The context menu about to show is the decoration's (its package, the clicked mesh).
    virtual void setMenuDecoration(Decoration* decoration, BasePackage* package, EntityManager::SubEntity* mesh) = 0;
    // A decoration going away: the context menu's record forgets it.
    virtual void forgetMenuDecoration(const Decoration* decoration) = 0;
    // The context menu's record, every field null.
    virtual void clearMenuContext() = 0;
};
