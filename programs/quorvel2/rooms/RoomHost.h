// What the rooms and the room manager ask of the program above them: of the window that
// shows a room, of the program's windows and of its data. The window stays an opaque pointer
// here; the shell implements the interface and defines instance.
#pragma once

#include "core/String.h"
#include "decorations/Design.h"
#include "render/Device.h"

#include <windows.h>

class BasePackage;
class Room;
class Window;
namespace WinShell {
class Window;
}

class RoomHost
{
public:
    // The shell's implementation; never null.
    static RoomHost* instance;

    virtual ~RoomHost() = default;

    // ---- The window that shows a room (never null here).
    // The window shows room (null: none).
    virtual void setRoom(Window* window, Room* room) = 0;
    // The window's render view; null without one.
    virtual D3D::Device::SwapChain* getView(Window* window) = 0;
    // The window's monitor name.
    virtual String getName(Window* window) = 0;
    // A room or design switch runs in the window.
    virtual bool isSwitching(Window* window) = 0;
    // Starts the window's cross-faded change to room; false when it cannot start.
    virtual bool changeRoom(Window* window, Room* room, bool releaseCurrent, bool deleteCurrent) = 0;
    // Starts the window's cross-faded change of design; false when it cannot start.
    virtual bool changeDesign(Window* window, BasePackage* design) = 0;
    // The window takes the design's selection texture and lettering.
    virtual void applyDesign(Window* window, const Design::Package& design) = 0;
    // Deletes the window's waiting-screen picture.
    virtual void deleteLoadingImage(Window* window) = 0;
    // popup becomes a popup over the window's work area, owned by the window (the owner of a
    // question about the window's rooms).
    virtual void coverWithPopup(Window* window, WinShell::Window& popup) = 0;

    // ---- The program's windows: none while the window manager does not exist.
    // A window for the room's monitor unless one exists; false when none was made.
    virtual bool createWindowForRoom(Room* room) = 0;
    // The window of a monitor name, or null.
    virtual Window* findWindow(const String& name) = 0;
    virtual Window* getPrimaryWindow() = 0;
    virtual int getWindowCount() = 0;
    // Removes the window at once; false when it is not one of the program's.
    virtual bool removeWindow(Window* window) = 0;
    // Removes the window at the start of the next frame.
    virtual void requestRemoveWindow(Window* window) = 0;
    // The room whose preview is pending, or null.
    virtual Room* getScheduledRoom() = 0;
    // The room renders its preview once ms have passed (null room: nothing pending).
    virtual void scheduleRoomAction(Room* room, int ms) = 0;

    // ---- The dialogs that edit a room.
    // A room moved to another window: the room settings dialog follows it.
    virtual void roomMoved(Room* room) = 0;
    // A room goes: nothing may keep it (the room settings dialog, a pending move).
    virtual void roomGone(Room* room) = 0;
};
