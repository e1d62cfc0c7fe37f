// One item of a folder model: kind and state, names, selection, opening, renaming, the
// tooltip text and shortcut targets.
#include "items/FolderManager.h"

#include "items/FolderShared.h"
#include "platform/ShellLink.h"
#include "platform/ShellServices.h"

#include <shlobj.h>
#include <wchar.h>

namespace {

// Compares whole values, not bits: although the kinds in use look like flags, a combined value
// such as 1 | 4 = 5 matches neither 1 nor 4.
bool kindIn(int kind, std::initializer_list<int> kinds)
{
    for (int k : kinds) {
        if (kind == k)
            return true;
    }
    return false;
}

// Kinds that open as a folder of the program.
bool opensAsFolder(int kind)
{
    return kindIn(kind, {1, 4, 16, 32, 64, 512, 0x2000, 0x4000, 0x8000, 0x10000, 0x20000, 0x80000});
}

// Day, month, year, hour and minute of a time in local time.
SYSTEMTIME localTime(const FILETIME& time)
{
    FILETIME local;
    SYSTEMTIME parts;
    // If the conversion fails, the zeroed parts are returned, so the tooltip shows 0.0.0 0:0
    // rather than leftover stack contents.
    memset(&parts, 0, sizeof parts);
    if (FileTimeToLocalFileTime(&time, &local))
        FileTimeToSystemTime(&local, &parts);
    return parts;
}

} // namespace

// Resolves a shortcut item to its target's absolute id list, path and kind. When no id list can be
// read, kind stays 0 and path stays empty, a result that opensAsFolder rejects, so open falls
// through to the plain opening.
FolderManager::LinkTarget::LinkTarget(const Item& item) : kind(0)
{
    path[0] = 0;
    wchar_t file[ItemIDList::nameSize];
    item.getParsingName(file);
    IShellLinkW* link = nullptr;
    WinShell::createShellLink(&link);
    WinShell::loadShortcut(&link, String(file));
    LPITEMIDLIST raw = WinShell::getShortcutIdList(&link);
    if (link)
        link->Release();
    if (!raw)
        return;
    targetId = ItemIDList::fromRaw(raw);
    ItemIDList::freeRaw(&raw);
    ShellFolder desktop;
    // targetId is absolute, so it is named through a ShellFolder that is bound to nothing and not
    // through the folder that holds the shortcut.
    desktop.displayNameOf(targetId, SHGDN_FORPARSING, path);
    kind = classifyFolder ? classifyFolder(targetId, nullptr) : 0;
}

// The id and manager are set in the initializer list because getFullId needs both in the body.
// Classification takes the absolute list, while the attribute query takes the child id relative to
// the manager's folder. System items skip that query and start with neither the shortcut nor the
// hidden bit.
FolderManager::Item::Item(FolderManager* manager, const ItemIDList& child)
    : kind(0), state(0), id(child), manager(manager)
{
    ItemIDList full;
    getFullId(full);
    kind = classifyFolder ? classifyFolder(full, &manager->shellFolder) : 0;
    if (!isSystemItem()) {
        ULONG attributes = manager->shellFolder.getAttributesOf(id, SFGAO_LINK | SFGAO_HIDDEN);
        if (attributes & SFGAO_LINK)
            state |= StateShortcut;
        if (attributes & SFGAO_HIDDEN)
            state |= StateHidden;
    }
    cacheNames();
}

FolderManager::Item::~Item()
{
    id.clear();
}

// Fetches the three names once, so that sorting, searching and tooltips need no further shell
// calls. The buffer is emptied before each request so that the text of one name can't be left over
// for the next. It must run again whenever id changes, as setId does.
void FolderManager::Item::cacheNames()
{
    wchar_t name[ItemIDList::nameSize];
    const ShellFolder& folder = manager->shellFolder;
    name[0] = 0;
    displayName = folder.displayNameOf(id, SHGDN_NORMAL, name);
    name[0] = 0;
    parsingName = folder.displayNameOf(id, SHGDN_FORPARSING, name);
    name[0] = 0;
    inFolderName = folder.displayNameOf(id, SHGDN_INFOLDER | SHGDN_FORPARSING, name);
}

void FolderManager::Item::onIconLoaded()
{
    if (FolderWindow* window = manager->getWindow())
        window->wake();
}

void FolderManager::Item::applyThumbnail()
{
    FileImageManager::Data::applyThumbnail();
    if (FolderWindow* window = manager->getWindow())
        window->wake();
}

void FolderManager::Item::setId(const ItemIDList& newId)
{
    id = newId;
    cacheNames();
}

// An item of the desktop has an id that already starts at the root, so it is absolute by itself.
// In any other folder the id is relative and is joined to the folder's current list, so the result
// follows a change of folderId.
void FolderManager::Item::getFullId(ItemIDList& out) const
{
    out = manager->boundToDesktop ? ItemIDList(id) : ItemIDList::concat(manager->folderId, id);
}

// The buffer must have room for nameSize characters even for a short name, because wcsncpy fills
// the unused rest with zeros. It writes no terminator when the text is too long, hence the
// explicit one in the last place.
const wchar_t* FolderManager::Item::getDisplayName(wchar_t* buffer) const
{
    wcsncpy(buffer, displayName.getText(), ItemIDList::nameSize - 1);
    buffer[ItemIDList::nameSize - 1] = 0;
    return buffer;
}

const wchar_t* FolderManager::Item::getParsingName(wchar_t* buffer) const
{
    wcsncpy(buffer, parsingName.getText(), ItemIDList::nameSize - 1);
    buffer[ItemIDList::nameSize - 1] = 0;
    return buffer;
}

// An exact, case-sensitive match with the in-folder parsing name. findItemIndex asks the shell for
// its text with the same flags as cacheNames, which makes the two comparable.
bool FolderManager::Item::hasName(const wchar_t* text) const
{
    return wcscmp(inFolderName.getText(), text) == 0;
}

// ---- Selection and hovering.

void FolderManager::Item::setSelected(bool flag, bool remember)
{
    bool was = isSelected();
    setStateBit(StateSelected, flag);
    if (was != flag)
        onSelectedChanged();
    if (flag && remember)
        manager->currentHistory().selectedId = id;
}

int FolderManager::Item::select(const PointerContext* /*pointer*/, bool keepOthers)
{
    if (!isHovered())
        return 0;
    // Clicking an item that is already part of a selection leaves the whole selection as it is.
    // Only a selection that replaces the others is remembered in the history, since remember is
    // passed as !keepOthers.
    if (isSelected())
        keepOthers = true;
    setSelected(true, !keepOthers);
    if (!keepOthers) {
        for (int i = 0; i < manager->itemCount; ++i) {
            Item* other = manager->items.getData()[i];
            if (other != this)
                other->setSelected(false, true);
        }
    }
    return 1;
}

int FolderManager::Item::onRightClick()
{
    if (!isHovered())
        return 0;
    manager->showItemMenu(this);
    return 1;
}

void FolderManager::Item::setHovered(const PointerContext* pointer, bool given, bool hovered)
{
    // The hit test runs only when the caller neither fixes the answer with given nor already
    // passes true. A caller that sets given may therefore pass a null pointer, as rightPressOnBody
    // does.
    if (!given && !hovered)
        hovered = hitTest(pointer);
    bool was = isHovered();
    setStateBit(StateHovered, hovered);
    if (was != hovered)
        onHoverChanged();
    // The tooltip is requested on every call while hovered, not just on entering, unlike the
    // change callback above.
    if (hovered) {
        if (FolderWindow* window = manager->getWindow())
            window->showTooltip(this);
    }
}

int FolderManager::Item::onClick(const PointerContext* pointer)
{
    if (!isHovered())
        return 0;
    select(pointer, isSelected());
    return 1;
}

void FolderManager::Item::showMenu()
{
    manager->showItemMenu(this);
}

void FolderManager::Item::openSelected()
{
    manager->openSelected();
}

bool FolderManager::Item::refreshHidden()
{
    if (isSystemItem())
        return false;
    // SFGAO_VALIDATE makes the shell check the item again instead of answering from cached
    // information, so a hidden attribute changed on disk is noticed.
    ULONG attributes = manager->shellFolder.getAttributesOf(id, SFGAO_VALIDATE | SFGAO_HIDDEN);
    bool was = (state & StateHidden) != 0, now = (attributes & SFGAO_HIDDEN) != 0;
    setStateBit(StateHidden, now);
    return was != now;
}

// ---- Opening.

int FolderManager::Item::open()
{
    if (!isSelected())
        return 0;
    FolderWindow* window = manager->getWindow();
    if (!window || !window->opensFoldersInSpaces()) {
        manager->openSelected();
        return 1;
    }
    ItemIDList full;
    if (opensAsFolder(kind)) {
        getFullId(full);
        // Passing this is possible because navigateTo does not rebuild the list itself: it sets
        // the changed mark, and updateIfChanged deletes and reloads the items later.
        manager->navigateTo(full, true, this);
        WinShell::playEventSound(L"Navigating");
        return 1;
    }
    if (kind == KindFile && (state & StateShortcut)) {
        LinkTarget target(*this);
        if (opensAsFolder(target.kind)) {
            manager->navigateTo(target.targetId, true, this);
            WinShell::playEventSound(L"Navigating");
            return 1;
        }
    }
    manager->openSelected();
    return 1;
}

// Returns 1 for a folder to navigate to, 2 for a program to run and 0 for neither, in which case
// the outputs stay untouched. Either output may be null. It accepts fewer kinds than
// opensAsFolder.
int FolderManager::Item::getNavigationTarget(ItemIDList* outId, String* outPath)
{
    auto give = [&](const ItemIDList& target, const wchar_t* path, int result) {
        if (outId)
            *outId = target;
        if (outPath)
            *outPath = path;
        return result;
    };
    ItemIDList full;
    getFullId(full);
    if (kindIn(kind, {1, 16, 64, 0x8000}))
        return give(full, parsingName.getText(), 1);
    if (kind != KindFile)
        return 0;
    if (state & StateShortcut) {
        LinkTarget target(*this);
        if (kindIn(target.kind, {1, 16, 64, 0x8000}))
            return give(target.targetId, target.path, 1);
        // For a shortcut to a program the result is the shortcut itself, not its target, whereas a
        // shortcut to a folder gives the target.
        if (target.kind == KindFile && String(target.path).hasExtension(L"exe"))
            return give(full, parsingName.getText(), 2);
    }
    if (parsingName.hasExtension(L"exe"))
        return give(full, parsingName.getText(), 2);
    return 0;
}

// ---- Renaming.

bool FolderManager::Item::isValidFileName(const wchar_t* name)
{
    size_t length = name ? wcslen(name) : 0;
    if (length == 0 || length >= size_t(ItemIDList::nameSize))
        return false;
    if (wcscmp(name, L".") == 0 || wcscmp(name, L"..") == 0)
        return false;
    for (size_t i = 0; i < length; ++i) {
        if (name[i] < 32 || wcschr(L"\\/:*?\"<>|", name[i]))
            return false;
    }
    return name[length - 1] != L'.' && name[length - 1] != L' ';
}

// Renames on disk only; the item's id and cached names change later through setId. For
// C:\docs\a.txt with extensions hidden, the new name b gives C:\docs, then \b, then the kept .txt.
// A parsing name without a separator can't be renamed this way, and an unchanged path counts as
// success without calling the shell.
bool FolderManager::Item::rename(const String& newName)
{
    if (!isValidFileName(newName.getText()))
        return false;
    String oldPath(parsingName);
    const wchar_t* separator = oldPath.findLastSeparator();
    if (!separator)
        return false;
    int folderLength = int(separator - oldPath.getText());
    String newPath = String(oldPath).substring(folderLength, 0, false);
    newPath.addText(L"\\").append(newName);
    newPath.append(keptExtension(oldPath.getFileName()));
    if (wcscmp(newPath.getText(), oldPath.getText()) == 0)
        return true;
    // Both paths double-zero-terminated.
    String from(oldPath), to(newPath);
    // The added bar is only a placeholder that makes the string one character longer. It is
    // overwritten with a zero, which together with the string's own terminator ends the list of
    // names that SHFileOperation expects.
    from.addText(L"|");
    to.addText(L"|");
    *from.charAt(from.getLength() - 1) = 0;
    *to.charAt(to.getLength() - 1) = 0;
    SHFILEOPSTRUCTW operation;
    memset(&operation, 0, sizeof operation);
    FolderWindow* window = manager->getWindow();
    operation.hwnd = window ? window->getHandle() : nullptr;
    operation.wFunc = FO_RENAME;
    operation.pFrom = from.getText();
    operation.pTo = to.getText();
    operation.fFlags = FOF_SILENT | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR;
    // The call can return 0 although an operation was aborted, so both results are needed to
    // report success.
    return fileOperation(&operation) == 0 && !operation.fAnyOperationsAborted;
}

// The extension that the user doesn't get to edit: for files, .lnk and .url in any case, and every
// extension while the window hides them. The lowercase copy serves the comparison only; "A.TXT"
// gives back ".TXT" as written.
String FolderManager::Item::keptExtension(const String& fileName) const
{
    const wchar_t* dot = wcsrchr(fileName.getText(), L'.');
    if (!dot || kind != KindFile)
        return String();
    String extension(dot);
    extension.toLower();
    const bool special = wcscmp(extension.getText(), L".lnk") == 0 || wcscmp(extension.getText(), L".url") == 0;
    return special || !FolderShared::showsExtensions(manager->getWindow()) ? String(dot) : String();
}

void FolderManager::Item::getRenameTexts(String& current, String& title, String& label)
{
    // The name as rename takes it: a file's name without the extension that rename keeps, so
    // that an unchanged name renames nothing (the shell's display name may show it).
    current = displayName;
    if (kind == KindFile) {
        const String fileName = String(parsingName).getFileName();
        const int kept = keptExtension(fileName).getLength();
        // For "notes.txt" with .txt kept, 9 - 4 = 5 characters remain, "notes". If the kept part
        // is the whole name, as with ".profile", nothing would remain, so the display name stays.
        if (fileName.getLength() > kept)
            current = String(fileName).substring(fileName.getLength() - kept, 0, false);
    }
    title = FolderShared::languageText(L"RenameDlg");
    label = FolderShared::languageText(L"RenameEdit").concatText(L":");
}

void FolderManager::Item::applyRename(const String& newName)
{
    rename(newName);
}

// ---- Tooltip.

void FolderManager::Item::getTooltipText(String& text)
{
    text = String();
    if (manager->dragging) {
        text = FolderShared::formatOneText(FolderShared::languageText(L"MoveTo"), displayName.getText());
        return;
    }
    if (kind != KindFolder && kind != KindFile)
        return;
    uint64_t size = getSize();
    String prefix;
    // The flag shares the number with the size, so it must be cleared before scaling or the number
    // shown would be wrong.
    if (size & sizeAtLeast) {
        size &= ~sizeAtLeast;
        prefix = FolderShared::languageText(L"LargerThan").concatText(L" ");
    }
    int number;
    const wchar_t* unit;
    // Each limit still belongs to the smaller unit and division drops the fraction: 1024 is "1024
    // Bytes", 1025 is "1 KB" and 5000000 is "4 MB".
    if (size <= 1024) {
        number = int(size);
        unit = L"Bytes";
    } else if (size <= 1048576) {
        number = int(size / 1024);
        unit = L"KB";
    } else if (size <= 1073741824) {
        number = int(size / 1048576);
        unit = L"MB";
    } else {
        number = int(size / 1073741824);
        unit = L"GB";
    }
    String format;
    if (kind == KindFolder) {
        SYSTEMTIME t = localTime(getCreationTime());
        // The translated words become part of a format string, so their percent signs are escaped.
        // The display name goes in as an argument and needs no escaping.
        format = FolderShared::escapePercent(FolderShared::languageText(L"DateCreated"));
        format.addText(L": %i.%i.%i %i:%i\r\n")
            .append(FolderShared::escapePercent(FolderShared::languageText(L"Size")))
            .addText(L": %s%i %s\r\n");
        text.format(format.getText(), t.wDay, t.wMonth, t.wYear, t.wHour, t.wMinute, prefix.getText(), number,
                    unit);
    } else {
        SYSTEMTIME t = localTime(getLastWriteTime());
        format = L"%s\r\n";
        format.append(FolderShared::escapePercent(FolderShared::languageText(L"Size")))
            .addText(L": %i %s\r\n")
            .append(FolderShared::escapePercent(FolderShared::languageText(L"DateModified")))
            .addText(L": %i.%i.%i %i:%i");
        text.format(format.getText(), displayName.getText(), number, unit, t.wDay, t.wMonth, t.wYear, t.wHour,
                    t.wMinute);
    }
}
