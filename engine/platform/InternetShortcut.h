// One shell Internet-shortcut object: its address, description and icon, saved as a file.
#pragma once

#include <windows.h>
#include <shlobj.h>
#include <intshcut.h>

class InternetShortcut
{
public:
    // Creates the shell object and, when both interfaces exist, sets the address, the
    // description and the icon. A shortcut the shell cannot make keeps both interfaces null.
    InternetShortcut(const wchar_t* url, const wchar_t* description, const wchar_t* iconFile, int iconIndex);
    ~InternetShortcut();
    InternetShortcut(const InternetShortcut&) = delete;
    InternetShortcut& operator=(const InternetShortcut&) = delete;

    // Each setter does nothing when its interface is null.
    void setUrl(const wchar_t* url);
    void setDescription(const wchar_t* description);
    void setIconLocation(const wchar_t* iconFile, int iconIndex);

    // Writes the shortcut to path and tells the shell (created or updated); false when
    // there is no link interface or the object cannot be saved.
    bool save(const wchar_t* path);

    IUniformResourceLocatorW* locator;
    IShellLinkW* link;
};
