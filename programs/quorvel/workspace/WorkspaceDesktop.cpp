// The workspace's desktop items: the enumeration into icons, the shell's notifications, the
// periodic settings and clipboard check, dropped themes and the registry's one-time move to
// UTF-16 values.
#include "workspace/Workspace.h"

#include "workspace/Drop.h"
#include "workspace/Icon.h"

#include "core/ArrayHeap.h"
#include "platform/Clipboard.h"
#include "platform/ShellServices.h"

#include <mmsystem.h>
#include <shlobj.h>
#include <string.h>

namespace {

// The special items: their index in the shell's table and their kind.
struct SpecialItem
{
    // Passed to WinShell::specialFolderClsid to get the class id that is compared; index 2 has no
    // entry in the table below.
    int index;
    int kind;
};
// Several indexes may share one kind: 7, 8 and 9 all give the Control Panel's. itemKind takes the
// first entry whose class id matches. kindOfAbsolute in WorkspaceInput.cpp keeps the same pairs,
// so a change here belongs there too.
const SpecialItem specialItems[] = {{0, Workspace::kindComputer},      {1, Workspace::kindRecycleBin},
                                    {3, Workspace::kindBrowser},       {4, Workspace::kindNetworkPlaces},
                                    {5, Workspace::kindDocuments},     {6, Workspace::kindNetwork},
                                    {7, Workspace::kindControlPanel},  {8, Workspace::kindControlPanel},
                                    {9, Workspace::kindControlPanel},
                                    {10, Workspace::kindUserFiles}};

// The kinds of the eight desktop-icon flags, in the flags' order; the Recycle Bin's never
// shows as an icon (the wastebasket stands for it).
const int flagKinds[8] = {Workspace::kindComputer,      0,
                          Workspace::kindDocuments,     Workspace::kindNetworkPlaces,
                          Workspace::kindUserFiles,     Workspace::kindControlPanel,
                          Workspace::kindNetwork,       Workspace::kindBrowser};

bool showsHiddenFiles()
{
    SHELLFLAGSTATE state;
    // Zeroed first, so the answer is false should the shell leave the state unfilled.
    memset(&state, 0, sizeof state);
    SHGetSettings(&state, SSF_SHOWALLOBJECTS);
    return state.fShowAllObjects != 0;
}

// The theme file's first bytes are the theme header.
bool hasThemeHeader(const String& path)
{
    HANDLE file = CreateFileW(path.getText(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    char header[4] = {0};
    DWORD read = 0;
    // All four bytes must arrive: a three-byte file reads without error but leaves read at 3, and
    // so fails here. The comparison is case-sensitive.
    const bool ok = ReadFile(file, header, 4, &read, nullptr) && read == 4 && memcmp(header, "v1.0", 4) == 0;
    CloseHandle(file);
    return ok;
}

// A value's bytes, at most capacity; -1 when it is missing or larger.
int readValue(HKEY key, const wchar_t* name, void* buffer, DWORD capacity, DWORD* type)
{
    // The registry call takes the buffer's room in size and writes the value's length back. With a
    // capacity of 260, a value of 261 bytes fails and gives -1 instead of a shortened text.
    DWORD size = capacity;
    if (RegQueryValueExW(key, name, nullptr, type, static_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
        return -1;
    return int(size);
}

} // namespace

// Fills just the members that are still empty, so repeated calls keep what is already open. The
// result speaks for the folder alone: desktopPath can still be empty on true, which watchDesktop
// tests for itself.
bool Workspace::openDesktop()
{
    if (desktopFolder.isEmpty())
        desktopFolder.reset();
    if (desktopList.isEmpty())
        desktopList = ItemIDList::fromSpecialFolder(CSIDL_DESKTOP);
    if (desktopPath.isEmpty())
        desktopPath = WinShell::getFolderPath(CSIDL_DESKTOPDIRECTORY);
    return !desktopFolder.isEmpty();
}

int Workspace::visibilityMask() const
{
    // These defaults count when there is no host. Slot 1 is set, but flagKinds holds 0 there, so
    // the mask is then files and folders alone.
    int32_t shown[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    if (host)
        host->systemIcons(shown);
    int mask = kindFolder | kindFile;
    for (int i = 0; i < 8; ++i)
        if (shown[i])
            mask |= flagKinds[i];
    return mask;
}

// Classifies by the shell's description id, and by class id for registered root items. 0 stands
// for failure or an unlisted item; it shares no bit with visibilityMask, so onItem and addIcon
// drop such an item.
int Workspace::itemKind(const ItemIDList& relative) const
{
    SHDESCRIPTIONID description;
    memset(&description, 0, sizeof description);
    if (FAILED(relative.getDescriptionId(description, &desktopFolder)))
        return 0;
    if (description.dwDescriptionId == SHDID_FS_FILE)
        return kindFile;
    if (description.dwDescriptionId == SHDID_FS_DIRECTORY)
        return kindFolder;
    if (description.dwDescriptionId != SHDID_ROOT_REGITEM)
        return 0;
    const String clsid = WinShell::formatGuid(description.clsid);
    for (const SpecialItem& item : specialItems)
        if (_wcsicmp(clsid.getText(), WinShell::specialFolderClsid(item.index)) == 0)
            return item.kind;
    return 0;
}

// A full refresh marks and sweeps: generation goes up, onItem stamps the icons it finds again, and
// the loop below deletes those still carrying an older number. If generation goes from 4 to 5, an
// icon left at 4 has lost its item or its kind is no longer shown. A refresh that isn't full skips
// both the new generation and the sweep.
void Workspace::refresh(bool full, int mode)
{
    ++refreshes;
    // Leaving before generation is raised matters: a sweep without an enumeration would find no
    // icon stamped and delete them all.
    if (!openDesktop())
        return;
    if (full)
        ++generation;
    TakenInPoint::instance().restartStack();
    desktopFolder.enumerate(*this, ShellFolder::itemFlags(showsHiddenFiles()), &mode, full ? 1 : 0);
    if (!full)
        return;
    // The index moves on only past an entry that stays. Detaching and deleting an icon must take
    // it out of the list, after which the next entry sits at the same index.
    for (size_t i = 0; i < icons.size();) {
        QVEntity* object = icons[i];
        if (!object->isIcon()) {
            ++i;
            continue;
        }
        Icon* icon = static_cast<Icon*>(object);
        if (icon->generation != generation) {
            icon->detach();
            delete icon;
            continue;
        }
        if (icon->kind == kindFile || icon->kind == kindFolder) {
            icon->rebuildAbsolute();
            icon->updateHiddenState();
            icon->reloadShellIcon();
            icon->requestImage();
            icon->setCaption(0);
        }
        ++i;
    }
}

void Workspace::onItem(ItemIDList& item, void* parameter)
{
    const int mode = parameter ? *static_cast<int*>(parameter) : 2;
    // Without a context the item goes straight to addIcon, with no search for an icon that already
    // shows it.
    if (enumContext) {
        // A kind that has been switched off returns before its icon is stamped, so the sweep in
        // refresh removes that icon.
        if (!(itemKind(item) & visibilityMask()))
            return;
        if (Icon* icon = findIcon(item)) {
            icon->generation = generation;
            icon->setList(item);
            return;
        }
    }
    addIcon(item, mode);
}

// Returns null when no icon is made: the kind is hidden, the name is empty or the program's own
// shortcut, installTheme took the file, or memory ran out. Callers have to accept null as a normal
// result.
Icon* Workspace::addIcon(const ItemIDList& relative, int mode)
{
    const int kind = itemKind(relative);
    if (!(kind & visibilityMask()))
        return nullptr;
    if (kind == kindFile) {
        wchar_t buffer[ItemIDList::nameSize] = {0};
        // The parsing form of the name keeps the extension even when Explorer is set to hide
        // extensions; the comparison with the .lnk name depends on that.
        const String name(desktopFolder.displayNameOf(relative, SHGDN_INFOLDER | SHGDN_FORPARSING, buffer));
        if (name.isEmpty() || _wcsicmp(name.getText(), L"Quorvel.lnk") == 0)
            return nullptr;
        if (installTheme(relative))
            return nullptr;
    }
    if (drop && drop->takeDroppedItem(relative))
        TakenInPoint::instance().requestDrop();
    Icon* icon = new (std::nothrow) Icon(*this, relative, kind, mode);
    return icon;
}

Icon* Workspace::findIcon(const ItemIDList& relative) const
{
    return findIcon(relative, false);
}

// An icon matches by item list or, failing that, by path without regard to case. The flag says
// which form the list has, and so which of the icon's two lists it is compared with. The first
// match in list order wins.
Icon* Workspace::findIcon(const ItemIDList& list, bool absolute) const
{
    // The shell may name a desktop file by its file-system list: the path decides then.
    wchar_t buffer[ItemIDList::nameSize] = {0};
    // A path can be asked for a complete list alone, so a relative one is first joined to the
    // desktop's.
    const ItemIDList full = absolute ? ItemIDList::duplicate(list) : ItemIDList::concat(desktopList, list);
    const String path(full.getPath(buffer));
    for (QVEntity* object : icons) {
        if (!object->isIcon())
            continue;
        Icon* icon = static_cast<Icon*>(object);
        if (ItemIDList::isEqual(absolute ? icon->absoluteList : icon->relativeList, list))
            return icon;
        // Without the test for an empty path, an item that has none would match the first icon
        // that has none either.
        if (!path.isEmpty() && _wcsicmp(icon->path.getText(), path.getText()) == 0)
            return icon;
    }
    return nullptr;
}

// True means that the item is taken: addIcon then makes no icon and update removes the one it has.
// The extension is tested first, so ordinary files are never opened.
bool Workspace::installTheme(const ItemIDList& relative)
{
    wchar_t buffer[ItemIDList::nameSize] = {0};
    const String name(desktopFolder.displayNameOf(relative, SHGDN_INFOLDER | SHGDN_FORPARSING, buffer));
    if (!name.hasExtension(L"theme") && !name.hasExtension(L"tme"))
        return false;
    const ItemIDList absolute = ItemIDList::concat(desktopList, relative);
    WIN32_FIND_DATAW found;
    memset(&found, 0, sizeof found);
    // An empty file is refused for now, as one may be announced before its contents are written.
    // The SHCNE_UPDATEITEM that follows a write brings it back here through update.
    if (FAILED(absolute.getFindData(found)) || found.nFileSizeLow == 0)
        return false;
    wchar_t pathBuffer[ItemIDList::nameSize] = {0};
    const String path(absolute.getPath(pathBuffer));
    // Only the program's own theme files: a Windows ".theme" text file stays an icon.
    if (path.isEmpty() || !hasThemeHeader(path))
        return false;
    if (!host)
        return true;
    const String folder = host->themesFolder();
    const String target = folder.concatText(L"\\").concatString(name.getFileName());
    // The copy flag lets the move cross volumes, which a plain rename cannot do; the replace flag
    // overwrites a theme file of the same name.
    if (!MoveFileExW(path.getText(), target.getText(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        return true;
    // The host is given the bare name: "Blue.tme" becomes "Blue".
    String themeName = name.getFileName();
    themeName.stripExtension();
    if (host->takeTheme(themeName))
        MessageBeep(MB_ICONINFORMATION);
    return true;
}

// Shell notifications and folder-watch changes both end here, so one change may arrive twice and
// the cases have to bear repetition. Icons are looked up by absolute list.
void Workspace::update(const ItemIDList& item, const ItemIDList& renamed, LONG event)
{
    if (!openDesktop())
        return;
    // The shell's lists are absolute: the icons keep theirs relative to the desktop.
    auto relativeOf = [this](const ItemIDList& list) {
        // A list one item longer than the desktop's, and beginning with it, is cut to its last
        // item. With a desktop list of two items, a matching list of three gives its third. Other
        // lists are copied whole.
        const int depth = ItemIDList::countItems(desktopList.getRaw());
        if (ItemIDList::countItems(list.getRaw()) == depth + 1 &&
            ItemIDList::isEqual(list.getPrefix(depth), desktopList))
            return list.getItem(depth);
        return ItemIDList::duplicate(list);
    };
    auto iconOf = [this](const ItemIDList& absolute) { return findIcon(absolute, true); };
    switch (event) {
    case SHCNE_RENAMEITEM:
    case SHCNE_RENAMEFOLDER:
        // A notice that names neither item would only replace icons: the folder watch
        // reports the names.
        if (item.isEmpty() && renamed.isEmpty() && folderWatch.isOpen())
            break;
        // The existing icon is given its new list before the refresh. Otherwise the enumeration
        // would not find it under the new name, and would add a second icon while the sweep
        // deleted the first.
        if (Icon* icon = iconOf(item)) {
            icon->setList(relativeOf(renamed));
            icon->setCaption(0);
            icon->requestImage();
        }
        refresh(true, 2);
        break;
    case SHCNE_CREATE:
    case SHCNE_MKDIR: {
        const ItemIDList relative = relativeOf(item);
        // The second report of the same creation finds the icon here and does nothing.
        if (!findIcon(item, true))
            addIcon(relative, 2);
        break;
    }
    case SHCNE_DELETE:
    case SHCNE_RMDIR:
        if (Icon* icon = iconOf(item)) {
            icon->detach();
            delete icon;
        }
        break;
    case SHCNE_UPDATEDIR:
        refresh(true, 2);
        break;
    case SHCNE_UPDATEITEM:
        if (Icon* icon = iconOf(item)) {
            // The new list comes first, because installTheme is called with the icon's own
            // relative list.
            icon->setList(relativeOf(item));
            if (installTheme(icon->relativeList)) {
                icon->detach();
                // updateHiddenState stands first in the condition so that it runs even while
                // hidden files are shown and the icon stays.
                delete icon;
            } else if (icon->updateHiddenState() && !showsHiddenFiles()) {
                icon->detach();
                delete icon;
            } else {
                icon->requestImage();
                icon->reloadShellIcon();
            }
        }
        if (host)
            host->wakeLoop();
        break;
    case SHCNE_ASSOCCHANGED:
        for (QVEntity* object : icons)
            if (object->isIcon()) {
                static_cast<Icon*>(object)->reloadShellIcon();
                static_cast<Icon*>(object)->requestImage();
            }
        break;
    default:
        break;
    }
}

void Workspace::onShellChange(WPARAM wParam, LPARAM lParam)
{
    ItemIDList first, second;
    LONG event = 0;
    if (WinShell::readChangeNotification(wParam, lParam, first, second, event))
        update(first, second, event);
}

void Workspace::watchDesktop(HWND window)
{
    // An earlier registration is dropped first; its handle would otherwise be overwritten and
    // could no longer be released.
    stopWatching();
    if (!openDesktop())
        return;
    notifyHandle = WinShell::registerChangeNotify(window, messageShellChange, desktopList);
    if (!desktopPath.isEmpty())
        folderWatch.open(desktopPath);
}

void Workspace::stopWatching()
{
    WinShell::deregisterChangeNotify(notifyHandle);
    notifyHandle = 0;
    folderWatch.close();
}

int Workspace::pollFolderWatch()
{
    return folderWatch.isOpen() ? folderWatch.poll(*this) : 0;
}

// Turns a file name from the folder watch into the item lists and event codes that update
// understands. An unlisted action leads to a full reread.
void Workspace::onFolderChange(int action, const String& name)
{
    const String path = desktopPath.concatText(L"\\").concatString(name);
    // A removed or renamed file can no longer be looked up on disk by its old name, so its list is
    // taken from the icon that still shows it.
    auto iconNamed = [this, &name]() -> Icon* {
        for (QVEntity* object : icons) {
            if (!object->isIcon())
                continue;
            Icon* icon = static_cast<Icon*>(object);
            if (_wcsicmp(icon->path.getFileName().getText(), name.getText()) == 0)
                return icon;
        }
        return nullptr;
    };
    switch (action) {
    case FolderWatch::Added:
        update(ItemIDList::fromPath(path), ItemIDList(), SHCNE_CREATE);
        break;
    case FolderWatch::Modified:
        update(ItemIDList::fromPath(path), ItemIDList(), SHCNE_UPDATEITEM);
        break;
    case FolderWatch::Removed:
        if (Icon* icon = iconNamed()) {
            // A copy is needed: update deletes the icon that owns this list while still holding a
            // reference to the argument.
            const ItemIDList gone(icon->absoluteList);
            update(gone, ItemIDList(), SHCNE_DELETE);
        }
        break;
    case FolderWatch::RenamedOld:
        // A rename comes as two actions, with the old list kept in renamedFrom between them.
        // Clearing it first keeps an unfinished earlier pair from being joined to this new name.
        renamedFrom.clear();
        if (Icon* icon = iconNamed())
            renamedFrom = icon->absoluteList;
        break;
    case FolderWatch::RenamedNew: {
        const ItemIDList now = ItemIDList::fromPath(path);
        // Without an old icon the rename counts as a creation, and without a list for the new name
        // as a deletion. With both, the icon is kept and renamed.
        if (renamedFrom.isEmpty())
            update(now, ItemIDList(), SHCNE_CREATE);
        else if (now.isEmpty())
            update(renamedFrom, ItemIDList(), SHCNE_DELETE);
        else
            update(renamedFrom, now, SHCNE_RENAMEITEM);
        renamedFrom.clear();
        break;
    }
    default:
        update(desktopList, ItemIDList(), SHCNE_UPDATEDIR);
        break;
    }
}

int Workspace::periodicCheck(bool forced)
{
    const DWORD now = timeGetTime();
    // The signed difference survives the wrap of the millisecond counter: from 0xFFFFFF00 to
    // 0x00000100 it is 512. The first call passes whatever the clock says.
    if (!forced && checkedOnce && int32_t(now - lastCheck) < int32_t(checkInterval))
        return 1;
    checkedOnce = 1;
    lastCheck = now;
    if (host && host->rereadSystemIcons())
        refresh(true, 2);
    // An effect of 5, copy with link, counts as a copy, and 2 as a move. The tests for a positive
    // value matter because -1 would have all bits set.
    const int effect = Clipboard::readDropEffect();
    ArrayHeap<ItemIDList> items;
    // The effect's bits: copy (a copy may also offer a link), or move alone (a cut).
    const bool copy = effect > 0 && (effect & DROPEFFECT_COPY);
    const bool move = effect > 0 && !copy && (effect & DROPEFFECT_MOVE);
    const bool taken = (copy || move) && Clipboard::readShellItems(items);
    // The items' paths name file-system items however their lists were built.
    std::vector<String> paths;
    for (int i = 0; taken && i < items.getCount(); ++i) {
        wchar_t buffer[ItemIDList::nameSize] = {0};
        // One entry is added per item, even when its path is empty, so that paths and items share
        // their index.
        paths.push_back(String(items.at(i)->getPath(buffer)));
    }
    for (QVEntity* object : icons) {
        if (!object->isIcon())
            continue;
        Icon* icon = static_cast<Icon*>(object);
        int marked = 0;
        for (int i = 0; taken && i < items.getCount() && !marked; ++i)
            marked = ItemIDList::isEqual(*items.at(i), icon->absoluteList) ||
                     (!icon->path.isEmpty() && _wcsicmp(paths[size_t(i)].getText(), icon->path.getText()) == 0);
        // Both marks are rewritten on each check, so icons lose them once the clipboard holds
        // something else.
        icon->cut = marked && move;
        icon->copied = marked && copy;
    }
    if (host && host->loopIsActive())
        saveLayout();
    return 1;
}

int Workspace::iconCount() const
{
    int count = 0;
    for (QVEntity* object : icons)
        count += object->isIcon() ? 1 : 0;
    return count;
}

void Workspace::clearIcons()
{
    // The loop ends because detaching and deleting an object takes it out of icons; the last entry
    // is read anew each time round.
    while (!icons.empty()) {
        QVEntity* object = icons.back();
        object->detach();
        delete object;
    }
}

int Workspace::desktopSignature()
{
    int32_t shown[8] = {0, 1, 0, 0, 0, 0, 0, 0};
    if (host)
        host->systemIcons(shown);
    // Hidden files are counted whatever the user's setting. Twelve items and three flags of value
    // 1 give 15; a folder that can't be opened counts as 0.
    int signature = openDesktop() ? desktopFolder.count(ShellFolder::itemFlags(true), nullptr) : 0;
    for (int i = 0; i < 8; ++i)
        signature += shown[i];
    return signature;
}

void Workspace::enterIcon(QVEntity* icon)
{
    for (QVEntity* object : icons)
        if (object == icon)
            return;
    icons.push_back(icon);
}

// Called when an object leaves, so that neither lastPicked nor the selection keeps a pointer to
// it. One erase is enough, since enterIcon refuses duplicates.
void Workspace::leaveIcon(QVEntity* icon)
{
    if (lastPicked == icon)
        lastPicked = nullptr;
    selection.forget(icon);
    for (size_t i = 0; i < icons.size(); ++i)
        if (icons[i] == icon) {
            icons.erase(icons.begin() + long(i));
            return;
        }
}

void Workspace::migrateAnsiValues(HKEY key)
{
    if (!key)
        return;
    // "Unicode" is kept as 4 bytes, REG_BINARY or REG_DWORD.
    uint8_t flag[4] = {0};
    DWORD type = 0;
    // One nonzero byte among the four is enough to mark the key as converted, and nothing is
    // touched.
    if (readValue(key, L"Unicode", flag, sizeof flag, &type) == 4 && (flag[0] | flag[1] | flag[2] | flag[3]))
        return;
    static const wchar_t* const texts[] = {L"Custom Floor", L"Custom Icon Style", L"Custom Wall", L"Display Device"};
    for (const wchar_t* name : texts) {
        // One byte more than can be read, and zeroed, so a value of 260 bytes without a terminator
        // still ends in one.
        char ansi[261] = {0};
        const int size = readValue(key, name, ansi, 260, &type);
        if (size < 0)
            continue;
        wchar_t wide[260] = {0};
        const int length = int(strnlen(ansi, size_t(size)));
        // At most 259 units are written, which leaves the last one zero. The whole buffer is
        // stored, 520 bytes however short the text.
        if (length)
            MultiByteToWideChar(CP_ACP, 0, ansi, length, wide, 259);
        RegSetValueExW(key, name, 0, REG_BINARY, reinterpret_cast<const BYTE*>(wide), sizeof wide);
    }
    uint32_t count = 0;
    if (readValue(key, L"Icon Count", &count, sizeof count, &type) != 4)
        count = 0;
    // The limit also keeps the value names short: "Icon 007" for 7, and "Icon 9999" at the
    // longest, within the 16 characters of the name buffer.
    if (count > 9999)
        count = 9999;
    const int stateSize = 96;
    for (uint32_t i = 1; i <= count; ++i) {
        wchar_t name[16];
        wsprintfW(name, L"Icon %03i", int(i));
        // Room for the length, a name of up to 256 bytes and the 96 bytes of state: 4 + 256 + 96 =
        // 356. A larger value makes readValue return -1 and is left as it is.
        uint8_t record[356];
        const int size = readValue(key, name, record, sizeof record, &type);
        if (size < 4 + stateSize)
            continue;
        int32_t length = int32_t(uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
                                 uint32_t(record[3]) << 24);
        // The name and the state must lie inside the value.
        if (length < 0 || length > size - 4 - stateSize)
            continue;
        wchar_t wide[256] = {0};
        const int units =
            length ? MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(record + 4), length, wide, 256) : 0;
        uint8_t out[4 + 2 * 256 + stateSize];
        int at = 0;
        // The length is now counted in UTF-16 units, no longer in bytes, and is stored low byte
        // first like the old one.
        for (int b = 0; b < 4; ++b)
            out[at++] = uint8_t(uint32_t(units) >> (8 * b));
        for (int u = 0; u < units; ++u) {
            out[at++] = uint8_t(wide[u] & 0xFF);
            out[at++] = uint8_t(wide[u] >> 8);
        }
        // The state block is copied unchanged but lands further on: after a five-letter name it is
        // read from offset 9 and written at 14.
        memcpy(out + at, record + 4 + length, stateSize);
        at += stateSize;
        RegSetValueExW(key, name, 0, REG_BINARY, out, DWORD(at));
    }
    // The mark is written after all the values, so it never stands on a key whose conversion has
    // not reached the end.
    const uint8_t one[4] = {1, 0, 0, 0};
    RegSetValueExW(key, L"Unicode", 0, REG_BINARY, one, sizeof one);
}
