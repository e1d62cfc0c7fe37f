// The program windows, one per monitor that a room names, and what they share: the tray
// icon and menu, Direct3D and the render views, the default sounds and textures, the deferred
// actions, the periodic tasks, the rendering of all windows and the reaction to a changed
// display layout.
#pragma once

#include "core/LoadingProgress.h"
#include "core/SCList.h"
#include "core/String.h"
#include "platform/AudioDevice.h"
#include "platform/DialogMenu.h"
#include "platform/Multimonitor.h"
#include "platform/SystemTray.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"

#include <windows.h>

#include <cstdint>

class Decoration;
class Room;
class Window;

class WindowManager
{
public:
    // An object whose release waits for the start of the next frame.
    class Releasable
    {
    public:
        virtual void release() = 0;

    protected:
        ~Releasable() = default;
    };

    // Feature bits of every render view: user interface, sprites, entities, particles,
    // insects.
    static const int viewFeatures = 0x40F;

    // The three due times from the clock; everything else empty.
    WindowManager();
    // The default textures, the tray menu and icon, the waiting screen and the windows left.
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Tray icon and menu, Direct3D, the device with a render view per window, audio and the
    // default sounds, the default textures, the interface font, the file-image worker, the
    // windows' scenes; the waiting screens end. False (after its message) without a primary
    // window or when Direct3D or the device cannot be made; a missing audio device is only
    // reported.
    bool start();
    // A window for the room's monitor unless one exists; false for a null room, an existing
    // window or a window that could not be made.
    bool createWindowForRoom(Room* room);
    // Per frame: the device reset, the notification, window removal, deferred release and
    // empty piles asked for, then every window's periodic tasks.
    void processDeferred();
    // Per frame: the tasks of every 2^n-th frame, then every window's update.
    void periodic();
    // Every window draws.
    void renderAll();
    // Every window's waiting screen stores its last picture.
    void stopWindows();
    // The default sounds, tray menu and icon, every window, the file-image worker.
    void release();
    // After a display change: windows follow their monitors' work areas (when the user
    // agrees); the rooms of a window whose monitor went move to the surviving window.
    void relayout();

    Window* findWindowByName(const String& name) const;
    Window* getPrimaryWindow() const;
    Window* getWindowUnderCursor() const;
    int countActiveWindows() const;
    bool removeWindow(Window* window);
    void reparentWindows(HWND shellWindow);
    void saveAllRooms(bool backup);
    // Every window's menu bar reads its labels in the current language.
    void refreshMenuTexts();
    // Sounds paused, arrow cursor, the tray menu on the primary window, sounds back, the
    // primary window woken. Nothing without a primary window.
    void showTrayMenu();

    void requestDeviceReset() { deviceResetRequested = 1; }
    // A device reset asked for and not yet done (the performance dialog waits for it).
    bool isDeviceResetPending() const { return deviceResetRequested != 0; }
    // The room renders its preview once ms have passed.
    void scheduleRoomAction(Room* room, int ms);
    // Room deletion: the room whose preview is pending, or null.
    Room* getScheduledRoom() const { return delayedRoom; }
    void requestRemoveWindow(Window* window) { windowToRemove = window; }
    void requestRelease(Releasable* object) { deferredRelease = object; }
    void requestDelEmptyPiles(Window* window) { pilesWindow = window; }
    // One pending move of a room to the window of a monitor, carried out by the next
    // deferred actions (a second request replaces the first).
    void requestRoomMove(Room* room, const String& monitorName)
    {
        roomToMove = room;
        roomMoveTarget = monitorName;
    }
    // A room going away leaves the pending move.
    void forgetRoomMove(const Room* room)
    {
        if (roomToMove == room)
            roomToMove = nullptr;
    }
    Room* getRoomToMove() const { return roomToMove; }
    // One decoration (a single slot; null clears it) whose functions hear refresh once at the
    // start of the next frame, before the decorations' updates.
    void requestNotify(Decoration* decoration) { notifyDecoration = decoration; }
    // A decoration going away leaves the slot.
    void forgetNotify(const Decoration* decoration)
    {
        if (notifyDecoration == decoration)
            notifyDecoration = nullptr;
    }
    Decoration* getNotifyRequest() const { return notifyDecoration; }

    // Materials 0 to 2 in the view's simulator; the count becomes 3.
    void initMaterials(D3D::Device::SwapChain* view);
    // The first material of the view with exactly these values, else a new one at the end.
    int getMaterial(D3D::Device::SwapChain* view, float friction, float restitution);
    int getMaterialCount() const { return materialCount; }
    // The device's blur overlay: 256 when on, off otherwise.
    void setBloom(bool on);
    // Items open with a double click in the shell.
    static bool isShellDoubleClick();
    static void playDefaultSound();
    static bool isCursorShowing();

    SCList<Window>& getWindows() { return windows; }
    int getWindowCount() const { return *windows.getCountRef(); }
    LoadingProgress& getLoadingProgress() { return waitingScreen; }
    StructTexture& getEmptyIconTexture() { return emptyIconTexture; }
    StructTexture& getWhiteTexture() { return whiteTexture; }
    Audio::File* getCollisionSound() const { return collisionSound; }
    Audio::File* getDragSound() const { return dragSound; }
    // Made on the first call.
    Audio::File* getAlarmSound();
    uint32_t getQuickGuideDue() const { return quickGuideDue; }
    uint32_t getAdvertPopupDue() const { return advertPopupDue; }
    uint32_t getAdvertPageDue() const { return advertPageDue; }

    // The tray menu's commands.
    enum Command { commandSettings = 30177, commandInfo = 30449, commandManual = 30447, commandExit = 30000 };
    // Unset due time.
    static constexpr uint32_t notDue = 0xFFFFFFFFu;

    // The system and the user as the window manager asks them; tests replace them.
    struct Calls
    {
        // The clock of the due times (timeGetTime).
        DWORD (*clock)();
        // Rebuilds the monitor list.
        WinShell::Multimonitor& (*refreshMonitors)();
        // The resolution-changed question for a window whose work area changed; IDYES to follow.
        int (*askResolutionChange)(Window* window, const WinShell::Multimonitor::Monitor& monitor);
        // A page of the maker's web server in the web popup over the window (width and height
        // 0: the popup's own size).
        void (*openWebPage)(Window* owner, const wchar_t* page, int width, int height);
        // The quick guide popup over the window showing the page of the maker's web server.
        void (*openQuickGuide)(Window* owner, const wchar_t* page);
    };
    static Calls calls;
    static const Calls systemCalls;

private:
    bool createDevice(Window* primary);
    // False when the audio device cannot be opened.
    bool initAudio(Window* primary);
    void createDefaultTextures();
    void showStartError(Window* primary, const wchar_t* textKey);
    // True once now has reached the due time (signed difference).
    bool isDue(uint32_t due) const;
    void checkShellRect();
    void checkSystemIcons();
    void openDuePages();
    // The rooms of a window whose monitor went move to the survivor.
    void handOverRooms(Window* gone, Window* survivor);

    int deviceResetRequested;
    Room* delayedRoom;
    uint32_t delayedRoomDue;
    Window* windowToRemove;
    Window* pilesWindow;
    Room* roomToMove;
    String roomMoveTarget;
    Decoration* notifyDecoration;
    Releasable* deferredRelease;
    SCList<Window> windows;
    LoadingProgress waitingScreen;
    SystemTray trayIcon;
    DialogMenu trayMenu;
    StructTexture emptyIconTexture;
    StructTexture whiteTexture;
    Audio::File* collisionSound;
    Audio::File* dragSound;
    Audio::File* alarmSound;
    int materialCount;
    RECT shellRect;
    uint32_t advertPopupDue;
    uint32_t advertPageDue;
    uint32_t quickGuideDue;
};

extern WindowManager* windowManager;
