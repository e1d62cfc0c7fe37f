// What both desktop programs do with data dropped from other programs: which addresses are
// pictures, the one file-name component a dropped name may give, the free name beside an
// existing file, and a picture fetched from the browser cache or over plain http.
#pragma once

#include "core/String.h"

#include <stdint.h>

class FileArray;

namespace DropRules
{
    // Most bytes of a dropped picture, from the cache or the network.
    const int32_t pictureLimit = 8 << 20;

    // The text after the last dot of name, lower-cased; empty without a dot.
    String extensionOf(const wchar_t* name);
    // The address without its "?query" and "#fragment".
    String withoutQuery(const String& url);
    // The address names a picture: its extension (query and fragment cut) is jpg, jpeg, bmp,
    // tiff, gif, png or svg in any case.
    bool isPictureAddress(const String& url);
    // A file descriptor's name of a dropped address-bar link ends in ".url" in any case.
    bool isShortcutName(const wchar_t* name);

    // The last component of name (split at '/' and '\\'; from an address, its "?query" and
    // "#fragment" cut first) into base. False, and base unchanged, for an empty name, "." or
    // "..", a device name (with any extension), a control character or one of :*?"<>|, or a
    // name ending in a dot or a space.
    bool fileNameComponent(const String& name, bool fromAddress, String& base);
    // folder\name when nothing lies there, else the first free "folder\stem (n).ext" for n
    // from 2; empty when none up to 999 is free.
    String freePath(const String& folder, const String& name);

    // The address with only its scheme and host lower-cased (the path keeps its case).
    String lowerSchemeAndHost(const String& url);
    // Host, port (80 unless given) and path (with its query) of an http address, or of one
    // without a scheme. False for other schemes, a bad port or what the HTTP client refuses.
    bool splitAddress(const String& url, String& host, uint16_t& port, String& path);
    // The picture's bytes: the browser cache's copy when it has the address, else a GET over
    // plain http. A new memory file (the caller closes and deletes it), or null: not cached
    // and not http, no reply, an empty body or one above pictureLimit.
    FileArray* fetchPicture(const String& url);
    // content written to a new file in folder under the free name for name; the path, empty
    // when nothing was written.
    String saveAsNewFile(FileArray& content, const String& folder, const String& name);
}
