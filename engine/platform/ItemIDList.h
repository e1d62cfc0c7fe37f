// One owned shell item identifier list (PIDL), and the raw PIDL walks it is built on.
// Every walk reads only inside the block the list lies in, so a broken list gives the
// failure value instead of a fault.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <stddef.h>

class String;
class ShellFolder;
struct ShellAttributes;

class ItemIDList
{
public:
    // Byte bound meaning "the raw list starts a block of the shell allocator": the bound
    // is then that block's size, asked of the allocator. A list the allocator disowns
    // counts as broken. Lists inside other blocks (a clipboard block, an item of another
    // list) must be given their real bound instead.
    static const size_t shellBlock = ~size_t(0);
    // An item count at or above this marks a broken list.
    static const int brokenItemSize = 4097;
    // Largest list that cloneRaw copies, in bytes.
    static const int cloneLimit = 8192;
    // Units of the name buffers (MAX_PATH).
    static const int nameSize = MAX_PATH;

    // ---- Raw lists (not owned by an ItemIDList). block: bytes readable from raw on.

    // Number of items; 0 for null or a broken list.
    static int countItems(LPCITEMIDLIST raw, size_t block = shellBlock);
    // Bytes of the list with its terminator; 0 for null or a broken list: an item count of
    // brokenItemSize or more, below 2, or an item or terminator that runs past the block.
    // Sets the crash trace's values A and B to the list's address and 0 first.
    static int getSize(LPCITEMIDLIST raw, size_t block = shellBlock);
    // Bytes of the first n items (no terminator); getSize when n is at least the item
    // count; 0 for n <= 0 or a broken list.
    static int getPrefixSize(LPCITEMIDLIST raw, int n, size_t block = shellBlock);
    // The address after the item; null at the terminator, for a broken count or when the
    // item runs past bytesLeft (the bytes readable from item on).
    static LPCITEMIDLIST nextItem(LPCITEMIDLIST item, size_t bytesLeft);
    // A zero-filled block of the shell allocator; null when it cannot be had.
    static LPITEMIDLIST allocZeroed(size_t bytes);
    // A copy in a new block; null for null, a broken list, one above cloneLimit bytes or
    // when the allocator fails. Sets the trace's values A and B to the block and the size.
    static LPITEMIDLIST cloneRaw(LPCITEMIDLIST raw, size_t block = shellBlock);
    // A new list of the first n items (all of them when n is at least the count); null
    // for n <= 0 or a broken list.
    static LPITEMIDLIST copyPrefix(LPCITEMIDLIST raw, int n, size_t block = shellBlock);
    // A new one-item list of item n; null for n < 0, n beyond the last item, or a broken
    // list.
    static LPITEMIDLIST copyItem(LPCITEMIDLIST raw, int n, size_t block = shellBlock);
    // A new list: the parent's items, then the child's. A null parent gives a copy of the
    // child, a null child a copy of the parent; null when either is broken.
    static LPITEMIDLIST concatRaw(LPCITEMIDLIST parent, LPCITEMIDLIST child,
                                  size_t parentBlock = shellBlock, size_t childBlock = shellBlock);
    // Frees with the shell allocator and clears the pointer (nothing for null).
    static void freeRaw(LPITEMIDLIST* raw);
    // A new array (free it with free()) of the count elements' raw lists, borrowed, not
    // copied; null for count <= 0 or out of memory.
    static LPCITEMIDLIST* toRawArray(const ItemIDList* items, int count);

    // ---- Owned lists. Copying clones, so exactly one ItemIDList owns each list; moving
    // hands the list over and leaves the source empty.

    ItemIDList() : pidl(nullptr) {}
    ItemIDList(const ItemIDList& other);
    ItemIDList(ItemIDList&& other) noexcept;
    ItemIDList& operator=(const ItemIDList& other);
    ItemIDList& operator=(ItemIDList&& other) noexcept;
    virtual ~ItemIDList();

    // The desktop folder's parse of a path or parsing name ("C:\a.txt", "::{CLSID}");
    // empty for an empty text or when the shell refuses it.
    static ItemIDList fromPath(const String& text);
    // The location of a special folder (CSIDL); empty when it fails.
    static ItemIDList fromSpecialFolder(int csidl);
    // A clone of a raw list; empty for null or a broken list.
    static ItemIDList fromRaw(LPCITEMIDLIST raw, size_t block = shellBlock);
    // A clone of other (empty stays empty).
    static ItemIDList duplicate(const ItemIDList& other);

    // Frees the own list, then clones other's (empty stays empty).
    void assign(const ItemIDList& other);
    // Frees the own list, then clones raw; null or broken leaves the list empty.
    void assignRaw(LPCITEMIDLIST raw, size_t block = shellBlock);
    // assignRaw; returns 1.
    int setRaw(LPCITEMIDLIST raw, size_t block = shellBlock);
    void clear();
    bool isEmpty() const { return pidl == nullptr; }
    // The owned list, borrowed; null when empty.
    LPCITEMIDLIST getRaw() const { return pidl; }

    // New list: parent's items then child's; an empty parent copies the child.
    static ItemIDList concat(const ItemIDList& parent, const ItemIDList& child);
    // New list of the first min(n, count) items; n = -1 copies all, 0 gives empty.
    ItemIDList getPrefix(int n) const;
    // New list of item n alone; empty when n is not below the item count.
    ItemIDList getItem(int n) const;
    // parent receives the first count - 1 items; last (when given) item count - 1 alone,
    // but only for lists of two items or more. Both outputs are cleared first.
    static void split(const ItemIDList& list, ItemIDList& parent, ItemIDList* last);
    // The shell's canonical comparison; two empty lists are equal without asking it.
    static bool isEqual(const ItemIDList& a, const ItemIDList& b);
    static bool isNotEqual(const ItemIDList& a, const ItemIDList& b) { return !isEqual(a, b); }

    // Name through the parent folder, SHGDN flags (SHGDN_FORPARSING for paths and parsing
    // names, SHGDN_INFOLDER | SHGDN_FORPARSING for names in the folder, SHGDN_FOREDITING
    // for renaming). buffer: nameSize units. Returns the buffer (empty text on failure);
    // null for a null buffer.
    wchar_t* getDisplayName(wchar_t* buffer, DWORD flags) const;
    // File-system path into buffer (nameSize units; empty for virtual items); null for a
    // null buffer.
    wchar_t* getPath(wchar_t* buffer) const;
    // SHGetDataFromIDListW(SHGDFIL_FINDDATA) through the parent folder; the HRESULT.
    HRESULT getFindData(WIN32_FIND_DATAW& record) const;
    // SHGetDataFromIDListW(SHGDFIL_DESCRIPTIONID); when the shell cannot answer, the kind
    // comes from the parsing name and attributes (describeByName) and the result is S_OK
    // where that finds one. Otherwise the shell's HRESULT. parent, when given, is the bound
    // folder that holds the list's last item (the list's parent is not bound again).
    HRESULT getDescriptionId(SHDESCRIPTIONID& record, const ShellFolder* parent = nullptr) const;
    // SHGetFileInfoW on the list (SHGFI_PIDL is added); 0 for an empty list.
    DWORD_PTR getFileInfo(UINT flags, SHFILEINFOW& record) const;
    // Each item's data without its count word, one after another. Bytes written; 0 for an
    // empty or broken list or when they would not fit in capacity bytes.
    int getItemBytes(void* buffer, int capacity) const;
    // Parses this list's in-folder parsing name again in folder; when the new list has the
    // same name, this list becomes it and the result is true. Else false and unchanged.
    bool reparse(const ShellFolder& folder);
    // Opens the item with the shell (verb "runas" when elevate is set); parameters are
    // handed on unless empty. False for an empty list or when the shell failed.
    bool open(const String& parameters, bool elevate) const;
    // The folder dialog. The list is emptied, then takes the chosen folder; displayName
    // (nameSize units) receives its display name, parsingName (nameSize units, optional)
    // its parsing name. initial: the folder shown selected, or null. True when chosen.
    bool browseForFolder(HWND owner, const String& title, wchar_t* displayName, wchar_t* parsingName,
                         const ItemIDList* initial);
    // Answers BFFM_INITIALIZED by selecting the list given as data; 1 for every message.
    static int CALLBACK browseCallback(HWND window, UINT message, LPARAM lParam, LPARAM data);
    // The dialog that browseForFolder shows; tests replace it.
    static PIDLIST_ABSOLUTE(WINAPI* browseDialog)(LPBROWSEINFOW info);
    // The desktop's BindToObject of this list into output (its old interface released
    // first); the HRESULT.
    HRESULT bindToFolder(ShellFolder& output) const;

    // Spreads an SFGAO mask into one-byte flags.
    static void decodeAttributes(ShellAttributes& output, ULONG mask);
    // The kind of an item by its desktop parsing name and SFGAO attributes: a last part
    // "::{CLSID}" (registered item, with its class), "X:\" (drive, by its drive type),
    // "\\server" and "\\server\share", then file-system folders and files. False (record
    // untouched) when none fits.
    static bool describeByName(const wchar_t* parsingName, ULONG attributes, SHDESCRIPTIONID& record);

private:
    friend class ShellFolder;
    struct Adopt {};
    // Takes a list of the shell allocator as it is.
    ItemIDList(LPITEMIDLIST adopted, Adopt) : pidl(adopted) {}

    // getDescriptionId's work on a child of a bound folder.
    static HRESULT describeChild(IShellFolder* folder, LPCITEMIDLIST child, SHDESCRIPTIONID& record);

    LPITEMIDLIST pidl;
};

namespace WinShell {

// GetFileAttributesExW(path, GetFileExInfoStandard, record); on failure the record is
// zeroed with dwFileAttributes INVALID_FILE_ATTRIBUTES. Returns the record.
WIN32_FILE_ATTRIBUTE_DATA& getFileAttributesEx(const String& path, WIN32_FILE_ATTRIBUTE_DATA& record);

} // namespace WinShell
