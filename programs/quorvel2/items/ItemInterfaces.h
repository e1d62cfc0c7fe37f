// What the folder items need of the program shell: the window services of a folder model's
// window (the tooltip and rename interfaces that items implement are the scene objects').
#pragma once

#include "decorations/ObjectInterfaces.h"

#include "core/Vector.h"

#include <windows.h>

class FolderManager;
class ItemIDList;
class String;

// The services of the window that shows a folder model; the program's window implements it.
class FolderWindow
{
public:
    virtual ~FolderWindow() {}
    virtual HWND getHandle() = 0;
    // A free notification slot for the model: its message number (WM_USER + 10 + slot), 0
    // when all are taken. freeNotifySlot gives it back (nothing for 0).
    virtual int takeNotifySlot(FolderManager* model) = 0;
    virtual void freeNotifySlot(int message) = 0;
    // Leaves the standby's idle state so that a frame is drawn.
    virtual void wake() = 0;
    // The drop handler forgets its recently dropped items.
    virtual void forgetDropped() = 0;
    // After a modal shell operation: pointer, selection and menu state cleared.
    virtual void resetPointerState() = 0;
    // The next items that arrive are placed at the cursor.
    virtual void setPlacingAtCursor() = 0;
    // True while arriving items are placed at the cursor.
    virtual bool isPlacingAtCursor() { return false; }
    // Window input: true once for an item that was dropped on the window.
    virtual bool takeDroppedItem(const ItemIDList&) { return false; }
    // The menu context records the item of an item menu.
    virtual void setMenuItem(void* item) = 0;
    virtual void showTooltip(TooltipInterface* tooltip) = 0;
    virtual bool isDialogWindow(HWND window) = 0;
    // True when an open virtual space covers the point.
    virtual bool isCoveredBySpace(const vec3d& point) = 0;
    // The point in back-buffer pixels; false when it cannot be projected.
    virtual bool projectToBackBuffer(const vec3d& point, vec2d& pixel) = 0;
    virtual bool showsFileExtensions() = 0;
    // The global setting that opens sub-folders in virtual spaces.
    virtual bool opensFoldersInSpaces() = 0;
    // The rename dialog for an object.
    virtual void openRenameDialog(RenameInterface* object) = 0;
};
