// What the dialogs ask of the program's windows and of the window manager (a window stays an
// opaque pointer here); the shell implements the interface and defines instance.
#pragma once

#include "core/BoundingBox.h"
#include "core/DynArray.h"
#include "core/String.h"
#include "platform/Multimonitor.h"
#include "render/Device.h"

#include <windows.h>

class Room;
class Window;

class DialogHost
{
public:
    // The shell's implementation; never null.
    static DialogHost* instance;

    virtual ~DialogHost() = default;

    // ---- A window (never null here).
    virtual HWND getHandle(Window* window) = 0;
    // The window's standby wakes.
    virtual void wake(Window* window) = 0;
    // The window's environment map renders all its faces anew.
    virtual void requestEnvMapUpdate(Window* window) = 0;
    // The window's copy of its monitor's record.
    virtual const WinShell::Multimonitor::Monitor& getMonitor(Window* window) = 0;
    virtual Room* getRoom(Window* window) = 0;
    virtual D3D::Device::SwapChain* getView(Window* window) = 0;
    // The window starts its switch to the room; false while a switch is pending or when the
    // room is already shown.
    virtual bool changeRoom(Window* window, Room* room) = 0;
    // The window's next frame is drawn in full, even while its standby would skip it.
    virtual void forceRefresh(Window* window) = 0;
    // One frame of the window drawn now (the design editor's preview, while its modal loop
    // keeps the main loop from drawing).
    virtual void render(Window* window) = 0;
    // The window's menu bar with its buttons shown or hidden.
    virtual void setMenuVisible(Window* window, bool visible) = 0;
    // The dialog beside the screen rectangle of box as the window's view shows it, inside the
    // monitor's work area.
    virtual void placeNearObject(Window* window, HWND dialog, const bbox3d& box) = 0;

    // ---- The window manager (none while it does not exist).
    // Appends every window; their number.
    virtual int getWindows(DynArray<Window*>& windows) = 0;
    // The window whose monitor rectangle holds the cursor, or null.
    virtual Window* getWindowUnderCursor() = 0;
    // A device reset asked for and not yet done.
    virtual bool isDeviceResetPending() = 0;
    virtual void requestDeviceReset() = 0;
    // The device's blur overlay on or off.
    virtual void setBloom(bool on) = 0;
    // The monitor list rebuilt (the window manager's system call, which tests replace).
    virtual WinShell::Multimonitor& refreshMonitors() = 0;

    // ---- The settings dialogs.
    // The window is asked for a frame.
    virtual void requestFrame(Window* window) = 0;
    // The window's area selection takes the mode (1 rectangle, 0 lasso).
    virtual void setSelectionMode(Window* window, int mode) = 0;
    // The window's open virtual spaces load their folders again.
    virtual void reloadSpaces(Window* window) = 0;
    // The window of a monitor device name, or null.
    virtual Window* findWindowByName(const String& name) = 0;
    // The room moves to the window of the monitor with a later frame's deferred actions (a
    // second request replaces the first).
    virtual void requestRoomMove(Room* room, const String& monitorName) = 0;
    // The program starts with Windows, or not; whether it does.
    virtual void setAutostart(bool on) = 0;
    virtual bool isAutostart() = 0;
    // The show-desktop-background setting applied anew to the shell and the windows.
    virtual void applyDesktopBackground() = 0;

    // ---- The program.
    // "http://" + the maker's web host + path (which starts with '/').
    virtual String webPage(const wchar_t* path) = 0;
    // The program's name (the language dialog's caption).
    virtual String getProductName() = 0;
    // The program's version text and its date text ("dd.mm.yyyy"), for the information dialog.
    virtual String getVersion() = 0;
    virtual String getDateText() = 0;
};
