// Creating, saving, loading and resolving shortcut files.
#include "platform/ShellLink.h"

#include "core/CrashTrace.h"
#include "core/String.h"
#include "platform/ItemIDList.h"

// Wraps the shell's link object in free functions that share one IShellLinkW pointer, which
// belongs to the caller. createShellLink fills it, the setters and loadShortcut change what it
// describes, and saveShortcut writes it out. A null link passes through the later calls without
// effect, so a failed creation needs no check in between; the caller releases what is left at the
// end.
TRACE_FILE(L"platform/ShellLink.cpp");

namespace WinShell {

void createShellLink(IShellLinkW** link)
{
    TRACE_HERE();
    if (!link)
        return;
    *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(link))))
        *link = nullptr;
}

void setShortcutPath(IShellLinkW** link, const String& path)
{
    if (link && *link)
        (*link)->SetPath(path.getText());
}

void setShortcutIdList(IShellLinkW** link, const ItemIDList& item)
{
    if (link && *link)
        (*link)->SetIDList(item.getRaw());
}

LPITEMIDLIST getShortcutIdList(IShellLinkW** link)
{
    if (!link || !*link)
        return nullptr;
    LPITEMIDLIST raw = nullptr;
    if (FAILED((*link)->GetIDList(&raw)))
        return nullptr;
    return raw;
}

void saveShortcut(IShellLinkW** link, const String& path)
{
    TRACE_HERE();
    if (!link || !*link)
        return;
    IPersistFile* file = nullptr;
    if (FAILED((*link)->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) || !file)
        return;
    file->Save(path.getText(), FALSE);
    // Drops only the reference that QueryInterface added; the link itself stays with the caller.
    file->Release();
}

void loadShortcut(IShellLinkW** link, const String& path)
{
    TRACE_HERE();
    if (!link || !*link)
        return;
    IPersistFile* file = nullptr;
    // Starts as a failure so that a link without IPersistFile takes the same release path below as
    // a file that cannot be read.
    HRESULT loaded = E_FAIL;
    if (SUCCEEDED((*link)->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) && file) {
        loaded = file->Load(path.getText(), STGM_READ);
        file->Release();
    }
    // A file that did not load leaves an empty link, which is no shortcut either.
    if (FAILED(loaded) || FAILED((*link)->Resolve(nullptr, SLR_NO_UI | SLR_UPDATE))) {
        (*link)->Release();
        *link = nullptr;
    }
}

} // namespace WinShell
