// The window's drop target: which drags it takes, and where shell items, shortcuts and
// pictures go. Names from outside keep their base name only and never replace a file.
#include "shell/WindowDrop.h"

#include "core/FileArray.h"
#include "platform/DropRules.h"
#include "platform/InternetShortcut.h"

#include <wchar.h>

// Sorts each drag into one of three cases: shell items, a single shortcut descriptor with a URL,
// or a picture address. acceptDrag and onDrop test them in the same order, items first, so the two
// must be changed together. Items are handed to the folder port, while shortcuts and pictures are
// written through DropRules. Copies of dropped items wait in the dropped list until
// takeDroppedItem matches them or clearDroppedItems empties it.
Window::Drop::Drop(Window* owner) : window(owner) {}

Window::Drop::~Drop()
{
    clearDroppedItems();
}

bool Window::Drop::acceptDrag(const ItemIDList&, ArrayHeap<ItemIDList>& items,
                              ArrayHeap<FILEDESCRIPTORW>& descriptors, const String&, const String& url)
{
    if (items.getCount() > 0)
        return true;
    // Past this point only a URL can make the drag acceptable, so descriptors alone are refused.
    if (url.isEmpty())
        return false;
    if (descriptors.getCount() == 1 && DropRules::isShortcutName(descriptors.at(0)->cFileName))
        return true;
    return DropRules::isPictureAddress(url);
}

DWORD Window::Drop::chooseEffect(DWORD keyState, DWORD)
{
    wchar_t source[MAX_PATH];
    // Without a path there is no volume to compare: the source's own effects serve as both masks
    // and the same-volume flag is false.
    if (!getFirstItemPath(source))
        return WinShell::OleDragDrop::chooseDropEffect(getAllowedEffects(), getAllowedEffects(), keyState,
                                                      getPreferredEffect(), false);
    String folder;
    // dropFolder must run before onSameVolume because it fills folder. Only the first item's path
    // is compared, and it decides for the whole drag.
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
        // The copies are stored before dropItems starts, so an arrival can be matched as soon as
        // it is reported. A copy that cannot be made or stored is skipped and the drop still goes
        // on.
        for (int i = 0; i < items.getCount(); ++i) {
            ItemIDList* copy = new (std::nothrow) ItemIDList(*items.at(i));
            if (copy && !dropped.append(copy))
                delete copy;
        }
        // Named targets only when there is one plain file name per item; else the items keep theirs.
        ArrayHeap<String> targets;
        // Names and items pair up by index, so 3 items with 2 names count as unnamed.
        bool named = names.getCount() > 0 && names.getCount() == items.getCount() && targets.resize(names.getCount());
        // One unusable name ends the loop and makes the whole drop unnamed; the paths built so far
        // are discarded below.
        for (int i = 0; named && i < names.getCount(); ++i) {
            String base;
            named = DropRules::fileNameComponent(*names.at(i), false, base);
            if (named)
                *targets.at(i) = folder.concatChar(L'\\').concatString(base);
        }
        if (!named) {
            targets.resize(1);
            *targets.at(0) = folder;
        }
        // The flag !named tells whether targets holds one full path per item or just the folder.
        window->getPorts().folder->dropItems(items, targets, parent, !named, effect);
        return;
    }
    if (url.isEmpty())
        return;
    if (descriptors.getCount() == 1 && DropRules::isShortcutName(descriptors.at(0)->cFileName)) {
        dropShortcut(folder, *descriptors.at(0), url);
        return;
    }
    dropPicture(folder, descriptors, url);
}

void Window::Drop::dropShortcut(const String& folder, const FILEDESCRIPTORW& descriptor, const String& url)
{
    String name;
    if (!DropRules::fileNameComponent(String(descriptor.cFileName), false, name))
        return;
    const String path = DropRules::freePath(folder, name);
    if (path.isEmpty())
        return;
    InternetShortcut shortcut(url.getText(), L"", L"", -1);
    shortcut.save(path.getText());
}

void Window::Drop::dropPicture(const String& folder, ArrayHeap<FILEDESCRIPTORW>& descriptors, const String& url)
{
    String name;
    const bool named = descriptors.getCount() == 1;
    // With exactly one descriptor its file name is used; with none or several the name comes from
    // the URL. This runs before the fetch, so an unusable name costs no download.
    if (!DropRules::fileNameComponent(named ? String(descriptors.at(0)->cFileName) : url, !named, name))
        return;
    FileArray* content = DropRules::fetchPicture(url);
    if (!content)
        return;
    DropRules::saveAsNewFile(*content, folder, name);
    // The fetched content belongs to this method and is released whether or not it was saved.
    content->close();
    delete content;
}

bool Window::Drop::takeDroppedItem(const ItemIDList& item)
{
    for (SCList<ItemIDList>::Node* node = dropped.getHead(); node; node = node->next)
        if (ItemIDList::isEqual(*node->element, item)) {
            // Only the first match goes, so an item dropped twice is matched twice. The return
            // must follow at once, as the loop would otherwise step on from a removed node.
            node->remove(true);
            return true;
        }
    return false;
}

void Window::Drop::clearDroppedItems()
{
    dropped.clear(true);
}
