// The window's neighbours as its input, area selection, drop target and commands reach them:
// the room and its camera, the folder managers, icons and virtual spaces, the grab controller,
// the menu bar, the dialogs, the decorations and the design manager. Each is one action or one
// question, so the window's rules stay in the window and a test can record what reached whom.
#pragma once

#include "core/String.h"

#include <windows.h>

template<class T> class Array;
template<class T> class ArrayHeap;
class ItemIDList;
class Window;
namespace WindowCommands {
struct MenuPackage;
}

class WindowParts
{
public:
    enum Action
    {
        // Input (argument: the key code where one is named).
        popupsClick,
        menuBarLeftDown,
        menuBarLeftUp,
        menuBarRightDown,
        menuBarRightUp,
        roomLeftDown,
        roomLeftUp,
        roomRightDown,
        roomRightUp,
        gameLeftDown,
        gameLeftUp,
        setViewFace,          // argument: face * 2 + zoom; no point
        setViewFaceAtPoint,   // the same at the point the last roomFace question found
        cameraFreeFloor,      // the room camera to mode 1 without a target
        backgroundOrSelectionMenu,
        folderOpenSelection,
        folderArrowKey,
        folderCopy,
        folderPaste,
        folderCut,
        folderRename,
        folderRefresh,
        folderTypeAhead,
        folderRefreshAfterDelete,
        iconsUpdatePlacement,
        folderContextMenu,
        spacesRefresh,
        spacesUnselectAll,
        wallpaperCamera,      // argument: 1 the wallpaper decorations take the camera, 0 release
        // Area selection.
        selectionArrangeOnFloor,
        selectionMoveToCursor,
        createPileAtMenuPoint,
        folderUnselectAll,
        entitiesUnselectAll,
        entitiesEndPress,
        grabRelease,
        selectInOutline,      // argument: 1 adds to the selection (Shift)
        // Commands (the menu context gives the object; argument as the command table says).
        quit,
        renameRoom,
        deleteRoom,
        renameDesign,
        editDesign,
        deleteDesign,
        renameDecorationPackage,
        editDecorationPackage,
        deleteDecorationPackage,
        removeDecoration,
        chooseDecorationPackage,
        changeDecorationPackage,
        moveCameraToMenuPosition,
        roomSettingsDialog,
        renameItem,
        folderSortKey,
        folderSortDirection,
        switchRoom,
        newRoomDialog,
        cameraControlDialog,
        globalSettingsDialog,
        performanceDialog,
        switchDesign,
        createDesign,
        shareDialog,
        screenshotDialog,
        quickGuidePopup,
        infoDialog,
        addDecoration,
        createDecoration,
        toggleFixation,
        growDecoration,
        shrinkDecoration,
        resetDecorationSize,
        arrangeIcons,         // argument: order * 2 + selectedOnly
        moveSelectionToCursor,
        putOnFloor,
        openLightSettings,
        openSuggestionPage,
        openErrorReportPage,
        decorationCommand,    // argument: the command id for the decoration's functions
        shellFolderMenu,      // the shell's own menu of the room's folder
        wake,
        requestFrame,
        actionCount
    };

    enum Question
    {
        menuBarExists,
        menuBarOpen,
        menuBarContextMenu,   // the menu bar takes a short right click
        roomContextMenu,      // the room took the short right click (handler or picked object)
        pickObject,           // argument: message code; 1 when an entity or the terrain was hit
        roomFace,             // the room face under the cursor (7 none); its point is kept
        roomViewFace,
        roomViewZoom,
        cameraMode,
        gameOpen,
        gameOfWindow,
        spaceKey,             // argument: key; the virtual space took it
        spaceDelete,          // argument: 1 to the recycle bin; 2 when deleted
        folderDelete,         // the same for the room's folder manager
        systemIconsChanged,
        isWindowsXP,
        countSelectedEntities,
        spacesPaste,          // the virtual spaces pasted
        browserBlocksExit,    // the browser window shows a page of a kind other than 801, 802
        roomCount,
        cameraGreyed,         // argument: menu camera position 0-7; greyed in the camera menu
        packageAddable,       // argument: decoration package index
        questionCount
    };

    virtual ~WindowParts() {}

    virtual void act(Window& window, Action action, int argument);
    virtual int ask(Window& window, Question question, int argument);

    // The folder under the cursor for a drop (the hovered virtual space's, else the shown
    // room's): its file-system path; false when there is none.
    virtual bool dropFolder(Window& window, String& path);
    // The folder's drop of shell items (relative to parent) to the target paths: one per
    // item from a name map, or with plain the folder path alone. With the effect's move bit
    // they move, else with its copy bit they are copied; nothing happens without either.
    virtual void dropItems(Window& window, ArrayHeap<ItemIDList>& items, Array<String>& targets,
                           const ItemIDList& parent, bool plain, DWORD effect);
    // Opens a page of the maker's web site with the verb "open".
    virtual void openWebPage(const String& page);
    // The menu context's design becomes the shown room's design package.
    virtual void contextDesign(Window& window);
    // The design packages' names in list order; the index of the shown room's design, -1 when none.
    virtual int listDesigns(Window& window, ArrayHeap<String>& names);
    // The decoration packages in list order.
    virtual void listDecorationPackages(Window& window, ArrayHeap<WindowCommands::MenuPackage>& packages);
};
