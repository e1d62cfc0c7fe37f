// What the folder items need of the program shell: the window services of a folder model's
// window and its 3D view (the tooltip and rename interfaces that items implement are the
// scene objects').
#pragma once

#include "decorations/GrabInterface.h"
#include "decorations/ObjectInterfaces.h"

#include "core/Vector.h"

#include <windows.h>

class Decoration;
class FolderManager;
class FolderRoom;
class ItemIDList;
class String;
class VirtualSpaceManager;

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

    // ---- The window's 3D view and pointer, as the grab, the icon menus and the drags onto
    // spaces use them; the defaults are those of a window without a view.
    // The room the window shows; null without one.
    virtual FolderRoom* getRoom() { return nullptr; }
    // The window's render view; null without one.
    virtual D3D::Device::SwapChain* getView() { return nullptr; }
    // The window's cursor record, first refreshed with the room camera when asked; null
    // without a window.
    virtual const Cursor* getCursor(bool refresh)
    {
        (void)refresh;
        return nullptr;
    }
    virtual bool isLeftButtonDown() { return false; }
    // True once the cursor moved more than the drag threshold since the press (latched).
    virtual bool isDragging() { return false; }
    // The hover offered to the window's input handlers; true when one took it.
    virtual bool offerHover() { return false; }
    // The view's pick along the segment from start to end (objects hear the hover): true
    // when it met a mesh of an entity, whose owner goes into owner.
    virtual bool pickObject(const vec3d& start, vec3d& end, const void*& owner)
    {
        (void)start, (void)end, (void)owner;
        return false;
    }
    // The window's virtual spaces; null without them.
    virtual VirtualSpaceManager* getSpaces() { return nullptr; }
    // The context every offer to the window's input handlers carries.
    virtual InputContext makeInputContext();
    // The window's frame drawn and presented now.
    virtual void render() {}
    // The object tooltip and the cursor tooltip are hidden when they belong to owner (the
    // cursor tooltip whatever its owner for null).
    virtual void hideTooltip(TooltipInterface* owner) { (void)owner; }
    virtual void hideCursorTooltip(TooltipInterface* owner) { (void)owner; }
    // The menu context records the folder, the item and, when there is one, the item's body
    // with its package.
    virtual void setMenuObject(FolderManager* folder, void* item, Decoration* body)
    {
        (void)folder, (void)item, (void)body;
    }
    // The menu context records the cursor's screen position.
    virtual void setMenuPointAtCursor() {}
};
