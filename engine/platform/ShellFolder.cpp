// Shell folders: holding one IShellFolder, names, attributes and icons of its items,
// enumeration and counting.
#include "platform/ShellFolder.h"

#include "core/CrashTrace.h"
#include "platform/ItemIDList.h"

#include <shlwapi.h>

TRACE_FILE(L"platform/ShellFolder.cpp");

namespace {

// Names an empty child: the folder itself.
const USHORT emptyList[1] = {0};

LPCITEMIDLIST rawChild(const ItemIDList& child)
{
    return child.isEmpty() ? reinterpret_cast<LPCITEMIDLIST>(emptyList) : child.getRaw();
}

// Walks the items of a folder; visit(item) receives each one as an owned list.
template<class Visit>
void walkFolder(IShellFolder* folder, DWORD flags, Visit visit)
{
    if (!folder)
        return;
    IEnumIDList* items = nullptr;
    HRESULT hr = folder->EnumObjects(nullptr, flags, &items);
    // S_FALSE with no enumerator: nothing to walk.
    if (FAILED(hr) || !items)
        return;
    for (;;) {
        LPITEMIDLIST raw = nullptr;
        ULONG fetched = 0;
        if (items->Next(1, &raw, &fetched) != S_OK || fetched != 1 || !raw) {
            ItemIDList::freeRaw(&raw);
            break;
        }
        visit(raw);
    }
    items->Release();
}

} // namespace

bool ShellFolder::EnumMethod::accept(const ItemIDList&)
{
    return true;
}

ShellFolder::ShellFolder() : shellFolder(nullptr)
{
    reset();
}

ShellFolder::ShellFolder(const ShellFolder& other) : shellFolder(other.shellFolder)
{
    if (shellFolder)
        shellFolder->AddRef();
}

ShellFolder::ShellFolder(ShellFolder&& other) noexcept : shellFolder(other.shellFolder)
{
    other.shellFolder = nullptr;
}

ShellFolder& ShellFolder::operator=(const ShellFolder& other)
{
    assign(other);
    return *this;
}

ShellFolder& ShellFolder::operator=(ShellFolder&& other) noexcept
{
    if (this != &other) {
        release();
        shellFolder = other.shellFolder;
        other.shellFolder = nullptr;
    }
    return *this;
}

ShellFolder::~ShellFolder()
{
    release();
}

ShellFolder ShellFolder::fromItemIDList(const ItemIDList& folder)
{
    ShellFolder result;
    folder.bindToFolder(result);
    return result;
}

void ShellFolder::assign(const ShellFolder& other)
{
    // AddRef first: other may be this folder.
    IShellFolder* shared = other.shellFolder;
    if (shared)
        shared->AddRef();
    release();
    shellFolder = shared;
}

HRESULT ShellFolder::bind(const ItemIDList& folder)
{
    release();
    return folder.bindToFolder(*this);
}

bool ShellFolder::reset()
{
    release();
    if (FAILED(SHGetDesktopFolder(&shellFolder)))
        shellFolder = nullptr;
    return shellFolder != nullptr;
}

void ShellFolder::release()
{
    if (shellFolder)
        shellFolder->Release();
    shellFolder = nullptr;
}

const wchar_t* ShellFolder::displayNameOf(const ItemIDList& child, DWORD flags, wchar_t* buffer) const
{
    TRACE_HERE();
    if (!shellFolder || !buffer)
        return L"";
    LPCITEMIDLIST raw = rawChild(child);
    STRRET name;
    if (FAILED(shellFolder->GetDisplayNameOf(raw, flags, &name)))
        return L"";
    // StrRetToBufW frees a returned text block and writes nothing on failure.
    if (FAILED(StrRetToBufW(&name, raw, buffer, ItemIDList::nameSize)))
        return L"";
    return buffer;
}

ULONG ShellFolder::getAttributesOf(const ItemIDList& child, ULONG mask) const
{
    if (!shellFolder || child.isEmpty())
        return 0;
    LPCITEMIDLIST raw = child.getRaw();
    ULONG answer = mask;
    if (FAILED(shellFolder->GetAttributesOf(1, &raw, &answer)))
        return 0;
    return answer;
}

int ShellFolder::getIconIndex(const ItemIDList& child) const
{
    if (!shellFolder || child.isEmpty())
        return -1;
    IShellIcon* icons = nullptr;
    if (FAILED(shellFolder->QueryInterface(IID_IShellIcon, reinterpret_cast<void**>(&icons))) || !icons)
        return -1;
    int index = -1;
    if (FAILED(icons->GetIconOf(child.getRaw(), GIL_FORSHELL, &index)))
        index = -1;
    icons->Release();
    return index;
}

DWORD ShellFolder::itemFlags(bool includeHidden)
{
    return SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | (includeHidden ? SHCONTF_INCLUDEHIDDEN : 0);
}

void ShellFolder::enumerate(EnumMethod& method, DWORD flags, void* parameter, INT_PTR context) const
{
    TRACE_HERE();
    method.enumContext = context;
    walkFolder(shellFolder, flags, [&](LPITEMIDLIST raw) {
        ItemIDList item(raw, ItemIDList::Adopt());
        method.onItem(item, parameter);
    });
}

int ShellFolder::count(DWORD flags, EnumMethod* filter) const
{
    TRACE_HERE();
    int n = 0;
    walkFolder(shellFolder, flags, [&](LPITEMIDLIST raw) {
        ItemIDList item(raw, ItemIDList::Adopt());
        if (!filter || filter->accept(item))
            ++n;
    });
    return n;
}
