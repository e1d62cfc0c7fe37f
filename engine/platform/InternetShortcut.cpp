// Internet shortcuts through the shell's own shortcut object.
#include "platform/InternetShortcut.h"

#include "core/CrashTrace.h"

// Drives one COM object of the shell through two interfaces: the first takes the address, the
// second the description and the icon. The constructor obtains both and then passes its arguments
// to the setters; save() asks the link for its file interface and writes through that. COM must be
// initialised on the calling thread before construction.
TRACE_FILE(L"platform/InternetShortcut.cpp");

namespace
{
    const CLSID internetShortcutClass = {0xFBF23B40, 0xE3F0, 0x101B, {0x84, 0x88, 0x00, 0xAA, 0x00, 0x3E, 0x56, 0xF8}};
    const IID uniformResourceLocatorW = {0xCABB0DA0, 0xDA57, 0x11CF, {0x99, 0x74, 0x00, 0x20, 0xAF, 0xD7, 0x97, 0x62}};
}

InternetShortcut::InternetShortcut(const wchar_t* url, const wchar_t* description, const wchar_t* iconFile, int iconIndex)
    : locator(nullptr), link(nullptr)
{
    TRACE_HERE();
    if (FAILED(CoCreateInstance(internetShortcutClass, nullptr, CLSCTX_INPROC_SERVER, uniformResourceLocatorW,
                                reinterpret_cast<void**>(&locator)))) {
        locator = nullptr;
        return;
    }
    if (FAILED(locator->QueryInterface(IID_IShellLinkW, reinterpret_cast<void**>(&link)))) {
        // The locator is kept here, so setUrl() still reaches the object, while save() returns
        // false for want of a link.
        link = nullptr;
        return;
    }
    setUrl(url);
    setDescription(description);
    setIconLocation(iconFile, iconIndex);
}

InternetShortcut::~InternetShortcut()
{
    // Each pointer holds its own reference to the object, so both are released.
    if (link)
        link->Release();
    if (locator)
        locator->Release();
}

void InternetShortcut::setUrl(const wchar_t* url)
{
    if (locator && url)
        locator->SetURL(url, 0);
}

void InternetShortcut::setDescription(const wchar_t* description)
{
    if (link && description)
        link->SetDescription(description);
}

void InternetShortcut::setIconLocation(const wchar_t* iconFile, int iconIndex)
{
    if (link && iconFile)
        link->SetIconLocation(iconFile, iconIndex);
}

bool InternetShortcut::save(const wchar_t* path)
{
    TRACE_HERE();
    if (!link || !path)
        return false;
    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))))
        return false;
    // This must be asked before saving, because the save itself creates the file and every
    // shortcut would then count as updated.
    const bool existed = GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
    const bool saved = SUCCEEDED(file->Save(path, FALSE));
    SHChangeNotify(existed ? SHCNE_UPDATEITEM : SHCNE_CREATE, SHCNF_PATHW, path, nullptr);
    file->Release();
    return saved;
}
