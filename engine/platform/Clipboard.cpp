// The program window's clipboard access through the Win32 clipboard.
#include "platform/Clipboard.h"

#include "core/ArrayHeap.h"
#include "core/CrashTrace.h"
#include "platform/ClipboardFormat.h"
#include "platform/ItemIDList.h"

#include <utility>

// Tracks the clipboard viewer chain for a window, and reads or empties the clipboard on request.
// startViewer stores the next viewer, passOnChainMessage keeps it current, and stopViewer needs it
// to take the window out again. The two readers open the clipboard, let ClipboardFormat copy data
// out of the block, and close it.
TRACE_FILE(L"platform/Clipboard.cpp");

void Clipboard::startViewer(HWND window)
{
    nextViewer = SetClipboardViewer(window);
}

void Clipboard::stopViewer(HWND window)
{
    ChangeClipboardChain(window, nextViewer);
}

bool Clipboard::passOnChainMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DRAWCLIPBOARD) {
        if (nextViewer)
            SendMessageW(nextViewer, message, wParam, lParam);
        return true;
    }
    if (message != WM_CHANGECBCHAIN)
        return false;
    // wParam is the leaving window and lParam its successor. If B leaves a chain of this window,
    // B, C, nextViewer becomes C and nothing is sent on.
    if (reinterpret_cast<HWND>(wParam) == nextViewer)
        nextViewer = reinterpret_cast<HWND>(lParam);
    else if (nextViewer)
        SendMessageW(nextViewer, message, wParam, lParam);
    return true;
}

int Clipboard::readDropEffect()
{
    TRACE_HERE();
    if (!OpenClipboard(nullptr))
        return -1;
    UINT format = RegisterClipboardFormatW(ClipboardFormat::dropEffectName);
    // The handle stays the clipboard's property: it is read before CloseClipboard and not freed
    // here.
    int effect = ClipboardFormat::readDword(GetClipboardData(format));
    CloseClipboard();
    return effect;
}

bool Clipboard::readShellItems(ArrayHeap<ItemIDList>& items)
{
    TRACE_HERE();
    if (!OpenClipboard(nullptr))
        return false;
    UINT format = RegisterClipboardFormatW(ClipboardFormat::shellIdListName);
    ItemIDList parent;
    ArrayHeap<ItemIDList> children;
    bool read = ClipboardFormat::readShellIdList(GetClipboardData(format), parent, children) == 1;
    CloseClipboard();
    if (!read)
        return false;
    // The children are relative to the parent; the caller gets whole lists.
    int n = children.getCount();
    ArrayHeap<ItemIDList> absolute(n);
    if (absolute.getCount() != n)
        return false;
    for (int i = 0; i < n; ++i) {
        *absolute.at(i) = ItemIDList::concat(parent, *children.at(i));
        if (absolute.at(i)->isEmpty())
            return false;
    }
    // The caller's array is touched only now, after every concat has succeeded, so a bad item
    // leaves it as it was.
    if (!items.resize(n))
        return false;
    for (int i = 0; i < n; ++i)
        *items.at(i) = std::move(*absolute.at(i));
    return true;
}

bool Clipboard::empty()
{
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    CloseClipboard();
    return true;
}
