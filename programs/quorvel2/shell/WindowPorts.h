// The window's neighbours as its input, area selection, drop target and command tables reach
// them: five ports that the window implements (WindowPorts.cpp). Each method is one thing a
// neighbour does or answers, so the window's rules stay in the window and a test can put
// recording fakes in their place.
#pragma once

#include "core/String.h"

#include <windows.h>

template<class T> class Array;
template<class T> class ArrayHeap;
class BasePackage;
class Decoration;
class FolderManager;
class ItemIDList;
class Room;
namespace WindowCommands {
struct MenuPackage;
}

// The shown room, its camera, its entities and the window's rooms.
class WindowRoomPort
{
public:
    virtual ~WindowRoomPort() = default;

    // The pick ray under the cursor with the message code; true when an entity or the terrain
    // was hit. A left press (code 1) on an object starts its grab at the hit point.
    virtual bool pickObject(int messageCode) = 0;
    // The room face under the cursor (7 none); its point is kept for turnViewToFacePoint.
    virtual int faceUnderCursor() = 0;
    // The face the room view looks at (7 none) and whether it is zoomed.
    virtual int viewedFace() = 0;
    virtual bool isViewZoomed() = 0;
    virtual int cameraMode() = 0;
    // A game window is open.
    virtual bool isGameOpen() = 0;
    // The view turns to the face (7 back to the room), towards the room's centre.
    virtual void turnView(int face, bool zoom) = 0;
    // The same towards the point the last faceUnderCursor found.
    virtual void turnViewToFacePoint(int face, bool zoom) = 0;
    // The camera to mode 1 without a target.
    virtual void freeCamera() = 0;
    // The camera to menu camera position 0-7; nothing while a game is open.
    virtual void moveCameraToMenuPosition(int position) = 0;
    // The camera menu's entry of the position is greyed: the camera stands there, or the user
    // position (6, 7) was never stored.
    virtual bool isCameraPositionGreyed(int position) = 0;

    // The room's and the game's own button handling.
    virtual void roomLeftDown() = 0;
    virtual void roomLeftUp() = 0;
    virtual void roomRightDown() = 0;
    virtual void roomRightUp() = 0;
    virtual bool isGameOfWindow() = 0;
    virtual void gameLeftDown() = 0;
    virtual void gameLeftUp() = 0;

    virtual int countSelectedEntities() = 0;
    virtual void unselectEntities() = 0;
    // Every entity's press ends (no drag start).
    virtual void endEntityPress() = 0;
    virtual void releaseGrab() = 0;
    // The icons tile on the floor around the menu point (the cursor) in the order (0 nearest the
    // point, 1 nearest, 2 name, 3 modified, 4 size, 5 type); selectedOnly leaves the free ones.
    virtual void arrangeIcons(int order, bool selectedOnly) = 0;
    // The selection goes to the wall point under the menu point (the cursor) in the order.
    virtual void moveSelectionToCursor(int order) = 0;
    // A new pile where the menu was opened (the cursor).
    virtual void createPileAtMenuPoint() = 0;

    // Rooms of all windows.
    virtual int roomCount() = 0;
    // The window shows its room of that index (when that many exist).
    virtual void switchToRoom(int index) = 0;
    // The room manager deletes the room of this window (asking the user first); keepFiles leaves
    // its files.
    virtual void deleteRoom(Room* room, bool keepFiles) = 0;
};

// The shown room's folder model with its icons, the window's virtual spaces and the drop target.
class WindowFolderPort
{
public:
    virtual ~WindowFolderPort() = default;

    virtual void openSelection() = 0;
    virtual void moveSelectionByKey(int key) = 0;
    virtual void copySelection() = 0;
    virtual void cutSelection() = 0;
    virtual void pasteIntoFolder() = 0;
    virtual void renameSelection() = 0;
    virtual void refreshFolder() = 0;
    // Selects the next item whose name starts with the character.
    virtual void typeAhead(wchar_t character) = 0;
    // Deletes the selected items (to the recycle bin with toBin); 2 when deleted.
    virtual int deleteSelection(bool toBin) = 0;
    // The shell reports no deletions (Windows XP): the folder refreshes after its own.
    virtual bool refreshesAfterDelete() = 0;
    // The room settings re-read which system icons the shell shows; true on a change.
    virtual bool systemIconsChanged() = 0;
    virtual void updateIconPlacement() = 0;
    // The program's menu of the selection, else the shell's menu of the folder.
    virtual void showSelectionMenu() = 0;
    // The shell's own menu of the folder.
    virtual void showFolderMenu() = 0;
    virtual void unselectItems() = 0;
    // The icons and the spaces' items inside the area selection's outline; add keeps the others.
    virtual void selectInOutline(bool add) = 0;
    // The folder's sort key or direction, then it sorts.
    virtual void setSortKey(FolderManager* folder, int key) = 0;
    virtual void setSortDirection(FolderManager* folder, int direction) = 0;

    // The active virtual space takes a key, deletes (2 when deleted) or pastes before the room.
    virtual bool spaceTakesKey(int key) = 0;
    virtual int deleteInSpace(bool toBin) = 0;
    virtual bool pasteIntoSpace() = 0;
    virtual void refreshSpaces() = 0;
    virtual void unselectSpaces() = 0;

    // The folder under the cursor for a drop (the hovered virtual space's, else the shown
    // room's): its file-system path; false when there is none.
    virtual bool dropFolder(String& path) = 0;
    // The folder's drop of shell items (relative to parent) to the target paths: one per
    // item from a name map, or with plain the folder path alone. With the effect's move bit
    // they move, else with its copy bit they are copied; nothing happens without either.
    virtual void dropItems(ArrayHeap<ItemIDList>& items, Array<String>& targets, const ItemIDList& parent,
                           bool plain, DWORD effect) = 0;
};

// Designs, decoration packages and the decorations of the shown room.
class WindowDecorationPort
{
public:
    virtual ~WindowDecorationPort() = default;

    // The shown room's design package, or null.
    virtual BasePackage* shownDesign() = 0;
    // The design packages' names in list order; the index of the shown room's design, -1 when none.
    virtual int listDesigns(ArrayHeap<String>& names) = 0;
    // The decoration packages in list order.
    virtual void listDecorationPackages(ArrayHeap<WindowCommands::MenuPackage>& packages) = 0;
    // The window changes to the design of that index (when it exists).
    virtual void switchDesign(int index) = 0;
    virtual void deleteDesign(BasePackage* design) = 0;
    virtual void deleteDecorationPackage(BasePackage* package) = 0;
    // A decoration of the package of that index stands in the shown room (when it exists).
    virtual void addDecoration(int index) = 0;
    virtual void removeDecoration(Decoration* decoration) = 0;
    // For a decoration of a desktop item on every selected icon's decoration, else on its own:
    // fixation on or off, 1.3 times larger or smaller, scale 1, onto the floor.
    virtual void toggleFixation(Decoration* decoration) = 0;
    virtual void growDecoration(Decoration* decoration) = 0;
    virtual void shrinkDecoration(Decoration* decoration) = 0;
    virtual void resetDecorationSize(Decoration* decoration) = 0;
    virtual void putDecorationOnFloor(Decoration* decoration) = 0;
    // The decoration takes the style of that index, with the window's environment map.
    virtual void chooseStyle(Decoration* decoration, int index) = 0;
    // The room's entity manager gives the decoration the package of that index.
    virtual void changeDecorationPackage(Decoration* decoration, int index) = 0;
    virtual void openLightSettings(Decoration* decoration, int light) = 0;
    // The decoration's functions hear a menu command.
    virtual void passCommand(Decoration* decoration, int command) = 0;
    // The wallpaper decorations take the camera (or give it back).
    virtual void wallpaperCamera(bool take) = 0;
};

// The window's menu bar, its popups and its standby logic.
class WindowMenuPort
{
public:
    virtual ~WindowMenuPort() = default;

    virtual bool hasMenuBar() = 0;
    virtual bool isMenuBarOpen() = 0;
    virtual void menuBarLeftDown() = 0;
    virtual void menuBarLeftUp() = 0;
    virtual void menuBarRightDown() = 0;
    virtual void menuBarRightUp() = 0;
    // The menu bar takes a short right click.
    virtual bool menuBarTakesContextMenu() = 0;
    // A click closes the open popups.
    virtual void clickPopups() = 0;
    virtual void wake() = 0;
    virtual void requestFrame() = 0;
};

// The dialogs of the registry for this window, the maker's web pages and quitting.
class WindowDialogPort
{
public:
    virtual ~WindowDialogPort() = default;

    virtual void openRoomSettings(Room* room) = 0;
    virtual void renameRoom(Room* room) = 0;
    virtual void renameDesign(BasePackage* design) = 0;
    // The design editor in edit mode for the named design, or for a new one.
    virtual void editDesign(const String& name) = 0;
    virtual void createDesign() = 0;
    virtual void renameDecorationPackage(BasePackage* package) = 0;
    // The decoration editor for the package, or for a new decoration.
    virtual void editDecorationPackage(BasePackage* package) = 0;
    virtual void createDecoration() = 0;
    // The rename dialog of a folder item.
    virtual void renameItem(void* item) = 0;
    virtual void openNewRoom() = 0;
    virtual void openCameraControl() = 0;
    virtual void openGlobalSettings() = 0;
    virtual void openPerformance() = 0;
    // mode 0 designs, 1 decorations.
    virtual void openShare(int mode) = 0;
    virtual void openScreenshot() = 0;
    virtual void openQuickGuide() = 0;
    virtual void openInfo() = 0;
    // A page of the maker's web site (its path without the leading "/"), with the verb "open".
    virtual void openWebPage(const String& page) = 0;
    // The pages the main object builds with the user's identity.
    virtual void openSuggestionPage() = 0;
    virtual void openErrorReportPage() = 0;
    // The browser window shows a page of a kind other than 801, 802.
    virtual bool browserBlocksExit() = 0;
    // The main object quits, every dialog closes and the message loop ends.
    virtual void quit() = 0;
};

// The ports a window's input, selection, drop target and commands use: the window itself
// unless a test put fakes in their place.
struct WindowPorts
{
    WindowRoomPort* room;
    WindowFolderPort* folder;
    WindowDecorationPort* decorations;
    WindowMenuPort* menu;
    WindowDialogPort* dialogs;
};
