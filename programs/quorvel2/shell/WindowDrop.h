// The window's drop target: shell items, Internet shortcuts and pictures dragged from other
// programs land in the folder under the cursor.
#pragma once

#include "shell/Window.h"

#include "core/SCList.h"
#include "platform/OleDropTarget.h"

class FileArray;

class Window::Drop : public WinShell::OleDragDrop::DropTarget
{
public:
    // Largest picture written from a drop.
    static const int32_t pictureLimit = 64 * 1024 * 1024;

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

    // The base name of a name from outside; false (name unchanged) when it is empty, "." or
    // "..", or holds ':', a control or wildcard character, or names a device.
    static bool safeFileName(const String& name, String& baseName);
    // folder\name, or folder\stem (n).ext for the first n from 2 that names no file; empty
    // when none is free.
    static String uniquePath(const String& folder, const String& name);
    // The lower-case extension after the last '.'; empty when there is none.
    static String extensionOf(const wchar_t* name);
    // An address from outside split into host, port and path: "http://" or no scheme, an
    // optional ":port". False for other schemes and anything HTTPClient::splitUrl refuses.
    static bool splitAddress(const String& url, String& host, uint16_t& port, String& path);
    // The picture of url: the browser cache's copy, else an HTTP GET; null when there is
    // none, it is empty or larger than pictureLimit.
    static FileArray* fetchPicture(const String& url);

private:
    void dropShortcut(const String& folder, const FILEDESCRIPTORW& descriptor, const String& url);
    void dropPicture(const String& folder, ArrayHeap<FILEDESCRIPTORW>& descriptors, const String& url);

    Window* window;
    SCList<ItemIDList> dropped;
};
