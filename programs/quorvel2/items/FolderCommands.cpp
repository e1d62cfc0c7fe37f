// The folder model's commands on its items: selection, clipboard, drag source, moving,
// deleting, opening, renaming, context menus and the drop-target tooltip.
#include "items/FolderManager.h"

#include "core/ArrayHeap.h"
#include "items/FolderShared.h"
#include "platform/Clipboard.h"
#include "platform/DialogMenu.h"
#include "platform/OleDataObject.h"
#include "platform/ShellLink.h"
#include "platform/ShellServices.h"
#include "platform/SoundInterface.h"

#include <shlobj.h>
#include <wchar.h>
#include <wctype.h>

namespace {

// Gives the window that shell dialogs and menus are owned by. A model without a window yields
// null, which leaves them unowned.
HWND ownerOf(const FolderManager& model)
{
    FolderWindow* window = model.getWindow();
    return window ? window->getHandle() : nullptr;
}

} // namespace

// ---- Selection.

void FolderManager::unselectAll()
{
    for (int i = 0; i < itemCount; ++i)
        items.getData()[i]->setSelected(false, true);
}

void FolderManager::selectAll()
{
    for (int i = 0; i < itemCount; ++i)
        items.getData()[i]->setSelected(true, true);
}

// Selects the item whose identifier equals id, unselects the others and returns the index, or -1
// when none matches. With an unbound folder or a null identifier nothing compares equal, so the
// whole selection is cleared.
int FolderManager::selectOnly(const ItemIDList& id)
{
    int found = -1;
    IShellFolder* folder = shellFolder.getInterface();
    for (int i = 0; i < itemCount; ++i) {
        Item* item = items.getData()[i];
        bool equal = false;
        if (folder && item->getId().getRaw() && id.getRaw()) {
            // A successful CompareIDs carries its order in the low word as a signed short.
            // 0x0000FFFF, for example, is a success that reads as -1, "sorts before", so success
            // alone does not mean equal.
            HRESULT result = folder->CompareIDs(SHCIDS_CANONICALONLY, item->getId().getRaw(), id.getRaw());
            equal = SUCCEEDED(result) && short(HRESULT_CODE(result)) == 0;
        }
        if (equal) {
            item->setSelected(true, false);
            found = i;
        } else {
            item->setSelected(false, true);
        }
    }
    return found;
}

// A null slot from the list ends the walk early, so the result counts the items really stored, not
// necessarily all that are selected.
int FolderManager::getSelectedItems(DynArray<Item*>& list)
{
    int count = 0;
    for (int i = 0; i < itemCount; ++i) {
        Item* item = items.getData()[i];
        if (item->isSelected()) {
            Item** slot = list.at(count);
            if (!slot)
                break;
            *slot = item;
            ++count;
        }
    }
    return count;
}

int FolderManager::countSelected()
{
    int count = 0;
    for (int i = 0; i < itemCount; ++i)
        count += items.getData()[i]->isSelected() ? 1 : 0;
    return count;
}

// Fills list with the selected identifiers, absolute or relative to this folder. The result is the
// item only when exactly one is selected. Null therefore covers none, several and a failed resize
// alike, and callers look at the list's count instead. With nothing selected the list is not
// touched, so pass in an empty one.
FolderManager::Item* FolderManager::collectSelectedIds(ArrayHeap<ItemIDList>& list, bool absolute)
{
    int count = countSelected();
    if (count == 0 || !list.resize(count))
        return nullptr;
    Item* single = nullptr;
    int filled = 0;
    // System desktop items first, then the others, each in item order.
    for (int pass = 0; pass < 2; ++pass) {
        // Each selected item passes the test in exactly one of the two passes, so filled ends at
        // count. Selected items file A, system S, file B come out as S, A, B.
        for (int i = 0; i < itemCount; ++i) {
            Item* item = items.getData()[i];
            if (!item->isSelected() || item->isSystemItem() != (pass == 0))
                continue;
            if (absolute)
                item->getFullId(*list.at(filled));
            else
                *list.at(filled) = item->getId();
            ++filled;
            single = item;
        }
    }
    return count == 1 ? single : nullptr;
}

// Moves the selection to the next item whose display name begins with ch, so pressing the same key
// repeatedly walks through the matches. When no other item matches, the selection stays as it was.
void FolderManager::selectByCharacter(wchar_t ch)
{
    if (itemCount == 0)
        return;
    int start = 0;
    Item* selected = nullptr;
    for (int i = 0; i < itemCount; ++i) {
        if (items.getData()[i]->isSelected()) {
            start = i;
            selected = items.getData()[i];
            break;
        }
    }
    wchar_t lower = wchar_t(towlower(ch));
    wchar_t name[ItemIDList::nameSize];
    for (int i = 0; i < itemCount; ++i) {
        // The search wraps round from the first selected item: with five items and index 3
        // selected it visits 3, 4, 0, 1, 2. The selected item itself is skipped below, as are a
        // room's items that have no anchor at the moment.
        int index = (start + i) % itemCount;
        Item* item = items.getData()[index];
        vec3d anchor;
        if (item == selected || (isRoomFolder() && !item->getTooltipAnchor(anchor)))
            continue;
        item->getDisplayName(name);
        // ch is tried as given and in lower case, so an upper-case R finds both "Readme" and
        // "readme".
        if (name[0] && (name[0] == ch || name[0] == lower)) {
            unselectAll();
            item->setSelected(true, true);
            showItem(index);
            return;
        }
    }
}

// Selects the items whose tooltip anchor, projected to the back buffer, falls inside the outline.
// Without additive the old selection is dropped first, even if the outline turns out to be empty
// or there is no window.
void FolderManager::selectInOutline(const Array<vec2d>& outline, bool additive)
{
    if (!additive)
        unselectAll();
    FolderWindow* window = getWindow();
    // The cast only serves Array's non-const access; the outline is not modified here or in
    // outlineContains.
    Array<vec2d>& points = const_cast<Array<vec2d>&>(outline);
    int n = points.getCount();
    if (!window || n < 1)
        return;
    for (int i = firstItemIndex(); i < endItemIndex(); ++i) {
        Item* item = items.getData()[i];
        vec3d anchor;
        vec2d q;
        if (!item->getTooltipAnchor(anchor))
            continue;
        // In a room, an anchor covered by a virtual space cannot be picked through it.
        if (isRoomFolder() && window->isCoveredBySpace(anchor))
            continue;
        if (!window->projectToBackBuffer(anchor, q))
            continue;
        if (outlineContains(points, q))
            item->setSelected(true, false);
    }
}

bool FolderManager::outlineContains(Array<vec2d>& outline, const vec2d& q)
{
    // Crossings of a ray from q towards +x: a lasso may be drawn either way round and bend
    // inwards.
    const int n = outline.getCount();
    bool inside = false;
    // previous starts at the last point, so the edge that closes the polygon is tested too.
    for (int k = 0, previous = n - 1; k < n; previous = k++) {
        const vec2d& a = *outline.at(k);
        const vec2d& b = *outline.at(previous);
        // The first comparison is true only if the edge's ends lie on different sides of q.y,
        // which also rules out horizontal edges and with them a division by zero. For the square
        // (0,0) (10,0) (10,10) (0,10) and q (5,5), only the edge at x = 10 lies to the right: one
        // crossing, inside. For q (-5,5) both upright edges count, which toggles back to outside.
        if ((a.y > q.y) != (b.y > q.y) && q.x < a.x + (q.y - a.y) * (b.x - a.x) / (b.y - a.y))
            inside = !inside;
    }
    return inside;
}

// ---- Clipboard and drag source.

IDataObject* FolderManager::makeSelectionData(DWORD effect)
{
    ArrayHeap<ItemIDList> ids;
    // The identifiers are relative to this folder, which is why folderId goes along with them into
    // the data object.
    collectSelectedIds(ids, false);
    if (ids.getCount() == 0)
        return nullptr;
    return WinShell::OleDragDrop::createDataObject(ids, folderId, effect);
}

// With nothing selected there is no data object, and the clipboard keeps its contents.
void FolderManager::copySelected()
{
    if (IDataObject* data = makeSelectionData(DROPEFFECT_COPY))
        WinShell::OleDragDrop::setClipboard(data, true);
}

// Differs from copySelected only in the effect stored with the data; no file is moved at this
// point.
void FolderManager::cutSelected()
{
    if (IDataObject* data = makeSelectionData(DROPEFFECT_MOVE))
        WinShell::OleDragDrop::setClipboard(data, true);
}

// Marks the items that are on the clipboard as cut or copied, and clears both bits on the rest.
// Without a move or copy effect the list stays empty and effect becomes 0, so every mark goes
// away.
void FolderManager::refreshClipboardState()
{
    int effect = Clipboard::readDropEffect();
    ArrayHeap<ItemIDList> clipboardItems;
    // -1 has all bits set and would pass the mask, so it has to be excluded separately. An effect
    // of 5, copy plus link, passes and sets only StateCopied.
    if (effect != -1 && (effect & (DROPEFFECT_MOVE | DROPEFFECT_COPY)))
        Clipboard::readShellItems(clipboardItems);
    else
        effect = 0;
    for (int i = 0; i < itemCount; ++i) {
        Item* item = items.getData()[i];
        ItemIDList full;
        // The clipboard's identifiers are compared with the item's absolute one, since a relative
        // identifier would not tell folders apart.
        item->getFullId(full);
        bool onClipboard = false;
        for (int k = 0; k < clipboardItems.getCount() && !onClipboard; ++k)
            onClipboard = FolderShared::sameList(full, *clipboardItems.at(k));
        item->setStateBit(Item::StateCut, onClipboard && (effect & DROPEFFECT_MOVE));
        item->setStateBit(Item::StateCopied, onClipboard && (effect & DROPEFFECT_COPY));
    }
}

// Runs an OLE drag of the selection. During the drag, the drop source asks this model through
// continueDrag whether to go on.
void FolderManager::startDrag()
{
    WinShell::OleDragDrop::DropSource* source = new (std::nothrow) WinShell::OleDragDrop::DropSource(this);
    if (!source)
        return;
    Audio::SoundInterface::pauseAll();
    // The data prefers a move, while the drag itself allows the target a copy as well. Sound is
    // resumed below even when no data could be made.
    if (IDataObject* data = makeSelectionData(DROPEFFECT_MOVE)) {
        DWORD effect = 0;
        WinShell::OleDragDrop::doDragDrop(data, source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect);
        data->Release();
    }
    source->Release();
    Audio::SoundInterface::resumeAll();
}

// Ends the OLE drag when the cursor comes back to the program's own window, unless the current
// drop target there is a folder other than a room. Reaching one of its dialog windows ends it too.
// The folder's changes are also delivered from here while the drag is running.
HRESULT FolderManager::queryContinueDrag()
{
    updateIfChanged();
    POINT cursor;
    GetCursorPos(&cursor);
    HWND under = WindowFromPoint(cursor);
    FolderWindow* window = getWindow();
    if (!window)
        return S_OK;
    HWND own = window->getHandle();
    bool overOwn = own && under && (under == own || IsChild(own, under));
    if (overOwn && (!dropTarget || dropTarget->isRoomFolder()))
        return DRAGDROP_S_CANCEL;
    if (under && window->isDialogWindow(under))
        return DRAGDROP_S_CANCEL;
    return S_OK;
}

// ---- Moving.

String FolderManager::makeLinkPath(const String& folder, const wchar_t* displayName)
{
    // "A/B." becomes "A_B": the slash is replaced and the trailing dot cut off. Removing "&"
    // leaves the blanks around it in place.
    String name;
    for (const wchar_t* p = displayName; *p; ++p) {
        if (*p == L'&')
            continue;
        wchar_t c = (*p < 32 || wcschr(L"\\/:*?\"<>|", *p)) ? L'_' : *p;
        name.appendText(1, &c);
    }
    // No trailing dots or blanks, and never an empty name.
    while (name.getLength() > 0 && (*name.charAt(name.getLength() - 1) == L'.' ||
                                    *name.charAt(name.getLength() - 1) == L' '))
        name = name.substring(name.getLength() - 1, 0, false);
    if (name.isEmpty())
        name = L"_";
    String path;
    // The first free name wins: "Disk.lnk", then "Disk (2).lnk" and so on up to 9999. After that
    // the result is empty, which the caller must check. The name is only looked up, not reserved.
    for (int number = 1; number < 10000; ++number) {
        if (number == 1)
            path.format(L"%s\\%s.lnk", folder.getText(), name.getText());
        else
            path.format(L"%s\\%s (%i).lnk", folder.getText(), name.getText(), number);
        if (GetFileAttributesW(path.getText()) == INVALID_FILE_ATTRIBUTES)
            return path;
    }
    return String();
}

// Virtual, so a derived model can step in on moves; copyItems goes straight to the shared code.
bool FolderManager::moveItems(Array<ItemIDList>& ids, Array<String>& targets, const ItemIDList& parent)
{
    return transferItems(ids, targets, parent, FO_MOVE);
}

bool FolderManager::copyItems(Array<ItemIDList>& ids, Array<String>& targets, const ItemIDList& parent)
{
    return transferItems(ids, targets, parent, FO_COPY);
}

// Folders and files go into one shell operation of the given kind. The other listed kinds get a
// shortcut in the desktop directory instead, whatever the targets are, and a kind in neither list
// is left out. False means that the shell operation failed or was aborted; trouble with a shortcut
// does not show in the result.
bool FolderManager::transferItems(Array<ItemIDList>& ids, Array<String>& targets, const ItemIDList& parent,
                                  UINT operationKind)
{
    ArrayHeap<String> sources(ids.getCount());
    int sourceCount = 0;
    String desktopFolder = WinShell::getFolderPath(CSIDL_DESKTOPDIRECTORY);
    ShellFolder desktop;
    wchar_t name[ItemIDList::nameSize];
    for (int i = 0; i < ids.getCount(); ++i) {
        // ids may already be absolute, in which case parent is passed empty, as
        // dropSelectedOnTarget does.
        ItemIDList full = ItemIDList::concat(parent, *ids.at(i));
        // Without the classifyFolder hook every item counts as kind 0 and takes the shortcut
        // branch.
        int kind = classifyFolder ? classifyFolder(full, nullptr) : 0;
        if (kind == KindFolder || kind == KindFile) {
            name[0] = 0;
            *sources.at(sourceCount++) = desktop.displayNameOf(full, SHGDN_FORPARSING, name);
        } else if (kind == 0 || kind == 4 || kind == 16 || kind == 32 || kind == 64 || kind == 256 || kind == 512 ||
                   kind == 1024) {
            name[0] = 0;
            desktop.displayNameOf(full, SHGDN_NORMAL, name);
            String linkPath = makeLinkPath(desktopFolder, name);
            if (linkPath.isEmpty() || desktopFolder.isEmpty())
                continue;
            IShellLinkW* link = nullptr;
            WinShell::createShellLink(&link);
            WinShell::setShortcutIdList(&link, full);
            WinShell::saveShortcut(&link, linkPath);
            if (link)
                link->Release();
        }
    }
    String from, to;
    from.joinMultiString(sources, sourceCount);
    int targetCount = targets.getCount();
    // Several sources into one folder: each source gets its own destination in the folder
    // (Wine's move refuses several files into one existing folder).
    ArrayHeap<String> destinations(targetCount == 1 && sourceCount > 1 ? sourceCount : 0);
    // Sources C:\a.txt and C:\b.txt with the target D:\x give D:\x\a.txt and D:\x\b.txt. Both
    // lists must keep the same order, because the shell pairs them by position.
    for (int i = 0; i < destinations.getCount(); ++i)
        destinations.at(i)->format(L"%s\\%s", targets.at(0)->getText(), sources.at(i)->getFileName().getText());
    if (destinations.getCount() > 0) {
        to.joinMultiString(destinations, destinations.getCount());
        targetCount = destinations.getCount();
    } else {
        to.joinMultiString(targets, targetCount);
    }
    // When every item became a shortcut or was left out, there is nothing for the shell to do, and
    // that counts as success.
    if (from.isEmpty() || to.isEmpty())
        return true;
    SHFILEOPSTRUCTW operation;
    memset(&operation, 0, sizeof operation);
    operation.hwnd = ownerOf(*this);
    operation.wFunc = operationKind;
    operation.pFrom = from.getText();
    operation.pTo = to.getText();
    // targetCount is by now the number of destinations actually joined. FOF_MULTIDESTFILES makes
    // the shell read pTo as one destination per source, so it must stay off for a single target.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NORECURSEREPARSE | (targetCount > 1 ? FOF_MULTIDESTFILES : 0);
    // A refused operation is a failure too, not only one the user aborted.
    const int result = fileOperation(&operation);
    return result == 0 && !operation.fAnyOperationsAborted;
}

bool FolderManager::moveItemsTo(Array<ItemIDList>& ids, const String& targetPath, const ItemIDList& parent)
{
    ArrayHeap<String> targets(1);
    *targets.at(0) = targetPath;
    return moveItems(ids, targets, parent);
}

// Moves the selection to the target noted during the drag. An item under the cursor takes
// precedence over the folder, because its path overwrites the folder's. Both pointers are cleared
// at the end, so the next drop needs them set again.
void FolderManager::dropSelectedOnTarget()
{
    if (!dropTarget && !dropItem)
        return;
    String path;
    wchar_t name[ItemIDList::nameSize];
    if (dropTarget) {
        path = dropTarget->getParsingName(name);
        if (dropTarget->isRoomFolder()) {
            // The room's window is told before the move begins, so that it already knows when the
            // new items arrive.
            if (FolderWindow* window = dropTarget->getWindow())
                window->setPlacingAtCursor();
        }
    }
    if (dropItem) {
        // A shortcut stands for what it points to: the items go to the link's target, not to the
        // path of the link file.
        if (dropItem->getState() & Item::StateShortcut)
            path = LinkTarget(*dropItem).path;
        else
            path = dropItem->getParsingName(name);
    }
    ArrayHeap<ItemIDList> ids;
    // Absolute identifiers, hence the empty parent in the call below.
    collectSelectedIds(ids, true);
    moveItemsTo(ids, path, ItemIDList());
    dropTarget = nullptr;
    dropItem = nullptr;
}

// ---- Deleting, opening, renaming.

int FolderManager::deleteSelected(bool toRecycleBin, bool restoreOnCancel)
{
    // The flag is shared by all folder models. Shell menus and file operations can dispatch
    // messages while they run, so a second delete command could otherwise start inside the first.
    // Every return after it is set has to clear it again.
    if (deleting)
        return 0;
    deleting = 1;
    DynArray<Item*> selected;
    int count = getSelectedItems(selected);
    if (count == 0) {
        deleting = 0;
        return 1;
    }
    HWND owner = ownerOf(*this);
    ArrayHeap<String> paths(count);
    int pathCount = 0;
    wchar_t name[ItemIDList::nameSize];
    for (int i = 0; i < count; ++i) {
        Item* item = selected.getData()[i];
        if (isRoomFolder())
            item->muteNoise(true);
        if (item->isSystemItem()) {
            // The shell's own delete of the item, found by its verb.
            DialogMenu menu;
            if (menu.loadShellMenuForItem(owner, shellFolder, item->getId())) {
                UINT command = menu.findCommandByVerb(L"delete");
                if (command)
                    menu.invokeShellCommand(int(command), owner);
            }
            // The aborted flag below covers only the file operation, so a system item is put back
            // here whatever became of its command.
            if (isRoomFolder() && restoreOnCancel)
                item->restoreInRoom();
        } else {
            *paths.at(pathCount++) = item->getParsingName(name);
        }
    }
    bool aborted = false;
    String list;
    list.joinMultiString(paths, pathCount);
    // Only system items: no file operation at all.
    if (!list.isEmpty()) {
        SHFILEOPSTRUCTW operation;
        memset(&operation, 0, sizeof operation);
        operation.hwnd = owner;
        operation.wFunc = FO_DELETE;
        operation.pFrom = list.getText();
        // FOF_ALLOWUNDO is what sends the files to the recycle bin; without it they are deleted
        // for good.
        operation.fFlags = FOF_SIMPLEPROGRESS | (toRecycleBin ? FOF_ALLOWUNDO : 0);
        fileOperation(&operation);
        aborted = operation.fAnyOperationsAborted != 0;
    }
    if (isRoomFolder()) {
        for (int i = 0; i < count; ++i) {
            Item* item = selected.getData()[i];
            // After an abort the file items go back into the room while still muted. The noise is
            // switched on again only afterwards, for every item that was muted above.
            if (restoreOnCancel && aborted && !item->isSystemItem())
                item->restoreInRoom();
            item->muteNoise(false);
        }
    }
    if (FolderWindow* window = getWindow())
        window->resetPointerState();
    deleting = 0;
    return aborted ? 1 : 2;
}

void FolderManager::openSelected()
{
    for (int i = 0; i < itemCount; ++i) {
        Item* item = items.getData()[i];
        if (!item->isSelected())
            continue;
        ItemIDList full;
        item->getFullId(full);
        openItem(full);
    }
}

// Only the first selected item is renamed. True says that something was selected, even if there
// was no window to open the dialog in.
bool FolderManager::renameSelected(FolderWindow* window)
{
    for (int i = 0; i < itemCount; ++i) {
        Item* item = items.getData()[i];
        if (item->isSelected()) {
            if (window)
                window->openRenameDialog(item);
            return true;
        }
    }
    return false;
}

// ---- Context menus.

void FolderManager::showFolderMenu()
{
    FolderWindow* window = getWindow();
    HWND owner = window ? window->getHandle() : nullptr;
    if (FolderShared::isDesktopList(folderId)) {
        // The shell shows its own desktop menu.
        POINT cursor;
        GetCursorPos(&cursor);
        // Posted, not sent, so this returns before the menu appears. The position is in screen
        // coordinates, as WM_CONTEXTMENU expects.
        PostMessageW(GetShellWindow(), WM_CONTEXTMENU, WPARAM(owner), MAKELPARAM(cursor.x, cursor.y));
    } else {
        DialogMenu menu;
        menu.loadShellBackgroundMenu(owner, shellFolder);
        UINT command = menu.track(owner, &folderId, nullptr);
        // Only the program's own refresh and paste commands are passed on to runCommand; any other
        // result of track needs nothing more here.
        if (command == UINT(commandRefresh) || command == UINT(commandPaste))
            runCommand(int(command));
    }
    if (window)
        window->wake();
}

void FolderManager::showItemMenu(Item* item)
{
    FolderWindow* window = getWindow();
    HWND owner = window ? window->getHandle() : nullptr;
    ArrayHeap<ItemIDList> ids;
    collectSelectedIds(ids, false);
    DialogMenu menu;
    // If the shell offers no menu, the reset leaves an empty one, and the program's own entries
    // are still appended and shown.
    if (ids.getCount() == 0 || !menu.loadShellMenuForItems(owner, shellFolder, ids))
        menu.reset();
    if (window)
        window->setMenuItem(item);
    appendItemMenu(window, menu, item);
    // Has to be in place before track, which is where the user makes the choice.
    menu.setVerbHandler(shellVerbHandler(item));
    menu.track(owner, &folderId, &ids);
    if (window)
        window->wake();
}

// System items get no rename entry. The window is unused here but is part of the signature for
// derived models that add entries of their own.
void FolderManager::appendItemMenu(FolderWindow* /*window*/, DialogMenu& menu, Item* item)
{
    if (!item || item->isSystemItem())
        return;
    menu.addSeparator();
    menu.addItem(FolderShared::languageText(L"Rename"), commandRename, 0);
}

// Refresh is handled here. Any other command is invoked on a freshly loaded shell menu: that of
// the selected items for commandSelectedItems, otherwise that of the folder itself. If the menu
// cannot be loaded, the command is dropped.
void FolderManager::runCommand(int commandId)
{
    if (commandId == commandRefresh) {
        reload();
        return;
    }
    HWND owner = ownerOf(*this);
    DialogMenu menu;
    if (commandId == commandSelectedItems) {
        ArrayHeap<ItemIDList> ids;
        collectSelectedIds(ids, false);
        if (ids.getCount() == 0 || !menu.loadShellMenuForItems(owner, shellFolder, ids))
            return;
    } else {
        // folderId is absolute, so the folder is addressed as an item of the desktop.
        ShellFolder desktop;
        if (!menu.loadShellMenuForItem(owner, desktop, folderId))
            return;
    }
    menu.invokeShellCommand(commandId, owner);
}

// ---- Tooltip of the folder as a drop target.

void FolderManager::getTooltipText(String& text)
{
    wchar_t name[ItemIDList::nameSize];
    text = FolderShared::formatOneText(FolderShared::languageText(L"MoveTo"), getDisplayName(name));
}
