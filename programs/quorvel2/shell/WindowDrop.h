// The window's drop target: shell items, Internet shortcuts and pictures dragged from other
// programs land in the folder under the cursor.
#pragma once

#include "shell/Window.h"

#include "core/SCList.h"
#include "platform/OleDropTarget.h"

class Window::Drop : public WinShell::OleDragDrop::DropTarget
{
public:
    explicit Drop(Window* window);
    // Frees the remembered items.
    ~Drop() override;

    // Shell items; one ".url" descriptor with a URL; or a picture URL.
    bool acceptDrag(const ItemIDList& parent, ArrayHeap<ItemIDList>& items, ArrayHeap<FILEDESCRIPTORW>& descriptors,
                    const String& nameMap, const String& url) override;
    void onDrop(const ItemIDList& parent, ArrayHeap<ItemIDList>& items, ArrayHeap<FILEDESCRIPTORW>& descriptors,
                const String& nameMap, const String& url, DWORD effect, int x, int y) override;
    // Shell items move within the target folder's volume and are copied across volumes, as
    // the keys and the source allow (OleDragDrop::chooseDropEffect); other drags keep what
    // the source allows.
    DWORD chooseEffect(DWORD keyState, DWORD offered) override;

    // True (and the entry forgotten) when item is one dropped here whose arrival was not seen yet.
    bool takeDroppedItem(const ItemIDList& item);
    void clearDroppedItems();
    int countDroppedItems() const { return *dropped.getCountRef(); }

private:
    void dropShortcut(const String& folder, const FILEDESCRIPTORW& descriptor, const String& url);
    void dropPicture(const String& folder, ArrayHeap<FILEDESCRIPTORW>& descriptors, const String& url);

    Window* window;
    SCList<ItemIDList> dropped;
};
