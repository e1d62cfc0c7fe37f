// The previous desktop's one room, in its least form: the program's registry key with the
// first-run flag, set-up and tear-down, the frame with its rest clock and physics, the mouse
// handlers, and the room surface with a stand-in for the user camera.
#pragma once

#include "core/ArrayHeap.h"
#include "core/FileInterface.h"
#include "core/String.h"
#include "platform/FolderWatch.h"
#include "platform/ItemIDList.h"
#include "platform/ShellFolder.h"
#include "core/Timer.h"
#include "render/EnvMap.h"
#include "render/SwapChain.h"
#include "workspace/GrabEntity.h"
#include "workspace/Job.h"
#include "workspace/TakenInPoint.h"

#include <shellapi.h>

#include <windows.h>

#include <stdint.h>

class Drop;
class Icon;
class Wallpaper;
class QVEntity;
class QVCamera;

class Workspace : public ShellFolder::EnumMethod,
                  public D3D::Device::SwapChainInterface,
                  public GrabEntity::Room,
                  public FolderWatch::Receiver,
                  public TakenInPoint::Room,
                  public Job::Batch,
                  public EnvMap::Interface
{
public:
    // The room: its faces, look, lights, slabs and geometry (workspace/Surface.h).
    class Surface;

    // The selected objects, the press, the area drawn with the mouse (workspace/WorkspaceSelection.h).
    class Selection;

    // The colour cleared behind the room (A8R8G8B8).
    static const uint32_t roomColour = 0xFF000000u;
    // The room rests this long after its set-up or a click before the loop may go idle.
    static const DWORD restDelay = 1500;

    // Opens HKEY_CURRENT_USER\Software\Quorvel, or creates it and notes the first run.
    Workspace();
    ~Workspace() override;
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    HKEY getKey() const { return key; }
    // The key was created by this run.
    bool isFirstRun() const { return firstRun != 0; }

    // Ready to draw; false when it could not be set up. The room is built in the device's main
    // view, whose physics starts with the room's gravity.
    bool setup();
    // Nothing drawn any more.
    void free();
    // One frame (physics: with physics and animation). 0 ends the program's loop.
    int updateFrame(int physics, DWORD now);
    // restDelay has passed since the last frame with physics.
    bool isAtRest(DWORD now) const { return int32_t(now - lastMotion) >= int32_t(restDelay); }
    // Set up and not freed.
    bool isReady() const { return ready != 0; }
    bool hasRoomSurface() const { return ready != 0; }
    // An object is held by the mouse (pressed or dragged); no work runs; an area is drawn.
    bool isHeldAndMoved() const;
    bool hasWork() const { return false; }
    bool isAreaBeingDrawn() const;

    // ---- The layout's persistence (WorkspaceLayout.cpp).
    // Once set up: the objects' "Icon Count" and "Icon %03i" records written to the key, then
    // the desk objects' records and the wastebasket's place; nothing while a drag suspends saving.
    void saveLayout();
    // The objects put back where the key's records hold them.
    void loadLayout();
    // A snapshot file: "v1.0", then the icon block (the count and the sized records), then the
    // wastebasket's world matrix (64 bytes, when there is one), written through a temporary file. False when it could not be written (an old file stays).
    bool saveSnapshot(const String& path);
    // A snapshot's layout taken over: with "v1.0" first UTF-16 names, else the old form with
    // 8-bit names from the file's start. 1 when applied; 0, with nothing moved, when the file
    // cannot be opened or its icon block is damaged.
    int loadSnapshot(const String& path);
    // The light's colour (A8R8G8B8) and its second colour at intensity percent.
    void setLightColour(uint32_t colour, int intensity, int quiet);
    // Mode 0 to 2: the fixed directions; 3: the two angles (horizontal, vertical; degrees),
    // kept without them.
    void setLightDirection(int mode, const uint16_t* angles, int quiet);

    // The room drawn behind everything, with its mirror and lights.
    void renderBegin() override;
    // The area being drawn, over everything else.
    void renderAfterUi() override;
    // The room rebuilt for the view's new shape (a window's new size resets the device).
    void afterReset() override;
    // One face of the icons' reflection map: the depth cleared, the room drawn without its mirror.
    void renderEnvMap() override;

    // The icon menu's commands on the selection: 30011 the standard scale, 30012 the turn
    // upright, 30015 and 30019 the caption switches set to the opposite of the last-picked
    // icon's. False for any other command.
    bool applyIconCommand(UINT command);

    // Context-menu requests: short (menuClicks) and held (heldClicks); the tests read them.
    int menuClicks;
    int heldClicks;
    int layoutSaves;
    int frames;
    int refreshes;
    int snapshotLoads;
    Surface& surface;
    uint32_t lightColour;
    int lightIntensity;
    int lightMode;
    uint16_t lightAngles[2];
    // The object picked last (its menu's commands follow its flags); null when it is gone.
    QVEntity* lastPicked;

    // ---- The desktop's items as objects in the room.

    // What the workspace asks of the program shell.
    class Host
    {
    public:
        virtual ~Host() {}
        // The eight desktop-icon flags (My Computer, Recycle Bin, My Documents, Network
        // Neighbourhood, the user's files, Control Panel, Network, Internet Explorer).
        virtual void systemIcons(int32_t shown[8]) = 0;
        // The flags read again from the registry (not while the settings dialog is open);
        // true when they changed since the last call.
        virtual bool rereadSystemIcons() = 0;
        // The theme list read again; the theme of that name made current and applied. False
        // when the list holds none of that name.
        virtual bool takeTheme(const String& name) = 0;
        virtual String themesFolder() = 0;
        virtual bool throwsIntoFolders() = 0;
        virtual void setCursor(int kind) = 0;
        // The main loop back to active frames.
        virtual void wakeLoop() = 0;
        virtual bool loopIsActive() = 0;
        // The language text of a key (menus); the key itself without a language.
        virtual String text(const wchar_t* key) { return String(key); }
        // The program's window (the view the mouse works in) and the shell's desktop view.
        virtual HWND viewWindow() { return nullptr; }
        virtual HWND shellViewWindow() { return nullptr; }
        // A game runs that is not over.
        virtual bool gameRunning() { return false; }
        // The running game's share of the frame (after the objects' frame), its late frame, the
        // left button's press and release, and a new light direction.
        virtual void gameFrame() {}
        virtual void gameLateFrame() {}
        virtual void gameLeftDown() {}
        virtual void gameLeftUp() {}
        virtual void gameLightChanged() {}
        // One frame drawn now (before a file operation's dialog covers the room).
        virtual void renderNow() {}
        // The desktop icon of a special item (a kind) switched on.
        virtual void showSystemIcon(int) {}
        // What greys the program menu's ball and user-board entries.
        virtual int ballCount() { return 0; }
        virtual bool hasUserBoard() { return false; }
        // The camera panel stored the user view A (0) or B (1).
        virtual bool hasUserView(int) { return false; }
        // The running version as a number (1.81); 0 without one.
        virtual float programVersion() { return 0.0f; }
        // The desk objects that take picks (shown ones, picked by their collision box), appended
        // to out in list order.
        virtual void deskObjects(std::vector<QVEntity*>& /*out*/) {}
        // "Activate Wallpaper Waiting Time" and "Wallpaper Waiting Time" (seconds): the view
        // flies to the fly-target frame after that long without input.
        virtual bool wallpaperWaitingOn() { return false; }
        virtual int wallpaperWaitingSeconds() { return 0; }
        // The program's window is the active one (input goes to it).
        virtual bool viewWindowActive() { return false; }
    };
    // Shell notifications arrive as this window message.
    static const UINT messageShellChange = WM_USER + 10;
    // Item kinds.
    enum ItemKind {
        kindFolder = 1, kindFile = 2, kindComputer = 4, kindRecycleBin = 8, kindDocuments = 16,
        kindNetworkPlaces = 32, kindUserFiles = 64, kindControlPanel = 128, kindNetwork = 256, kindBrowser = 512
    };

    // The program's host; null gives the default flags (only the Recycle Bin shown).
    Host* host;
    // The program's drop target: an item dropped there lands at the drop point.
    Drop* drop;

    // The desktop folder read again: full, every icon of an older generation goes. Placement
    // mode 2 stacks new icons at the taken-in point.
    void refresh(bool full = true, int mode = 2);
    // One shell change notification (the item, the new item of a rename).
    void update(const ItemIDList& item, const ItemIDList& renamed, LONG event);
    // A delivered notification message.
    void onShellChange(WPARAM wParam, LPARAM lParam);
    // Registers for the desktop's notifications (window: the receiver of messageShellChange).
    void watchDesktop(HWND window);
    void stopWatching();
    // The directory watch's changes handed on as shell events (called every frame).
    int pollFolderWatch();
    void onItem(ItemIDList& item, void* parameter) override;
    // Null when the item gets no icon.
    Icon* addIcon(const ItemIDList& relative, int mode);
    Icon* findIcon(const ItemIDList& relative) const;
    // The icon of a relative or absolute list; a file-system path names the same item.
    Icon* findIcon(const ItemIDList& list, bool absolute) const;
    int itemKind(const ItemIDList& relative) const;
    // The kinds shown: files and folders always, the special items by the host's flags.
    int visibilityMask() const;
    // A theme file ("theme"/"tme", not empty, beginning with the theme header) moved into the
    // themes folder and made current. True when the item is such a file (it gets no icon).
    bool installTheme(const ItemIDList& relative);
    // The settings and clipboard check; returns 1.
    int periodicCheck(bool forced);
    // The registry's older 8-bit values turned into UTF-16 once.
    static void migrateAnsiValues(HKEY key);
    int iconCount() const;
    // Deletes every icon.
    void clearIcons();
    // The item counts of the desktop folder plus the eight flags.
    int desktopSignature();

    const std::vector<QVEntity*>& getIcons() const { return icons; }
    const ItemIDList& getDesktopList() const { return desktopList; }
    // The desktop directory's path (after openDesktop).
    const String& getDesktopPath() const { return desktopPath; }
    const ShellFolder& getDesktopFolder() const { return desktopFolder; }
    int getGeneration() const { return generation; }
    EntityManager* getScene() const { return scene; }
    // The scene the objects live in (the main view's, or a test's).
    void setScene(EntityManager* entities) { scene = entities; }
    // The desktop's folder model taken (the desktop list and folder bound).
    bool openDesktop();
    void enterIcon(QVEntity* icon);
    // The object dropped again at the taken-in point's stack, still and awake.
    static void putBack(QVEntity* object, bool random);
    // The room's placement, box and shadow receiver handed to the objects (and taken back).
    void startPlacement();
    void stopPlacement();
    void leaveIcon(QVEntity* icon);

    // ---- GrabEntity::Room
    bool isRightButtonDown() override { return rightDown != 0; }
    bool isDragging() override { return dragging != 0; }
    void mouseRay(vec3d& origin, vec3d& direction) override;
    float floorZ() override;
    void dropCandidates(std::vector<QVEntity*>& out) override;
    bool throwsIntoFolders() override { return host && host->throwsIntoFolders(); }
    int dropKindOf(QVEntity* target) override;
    void setCursor(int kind) override
    {
        if (host)
            host->setCursor(kind);
    }
    void dropOn(QVEntity* target, int kind) override;
    bool wastebasketPlace(vec3d& position, float& height) override;
    // The selected icons' paths (the target's excepted), each in double quotes and followed by
    // a blank: the arguments of a program they are dropped on.
    String programArguments(QVEntity* target) const;

    // The ray through a client point of the main view becomes the context ray: the next
    // placement's drop point lies under it (a drop from another program).
    void storeContextPoint(int x, int y);

    // ---- TakenInPoint::Room: the context ray is the mouse ray of the last context menu.
    bool contextRay(vec3d& origin, vec3d& direction) override;
    bool hitSide(const vec3d& origin, const vec3d& direction, vec3d& hit, int& side) override;
    vec3d keepInside(const bbox3d& box) override;

    // ---- Job::Batch: the icons' files moved by the shell (with undo); false when aborted.
    bool moveItemsToFolder(const std::vector<QVEntity*>& objects, const String& folder) override;
    bool joinsBatch(QVEntity* object) override { return object && object->isIcon(); }
    // The objects' frames (turns, jobs, the return into the room) and a full refresh that a
    // finished batch asked for.
    void tickObjects();
    // Pinned objects onto their moved sides after the room changed.
    void realignFixations();

    // ---- FolderWatch::Receiver
    void onFolderChange(int action, const String& name) override;

    // ---- Input: the mouse and keys, the selection, the desktop menus, file operations.

    // The selection of the room's objects.
    Selection& selection;
    // The window procedure's handlers.
    void onLeftButtonDown();
    void onLeftButtonUp();
    void onRightButtonDown();
    void onRightButtonUp();
    void onDoubleClick();
    // A context-menu request; extra: the right button was held (the program's menu).
    void onContextMenu(int extra);
    // The frame's input steps (full: drag start, lift, scaling, the pending delete).
    void inputFrame(int full);
    // The cursor read again: the mouse position in the view and the mouse ray.
    void updateMouse();
    // The mouse at a client point of the view, with its ray.
    void setMousePosition(float x, float y);
    // The cursor lies over the program's view.
    bool isCursorOverView() const;
    // The ray offered to the objects as pick event code (0 press, 1 menu, 2 double click);
    // the nearest object hit within 100 units takes it. Null when none does.
    QVEntity* pickObjects(int code, int32_t extra = 0);
    // The hover pick (code 3) of the wastebasket under the cursor.
    void hoverWastebasket();
    // The hover pick of the nearest desk object under the cursor while no button is down.
    void hoverDeskObjects();
    // The shell's desktop menu: WM_CONTEXTMENU posted to its view with the screen point.
    void showShellDesktopMenu();
    // The program's desktop menu at the cursor; its command reaches the program's window.
    void showDesktopExtraMenu();
    // Saving resumes after the left release (the window procedure calls it).
    void resumeSaving() { savingSuspended = 0; }
    // Ctrl+C and Ctrl+X: the selection's items on the clipboard as copied or cut.
    void copySelection(bool cut);

    // ---- The drag of icons out of the window.
    // The mouse carries an icon: the held object is an icon that is being dragged.
    bool isIconCarried() const;
    // The selected icons' items as a data object relative to the desktop directory, with the
    // preferred effect; dragged receives the icons. Null when none is selected or the object
    // cannot be made.
    IDataObject* makeDragData(DWORD effect, std::vector<Icon*>& dragged);
    // The icons the mouse still holds let go and put back at the taken-in point's stack; the
    // press ends, saving resumes and the layout is saved. The number put back.
    int putBackHeld();
    // The keys the window procedure hands on; false for a key the workspace does not take.
    bool onKey(WPARAM key);

    // Deletes the selection (to the recycle bin, or for good); putBack: what stays drops at
    // the taken-in point. 0 when nothing was deleted (also during another delete), 1 for an
    // empty selection or an aborted operation, 2 when the file operation ran to its end.
    int deleteSelection(bool toRecycleBin, bool putBack);
    // Items (relative to base) moved to the destination folders in one shell operation; special
    // items switch their desktop icon on, items without a path leave a shortcut on the desktop.
    // False only when the user aborted the operation.
    bool moveItemsTo(ArrayHeap<ItemIDList>& items, const std::vector<String>& destinations, const ItemIDList& base);
    // A legal, unused file name (without folder) for a shortcut named after a display name.
    static String shortcutName(const String& displayName, const String& folder);
    // The shell's file operation; the tests answer it.
    static int(WINAPI* fileOperation)(SHFILEOPSTRUCTW* operation);
    // A mouse button's state as the device has it now (GetAsyncKeyState, swapped buttons
    // followed), which sees a release outside the window.
    static SHORT(WINAPI* buttonState)(int key);
    // An up state read this soon after a button's press is not trusted: Wine may answer it
    // from its 50 ms cache of a read made just before the press.
    static constexpr DWORD staleButtonMs = 100;
    // The clock of motions and presses (timeGetTime); the tests set it.
    static DWORD(WINAPI* motionClock)();

    int32_t leftDown;
    int32_t rightDown;
    // When each button was last pressed (motionClock).
    DWORD leftPressedAt;
    DWORD rightPressedAt;
    int32_t controlDown;
    int32_t shiftDown;
    int32_t dragging;
    int32_t savingSuspended;
    // The wastebasket asked for the held selection's delete.
    int32_t deletePending;
    // The room's recycle bin, set by the program (null without one): picked with the icons.
    QVEntity* wastebasket = nullptr;
    // The desk objects' share of the layout, set by the program: saved with the icons' records,
    // and the wastebasket's block of a snapshot, after the icons'.
    class DeskLayout
    {
    public:
        virtual ~DeskLayout() {}
        virtual void save() = 0;
        virtual bool writeSnapshot(FileInterface& file) = 0;
        // False when the block is missing or short (an older snapshot): nothing moves.
        virtual bool readSnapshot(FileInterface& file) = 0;
    };
    DeskLayout* deskLayout = nullptr;
    int32_t deleting;
    float mouse[2];
    float pressPoint[2];
    vec3d rayOrigin;
    vec3d rayDirection;
    // The menus shown: the shell's desktop menu requests posted, the program's menus tracked.
    int shellMenus;
    int extraMenus;

private:
    std::vector<QVEntity*> icons;
    ItemIDList desktopList;
    ShellFolder desktopFolder;
    String desktopPath;
    int32_t generation;
    ULONG notifyHandle;
    FolderWatch folderWatch;
    ItemIDList renamedFrom;
    DWORD lastCheck;
    int32_t checkedOnce;
    EntityManager* scene;
    vec3d contextOrigin;
    vec3d contextDirection;
    int32_t hasContextRay;
public:
    static const DWORD checkInterval = 1500;
    // The engine's frame timer: the frame factor of every eased motion and fade.
    Timer frameTimer;

    // ---- The wallpaper frames (WorkspaceWallpapers.cpp).
    // A frame of the picture in the room (placement mode, name); null when it cannot be made.
    Wallpaper* createWallpaperEntity(const ItemIDList& picture, int mode, const String& name);
    // The stored frame, or the default one hung on the +y wall; at the set-up.
    void loadWallpapers();
    // "WP Count" and the frames' records; at the tear-down.
    void saveWallpapers();
    // The default frame onto the +y wall: pinned there and out of the selection.
    void hangOnWall(Wallpaper& frame);

    // ---- The user camera (the main object's): one step of its flight each frame.
    QVCamera* camera;
    // The camera stands at its target with its flight complete.
    int cameraAtRest;
    void advanceCamera();
    // The camera flies, or its panel fades or is held (a panel standing still rests).
    bool isCameraBusy() const;
    // The panel is shown: its buttons answer the hovering cursor.
    bool isCameraPanelShown() const;

    // ---- Wallpaper waiting: the idle clock runs while the cursor stands still at the same
    // screen point, no button is down and the window is active; past the waiting time the
    // camera flies to the fly-target frame (mode 2, value 1), and the first activity returns it.
    void waitForWallpaper(DWORD now);
    DWORD getIdleTime() const { return idleTime; }
    // Space: with a fly-target frame and no game, in the wallpaper view the camera returns and
    // the idle clock restarts; otherwise, with the wallpaper keystroke on, the fly target is
    // shown. True when it acted.
    bool wallpaperKey(bool keystrokeOn, bool gameRunning);
    // The fly-target frame's view for the camera's mode 2; false without a frame or camera.
    bool wallpaperView(matrix3d& out) const;
    // The frames' and the camera's hooks into this room; dropped when it goes.
    void hookWallpapers();
    void forgetWallpaperHooks();

    // The time the mouse has rested starts again (a game ended).
    void resetIdleTimer()
    {
        idleTime = 0;
        idleLast = 0;
    }

private:
    POINT idleCursor;
    DWORD idleLast;
    DWORD idleTime;

    // The taken-in point's room and grid from the surface; the surface's light follows the
    // point.
    void placeTakenInPoint();

    HKEY key;
    int firstRun;
    int ready;
    DWORD lastMotion;
    // The icons' reflection map is drawn again at the next frame (it was skipped in a reset).
    int reflectionDue;
    // What the room asks of the icons: their places and a turn after each rebuild.
    class RoomObjects;
    RoomObjects* roomObjects;
};

#include "workspace/Surface.h"
#include "workspace/WorkspaceSelection.h"
