// A program window: a visible child of the shell's desktop window over one monitor's work
// area, with its render view, its room, its standby logic, its waiting screen, its tooltips
// and its shell change notifications.
#pragma once

#include "shell/Standby.h"
#include "shell/WindowPorts.h"

#include "decorations/GrabInterface.h"
#include "items/VirtualSpaceManager.h"
#include "decorations/DecorationWindow.h"
#include "decorations/Design.h"
#include "decorations/GlowManager.h"

#include "core/DynArray.h"
#include "core/LoadingProgress.h"
#include "core/SCList.h"
#include "core/String.h"
#include "platform/Clipboard.h"
#include "platform/Cursor.h"
#include "platform/Multimonitor.h"
#include "platform/Tooltip.h"
#include "platform/Window.h"
#include "render/EnvMap.h"
#include "render/LoadingSnapshotView.h"
#include "render/MilkGlass.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"
#include "render/UIFont.h"

#include <cstdint>

class BasePackage;
class Decoration;
class FolderManager;
class Room;
class TooltipInterface;
struct bbox3d;

class Window : public Standby::Interface,
               public WinShell::Window,
               public D3D::Device::SwapChain::Interface,
               public UserInterface::MilkGlass::Method,
               public EnvMap::Interface,
               public GrabInterface,
               public Clipboard,
               public DecorationWindow,
               public WindowRoomPort,
               public WindowFolderPort,
               public WindowDecorationPort,
               public WindowMenuPort,
               public WindowDialogPort
{
public:
    class Menu;
    class ChangeNotify;
    class RoomHooks;

    // Makes the window for the room's monitor (the monitor, waiting screen, class and Win32
    // window, clipboard chain); a failing step shows its message and leaves the window
    // without a handle.
    explicit Window(Room* room);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Takes the render view: the waiting screen, the environment map (64 pixels, own depth
    // surface), the scene's physics (128, 16, 128, unthreaded) with gravity (0, 0, 9.81).
    void attachSwapChain(D3D::Device::SwapChain* view);
    // Builds the scene parts: the menu bar, the butterflies' texture, the room in the view,
    // the milk glass. Nothing without a view.
    void initScene();
    // The room mesh records its state blocks again and the menu bar's buttons are enabled.
    void enableMenuBar();
    // The waiting screen stores the window's last picture.
    void closeWaitingScreen();
    // Ends the waiting screen over the window (the scene runs).
    void hideWaitingScreen();
    // Deletes the waiting screen's picture file.
    void deleteLoadingImage();
    // Moves and sizes the window to the monitor's work area.
    void fitToMonitor();
    // selectTexture becomes 16 x 16 in the colour (all four channels).
    void createSelectionTexture(const Color& colour);
    // The in-scene font of the shown design: made or set again with face, size and style
    // bits (bit 2 dropped).
    void setDesignFont(const String& face, int size, uint32_t styleBits);

    // Per frame: standby, cursor, physics, the view's and the room's update, notifications.
    // Non-zero when standby kept the window from updating.
    int update();
    // Per frame unless standby skips it: milk glass, environment map, the view drawn and
    // presented.
    void render();
    // Per frame: the end of the physics pause, the room's delayed preview.
    void periodicTasks();
    // The environment map renders its faces: all six with force, else the next one when its
    // interval has passed.
    void updateEnvMap(bool force);
    // After a resize: the room fits the view's aspect, its physics pauses 5 s.
    void restoreScene();
    void requestMilkGlassRefresh() { milkGlassRefresh = 1; }
    // The next render draws the whole frame, even while standby would skip it.
    void forceRefresh()
    {
        refreshForced = 1;
        milkGlassRefresh = 1;
    }
    void requestEnvMapUpdate() { envMapTimer = -1; }
    // Milliseconds between two environment-map faces for a face cost of 0 to 1.
    static int envMapInterval(float cost);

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
    SpaceHandle::Manager& getSpaceManager() override { return virtualSpaces; }
    UserInterface::MilkGlass& getMilkGlass() { return milkGlass; }
    ChangeNotify& getChangeNotify() { return *changeNotify; }
    EnvMap& getEnvMap() { return envMap; }
    const Cursor& getCursor() const { return cursor; }
    // Decorations: the glow highlights of the window.
    GlowManager& getGlowManager() { return glow; }
    // A room or design switch is running.
    bool isSwitching() const { return windowSwitch != nullptr; }
    // The cursor was over this window at its last update.
    bool isCursorOver() const { return cursor.overWindow != 0; }
    bool hasFirstFramePresented() const { return firstFramePresented != 0; }
    bool isMilkGlassActive() const { return milkGlassActive != 0; }
    int getEnvMapTimer() const { return envMapTimer; }
    float getEnvMapCost() const { return envMapCost; }
    int32_t getPhysicsPausedUntil() const { return physicsPausedUntil; }
    UserInterface::UIFont::Face* getDesignFont() const { return designFont; }
    StructTexture& getSelectTexture() { return selectTexture; }

    // Designs (shell/WindowDesign.cpp): the shown design's selection texture and lettering.
    void applyDesign(const Design::Package& design);
    void applyDesignTextures(const Design::Package& design);
    void applyDesignTextStyle(const Design::Package::Font& lettering);

    // The window's class name: product name, " - " and the monitor's device name.
    static String className(const String& deviceName);

    // The clock of the window's times (timeGetTime); tests replace it.
    static DWORD (*clock)();
    // The calls the frame makes of the shown room; tests replace them with a recorder.
    static RoomHooks* roomHooks;

    LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    bool onIdle() override;
    // The room folder's watches and the picture worker's results.
    int wakeHandles(HANDLE* out, int max) override;
    void onState2() override;
    void onHidden() override;

    void renderBegin() override;
    void renderAfterSprites() override;
    void renderForOverlay() override;
    void renderAfterUi() override;
    void renderPickPass() override;
    void onDeviceLost() override;
    void onDeviceRestored() override;
    void renderBehindGlass() override;
    void renderEnvMap() override;
    // Virtual spaces: drawn after the particles, before the interface layer.
    void renderBeforeUi() override;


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
        // Trays: the clicked sub-entity of the decoration.
        EntityManager::SubEntity* mesh;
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
    // The neighbours the input, selection, drop target and commands reach: the window's own
    // ports unless a test replaced them.
    WindowPorts& getPorts() { return ports; }
    // Hold time of the right button before the background menu, timer 0's id and the drag threshold.
    static const UINT heldMenuTimer = 0;
    static const UINT heldMenuDelay = 250;
    static constexpr float dragThreshold = 3.0f;

    // The record refreshed with the room camera when a room with a view is shown; while a mouse
    // button message or the mouse's context menu message is handled, at the point it carries.
    CursorState& updateCursor();
    CursorState& getCursorState() { return cursor; }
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
    void clearPlaceAtCursor() override;

    // The background menu at the cursor; its command reaches onCommand.
    void openBackgroundExtraContextMenu();
    MenuContext& getMenuContext() { return menuContext; }

    // The window as the decorations see it (getRoom, getSwapChain, getGlowManager,
    // getVirtualSpaceManager, hasDropMark and getDropPosition are the window's own).
    HWND getOwnerHandle() const override { return getHandle(); }
    void requestShortWait() override { standby.requestShortWait(); }
    void setMenuDecoration(Decoration* decoration, BasePackage* package, EntityManager::SubEntity* mesh) override
    {
        menuContext.decoration = decoration;
        menuContext.decorationPackage = package;
        menuContext.mesh = mesh;
    }
    void forgetMenuDecoration(const Decoration* decoration) override
    {
        if (menuContext.decoration == decoration)
            menuContext.decoration = nullptr;
    }
    void clearMenuContext() override { menuContext.clear(); }
    // WM_COMMAND; true when the window procedure returns 0 at once (Exit).
    bool onCommand(int id);
    // The decoration of the menu context hears the command.
    void handOverCommand(int id);
    Selection* getSelection() const { return selection; }
    Drop* getDrop() const { return drop; }
    // Makes the selection, the folder side and registers the drop target (once the Win32
    // window exists).
    void createInputParts();
    // The window as the folder models see it (WindowFolder.*); null before createInputParts.
    class FolderSide;
    FolderSide* getFolderSide() const { return folderSide; }
    // After a modal shell operation: button flags, drag latch, band and held-menu state cleared.
    void resetPointerState();
    // The window procedure's input messages; true when the message was handled and result set.
    bool handleInputMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Menu bar and room switch.
    class Switch;
    // Starts a cross-faded change to the room; false while a switch runs or for no room.
    bool changeRoom(Room* newRoom, bool releaseCurrent, bool deleteCurrent);
    // Starts a cross-faded change of the room's design; false while a switch runs or for none.
    bool changeDesign(BasePackage* newDesign);
    // The bar's labels in the current language, re-centred.
    void refreshMenuTexts();
    Switch* getSwitch() const { return windowSwitch; }

    // ---- The window's own ports (WindowPorts.cpp).
    bool pickObject(int messageCode) override;
    int faceUnderCursor() override;
    int viewedFace() override;
    bool isViewZoomed() override;
    int cameraMode() override;
    bool isGameOpen() override;
    void turnView(int face, bool zoom) override;
    void turnViewToFacePoint(int face, bool zoom) override;
    void freeCamera() override;
    void moveCameraToMenuPosition(int position) override;
    bool isCameraPositionGreyed(int position) override;
    void roomLeftDown() override;
    void roomLeftUp() override;
    void roomRightDown() override;
    void roomRightUp() override;
    bool isGameOfWindow() override;
    void gameLeftDown() override;
    void gameLeftUp() override;
    int countSelectedEntities() override;
    void unselectEntities() override;
    void endEntityPress() override;
    void releaseGrab() override;
    void arrangeIcons(int order, bool selectedOnly) override;
    void moveSelectionToCursor(int order) override;
    void createPileAtMenuPoint() override;
    int roomCount() override;
    void switchToRoom(int index) override;
    void deleteRoom(Room* doomed, bool keepFiles) override;

    void openSelection() override;
    void moveSelectionByKey(int key) override;
    void copySelection() override;
    void cutSelection() override;
    void pasteIntoFolder() override;
    void renameSelection() override;
    void refreshFolder() override;
    void typeAhead(wchar_t character) override;
    int deleteSelection(bool toBin) override;
    bool refreshesAfterDelete() override;
    bool systemIconsChanged() override;
    void updateIconPlacement() override;
    void showSelectionMenu() override;
    void showFolderMenu() override;
    void unselectItems() override;
    void selectInOutline(bool add) override;
    void setSortKey(FolderManager* folder, int key) override;
    void setSortDirection(FolderManager* folder, int direction) override;
    bool spaceTakesKey(int key) override;
    int deleteInSpace(bool toBin) override;
    bool pasteIntoSpace() override;
    void refreshSpaces() override;
    void unselectSpaces() override;
    bool dropFolder(String& path) override;
    void dropItems(ArrayHeap<ItemIDList>& items, Array<String>& targets, const ItemIDList& parent, bool plain,
                   DWORD effect) override;

    BasePackage* shownDesign() override;
    int listDesigns(ArrayHeap<String>& names) override;
    void listDecorationPackages(ArrayHeap<WindowCommands::MenuPackage>& packages) override;
    void switchDesign(int index) override;
    void deleteDesign(BasePackage* package) override;
    void deleteDecorationPackage(BasePackage* package) override;
    void addDecoration(int index) override;
    // A decoration of the package stands in the room (placement mode 5); a picture frame asks
    // for its picture first and is not placed without one.
    static void placeDecoration(Room* room, BasePackage* package);
    void removeDecoration(Decoration* decoration) override;
    void toggleFixation(Decoration* decoration) override;
    void growDecoration(Decoration* decoration) override;
    void shrinkDecoration(Decoration* decoration) override;
    void resetDecorationSize(Decoration* decoration) override;
    void putDecorationOnFloor(Decoration* decoration) override;
    void chooseStyle(Decoration* decoration, int index) override;
    void changeDecorationPackage(Decoration* decoration, int index) override;
    void openLightSettings(Decoration* decoration, int light) override;
    void passCommand(Decoration* decoration, int command) override;
    void wallpaperCamera(bool take) override;

    bool hasMenuBar() override;
    bool isMenuBarOpen() override;
    void menuBarLeftDown() override;
    void menuBarLeftUp() override;
    void menuBarRightDown() override;
    void menuBarRightUp() override;
    bool menuBarTakesContextMenu() override;
    void clickPopups() override;
    void wake() override;
    void requestFrame() override;

    void openRoomSettings(Room* shown) override;
    void renameRoom(Room* renamed) override;
    void renameDesign(BasePackage* package) override;
    void editDesign(const String& designName) override;
    void createDesign() override;
    void renameDecorationPackage(BasePackage* package) override;
    void editDecorationPackage(BasePackage* package) override;
    void createDecoration() override;
    void renameItem(void* item) override;
    void openNewRoom() override;
    void openCameraControl() override;
    void openGlobalSettings() override;
    void openPerformance() override;
    void openShare(int mode) override;
    void openScreenshot() override;
    void openQuickGuide() override;
    void openInfo() override;
    void openWebPage(const String& page) override;
    void openSuggestionPage() override;
    void openErrorReportPage() override;
    bool browserBlocksExit() override;
    void quit() override;

private:
    bool detectMonitor();
    bool registerWindowClass();
    bool createWindow();
    // The work area's top-left corner in client coordinates of the shell window.
    POINT workAreaOrigin() const;
    // The cursor record with the room camera, and the focus.
    void trackCursor(bool takeFocus);
    // The scene with the room in the milk glass, environment map and depth clear.
    void renderMilkGlass();
    void clearDepth();
    // The room (all of it, shadows as given), insects, entities and sprites.
    void renderRoomAndObjects(bool shadows);
    // The installer's commands (while it runs); true when the message was one (answered 0).
    bool onInstallerCommand(WPARAM command);
    void onSettingChange();
    void onTrayCallback(LPARAM mouseMessage);
    void onShellNotification(UINT message, WPARAM wParam, LPARAM lParam);
    void onClipboardChange(UINT message, WPARAM wParam, LPARAM lParam);

    Standby standby;
    WinShell::Multimonitor::Monitor monitor;
    String name;
    // The cursor's screen position at the last resting pass; none after an awake frame.
    POINT lastCursorPos;
    DWORD lastSnapshot;
    int milkGlassActive;
    int milkGlassRefresh;
    int refreshForced;
    int32_t physicsPausedUntil;
    UserInterface::UIFont::Face* designFont;
    D3D::Device::SwapChain* renderView;
    LoadingProgress::Screen* loadingScreen;
    LoadingSnapshotView snapshotView;
    Room* room;
    Menu* menu;
    UserInterface::MilkGlass milkGlass;
    EnvMap envMap;
    int envMapTimer;
    float envMapCost;
    int sizeChanged;
    int firstFramePresented;
    VirtualSpaceManager virtualSpaces;
    GlowManager glow;
    ChangeNotify* changeNotify;
    StructTexture selectTexture;
    StructTexture snapshotTexture;

    // Input, area selection, drop target, context menus and commands.
    void offerLeftButtonUp(InputContext& context);
    void deleteInputParts();
    CursorState cursor;
    POINT pressPos;
    int dragLatch;
    // The client point of the mouse button message, or of the mouse's WM_CONTEXTMENU, being
    // handled (messagePointSet 1).
    POINT messagePoint;
    int messagePointSet;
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
    FolderSide* folderSide;
    // Menu bar and room switch.
    Switch* windowSwitch;
    WindowPorts ports{this, this, this, this, this};
};

// What the frame asks of the shown room. Each call has a room.
class Window::RoomHooks
{
public:
    virtual ~RoomHooks() = default;
    // The room drawn; full adds the lights on the walls, shadows the mirrored floor.
    virtual void render(Room* room, bool full, bool shadows);
    // The room mesh into an environment-map face: no shadows, then its lights with the
    // device's current view.
    virtual void renderEnvMapFace(Room* room, D3D::Device::SwapChain* view);
    // 0 every body inactive, 1 active, 2 active and every entity placed again.
    virtual void setPhysicsMode(Room* room, int mode);
    // The room box fits a view of this width / height.
    virtual void adaptAspect(Room* room, float aspect);
    // After the room box changed: the room lights back in its corners, the placement raster
    // laid out anew.
    virtual void relayout(Room* room);
    virtual void meshDeviceLost(Room* room);
    virtual void meshDeviceRestored(Room* room);
    // The room camera's step (the cursor record was just refreshed).
    virtual void updateCamera(Room* room);
    // Per frame: sun, lens flare.
    virtual void updateFrame(Room* room);
    // The lens flare's sprites on or off (off while an environment-map face draws).
    virtual void showLensFlare(Room* room, bool on);
};
