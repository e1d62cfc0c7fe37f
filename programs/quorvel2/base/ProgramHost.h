// What the folders below the shell ask of the program object: its data folder, its registry
// key and the menus' texts after a language change. The program object registers itself as
// the instance while it exists.
#pragma once

#include "core/String.h"

#include <windows.h>

class StructTexture;

namespace Network
{
    class HTTPClient;
}

class ProgramHost
{
public:
    // The program object; null before it is made and after it is gone.
    static ProgramHost* instance;

    // Service setting of the maker's web server, with its built-in value.
    static const wchar_t webHostKey[];
    static const wchar_t defaultWebHost[];
    // The maker's web server (service setting).
    static String webHost();
    // The forum page on the maker's web server.
    static String forumPageAddress();

    virtual ~ProgramHost() {}
    // The program's data folder, ending in a backslash.
    virtual const String& getAppDataFolder() const = 0;
    // The program key under HKEY_CURRENT_USER\Software; null when it could not be opened.
    virtual HKEY getRegistryKey() const = 0;
    // The menus of the open windows take the current language's texts.
    virtual void refreshMenuTexts() = 0;
    // The picture of an icon without thumbnail or shell icon; null without the windows.
    virtual const StructTexture* getEmptyIconPicture() = 0;

    // The program's version text.
    virtual const String& getVersion() const = 0;
    // Signed requests to the maker's web server. The client's address comes from "/ip.php",
    // fetched through via (the caller's client, so that an abort ends it) or, when via is
    // null, through a client of its own; either way on the calling thread, so callers run
    // them on a worker. request is put in as it stands (the caller encodes it).
    virtual String newsIdRequestPath(Network::HTTPClient* via) = 0;
    virtual String newsRequestPath(const String& request, int language, Network::HTTPClient* via) = 0;
    // The full address of the signed version page.
    virtual String versionRequestAddress(Network::HTTPClient* via) = 0;
};
