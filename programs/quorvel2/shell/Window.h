// A program window: a visible child of the shell's desktop window over one monitor's work
// area, with its render view, its room, its standby logic and its waiting screen.
#pragma once

#include "shell/Standby.h"

#include "items/GrabInterface.h"
#include "items/VirtualSpaceManager.h"
#include "decorations/GlowManager.h"

#include "core/DynArray.h"
#include "core/LoadingProgress.h"
#include "core/String.h"
#include "platform/Cursor.h"
#include "platform/Multimonitor.h"
#include "platform/Tooltip.h"
#include "platform/Window.h"
#include "render/LoadingSnapshotView.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"

class BasePackage;
class Decoration;
class FolderManager;
class Room;
class TooltipInterface;
class WindowParts;
struct bbox3d;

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

    // ---- Input, area selection, drop target, context menus and commands
    // (WindowInput*.cpp, WindowSelection*, WindowDrop*, WindowCommands*.cpp).
    class Selection;
    class Drop;
    // What the last context menu was opened for; the command handler reads it.
    struct MenuContext
    {
        Room* room;
        BasePackage* design;
        Decoration* decoration;
        BasePackage* decorationPackage;
        FolderManager* folder;
        void* item;
        POINT point;
        // Every field null (the point 0, 0).
        void clear();
    };
    // The cursor record with the window's button flags.
    struct CursorState : Cursor
    {
        int leftDown;
        int rightDown;
        CursorState() : leftDown(0), rightDown(0) {}
    };
    // The neighbours the input, selection, drop target and commands reach; tests replace it.
    static WindowParts* parts;
    // Hold time of the right button before the background menu, timer 0's id and the drag threshold.
    static const UINT heldMenuTimer = 0;
    static const UINT heldMenuDelay = 250;
    static constexpr float dragThreshold = 3.0f;

    // The record refreshed with the room camera when a room with a view is shown.
    CursorState& updateCursor();
    CursorState& getCursorState() { return cursorState; }
    // The context every offer to the input handlers carries.
    InputContext makeInputContext();
    // Offers an event to the handlers in list order; true when one took it.
    bool offer(bool (GrabInterface::*operation)(InputContext&), InputContext& context);
    void addInputHandler(GrabInterface* handler);
    void removeInputHandler(GrabInterface* handler);
    DynArray<GrabInterface*>& getInputHandlers() { return inputHandlers; }
    int countInputHandlers() const { return inputHandlerCount; }
    // Mouse and key messages, in the window's fixed order of parts.
    void onLeftButtonDown();
    void onLeftButtonUp();
    void onDoubleClick();
    void onRightButtonDown();
    void onRightButtonUp();
    // Timer 0 ran out: the room decides between the background and the selection menu.
    void onRightButtonHeld();
    // A short right click; true when it was handled.
    bool onContextMenu();
    // Notches of a wheel message's delta (truncated towards zero).
    static int wheelNotches(WPARAM wParam);
    void onMouseWheel(WPARAM wParam);
    void onKeyDown(WPARAM key);
    // True once the cursor moved more than the threshold since the press (latched).
    bool isDragging();
    bool isDragLatched() const { return dragLatch != 0; }
    // The window's own input handler: takes everything while the menu bar is open or the
    // cursor is elsewhere.
    bool grabFilter(InputContext& context);
    bool onHover(InputContext& context) override { return grabFilter(context); }
    bool onLeftButtonDown(InputContext& context) override { return grabFilter(context); }
    bool onDoubleClick(InputContext& context) override { return grabFilter(context); }
    bool onRightButtonDown(InputContext& context) override { return grabFilter(context); }
    bool onContextMenu(InputContext& context) override { return grabFilter(context); }

    void showObjectTooltip(TooltipInterface* object);
    void hideObjectTooltip(TooltipInterface* object);
    void showCursorTooltip(TooltipInterface* object);
    void hideCursorTooltip(TooltipInterface* object);
    // Wallpaper view: type 1 the mouse rests (on 0/1), type 2 the Space key toggles.
    void setWallpaperMode(int type, int on);
    void checkWallpaperIdle();
    int getWallpaperMode() const { return wallpaperMode; }
    // Moves dialog beside the screen rectangle of an object (below, right, left, above),
    // else the best of them pushed 5 pixels inside the work area.
    void placeDialogNearEntity(HWND dialog, const RECT& objectScreen);
    // The dialog's top-left corner for that placement.
    static POINT dialogPosition(const RECT& object, int width, int height, const RECT& area);
    // The floor point under the cursor for a new entity of that extent; zero without a room.
    vec3d getDropPosition(const bbox3d& extent);
    void setDropMark() { dropMark = 1; }
    bool hasDropMark() const { return dropMark != 0; }
    void clearDropMark();

    // The background menu at the cursor; its command reaches onCommand.
    void openBackgroundExtraContextMenu();
    MenuContext& getMenuContext() { return menuContext; }
    // WM_COMMAND; true when the window procedure returns 0 at once (Exit).
    bool onCommand(int id);
    // The decoration of the menu context hears the command.
    void handOverCommand(int id);
    Selection* getSelection() const { return selection; }
    Drop* getDrop() const { return drop; }
    // Makes the selection and registers the drop target (once the Win32 window exists).
    void createInputParts();
    // The window procedure's input messages; true when the message was handled and result set.
    bool handleInputMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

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

    // Input, area selection, drop target, context menus and commands.
    void offerLeftButtonUp(InputContext& context);
    void deleteInputParts();
    CursorState cursorState;
    POINT pressPos;
    int dragLatch;
    DWORD stillSince;
    int wallpaperMode;
    int heldMenuShown;
    DynArray<GrabInterface*> inputHandlers;
    int inputHandlerCount;
    Tooltip objectTooltip;
    TooltipInterface* objectTooltipOwner;
    Tooltip cursorTooltip;
    TooltipInterface* cursorTooltipOwner;
    POINT cursorTooltipPos;
    int dropMark;
    int dropMarkUsed;
    MenuContext menuContext;
    Selection* selection;
    Drop* drop;
};
