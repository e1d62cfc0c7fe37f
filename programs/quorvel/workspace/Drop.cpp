// The drop target: which drags the room takes, and where dropped items, links and pictures go.
// Names from outside keep one file-name component and never replace a file.
#include "workspace/Drop.h"

#include "workspace/Workspace.h"

#include "core/DebugLog.h"
#include "core/FileArray.h"
#include "platform/DropRules.h"
#include "platform/InternetShortcut.h"
#include "platform/ShellServices.h"

#include <shellapi.h>

#include <new>
#include <wchar.h>
#include <vector>

namespace {

// Zero-separated paths ended by a second zero, as the shell's file operation takes them.
void appendPath(std::vector<wchar_t>& list, const String& path)
{
    list.insert(list.end(), path.getText(), path.getText() + path.getLength());
    list.push_back(0);
}

} // namespace

// The workspace is held by reference, so it must outlive the last reference to this target.
Drop::Drop(Workspace& owner, HWND target) : workspace(owner), window(target) {}

Drop::~Drop()
{
    // Entries still waiting for their icon are copies that moveItems made with new; they end with
    // the list.
    dropped.clear(true);
}

bool Drop::acceptDrag(const ItemIDList&, ArrayHeap<ItemIDList>& items, ArrayHeap<FILEDESCRIPTORW>& descriptors,
                      const String&, const String& url)
{
    // Shell items win over an address. onDrop branches in the same order, so a change to these
    // tests needs a matching change there.
    if (items.getCount() > 0)
        return true;
    if (url.isEmpty())
        return false;
    if (descriptors.getCount() == 1 && DropRules::isShortcutName(descriptors.at(0)->cFileName))
        return true;
    return DropRules::isPictureAddress(url);
}

void Drop::onDrop(const ItemIDList& parent, ArrayHeap<ItemIDList>& items, ArrayHeap<FILEDESCRIPTORW>& descriptors,
                  const String& nameMap, const String& url, DWORD, int x, int y)
{
    POINT point = {x, y};
    if (window)
        ScreenToClient(window, &point);
    // Stored before anything moves, so that the point is known when the refresh makes the icons.
    workspace.storeContextPoint(int(point.x), int(point.y));
    if (items.getCount() > 0) {
        // The files move first, so the refresh finds them on the desktop.
        moveItems(parent, items, nameMap);
        workspace.refresh(true, 2);
    } else if (!url.isEmpty() && descriptors.getCount() == 1 &&
               DropRules::isShortcutName(descriptors.at(0)->cFileName)) {
        makeShortcut(*descriptors.at(0), url);
    } else if (!url.isEmpty()) {
        copyPicture(descriptors, url);
    }
    // During an OLE drag the mouse messages go to the drag loop, so the workspace is told of both
    // button releases here, whatever was dropped.
    workspace.onLeftButtonUp();
    workspace.onRightButtonUp();
    workspace.periodicCheck(true);
}

void Drop::moveItems(const ItemIDList& parent, ArrayHeap<ItemIDList>& items, const String& nameMap)
{
    workspace.openDesktop();
    const String desktop = workspace.getDesktopPath();
    if (desktop.isEmpty())
        return;
    // The items are noted before the move, so takeDroppedItem can recognise them when their icons
    // are made. They are copied because the array belongs to the caller, and a copy the list
    // refuses is deleted at once.
    for (int i = 0; i < items.getCount(); ++i) {
        ItemIDList* copy = new (std::nothrow) ItemIDList(*items.at(i));
        if (copy && !dropped.append(copy))
            delete copy;
    }
    ArrayHeap<String> names;
    nameMap.splitMultiString(names);
    // The map's names only when each item has one that is a plain file name; else the items
    // keep their own.
    std::vector<String> targets;
    bool named = names.getCount() > 0 && names.getCount() == items.getCount();
    for (int i = 0; named && i < names.getCount(); ++i) {
        String base;
        named = DropRules::fileNameComponent(*names.at(i), false, base);
        if (named)
            targets.push_back(DropRules::freePath(desktop, base));
        // A name without a free path switches the mapped names off for all items. back() is read
        // only while named holds, which means a path was just pushed.
        named = named && !targets.back().isEmpty();
    }
    std::vector<wchar_t> from, to;
    int moved = 0;
    for (int i = 0; i < items.getCount(); ++i) {
        wchar_t buffer[ItemIDList::nameSize] = {0};
        const String source(ItemIDList::concat(parent, *items.at(i)).getPath(buffer));
        if (source.isEmpty())
            continue;
        // The room's own icons dragged back in lie on the desktop already.
        const wchar_t* slash = wcsrchr(source.getText(), L'\\');
        // Compares the folder part, ignoring case: for the desktop C:\Desk the last backslash of
        // C:\Desk\a.txt is at index 7, the desktop's length. With mapped names the item is moved
        // even so, since its name may change.
        if (!named && slash && int(slash - source.getText()) == desktop.getLength() &&
            _wcsnicmp(source.getText(), desktop.getText(), size_t(desktop.getLength())) == 0)
            continue;
        // Each item gets its own target (Wine's move refuses several files into one folder),
        // never one that exists.
        const String target = named ? targets[size_t(i)] : DropRules::freePath(desktop, source.getFileName());
        // An item is skipped before either list grows, because the shell pairs sources and targets
        // by position.
        if (target.isEmpty())
            continue;
        appendPath(from, source);
        appendPath(to, target);
        ++moved;
    }
    if (moved == 0)
        return;
    // The closing zeros go in before data() is taken, since push_back may move the buffer.
    from.push_back(0);
    to.push_back(0);
    SHFILEOPSTRUCTW operation = {};
    operation.hwnd = window;
    operation.wFunc = FO_MOVE;
    operation.pFrom = from.data();
    // FOF_MULTIDESTFILES makes pTo one target for each source; without it the shell would expect a
    // single destination.
    operation.fFlags = FOF_ALLOWUNDO | FOF_MULTIDESTFILES;
    operation.pTo = to.data();
    // A zero result is not enough: a move that the user cancelled partway shows in
    // fAnyOperationsAborted.
    if (SHFileOperationW(&operation) != 0 || operation.fAnyOperationsAborted)
        DebugLog::write(L"Drop: the dropped items were not all moved\r\n");
}

void Drop::makeShortcut(const FILEDESCRIPTORW& descriptor, const String& url)
{
    String name;
    if (!DropRules::fileNameComponent(String(descriptor.cFileName), false, name))
        return;
    const String path = DropRules::freePath(WinShell::getFolderPath(CSIDL_DESKTOPDIRECTORY), name);
    if (path.isEmpty())
        return;
    InternetShortcut shortcut(url.getText(), L"", L"", -1);
    shortcut.save(path.getText());
}

void Drop::copyPicture(ArrayHeap<FILEDESCRIPTORW>& descriptors, const String& url)
{
    String name;
    // A single descriptor names the picture. With none or several the name comes from the address,
    // and the flag tells fileNameComponent which of the two it gets.
    const bool described = descriptors.getCount() == 1;
    if (!DropRules::fileNameComponent(described ? String(descriptors.at(0)->cFileName) : url, !described, name))
        return;
    FileArray* content = DropRules::fetchPicture(url);
    if (!content)
        return;
    DropRules::saveAsNewFile(*content, WinShell::getFolderPath(CSIDL_DESKTOPDIRECTORY), name);
    // The fetched content belongs to this method, so it is closed and deleted whether or not the
    // save worked.
    content->close();
    delete content;
}

bool Drop::takeDroppedItem(const ItemIDList& item)
{
    for (SCList<ItemIDList>::Node* node = dropped.getHead(); node; node = node->next)
        if (ItemIDList::isEqual(*node->element, item)) {
            // Only the first match goes, so an item dropped twice is recognised twice. The loop
            // must end here, as node may not be used after its removal.
            node->remove(true);
            return true;
        }
    return false;
}
