// The program windows, one per monitor that a room names, and what they share: the tray
// icon and menu, Direct3D and the render views, the waiting screen, the deferred actions,
// the periodic tasks and the rendering of all windows.
#pragma once

#include "core/LoadingProgress.h"
#include "core/SCList.h"
#include "platform/DialogMenu.h"
#include "platform/SystemTray.h"

#include <windows.h>

class Room;
class Window;

class WindowManager
{
public:
    // Feature bits of every render view: user interface, sprites, entities, particles,
    // insects.
    static const int viewFeatures = 0x40F;

    WindowManager();
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Tray icon and menu, Direct3D, the device with a render view per window, audio, the
    // windows' scenes; the waiting screens end. False (after its message) without a primary
    // window or when Direct3D or the device cannot be made.
    bool start();
    // A window for the room's monitor unless one exists; false for a null room, an existing
    // window or a window that could not be made.
    bool createWindowForRoom(Room* room);
    // Per frame: the deferred actions, then every window's periodic tasks.
    void processDeferred();
    // Per frame: the tasks of every 2^n-th frame, then every window's update.
    void periodic();
    // Every window draws.
    void renderAll();
    // Every window's waiting screen stores its last picture.
    void stopWindows();
    // Tray menu and icon, every window, the file-image worker.
    void release();

    Window* findWindowByName(const String& name) const;
    Window* getPrimaryWindow() const;
    Window* getWindowUnderCursor() const;
    int countActiveWindows() const;
    bool removeWindow(Window* window);
    void reparentWindows(HWND shellWindow);
    void saveAllRooms(bool backup);
    void requestDeviceReset() { deviceResetRequested = 1; }

    SCList<Window>& getWindows() { return windows; }
    int getWindowCount() const { return *windows.getCountRef(); }
    LoadingProgress& getLoadingProgress() { return waitingScreen; }

    // The tray menu's commands.
    enum Command { commandSettings = 30177, commandInfo = 30449, commandManual = 30447, commandExit = 30000 };

private:
    bool createDevice(Window* primary);
    void initAudio(Window* primary);
    void showStartError(Window* primary, const wchar_t* textKey);

    int drawingPass;
    int deviceResetRequested;
    SCList<Window> windows;
    LoadingProgress waitingScreen;
    SystemTray trayIcon;
    DialogMenu trayMenu;
    RECT shellRect;
};

extern WindowManager* windowManager;
