// The icon of one desktop item: its lists, names, caption text, rename, hidden state, drop
// action, pick events and menu.
#include "workspace/Icon.h"
#include "workspace/TutorialHooks.h"

#include "workspace/Workspace.h"

#include "platform/Registry.h"
#include "platform/ShellFolder.h"
#include "platform/ShellLink.h"

#include <shellapi.h>
#include <shlobj.h>
#include <wchar.h>

#include <algorithm>

// Turns one desktop item into an object of the room: it derives the item's lists and names,
// decides what a drop on it does, renames its file and answers clicks. The relative list is the
// source. setList joins it to the desktop's list, and the path, caption, link state and drop
// action follow from the two, so the list must be set before the rest is asked. Construction ends
// by entering the workspace, and destruction clears the shared pointers that still name the icon.
// A rename is reported to the workspace so that the existing icon follows its file.
int Icon::renameOperations = 0;
// Plain pointers without ownership: the constructor appends the icon and the destructor erases it.
std::vector<Icon*> Icon::icons;

namespace {

// The lower-cased text after the last dot of the last component; empty without one.
String extensionOf(const String& name)
{
    const wchar_t* text = name.getText();
    const wchar_t* slash = wcsrchr(text, L'\\');
    // The search starts after the last backslash, so a dot in a folder's name does not count:
    // "C:\a.b\readme" gives an empty text, "C:\a.b\Readme.TXT" gives "txt".
    const wchar_t* dot = wcsrchr(slash ? slash + 1 : text, L'.');
    String extension(dot ? dot + 1 : L"");
    extension.toLower();
    return extension;
}

// A name the shell may take as one file-name component.
// A device's name ("CON", "com1", "nul.txt"): the name before its first "." is one of them.
bool isDeviceName(const wchar_t* text)
{
    static const wchar_t* const devices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    const wchar_t* dot = wcschr(text, L'.');
    // Only the part before the first dot is compared: "nul.txt" has a stem of 3 and matches NUL,
    // while "console" has a stem of 7 and matches nothing.
    const size_t stem = dot ? size_t(dot - text) : wcslen(text);
    for (const wchar_t* device : devices)
        if (stem == wcslen(device) && _wcsnicmp(text, device, stem) == 0)
            return true;
    // The numbered devices need a stem of exactly 4, which is tested first so that text[3] lies
    // inside the name. "com1" is refused, "com0" and "com10" pass.
    return stem == 4 && (_wcsnicmp(text, L"COM", 3) == 0 || _wcsnicmp(text, L"LPT", 3) == 0) && text[3] >= L'1' &&
           text[3] <= L'9';
}

bool isOneComponent(const String& name)
{
    const wchar_t* text = name.getText();
    const size_t length = wcslen(text);
    if (length == 0 || wcscmp(text, L".") == 0 || wcscmp(text, L"..") == 0 || isDeviceName(text))
        return false;
    for (size_t i = 0; i < length; ++i)
        if (text[i] < 32 || wcschr(L"\\/:*?\"<>|", text[i]))
            return false;
    // Windows drops a trailing space or dot from a file name, so the file would end up under
    // another name than the one asked for. The empty name was refused above, so length - 1 is a
    // valid index.
    return text[length - 1] != L' ' && text[length - 1] != L'.';
}

// The first n units of text.
String prefix(const wchar_t* text, ptrdiff_t n)
{
    String result;
    result.assignCounted(int(n), text);
    return result;
}

// The comparison is case-sensitive, which suits the lower-cased result of extensionOf: pass b in
// lower case.
bool same(const String& a, const wchar_t* b)
{
    return wcscmp(a.getText(), b) == 0;
}

// True for folders as well as files, since either one occupies the name.
bool exists(const String& path)
{
    return GetFileAttributesW(path.getText()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

Icon::Icon(Workspace& owner, const ItemIDList& relative, int itemKind, int mode)
    : WidgetEntity(owner.getScene(), 1), workspace(owner), shellIconIndex(-1), generation(owner.getGeneration()),
      kind(itemKind), captionMode(0), captionShown(1), captionForced(0), cut(0), copied(0), hiddenItem(0), link(0),
      tint(Color::fromARGB(0xFFFFFFFFu)), refreshMark(0), refreshPhase(float(rand() % 10000) / 10000.0f),
      jobHandle(0), fileStamp(0), captionOpacity(0), part(nullptr), caption(nullptr)
{
    setScaleLimits(0.5f, 2.0f);
    // Comes before everything that reads relativeList, absoluteList or path; the link test below
    // needs both the list and the path.
    setList(relative);
    fileStamp = getFileStamp();
    if (kind == 1 || kind == 2) {
        const ULONG attributes =
            workspace.getDesktopFolder().getAttributesOf(relativeList, SFGAO_LINK | SFGAO_HIDDEN);
        link = (attributes & SFGAO_LINK) ? 1 : 0;
        // A .lnk file is a link even where the shell does not say so.
        if (!link && kind == 2 && same(extensionOf(path), L"lnk"))
            link = 1;
    }
    // For a hidden file this already calls refreshMaterial, before createDrawing has run and while
    // part is still null. The refreshMaterial call near the end repeats it with the drawing in
    // place.
    updateHiddenState();
    icons.push_back(this);
    mainPiece = collision.addGeometry(this, nullptr)->element;
    mainPiece->setBox(vec3d(), vec3d(), tileSize);
    mainPiece->setMaterial(1);
    createDrawing();
    loadShellIcon();
    bool placed = false;
    // Placing, the body and the shadow need a physics simulator. With a view but no simulator the
    // icon stays hidden, and its caption widget is told that it was not placed.
    if (manager && manager->physics && manager->physics->getSimulator()) {
        place(mode);
        createBody(true);
        setShadow(true, 2, false);
        placed = true;
    } else if (manager && manager->view) {
        hidden = 1;
    }
    // captionMode starts at 0, so mode 1 passes setCaption's test for an unchanged mode and the
    // name is really built.
    setCaption(1);
    if (caption)
        showCaptionWidget(placed);
    if ((kind == 1 && thumbFolders) || (kind == 2 && thumbFiles))
        image.fetch(relativeList, stampTime(), true, false, relativeList, path);
    // Without thumbnail data the stamp goes back to 0 before the image is requested, so it no
    // longer carries the file's current value.
    if (!image.getData()) {
        fileStamp = 0;
        requestImage();
    }
    if (manager && manager->view)
        update();
    refreshMaterial();
    if (workspace.host)
        workspace.host->wakeLoop();
    // Last, so the workspace receives an icon whose lists, caption and material are already set
    // up. Called from a constructor, this runs Icon's own attach even if a class derives from it.
    attach();
}

Icon::~Icon()
{
    if (TutorialHooks::current)
        TutorialHooks::current->onIconRemoved(this);
    // The job is taken off the list before the members go, as the list would otherwise keep a job
    // for a destroyed icon. jobs may be null.
    if (jobHandle && jobs)
        jobs->remove(jobHandle);
    jobHandle = 0;
    // The grab state outlives the icons, so a hover target or held object that is this icon must
    // be cleared here; otherwise the next drag step would use a dangling pointer. The same holds
    // for the workspace's lastPicked.
    if (static_cast<QVEntity*>(GrabEntity::state.hoverTarget) == this)
        GrabEntity::state.hoverTarget = nullptr;
    if (GrabEntity::state.held == this)
        GrabEntity::state.held = nullptr;
    if (workspace.lastPicked == this)
        workspace.lastPicked = nullptr;
    icons.erase(std::remove(icons.begin(), icons.end(), this), icons.end());
    destroyCaption();
    if (workspace.host)
        workspace.host->wakeLoop();
}

void Icon::attach()
{
    workspace.enterIcon(this);
}

void Icon::detach()
{
    workspace.leaveIcon(this);
}

QVEntity* Icon::setSelected(bool on)
{
    // Compared before the base class stores the new flag; afterwards the two would be equal and
    // the caption's look would not be updated.
    const bool changed = (selected != 0) != on;
    WidgetEntity::setSelected(on);
    if (changed)
        updateCaptionLook();
    return this;
}

void Icon::updateShadow(bool wanted, const vec3d& lightDirection)
{
    QVEntity::updateShadow(wanted ? 1 : 0, lightDirection);
}

// ---- Lists and names

void Icon::setList(const ItemIDList& list)
{
    relativeList.assign(list);
    absoluteList = ItemIDList::concat(workspace.getDesktopList(), relativeList);
    // For kinds other than 1 and 2, path receives the item's display name and not a file-system
    // path, because getPath falls back to getItemName.
    path = getPath();
}

void Icon::rebuildAbsolute()
{
    // The reparse works on a copy, so relativeList stays as it was. When it fails on a non-empty
    // desktop folder the old absolute list is kept, and path is then read again from that list.
    ItemIDList check(relativeList);
    if (check.reparse(workspace.getDesktopFolder()) || workspace.getDesktopFolder().isEmpty())
        absoluteList = ItemIDList::concat(workspace.getDesktopList(), relativeList);
    path = getPath();
}

String Icon::getPath() const
{
    if (kind != 1 && kind != 2)
        return getItemName();
    wchar_t buffer[ItemIDList::nameSize] = {0};
    return String(absoluteList.getPath(buffer));
}

String Icon::getItemName() const
{
    wchar_t buffer[ItemIDList::nameSize] = {0};
    // A plain item gives its parsing name inside the folder, which keeps the extension even when
    // Explorer hides it. getCaptionName relies on this to decide about the extension itself.
    const DWORD flags = (kind == 1 || kind == 2) ? (SHGDN_INFOLDER | SHGDN_FORPARSING) : SHGDN_NORMAL;
    const wchar_t* text = workspace.getDesktopFolder().displayNameOf(relativeList, flags, buffer);
    // A shell folder without a file-system path (Wine's documents) parses as "::{...}": the
    // caption takes its normal name.
    if ((kind == 1 || kind == 2) && text && wcsncmp(text, L"::", 2) == 0)
        text = workspace.getDesktopFolder().displayNameOf(relativeList, SHGDN_INFOLDER, buffer);
    // Some shells answer a system item's normal name with its parsing name ("::{...}").
    if (kind != 1 && kind != 2 && text && wcsncmp(text, L"::", 2) == 0) {
        // The fallbacks run in order: the shell's file information, then the list of the kind
        // itself. A result that is empty or again starts with "::" is passed over, and if both
        // fail the parsing name is returned after all.
        SHFILEINFOW info = {};
        if (absoluteList.getFileInfo(SHGFI_DISPLAYNAME, info) && info.szDisplayName[0] &&
            wcsncmp(info.szDisplayName, L"::", 2) != 0)
            return String(info.szDisplayName);
        // The name of the kind's own list, parsed from its class identifier.
        const ItemIDList& special = getSpecialItemList(kind);
        const wchar_t* named = special.isEmpty() ? nullptr : special.getDisplayName(buffer, SHGDN_NORMAL);
        if (named && named[0] && wcsncmp(named, L"::", 2) != 0)
            return String(named);
    }
    return String(text ? text : L"");
}

const wchar_t* Icon::explorerSettingsKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Advanced";

bool Icon::showsExtensions()
{
    // Hidden is the default, and it stands when the key is absent, the value is absent or the
    // value is not a DWORD. The query may have written into hide before the type is checked, hence
    // the reset to 1.
    DWORD hide = 1;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, explorerSettingsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        DWORD size = sizeof hide, type = 0;
        if (RegQueryValueExW(key, L"HideFileExt", nullptr, &type, reinterpret_cast<BYTE*>(&hide), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD)
            hide = 1;
        RegCloseKey(key);
    }
    return hide == 0;
}

String Icon::getCaptionName() const
{
    const String n = getItemName();
    if (n.isEmpty() || kind != 2)
        return n;
    const String e = extensionOf(n);
    // Links lose their extension even where extensions are shown: "mail.lnk" is captioned "mail"
    // either way, while "report.txt" becomes "report" only when they are hidden.
    if (e.isEmpty() || (showsExtensions() && !same(e, L"lnk") && !same(e, L"url")))
        return n;
    const wchar_t* text = n.getText();
    // Cut from the original text, because extensionOf returns a lower-cased copy. The dot is
    // certain to be found, as the extension was not empty.
    return prefix(text, wcsrchr(text, L'.') - text);
}

String Icon::getPileName() const
{
    const PileLink* pile = PileLink::inPile(const_cast<Icon*>(this)) ? &pileLink : nullptr;
    return pile ? pile->name : String();
}

void Icon::setCaption(int mode)
{
    // Asking for the mode already in use does nothing, so after a change of the item's name pass 0
    // to have the text built again.
    if (mode != 0 && mode == captionMode)
        return;
    if (mode != 0)
        captionMode = mode;
    name = captionMode == 2 ? getPileName() : getCaptionName();
    setCaptionText();
}

bool Icon::rename(const String& newName)
{
    if (!isOneComponent(newName))
        return false;
    const String old = getPath();
    const wchar_t* slash = wcsrchr(old.getText(), L'\\');
    // System items are refused by their kind, as their path is a display name and not a place on
    // disk.
    if (old.isEmpty() || !slash || (kind != 1 && kind != 2))
        return false;
    const String folder = prefix(old.getText(), slash - old.getText());
    String base(newName);
    const String e = extensionOf(old);
    if (!e.isEmpty() && kind == 2 && (!showsExtensions() || same(e, L"lnk") || same(e, L"url")))
        base = base.concatChar(L'.').concatString(e);
    String target = folder.concatChar(L'\\').concatString(base);
    // An identical name counts as success without a file operation. A change of case alone, such
    // as "Notes" to "notes", goes on.
    if (_wcsicmp(old.getText(), target.getText()) == 0 && wcscmp(old.getText(), target.getText()) == 0)
        return true;
    // Never over another item: "name (2).ext", "name (3).ext", ...
    if (_wcsicmp(old.getText(), target.getText()) != 0 && exists(target)) {
        const wchar_t* text = base.getText();
        const wchar_t* dot = kind == 2 ? wcsrchr(text, L'.') : nullptr;
        const String stem = dot ? prefix(text, dot - text) : base;
        const String tail = dot ? String(dot) : String();
        for (int n = 2; exists(target); ++n) {
            wchar_t number[16];
            swprintf(number, 16, L" (%d)", n);
            target = folder.concatChar(L'\\').concatString(stem).concatText(number).concatString(tail);
        }
    }
    // SHFileOperationW reads lists of names that end with an additional null. The copy takes the
    // string's own terminator and push_back adds the second; without it the call would read past
    // the buffer.
    std::vector<wchar_t> from(old.getText(), old.getText() + old.getLength() + 1);
    from.push_back(0);
    std::vector<wchar_t> to(target.getText(), target.getText() + target.getLength() + 1);
    to.push_back(0);
    SHFILEOPSTRUCTW operation = {};
    operation.wFunc = FO_RENAME;
    operation.pFrom = from.data();
    operation.pTo = to.data();
    operation.fFlags = FOF_SILENT | FOF_ALLOWUNDO | FOF_NOCONFIRMMKDIR;
    // Counted before the call, so failed and aborted operations are included.
    ++renameOperations;
    // A copy, because the update below may replace absoluteList while the old list is still needed
    // to identify the icon.
    const ItemIDList was(absoluteList);
    // An abort can come with a return value of 0, so both are tested.
    if (SHFileOperationW(&operation) != 0 || operation.fAnyOperationsAborted)
        return false;
    // This icon takes the new name now: the notices that follow find it under that name
    // instead of adding a second icon for the renamed file.
    const ItemIDList now = ItemIDList::fromPath(target);
    // If the new path yields no list, the rename still reports success and the icon keeps its old
    // lists for now.
    if (!now.isEmpty())
        workspace.update(was, now, SHCNE_RENAMEITEM);
    return true;
}

bool Icon::updateHiddenState()
{
    if (kind != 1 && kind != 2) {
        hiddenItem = 0;
        return false;
    }
    // A file's list may carry the attributes it had when it was listed: the file itself tells.
    int was = hiddenItem;
    const DWORD attributes = path.isEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(path.getText());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        hiddenItem = (attributes & FILE_ATTRIBUTE_HIDDEN) ? 1 : 0;
    else
        hiddenItem = (workspace.getDesktopFolder().getAttributesOf(relativeList, SFGAO_HIDDEN | SFGAO_VALIDATE) &
                      SFGAO_HIDDEN)
                         ? 1
                         : 0;
    // The material is made again only when the state has changed, so repeated calls cost little.
    if (was != hiddenItem)
        refreshMaterial();
    return hiddenItem != 0;
}

// ---- Drop action

ItemIDList Icon::linkTarget(String* targetPath) const
{
    ItemIDList target;
    IShellLinkW* shellLink = nullptr;
    WinShell::createShellLink(&shellLink);
    if (!shellLink)
        return target;
    IPersistFile* file = nullptr;
    const String own = getPath();
    if (SUCCEEDED(shellLink->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) && file) {
        if (SUCCEEDED(file->Load(own.getText(), STGM_READ))) {
            wchar_t buffer[MAX_PATH] = {0};
            // The stored target is read without resolving the link, so no search for a moved
            // target starts. The path may be empty for a virtual target, which is why the item
            // list is preferred and the path only fills in for it.
            if (FAILED(shellLink->GetPath(buffer, MAX_PATH, nullptr, 0)))
                buffer[0] = 0;
            if (LPITEMIDLIST raw = WinShell::getShortcutIdList(&shellLink)) {
                target = ItemIDList::fromRaw(raw);
                ItemIDList::freeRaw(&raw);
            }
            if (target.isEmpty() && buffer[0])
                target = ItemIDList::fromPath(String(buffer));
            if (targetPath) {
                // A target known only by its list still gets a path where the shell has one.
                // targetPath is left untouched when the link cannot be loaded.
                if (!buffer[0] && !target.isEmpty())
                    target.getPath(buffer);
                *targetPath = String(buffer);
            }
        }
        file->Release();
    }
    shellLink->Release();
    return target;
}

int Icon::getDropAction(ItemIDList* target) const
{
    switch (kind) {
    case 1:
        if (target)
            target->assign(absoluteList);
        return 1;
    case 2: {
        const String own = getPath();
        const String e = extensionOf(own);
        if (same(e, L"lnk")) {
            String targetPath;
            const ItemIDList resolved = linkTarget(&targetPath);
            if (resolved.isEmpty())
                return 0;
            ItemIDList parent, last;
            // Attributes are asked of the parent folder for its child, so the target's list is
            // split into the two.
            ItemIDList::split(resolved, parent, &last);
            ShellFolder folder = ShellFolder::fromItemIDList(parent);
            const ULONG attributes = folder.getAttributesOf(last, SFGAO_FOLDER | SFGAO_FILESYSTEM);
            int action = 0;
            // Folder is tested first. A link to a folder gives 1, a link to "tool.exe" gives 2,
            // and a link to "notes.txt" gives 0 and leaves target unchanged.
            if (attributes & SFGAO_FOLDER)
                action = 1;
            else if ((attributes & SFGAO_FILESYSTEM) && same(extensionOf(targetPath), L"exe"))
                action = 2;
            if (action && target)
                target->assign(resolved);
            return action;
        }
        if (same(e, L"exe")) {
            if (target)
                target->assign(absoluteList);
            return 2;
        }
        return 0;
    }
    case 16:
    case 64:
        if (target)
            target->assign(getSpecialItemList(kind));
        return 1;
    default:
        return 0;
    }
}

int Icon::dropKind(ItemIDList* list, String* targetPath) const
{
    ItemIDList target;
    // Asked with a local list, so that on action 0 the caller's list and path become empty instead
    // of keeping old values.
    const int action = getDropAction(&target);
    if (list)
        list->assign(target);
    if (targetPath) {
        wchar_t buffer[ItemIDList::nameSize] = {0};
        *targetPath = target.isEmpty() ? String() : String(target.getPath(buffer));
    }
    return action;
}

// ---- Pick events and the icon menu

std::vector<Icon::MenuEntry> Icon::menuEntries() const
{
    std::vector<MenuEntry> entries;
    entries.push_back({30011, L"Standard_Size", MF_STRING});
    entries.push_back({30012, L"Rotate_To_Standard_Dir", MF_STRING});
    entries.push_back({30015, L"Show_Filename", UINT(MF_STRING | (captionShown ? MF_CHECKED : 0))});
    // Forcing the caption only matters when captions fade, so the entry is left out otherwise. It
    // is greyed while the caption is switched off, and keeps its check mark.
    if (fadeInFilenames)
        entries.push_back({30019, L"ForceShowFilename",
                           UINT(MF_STRING | (captionForced ? MF_CHECKED : 0) | (captionShown ? 0 : MF_GRAYED))});
    return entries;
}

int Icon::showMenu(bool send)
{
    HMENU menu = CreatePopupMenu();
    if (!menu)
        return 0;
    for (const MenuEntry& entry : menuEntries()) {
        const String text = workspace.host ? workspace.host->text(entry.key) : String(entry.key);
        // The menu copies the string, so text may go out of scope after each turn.
        AppendMenuW(menu, entry.flags, entry.command, text.getText());
    }
    POINT mouse;
    GetCursorPos(&mouse);
    // The command reaches the main window, which applies it to the selection.
    const UINT flags = TPM_LEFTALIGN | TPM_RIGHTBUTTON | (send ? 0u : UINT(TPM_RETURNCMD | TPM_NONOTIFY));
    if (TutorialHooks::current)
        TutorialHooks::current->onIconExtraMenuOpened(this);
    // With send the command is posted to viewWindow and the result only tells whether the call
    // succeeded. Without it TPM_RETURNCMD makes the result the chosen command, 0 when the menu was
    // dismissed.
    const int chosen = int(TrackPopupMenu(menu, flags, mouse.x, mouse.y, 0, viewWindow, nullptr));
    // Read again rather than kept from above: the menu runs its own message loop, during which the
    // hooks may change.
    if (TutorialHooks::current)
        TutorialHooks::current->onIconExtraMenuClosed();
    DestroyMenu(menu);
    return chosen;
}

void Icon::onPick(EntityManager::SubEntity*, EntityManager::PickEvent& event)
{
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const int code = event.messageCode;
    workspace.lastPicked = this;
    // Code 3 only sets the cursor, so it leaves the selection alone. An icon that is already
    // selected keeps the whole group selected, and with control held the selection is not replaced
    // here.
    if (code != 3 && !control && !selected)
        workspace.selection.selectOnly(this);
    vec3d origin, direction;
    workspace.mouseRay(origin, direction);
    switch (code) {
    case 0:
        pressInRoom(workspace, shift, control);
        break;
    case 1: {
        // The event's data, when given, is the 32-bit "extended" flag.
        const bool extended = event.messageData && *static_cast<const int32_t*>(event.messageData) != 0;
        // No menu opens while the icon's job is running or the icon is turning.
        if (job.isRunning() || isTurning())
            break;
        if (dynamicPointer)
            workspace.setCursor(1);
        if (shift || extended)
            showMenu(true);
        else
            workspace.selection.showItemMenu();
        break;
    }
    case 2:
        // Through the selection, which tells the tutorial what was opened.
        workspace.selection.openItems();
        break;
    case 3:
        // Shift takes precedence over the kind of pick: 4 with shift, else 2 for a flat pick and 3
        // for any other.
        workspace.setCursor(shift ? 4 : isFlatPick(origin, direction) ? 2 : 3);
        break;
    default:
        break;
    }
}
