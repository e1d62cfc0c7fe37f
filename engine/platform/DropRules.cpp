// The rules for dropped names, addresses and pictures that both desktop programs follow.
#include "platform/DropRules.h"

#include "core/DebugLog.h"
#include "core/File.h"
#include "core/FileArray.h"
#include "platform/HTTPClient.h"
#include "platform/UrlCacheEntry.h"

#include <new>
#include <wchar.h>
#include <wctype.h>

namespace DropRules
{
    namespace
    {
        // Turns dropped addresses and names into a picture in memory or a new file on disk. For
        // addresses, withoutQuery and extensionOf feed isPictureAddress, while lowerSchemeAndHost
        // feeds splitAddress, which gives fetchPicture its host, port and path when the browser
        // cache has no copy. For names, fileNameComponent cuts a dropped name to one component,
        // and freePath finds the unused path that saveAsNewFile writes to. Failure comes back as
        // false, null or an empty string.
        const wchar_t* const pictureExtensions[] = {L"jpg", L"jpeg", L"bmp", L"tiff", L"gif", L"png", L"svg"};

        bool isDeviceName(const wchar_t* name)
        {
            // A device name stays one with any extension ("nul.txt").
            const wchar_t* dot = wcschr(name, L'.');
            // The stem ends at the first dot: "nul.tar.gz" gives 3 and matches NUL, while
            // "nullable.txt" gives 8 and passes.
            const size_t stem = dot ? size_t(dot - name) : wcslen(name);
            static const wchar_t* const plain[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
            for (const wchar_t* device : plain)
                if (stem == wcslen(device) && _wcsnicmp(name, device, stem) == 0)
                    return true;
            // Exactly four characters, so COM1 and lpt9.txt are devices but COM10 is not.
            return stem == 4 && (_wcsnicmp(name, L"COM", 3) == 0 || _wcsnicmp(name, L"LPT", 3) == 0) &&
                   name[3] >= L'0' && name[3] <= L'9';
        }

        bool exists(const String& path)
        {
            return GetFileAttributesW(path.getText()) != INVALID_FILE_ATTRIBUTES;
        }
    }

    String extensionOf(const wchar_t* name)
    {
        const wchar_t* dot = name ? wcsrchr(name, L'.') : nullptr;
        if (!dot)
            return String();
        String extension(dot + 1);
        extension.toLower();
        return extension;
    }

    String withoutQuery(const String& url)
    {
        const wchar_t* text = url.getText();
        const size_t end = wcscspn(text, L"?#");
        String cut;
        cut.assignCounted(int(end), text);
        return cut;
    }

    bool isPictureAddress(const String& url)
    {
        // The query goes first, else "view.php?f=a.png" would pass as a picture.
        const String extension = extensionOf(withoutQuery(url).getText());
        for (const wchar_t* picture : pictureExtensions)
            if (wcscmp(extension.getText(), picture) == 0)
                return true;
        return false;
    }

    bool isShortcutName(const wchar_t* name)
    {
        return wcscmp(extensionOf(name).getText(), L"url") == 0;
    }

    bool fileNameComponent(const String& name, bool fromAddress, String& base)
    {
        // From a plain name nothing is cut: a "#" is legal there and stays, and a "?" is refused
        // below.
        const String whole = fromAddress ? withoutQuery(name) : name;
        const wchar_t* text = whole.getText();
        const wchar_t* last = text;
        // Leaves last behind the final separator: "a/b\c.txt" gives "c.txt", and "a/" gives an
        // empty rest, refused below.
        for (const wchar_t* p = text; *p; ++p)
            if (*p == L'\\' || *p == L'/')
                last = p + 1;
        const size_t length = wcslen(last);
        if (length == 0 || wcscmp(last, L".") == 0 || wcscmp(last, L"..") == 0 || isDeviceName(last))
            return false;
        // Windows drops a trailing dot or space, so the name would reach another file.
        if (last[length - 1] == L'.' || last[length - 1] == L' ')
            return false;
        // A colon would otherwise name a drive or a stream inside another file.
        for (const wchar_t* p = last; *p; ++p)
            if (*p < 32 || wcschr(L":*?\"<>|", *p))
                return false;
        base = String(last);
        return true;
    }

    String freePath(const String& folder, const String& name)
    {
        const String first = folder.concatChar(L'\\').concatString(name);
        if (!exists(first))
            return first;
        const wchar_t* text = name.getText();
        const wchar_t* dot = wcsrchr(text, L'.');
        // "photo.jpg" has stem 5 and becomes "photo (2).jpg". A leading dot starts no extension,
        // so ".profile" becomes ".profile (2)".
        const int stem = dot && dot != text ? int(dot - text) : name.getLength();
        for (int n = 2; n < 1000; ++n) {
            String candidate;
            candidate.format(L"%s\\%.*s (%d)%s", folder.getText(), stem, text, n, text + stem);
            if (!exists(candidate))
                return candidate;
        }
        return String();
    }

    String lowerSchemeAndHost(const String& url)
    {
        String result(url);
        const wchar_t* text = url.getText();
        const wchar_t* scheme = wcsstr(text, L"://");
        // Without "://" the host starts the address.
        const int hostStart = scheme && wcscspn(text, L"/?#") > size_t(scheme - text) ? int(scheme - text) + 3 : 0;
        const int hostEnd = hostStart + int(wcscspn(text + hostStart, L"/?#"));
        for (int i = 0; i < hostEnd; ++i)
            *result.charAt(i) = wchar_t(towlower(text[i]));
        return result;
    }

    bool splitAddress(const String& url, String& host, uint16_t& port, String& path)
    {
        const String lowered = lowerSchemeAndHost(url);
        const wchar_t* text = lowered.getText();
        const wchar_t* rest = wcsncmp(text, L"http://", 7) == 0 ? text + 7 : text;
        const wchar_t* slash = wcschr(rest, L'/');
        const wchar_t* colon = wcschr(rest, L':');
        uint16_t givenPort = Network::HTTPClient::defaultPort;
        String withoutPort = lowered;
        if (colon && (!slash || colon < slash)) {
            const wchar_t* digits = colon + 1;
            const wchar_t* end = slash ? slash : digits + wcslen(digits);
            // Five digits at most keep value within 99999, far from overflow, before the range
            // check.
            if (end == digits || end - digits > 5)
                return false;
            uint32_t value = 0;
            for (const wchar_t* p = digits; p < end; ++p) {
                if (*p < L'0' || *p > L'9')
                    return false;
                value = value * 10 + uint32_t(*p - L'0');
            }
            if (value == 0 || value > 65535)
                return false;
            givenPort = uint16_t(value);
            withoutPort.format(L"http://%.*s%s", int(colon - rest), rest, slash ? slash : L"");
        }
        String splitHost, splitPath;
        if (!Network::HTTPClient::splitUrl(withoutPort, splitHost, splitPath))
            return false;
        host = splitHost;
        path = splitPath;
        port = givenPort;
        return true;
    }

    FileArray* fetchPicture(const String& url)
    {
        FileArray* content = nullptr;
        UrlCacheEntry cached;
        // An entry without a local file counts as not cached and goes to the network. One whose
        // file cannot be opened, or has a bad size, ends as null with no request.
        if (cached.lookup(url.getText()) && cached.block && cached.block->lpszLocalFileName) {
            File source(String(cached.block->lpszLocalFileName), false, true, true);
            if (source.isOpen()) {
                if (source.size() > 0 && source.size() <= pictureLimit)
                    content = new (std::nothrow) FileArray(source);
                source.close();
            }
        } else {
            // Only plain http is fetched; other schemes come from the cache alone.
            String host, path;
            uint16_t port = 0;
            if (!splitAddress(url, host, port, path))
                return nullptr;
            Network::HTTPClient client(host, port);
            client.setBodyLimit(pictureLimit);
            String location;
            content = client.get(path, location);
        }
        // Checked for both sources; content is owned here until it is returned, so a refused one
        // is closed and deleted.
        if (content && (content->size() <= 0 || content->size() > pictureLimit)) {
            content->close();
            delete content;
            content = nullptr;
        }
        if (!content)
            DebugLog::write(L"Drop: no picture came for a dropped address\r\n");
        return content;
    }

    // freePath chooses the path and the content goes there. name is joined to folder as it stands,
    // so it should already be the single component that fileNameComponent gives.
    String saveAsNewFile(FileArray& content, const String& folder, const String& name)
    {
        const String path = freePath(folder, name);
        if (path.isEmpty() || !content.saveToFile(path))
            return String();
        return path;
    }
}
