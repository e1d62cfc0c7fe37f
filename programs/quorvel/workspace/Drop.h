// The main window's drop target: shell items dragged from other programs move onto the
// desktop and land as icons where they were dropped; an address-bar link becomes an Internet
// shortcut and a picture address a picture file on the desktop.
#pragma once

#include "core/SCList.h"
#include "platform/OleDropTarget.h"

class Workspace;

class Drop : public WinShell::OleDragDrop::DropTarget
{
public:
    // Reference count 1: the owner ends it with Release. window: the window it is registered
    // for (the drop point is taken in its client area); null takes the point as it comes.
    Drop(Workspace& workspace, HWND window);

    // Shell items; one ".url" descriptor with an address; or a picture address.
    bool acceptDrag(const ItemIDList& parent, ArrayHeap<ItemIDList>& items, ArrayHeap<FILEDESCRIPTORW>& descriptors,
                    const String& nameMap, const String& url) override;
    // x, y: the drop's screen point.
    void onDrop(const ItemIDList& parent, ArrayHeap<ItemIDList>& items, ArrayHeap<FILEDESCRIPTORW>& descriptors,
                const String& nameMap, const String& url, DWORD effect, int x, int y) override;

    // True (and the entry forgotten) when item is one dropped here whose icon was not made yet.
    bool takeDroppedItem(const ItemIDList& item);
    int countDroppedItems() const { return *dropped.getCountRef(); }

private:
    ~Drop() override;

    // The items (relative to parent) moved into the desktop directory, under the map's names
    // when it holds one plain name for each.
    void moveItems(const ItemIDList& parent, ArrayHeap<ItemIDList>& items, const String& nameMap);
    void makeShortcut(const FILEDESCRIPTORW& descriptor, const String& url);
    void copyPicture(ArrayHeap<FILEDESCRIPTORW>& descriptors, const String& url);

    Workspace& workspace;
    HWND window;
    SCList<ItemIDList> dropped;
};
