// A program window: a visible child of the shell's desktop window over one monitor's work
// area, with its render view, its room, its standby logic and its waiting screen.
#pragma once

#include "shell/Standby.h"

#include "items/GrabInterface.h"
#include "items/VirtualSpaceManager.h"
#include "decorations/GlowManager.h"

#include "core/LoadingProgress.h"
#include "core/String.h"
#include "platform/Multimonitor.h"
#include "platform/Window.h"
#include "render/LoadingSnapshotView.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"

class Room;

class Window : public Standby::Interface,
               public WinShell::Window,
               public D3D::Device::SwapChain::Interface,
               public GrabInterface
{
public:
    class Menu;

    // Makes the window for the room's monitor (the monitor, waiting screen, class and Win32
    // window); a failing step shows its message and leaves the window without a handle.
    explicit Window(Room* room);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Takes the render view, hands it to the waiting screen and sets up the scene's physics.
    void attachSwapChain(D3D::Device::SwapChain* view);
    // Builds the scene parts: the menu bar, the room in the view. Nothing without a view.
    void initScene();
    // Enables the menu bar's buttons.
    void enableMenuBar();
    // The waiting screen stores the window's last picture.
    void closeWaitingScreen();
    // Ends the waiting screen over the window (the scene runs).
    void hideWaitingScreen();
    // Deletes the waiting screen's picture file.
    void deleteLoadingImage();
    // Moves and sizes the window to the monitor's work area.
    void fitToMonitor();

    // Per frame: standby, then the room and the view's update.
    void update();
    // Per frame unless standby skips it: the view drawn and presented.
    void render();
    // Per frame, before the periodic work.
    void periodicTasks();

    void setRoom(Room* shownRoom) { room = shownRoom; }
    Room* getRoom() const { return room; }
    const String& getName() const { return name; }
    bool isOnPrimaryMonitor() const { return monitor.primary != 0; }
    const WinShell::Multimonitor::Monitor& getMonitor() const { return monitor; }
    void setMonitor(const WinShell::Multimonitor::Monitor& record) { monitor = record; }
    // The work area in screen coordinates.
    RECT getRect() const { return monitor.workRect; }
    Standby& getStandby() { return standby; }
    D3D::Device::SwapChain* getSwapChain() const { return renderView; }
    Menu* getMenu() const { return menu; }
    VirtualSpaceManager& getVirtualSpaceManager() { return virtualSpaces; }
    // Decorations: the glow highlights of the window.
    GlowManager& getGlowManager() { return glow; }
    // A room or design switch is running.
    bool isSwitching() const { return false; }
    // The cursor was over this window at its last update.
    bool isCursorOver() const;
    bool hasFirstFramePresented() const { return firstFramePresented != 0; }

    // The window's class name: product name, " - " and the monitor's device name.
    static String className(const String& deviceName);

    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    void onIdle() override;
    void onState2() override;
    void onHidden() override;
    void renderBegin() override;
    void onDeviceLost() override;
    void onDeviceRestored() override;

    // The colour the view is cleared with before the room draws.
    static const D3DCOLOR clearColour = 0xFF203040;

private:
    bool detectMonitor();
    bool registerWindowClass();
    bool createWindow();
    // The work area's top-left corner in client coordinates of the shell window.
    POINT workAreaOrigin() const;

    Standby standby;
    WinShell::Multimonitor::Monitor monitor;
    String name;
    int sizeChanged;
    int firstFramePresented;
    D3D::Device::SwapChain* renderView;
    LoadingProgress::Screen* loadingScreen;
    LoadingSnapshotView snapshotView;
    Room* room;
    Menu* menu;
    VirtualSpaceManager virtualSpaces;
    GlowManager glow;
    StructTexture snapshotTexture;
};
