// The program's clipboard as the context menus see it: cut and copy of a selection put
// the program's own data object on the clipboard, and paste is offered only when the
// clipboard holds shell items with a copy or move drop effect.
#pragma once

#include "platform/DialogMenu.h"

class ContextMenuClipboard : public DialogMenu::ClipboardMethod
{
public:
    // The process-wide object.
    static ContextMenuClipboard& instance();
    // Connects the process-wide object to the context menus (DialogMenu::clipboard).
    static void install();
    // Disconnects it, when it is the one connected.
    static void uninstall();

    // True when the preferred drop effect has DROPEFFECT_COPY or DROPEFFECT_MOVE and the
    // clipboard's shell item list holds at least one item.
    bool canPaste() override;
    // A data object of the items (relative to folder) with the effect, handed to the OLE
    // clipboard (flushed so it outlives the program). False leaves the clipboard as it was.
    bool putItems(ArrayHeap<ItemIDList>& items, const ItemIDList& folder, DWORD effect) override;
};
