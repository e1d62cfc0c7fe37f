// Cut, copy and the paste check of the context menus through the program's clipboard.
#include "platform/ContextMenuClipboard.h"

#include "core/ArrayHeap.h"
#include "core/CrashTrace.h"
#include "platform/Clipboard.h"
#include "platform/ItemIDList.h"
#include "platform/OleDataObject.h"
#include "platform/OleDragDrop.h"

// Lets the context menus use the program's clipboard through one shared object that install places
// in DialogMenu::clipboard. The paste check reads through Clipboard, while cut and copy build an
// OLE data object and pass it to OleDragDrop.
TRACE_FILE(L"platform/ContextMenuClipboard.cpp");

ContextMenuClipboard& ContextMenuClipboard::instance()
{
    static ContextMenuClipboard clipboard;
    return clipboard;
}

void ContextMenuClipboard::install()
{
    DialogMenu::clipboard = &instance();
}

void ContextMenuClipboard::uninstall()
{
    // A different object connected in the meantime stays connected.
    if (DialogMenu::clipboard == &instance())
        DialogMenu::clipboard = nullptr;
}

bool ContextMenuClipboard::canPaste()
{
    TRACE_HERE();
    const int effect = Clipboard::readDropEffect();
    // -1 must be tested by itself: with all its bits set it would pass the copy-or-move mask.
    if (effect == -1 || (effect & (DROPEFFECT_COPY | DROPEFFECT_MOVE)) == 0)
        return false;
    ArrayHeap<ItemIDList> items;
    return Clipboard::readShellItems(items) && items.getCount() > 0;
}

bool ContextMenuClipboard::putItems(ArrayHeap<ItemIDList>& items, const ItemIDList& folder, DWORD effect)
{
    TRACE_HERE();
    WinShell::OleDragDrop::DataObject* data = WinShell::OleDragDrop::createDataObject(items, folder, effect);
    if (!data)
        return false;
    return WinShell::OleDragDrop::setClipboard(data, true);
}
