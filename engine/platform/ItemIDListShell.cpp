// Item identifier lists and the shell: parsing, comparing, names, item data and kinds,
// opening, the folder dialog and binding to folders.
#include "platform/ItemIDList.h"

#include "core/CrashTrace.h"
#include "core/String.h"
#include "platform/ShellAttributes.h"
#include "platform/ShellFolder.h"

#include <shellapi.h>
#include <shlwapi.h>
#include <string.h>
#include <utility>
#include <wchar.h>
#include <wctype.h>

// Turns text and special folders into item lists, and asks the shell to compare, name, describe
// and open them. Calls that need an IShellFolder mostly take it from one of two scope guards, the
// desktop folder for whole lists or the parent folder for a list's last item; the guard releases
// the interface on every return path. Lists the shell hands out are adopted without a copy, so the
// owning ItemIDList frees them. An item's kind comes from the shell first and from its parsing
// name and attributes when the shell gives none.
TRACE_FILE(L"platform/ItemIDListShell.cpp");

#if defined(__i386__)
// These structures cross into the shell together with their size, so a packing setting that
// changes the layout has to stop the build.
static_assert(sizeof(SHELLEXECUTEINFOW) == 60, "SHELLEXECUTEINFOW");
static_assert(sizeof(SHFILEINFOW) == 692, "SHFILEINFOW");
#endif
static_assert(sizeof(WIN32_FIND_DATAW) == 592, "WIN32_FIND_DATAW");
static_assert(sizeof(SHDESCRIPTIONID) == 20, "SHDESCRIPTIONID");

PIDLIST_ABSOLUTE(WINAPI* ItemIDList::browseDialog)(LPBROWSEINFOW info) = SHBrowseForFolderW;

namespace {

// The desktop folder for the length of one call.
struct DesktopFolder
{
    IShellFolder* folder = nullptr;
    DesktopFolder()
    {
        // A failed call leaves null, so callers test only the pointer and the destructor has
        // nothing to release.
        if (FAILED(SHGetDesktopFolder(&folder)))
            folder = nullptr;
    }
    ~DesktopFolder()
    {
        if (folder)
            folder->Release();
    }
    // A copy would release the same reference twice.
    DesktopFolder(const DesktopFolder&) = delete;
    DesktopFolder& operator=(const DesktopFolder&) = delete;
};

// The parent folder and last item of a list, for the length of one call.
struct ParentFolder
{
    IShellFolder* folder = nullptr;
    // Points into the list given to the constructor, not to a copy: it is not freed here, and that
    // list must outlive this object.
    LPCITEMIDLIST last = nullptr;
    // Tells callers why folder is null; they hand it on as their own result.
    HRESULT result;
    explicit ParentFolder(LPCITEMIDLIST list)
    {
        result = list ? SHBindToParent(list, IID_IShellFolder, reinterpret_cast<void**>(&folder), &last)
                      : E_INVALIDARG;
        if (FAILED(result))
            folder = nullptr;
    }
    ~ParentFolder()
    {
        if (folder)
            folder->Release();
    }
    ParentFolder(const ParentFolder&) = delete;
    ParentFolder& operator=(const ParentFolder&) = delete;
};

// "::{CLSID}" of length units at name into clsid.
bool parseRegItem(const wchar_t* name, size_t length, CLSID& clsid)
{
    // "::" + "{8-4-4-4-12}"
    if (length != 40 || wcsncmp(name, L"::{", 3) != 0 || name[39] != L'}')
        return false;
    // CLSIDFromString wants the braces but not the leading colons: of the 40 units, the 38 after
    // "::" are copied and the 39th place takes the terminator.
    wchar_t text[39];
    memcpy(text, name + 2, 38 * sizeof(wchar_t));
    text[38] = 0;
    // The tests above check only length, start and closing brace; this call rejects wrong digits
    // or misplaced hyphens.
    return SUCCEEDED(CLSIDFromString(text, &clsid));
}

// An unknown type and a root that does not exist both fall to SHDID_COMPUTER_OTHER, so the result
// is nonzero for any root.
DWORD driveKind(const wchar_t* root)
{
    switch (GetDriveTypeW(root)) {
    case DRIVE_REMOVABLE: return SHDID_COMPUTER_REMOVABLE;
    case DRIVE_FIXED: return SHDID_COMPUTER_FIXED;
    case DRIVE_REMOTE: return SHDID_COMPUTER_NETDRIVE;
    case DRIVE_CDROM: return SHDID_COMPUTER_CDROM;
    case DRIVE_RAMDISK: return SHDID_COMPUTER_RAMDISK;
    default: return SHDID_COMPUTER_OTHER;
    }
}

} // namespace

// ---- Construction

ItemIDList ItemIDList::fromPath(const String& text)
{
    TRACE_HERE();
    if (text.isEmpty())
        return ItemIDList();
    DesktopFolder desktop;
    if (!desktop.folder)
        return ItemIDList();
    // ParseDisplayName takes a writable text.
    String copy(text);
    LPITEMIDLIST list = nullptr;
    HRESULT hr = desktop.folder->ParseDisplayName(nullptr, nullptr, copy.charAt(0), nullptr, &list, nullptr);
    if (FAILED(hr)) {
        freeRaw(&list);
        return ItemIDList();
    }
    // The shell allocated the list, so the result takes it over; cloning here would leak it.
    return ItemIDList(list, Adopt());
}

ItemIDList ItemIDList::fromSpecialFolder(int csidl)
{
    TRACE_HERE();
    PIDLIST_ABSOLUTE list = nullptr;
    if (FAILED(SHGetFolderLocation(nullptr, csidl, nullptr, 0, &list))) {
        freeRaw(&list);
        return ItemIDList();
    }
    return ItemIDList(list, Adopt());
}

// ---- Comparison and names

bool ItemIDList::isEqual(const ItemIDList& a, const ItemIDList& b)
{
    // One empty list and one filled list are unequal. Past this test both pointers are non-null.
    if (!a.pidl || !b.pidl)
        return !a.pidl && !b.pidl;
    // The same bytes name the same item; the shell compares lists of different forms.
    int size = getSize(a.pidl);
    // A broken list has size 0. Without the size > 0 test two broken lists would match, since
    // comparing 0 bytes finds no difference.
    if (size > 0 && size == getSize(b.pidl) && memcmp(a.pidl, b.pidl, size_t(size)) == 0)
        return true;
    DesktopFolder desktop;
    if (!desktop.folder)
        return false;
    // A difference also comes back as a success code, with the order in the low 16 bits: "less"
    // may be 0x0000FFFF. SUCCEEDED would therefore take unequal lists for equal.
    HRESULT hr = desktop.folder->CompareIDs(SHCIDS_CANONICALONLY, a.pidl, b.pidl);
    // Equal lists answer a code of 0.
    return hr == S_OK;
}

// The last item is named by the folder that holds it. With three items, the first two are bound as
// the folder and item 2 is named in it; a list of one item, or an empty one, is named by the
// folder object as constructed. The buffer is cleared first, so each early return leaves empty
// text.
wchar_t* ItemIDList::getDisplayName(wchar_t* buffer, DWORD flags) const
{
    TRACE_HERE();
    if (!buffer)
        return nullptr;
    buffer[0] = 0;
    ShellFolder folder;
    if (folder.isEmpty())
        return buffer;
    int n = countItems(pidl);
    if (n >= 2) {
        ItemIDList parent = getPrefix(n - 1);
        if (FAILED(parent.bindToFolder(folder)))
            return buffer;
    }
    ItemIDList last = n > 0 ? getItem(n - 1) : ItemIDList();
    folder.displayNameOf(last, flags, buffer);
    return buffer;
}

wchar_t* ItemIDList::getPath(wchar_t* buffer) const
{
    if (!buffer)
        return nullptr;
    buffer[0] = 0;
    // Clears the buffer again, as the failed call may have written to it.
    if (pidl && !SHGetPathFromIDListW(pidl, buffer))
        buffer[0] = 0;
    return buffer;
}

// ---- Item data

HRESULT ItemIDList::getFindData(WIN32_FIND_DATAW& record) const
{
    // The guard must live until the data call returns, because both the folder and the last item
    // are reached through it.
    ParentFolder parent(pidl);
    if (!parent.folder)
        return parent.result;
    return SHGetDataFromIDListW(parent.folder, parent.last, SHGDFIL_FINDDATA, &record, sizeof record);
}

// Both routes end in describeChild. A given folder is used only when the list has at least one
// item, since a list that is just a terminator has no last item to find; such a list goes to the
// binding route, which reports the error.
HRESULT ItemIDList::getDescriptionId(SHDESCRIPTIONID& record, const ShellFolder* parent) const
{
    TRACE_HERE();
    // A folder that already holds the last item saves binding its parent again.
    if (parent && parent->getInterface() && pidl && pidl->mkid.cb)
        return describeChild(parent->getInterface(), ILFindLastID(pidl), record);
    ParentFolder bound(pidl);
    if (!bound.folder)
        return bound.result;
    return describeChild(bound.folder, bound.last, record);
}

HRESULT ItemIDList::describeChild(IShellFolder* folder, LPCITEMIDLIST child, SHDESCRIPTIONID& record)
{
    HRESULT hr = SHGetDataFromIDListW(folder, child, SHGDFIL_DESCRIPTIONID, &record, sizeof record);
    if (SUCCEEDED(hr))
        return hr;
    // Shells without description data (Wine): the kind by parsing name and attributes.
    ULONG attributes = SFGAO_FILESYSTEM | SFGAO_FOLDER | SFGAO_STREAM;
    // On entry the variable holds the flags asked about, on return the answer. Clearing it on
    // failure keeps the question from being read as the answer; only the name can then decide.
    if (FAILED(folder->GetAttributesOf(1, &child, &attributes)))
        attributes = 0;
    // Stays empty when no name can be had, which makes describeByName find nothing.
    wchar_t name[nameSize];
    name[0] = 0;
    STRRET text;
    if (SUCCEEDED(folder->GetDisplayNameOf(child, SHGDN_FORPARSING, &text)) &&
        FAILED(StrRetToBufW(&text, child, name, nameSize)))
        name[0] = 0;
    // When the name gives no kind either, the caller gets the shell's first error, not one from
    // the fallback steps.
    return describeByName(name, attributes, record) ? S_OK : hr;
}

// The name forms are tried before the attributes, because a drive root or share may also be a
// file-system folder and would otherwise be reported as a plain directory. The record is written
// only once a kind is certain.
bool ItemIDList::describeByName(const wchar_t* parsingName, ULONG attributes, SHDESCRIPTIONID& record)
{
    if (!parsingName || !parsingName[0])
        return false;
    size_t length = wcslen(parsingName);
    if (wcsncmp(parsingName, L"::{", 3) == 0) {
        // A registered item ("::{A}", or "::{A}\::{B}" inside another one): its class.
        const wchar_t* lastSlash = wcsrchr(parsingName, L'\\');
        const wchar_t* item = lastSlash ? lastSlash + 1 : parsingName;
        CLSID clsid;
        // A name that starts as a registered item but ends in something else, such as
        // "::{A}\name", is refused here and does not go on to the attribute test.
        if (!parseRegItem(item, wcslen(item), clsid))
            return false;
        record.dwDescriptionId = SHDID_ROOT_REGITEM;
        record.clsid = clsid;
        return true;
    }
    DWORD kind = 0;
    if (length == 3 && iswalpha(parsingName[0]) && parsingName[1] == L':' && parsingName[2] == L'\\') {
        kind = driveKind(parsingName);
    } else if (wcsncmp(parsingName, L"\\\\", 2) == 0 && parsingName[2] && parsingName[2] != L'\\') {
        // "\\server" or "\\server\share"; deeper network paths are file-system items.
        const wchar_t* share = wcschr(parsingName + 2, L'\\');
        // The search starts after the two leading backslashes. "\\srv" has no further one and is a
        // server; "\\srv\data" has one with text behind it and is a share; "\\srv\data\x" has two,
        // and "\\srv\" has nothing behind its one, so both leave kind at 0 for the attributes to
        // settle.
        if (!share)
            kind = SHDID_NET_SERVER;
        else if (share[1] && !wcschr(share + 1, L'\\'))
            kind = SHDID_NET_SHARE;
    }
    if (!kind && (attributes & SFGAO_FILESYSTEM)) {
        // Streams that are also folders (archives) count as files.
        bool directory = (attributes & SFGAO_FOLDER) && !(attributes & SFGAO_STREAM);
        kind = directory ? SHDID_FS_DIRECTORY : SHDID_FS_FILE;
    }
    if (!kind)
        return false;
    record.dwDescriptionId = kind;
    // These kinds have no class, so a value left from the record's earlier use is overwritten.
    record.clsid = GUID_NULL;
    return true;
}

DWORD_PTR ItemIDList::getFileInfo(UINT flags, SHFILEINFOW& record) const
{
    if (!pidl)
        return 0;
    // SHGFI_PIDL makes the shell read the first argument as an item list instead of a path, which
    // is why the cast is valid.
    return SHGetFileInfoW(reinterpret_cast<LPCWSTR>(pidl), 0, &record, sizeof record, flags | SHGFI_PIDL);
}

// ---- Folders

bool ItemIDList::reparse(const ShellFolder& folder)
{
    TRACE_HERE();
    IShellFolder* shell = folder.getInterface();
    if (!shell || !pidl)
        return false;
    // Both names are asked for with the same flags, so they can be compared, and the name is
    // relative to folder, which is the form its own parser takes.
    const DWORD flags = SHGDN_INFOLDER | SHGDN_FORPARSING;
    wchar_t name[nameSize + 4];
    name[0] = 0;
    folder.displayNameOf(*this, flags, name);
    if (!name[0])
        return false;
    LPITEMIDLIST parsed = nullptr;
    // Success without a list counts as failure too.
    if (FAILED(shell->ParseDisplayName(nullptr, nullptr, name, nullptr, &parsed, nullptr)) || !parsed) {
        freeRaw(&parsed);
        return false;
    }
    // Owns the parsed list from here on, so the mismatch return below frees it.
    ItemIDList fresh(parsed, Adopt());
    wchar_t again[nameSize + 4];
    again[0] = 0;
    folder.displayNameOf(fresh, flags, again);
    // The comparison is exact: a name that comes back in other letter case also leaves this list
    // unchanged.
    if (wcscmp(name, again) != 0)
        return false;
    *this = std::move(fresh);
    return true;
}

HRESULT ItemIDList::bindToFolder(ShellFolder& output) const
{
    TRACE_HERE();
    // Released before anything can fail, so output never keeps its old folder after an error.
    output.release();
    DesktopFolder desktop;
    if (!desktop.folder)
        return E_FAIL;
    if (!pidl)
        return E_INVALIDARG;
    void* bound = nullptr;
    // The desktop is the root of the shell namespace, so it can bind a full list of any depth in
    // one call.
    HRESULT hr = desktop.folder->BindToObject(pidl, nullptr, IID_IShellFolder, &bound);
    // The reference from BindToObject passes to output without another AddRef. Success without an
    // interface is turned into E_FAIL, so a success code means that output holds a folder.
    if (SUCCEEDED(hr) && bound)
        output.shellFolder = static_cast<IShellFolder*>(bound);
    else if (SUCCEEDED(hr))
        hr = E_FAIL;
    return hr;
}

// ---- Opening and the folder dialog

bool ItemIDList::open(const String& parameters, bool elevate) const
{
    TRACE_HERE();
    if (!pidl)
        return false;
    wchar_t pathBuffer[nameSize];
    String path(getPath(pathBuffer));
    // Case-sensitive: "EXE" is opened through the item's verbs.
    bool isProgram = wcscmp(path.getExtension(), L"exe") == 0;
    const wchar_t* verb = elevate ? L"runas" : L"";
    const wchar_t* arguments = parameters.isEmpty() ? nullptr : parameters.getText();

    SHELLEXECUTEINFOW info;
    memset(&info, 0, sizeof info);
    info.cbSize = sizeof info;
    info.hwnd = GetForegroundWindow();
    info.lpParameters = arguments;
    info.lpIDList = pidl;
    info.nShow = SW_SHOWNORMAL;
    info.lpVerb = verb;
    // SEE_MASK_INVOKEIDLIST runs the verb through the item's own context menu handler; an elevated
    // "exe" is started from the list directly. Both forms suppress the shell's error boxes, so a
    // failure shows only in the return value and leads to the second attempt below.
    info.fMask = elevate && isProgram ? SEE_MASK_FLAG_NO_UI | SEE_MASK_IDLIST
                                      : SEE_MASK_FLAG_NO_UI | SEE_MASK_INVOKEIDLIST;
    if (ShellExecuteExW(&info))
        return true;

    // Second attempt, by parsing name instead of item list.
    wchar_t name[nameSize];
    getDisplayName(name, SHGDN_FORPARSING);
    HINSTANCE result = ShellExecuteW(GetForegroundWindow(), verb, name, arguments, nullptr, SW_SHOWNORMAL);
    // The returned handle is really a number: values above 32 mean success, the rest are error
    // codes.
    return INT_PTR(result) > 32;
}

bool ItemIDList::browseForFolder(HWND owner, const String& title, wchar_t* displayName, wchar_t* parsingName,
                                 const ItemIDList* initial)
{
    TRACE_HERE();
    // Happens before initial is looked at, so initial must be a different list for its folder to
    // be preselected. A cancelled dialog leaves this list empty.
    clear();
    BROWSEINFOW info;
    memset(&info, 0, sizeof info);
    info.hwndOwner = owner;
    info.pszDisplayName = displayName;
    info.lpszTitle = title.getText();
    // The new dialog style needs COM initialized as a single-threaded apartment on the calling
    // thread.
    info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_RETURNONLYFSDIRS;
    if (initial && initial->pidl) {
        info.lpfn = browseCallback;
        // Borrowed by the dialog and passed to browseCallback as data, so initial must stay
        // unchanged until the dialog closes.
        info.lParam = LPARAM(initial->pidl);
    }
    PIDLIST_ABSOLUTE chosen = browseDialog(&info);
    if (!chosen)
        return false;
    if (parsingName) {
        parsingName[0] = 0;
        DesktopFolder desktop;
        STRRET name;
        if (desktop.folder && SUCCEEDED(desktop.folder->GetDisplayNameOf(chosen, SHGDN_FORPARSING, &name))
            && FAILED(StrRetToBufW(&name, chosen, parsingName, nameSize)))
            parsingName[0] = 0;
    }
    // Takes over the dialog's list. The old one was freed by clear above, so nothing is lost by
    // plain assignment. A parsing name that could not be read does not change the result.
    pidl = chosen;
    return true;
}

int CALLBACK ItemIDList::browseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    // The selection can be set only once the dialog exists. FALSE says that data is an item list;
    // TRUE would mean a path text.
    if (message == BFFM_INITIALIZED)
        SendMessageW(window, BFFM_SETSELECTIONW, FALSE, data);
    return 1;
}

// ---- Attributes

void ItemIDList::decodeAttributes(ShellAttributes& output, ULONG mask)
{
    // Shifts the wanted bit down to place 0 and masks off the rest: 0x60000000 has bits 29 and 30
    // set, so folder and fileSystem become 1 and the other flags 0. The mask is unsigned, so bit
    // 31 also gives 1.
    auto bit = [mask](int n) -> uint8_t { return (mask >> n) & 1; };
    output.canCopy = bit(0);
    output.canMove = bit(1);
    output.canLink = bit(2);
    output.storage = bit(3);
    output.canRename = bit(4);
    output.canDelete = bit(5);
    output.hasPropertySheet = bit(6);
    output.dropTarget = bit(8);
    output.encrypted = bit(13);
    output.isSlow = bit(14);
    output.ghosted = bit(15);
    output.link = bit(16);
    output.share = bit(17);
    output.readOnly = bit(18);
    output.hidden = bit(19);
    output.fileSystemAncestor = bit(28);
    output.folder = bit(29);
    output.fileSystem = bit(30);
    output.hasSubfolder = bit(31);
    output.validate = bit(24);
    output.removable = bit(25);
    output.compressed = bit(26);
    output.browsable = bit(27);
    output.nonEnumerated = bit(20);
    output.newContent = bit(21);
    output.stream = bit(22);
    output.storageAncestor = bit(23);
}

namespace WinShell {

WIN32_FILE_ATTRIBUTE_DATA& getFileAttributesEx(const String& path, WIN32_FILE_ATTRIBUTE_DATA& record)
{
    if (!GetFileAttributesExW(path.getText(), GetFileExInfoStandard, &record)) {
        memset(&record, 0, sizeof record);
        // This value has every bit set, so callers must compare against it before testing single
        // attribute flags.
        record.dwFileAttributes = INVALID_FILE_ATTRIBUTES;
    }
    return record;
}

} // namespace WinShell
