// Win32 clipboard access of the program window: the viewer chain, and the drop effect
// and shell items on the clipboard.
#pragma once

#include <windows.h>

template<class T> class ArrayHeap;
class ItemIDList;

class Clipboard
{
public:
    Clipboard() : nextViewer(nullptr) {}

    // Joins window to the clipboard viewer chain (WM_DRAWCLIPBOARD from then on).
    void startViewer(HWND window);
    // Leaves the chain; called when the window is destroyed.
    void stopViewer(HWND window);
    HWND getNextViewer() const { return nextViewer; }
    // Keeps the chain whole: WM_DRAWCLIPBOARD goes on to the next viewer; WM_CHANGECBCHAIN
    // takes the leaving viewer's successor when the next viewer leaves, else goes on. False
    // for any other message.
    bool passOnChainMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // The "Preferred DropEffect" on the clipboard; -1 when there is none or the clipboard
    // cannot be opened.
    static int readDropEffect();
    // items receives the clipboard's "Shell IDList Array" as absolute lists (its parent
    // followed by each item). Unchanged when the clipboard cannot be opened or holds no
    // readable array. True when read.
    static bool readShellItems(ArrayHeap<ItemIDList>& items);
    // Empties the clipboard; false when it cannot be opened.
    static bool empty();

private:
    HWND nextViewer;
};
