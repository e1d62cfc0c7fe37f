// The window's drop target: which drags it takes, and where shell items, shortcuts and
// pictures go. Names from outside keep their base name only and never replace a file.
#include "shell/WindowDrop.h"


#include "core/File.h"
#include "core/FileArray.h"
#include "platform/HTTPClient.h"
#include "platform/InternetShortcut.h"
#include "platform/UrlCacheEntry.h"

#include <wchar.h>

namespace {

const wchar_t* const pictureExtensions[] = {L"jpg", L"jpeg", L"bmp", L"tiff", L"gif", L"png", L"svg"};

bool isDeviceName(const wchar_t* name)
{
    // A device name stays one with any extension ("nul.txt").
    const wchar_t* dot = wcschr(name, L'.');
    const size_t stem = dot ? size_t(dot - name) : wcslen(name);
    static const wchar_t* const plain[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    for (const wchar_t* device : plain)
        if (stem == wcslen(device) && _wcsnicmp(name, device, stem) == 0)
            return true;
    if (stem == 4 && (_wcsnicmp(name, L"COM", 3) == 0 || _wcsnicmp(name, L"LPT", 3) == 0) && name[3] >= L'0' &&
        name[3] <= L'9')
        return true;
    return false;
}

} // namespace

Window::Drop::Drop(Window* owner) : window(owner) {}

Window::Drop::~Drop()
{
    clearDroppedItems();
}

String Window::Drop::extensionOf(const wchar_t* name)
{
    const wchar_t* dot = wcsrchr(name, L'.');
    if (!dot)
        return String();
    String extension(dot + 1);
    for (int i = 0; i < extension.getLength(); ++i)
        *extension.charAt(i) = wchar_t(towlower(*extension.charAt(i)));
    return extension;
}

bool Window::Drop::acceptDrag(const ItemIDList&, ArrayHeap<ItemIDList>& items,
                              ArrayHeap<FILEDESCRIPTORW>& descriptors, const String&, const String& url)
{
    if (items.getCount() > 0)
        return true;
    if (url.isEmpty())
        return false;
    if (descriptors.getCount() == 1 && wcscmp(extensionOf(descriptors.at(0)->cFileName).getText(), L"url") == 0)
        return true;
    const String extension = extensionOf(url.getText());
    for (const wchar_t* picture : pictureExtensions)
        if (wcscmp(extension.getText(), picture) == 0)
            return true;
    return false;
}

bool Window::Drop::safeFileName(const String& name, String& baseName)
{
    const wchar_t* text = name.getText();
    const wchar_t* base = text;
    for (const wchar_t* p = text; *p; ++p)
        if (*p == L'\\' || *p == L'/')
            base = p + 1;
    if (!*base || wcscmp(base, L".") == 0 || wcscmp(base, L"..") == 0 || isDeviceName(base))
        return false;
    for (const wchar_t* p = base; *p; ++p)
        if (*p < 32 || wcschr(L":*?\"<>|", *p))
            return false;
    baseName = String(base);
    return true;
}

String Window::Drop::uniquePath(const String& folder, const String& name)
{
    const String first = folder.concatChar(L'\\').concatString(name);
    if (GetFileAttributesW(first.getText()) == INVALID_FILE_ATTRIBUTES)
        return first;
    const wchar_t* dot = wcsrchr(name.getText(), L'.');
    const int stemLength = dot && dot != name.getText() ? int(dot - name.getText()) : name.getLength();
    for (int n = 2; n < 1000; ++n) {
        String candidate;
        candidate.format(L"%s\\%.*s (%d)%s", folder.getText(), stemLength, name.getText(), n,
                         name.getText() + stemLength);
        if (GetFileAttributesW(candidate.getText()) == INVALID_FILE_ATTRIBUTES)
            return candidate;
    }
    return String();
}

bool Window::Drop::splitAddress(const String& url, String& host, uint16_t& port, String& path)
{
    const wchar_t* text = url.getText();
    const wchar_t* rest = _wcsnicmp(text, L"http://", 7) == 0 ? text + 7 : text;
    const wchar_t* slash = wcschr(rest, L'/');
    const wchar_t* colon = wcschr(rest, L':');
    uint16_t givenPort = Network::HTTPClient::defaultPort;
    String withoutPort = url;
    if (colon && (!slash || colon < slash)) {
        const wchar_t* digits = colon + 1;
        const wchar_t* end = slash ? slash : digits + wcslen(digits);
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

FileArray* Window::Drop::fetchPicture(const String& url)
{
    FileArray* content = nullptr;
    UrlCacheEntry cached;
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
        String location;
        content = client.get(path, location);
    }
    if (content && (content->size() <= 0 || content->size() > pictureLimit)) {
        content->close();
        delete content;
        content = nullptr;
    }
    return content;
}

DWORD Window::Drop::chooseEffect(DWORD keyState, DWORD)
{
    wchar_t source[MAX_PATH];
    if (!getFirstItemPath(source))
        return WinShell::OleDragDrop::chooseDropEffect(getAllowedEffects(), getAllowedEffects(), keyState,
                                                      getPreferredEffect(), false);
    String folder;
    const bool same = window && window->getPorts().folder->dropFolder(folder) &&
                      WinShell::OleDragDrop::onSameVolume(source, folder.getText());
    return WinShell::OleDragDrop::chooseDropEffect(getAllowedEffects(), DROPEFFECT_COPY | DROPEFFECT_MOVE, keyState,
                                                  getPreferredEffect(), same);
}

void Window::Drop::onDrop(const ItemIDList& parent, ArrayHeap<ItemIDList>& items,
                          ArrayHeap<FILEDESCRIPTORW>& descriptors, const String& nameMap, const String& url,
                          DWORD effect, int, int)
{
    String folder;
    if (!window || !window->getPorts().folder->dropFolder(folder))
        return;
    if (items.getCount() > 0) {
        ArrayHeap<String> names;
        nameMap.splitMultiString(names);
        for (int i = 0; i < items.getCount(); ++i) {
            ItemIDList* copy = new (std::nothrow) ItemIDList(*items.at(i));
            if (copy && !dropped.append(copy))
                delete copy;
        }
        // Named targets only when there is one plain file name per item; else the items keep theirs.
        ArrayHeap<String> targets;
        bool named = names.getCount() > 0 && names.getCount() == items.getCount() && targets.resize(names.getCount());
        for (int i = 0; named && i < names.getCount(); ++i) {
            String base;
            named = safeFileName(*names.at(i), base);
            if (named)
                *targets.at(i) = folder.concatChar(L'\\').concatString(base);
        }
        if (!named) {
            targets.resize(1);
            *targets.at(0) = folder;
        }
        window->getPorts().folder->dropItems(items, targets, parent, !named, effect);
        return;
    }
    if (url.isEmpty())
        return;
    if (descriptors.getCount() == 1 && wcscmp(extensionOf(descriptors.at(0)->cFileName).getText(), L"url") == 0) {
        dropShortcut(folder, *descriptors.at(0), url);
        return;
    }
    dropPicture(folder, descriptors, url);
}

void Window::Drop::dropShortcut(const String& folder, const FILEDESCRIPTORW& descriptor, const String& url)
{
    String name;
    if (!safeFileName(String(descriptor.cFileName), name))
        return;
    const String path = uniquePath(folder, name);
    if (path.isEmpty())
        return;
    InternetShortcut shortcut(url.getText(), L"", L"", -1);
    shortcut.save(path.getText());
}

void Window::Drop::dropPicture(const String& folder, ArrayHeap<FILEDESCRIPTORW>& descriptors, const String& url)
{
    String name;
    const String proposed = descriptors.getCount() == 1 ? String(descriptors.at(0)->cFileName) : url.getFileName();
    if (!safeFileName(proposed, name))
        return;
    FileArray* content = fetchPicture(url);
    if (!content)
        return;
    const String path = uniquePath(folder, name);
    if (!path.isEmpty())
        content->saveToFile(path);
    content->close();
    delete content;
}

bool Window::Drop::takeDroppedItem(const ItemIDList& item)
{
    for (SCList<ItemIDList>::Node* node = dropped.getHead(); node; node = node->next)
        if (ItemIDList::isEqual(*node->element, item)) {
            node->remove(true);
            return true;
        }
    return false;
}

void Window::Drop::clearDroppedItems()
{
    dropped.clear(true);
}
