// The folder model: binding, navigation and history, enumeration, sorting, and the item
// list's changes.
#include "items/FolderManager.h"

#include "items/FolderRoom.h"
#include "items/FolderShared.h"
#include "decorations/BaseEntityData.h"
#include "platform/FolderWatch.h"
#include "platform/ShellServices.h"

#include <shlobj.h>
#include <string.h>
#include <wchar.h>

// May stay null: the item code then gives kind 0 to items and shortcut targets.
int (*FolderManager::classifyFolder)(const ItemIDList& absolute, const ShellFolder* parent) = nullptr;
// Item::rename calls through this pointer without checking it, so a replacement must never be
// null.
int(WINAPI* FolderManager::fileOperation)(LPSHFILEOPSTRUCTW operation) = SHFileOperationW;
int FolderManager::deleting = 0;

InputContext FolderWindow::makeInputContext()
{
    return InputContext();
}

namespace {

bool openWithShell(const ItemIDList& absolute)
{
    return absolute.open(String(), false);
}

// Drives sort by their parsing names (C:\), everything else by its display name.
const wchar_t* sortName(const FolderManager::Item& item)
{
    return (item.getKind() == FolderManager::KindDrive ? item.getCachedParsingName() : item.getCachedDisplayName())
        .getText();
}

// CompareStringW answers 1, 2 or 3, so subtracting CSTR_EQUAL (2) gives -1, 0 or 1. A failed call
// returns 0 and gives -2, which the caller's sign() turns into -1.
int compareNames(const FolderManager::Item& a, const FolderManager::Item& b)
{
    return CompareStringW(LOCALE_SYSTEM_DEFAULT, 0, sortName(a), -1, sortName(b), -1) - CSTR_EQUAL;
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

int compareByName(const FolderManager* model, const FolderManager::Item& a, const FolderManager::Item& b)
{
    bool folderA = a.getKind() == FolderManager::KindFolder, folderB = b.getKind() == FolderManager::KindFolder;
    // The folder test returns before the sort sign is applied, so folders stay ahead of other
    // kinds in both directions.
    if (folderA != folderB)
        return folderA ? -1 : 1;
    return sign(compareNames(a, b)) * model->getSortSign();
}

int compareByModified(const FolderManager* model, const FolderManager::Item& a, const FolderManager::Item& b)
{
    FILETIME timeA = a.getLastWriteTime(), timeB = b.getLastWriteTime();
    // The times are swapped on purpose: with a sort sign of 1 the newest item comes first. Folders
    // aren't grouped here, and equal times count as equal with no fallback to the name.
    return CompareFileTime(&timeB, &timeA) * model->getSortSign();
}

int compareBySize(const FolderManager* model, const FolderManager::Item& a, const FolderManager::Item& b)
{
    // The sizeAtLeast bit is masked out so that an incomplete total is ordered by the bytes
    // counted so far instead of landing beyond every exact size. Equal sizes fall back to the name
    // order.
    uint64_t sizeA = const_cast<FolderManager::Item&>(a).getSize() & ~FileImageManager::Data::sizeAtLeast;
    uint64_t sizeB = const_cast<FolderManager::Item&>(b).getSize() & ~FileImageManager::Data::sizeAtLeast;
    if (sizeA != sizeB)
        return (sizeA > sizeB ? 1 : -1) * model->getSortSign();
    return compareByName(model, a, b);
}

// The text after the last dot, so "a.tar.gz" has the type "gz". A name without a dot has the empty
// type, which sorts first while the sort sign is 1.
const wchar_t* typeOf(const wchar_t* name)
{
    const wchar_t* dot = wcsrchr(name, L'.');
    return dot ? dot + 1 : L"";
}

int compareByType(const FolderManager* model, const FolderManager::Item& a, const FolderManager::Item& b)
{
    wchar_t nameA[ItemIDList::nameSize], nameB[ItemIDList::nameSize];
    int result = sign(wcscmp(typeOf(a.getDisplayName(nameA)), typeOf(b.getDisplayName(nameB))));
    if (result != 0)
        return result * model->getSortSign();
    return compareByName(model, a, b);
}

// The array holds Item pointers, so each argument points to a pointer and is dereferenced twice.
// The comparator isn't checked here because sortItems sorts only when the key has one.
int sortCallback(void* context, const void* a, const void* b)
{
    FolderManager* model = static_cast<FolderManager*>(context);
    FolderManager::Comparator compare = FolderManager::getComparator(model->getSortKey());
    return compare(model, **static_cast<FolderManager::Item* const*>(a), **static_cast<FolderManager::Item* const*>(b));
}

} // namespace

bool (*FolderManager::openItem)(const ItemIDList& absolute) = openWithShell;

FolderManager::FolderManager(FolderRoom* room)
    : dragging(0),
      room(room),
      boundToDesktop(0),
      items(64),
      itemCount(0),
      sortKey(SortName),
      sortDirection(0),
      sortSign(1),
      notifyHandle(0),
      commonNotifyHandle(0),
      notifyMessage(0),
      insertSorted(0),
      changed(0),
      active(0),
      history(1),
      historyPos(0),
      historyCount(1),
      dropTarget(nullptr),
      dropItem(nullptr),
      watches{nullptr, nullptr}
{
    history.at(0);
}

FolderManager::~FolderManager()
{
    clear();
}

FolderWindow* FolderManager::windowShowing(FolderRoom* room)
{
    return windowOfRoom && room ? windowOfRoom(room) : nullptr;
}

// Null when no lookup function is set, and possibly when the room has no window, so callers check
// the result before using it.
FolderWindow* FolderManager::getWindow() const
{
    return windowOfRoom ? windowOfRoom(room) : nullptr;
}

// ---- Binding and navigation.

void FolderManager::bindFolder(const ItemIDList& target, bool desktopOnFailure)
{
    ItemIDList copy(target);
    {
        // The worker reads the folder's identifier and interface through the items.
        FolderShared::WorkerPause pause;
        folderId = static_cast<ItemIDList&&>(copy);
        boundToDesktop = 0;
        // The desktop folder's own path shows the desktop itself, with the shell's system items.
        bool desktop = FolderShared::isDesktopList(folderId) ||
                       ItemIDList::isEqual(folderId, ItemIDList::fromPath(WinShell::getFolderPath(CSIDL_DESKTOP)));
        if (desktop || FAILED(shellFolder.bind(folderId)) || shellFolder.isEmpty()) {
            shellFolder.reset();
            boundToDesktop = 1;
            if (desktopOnFailure)
                folderId = ItemIDList::fromSpecialFolder(CSIDL_DESKTOP);
        }
    }
    // A list of three ids gives the first two as parentId and the third as lastId. A single id has
    // an empty parent, and an empty list leaves both empty. followRenamedFolder relies on this
    // split.
    int count = ItemIDList::countItems(folderId.getRaw());
    parentId = count > 1 ? folderId.getPrefix(count - 1) : ItemIDList();
    lastId = count > 0 ? folderId.getItem(count - 1) : ItemIDList();
    registerNotifications();
}

// Binds and overwrites the folder of the current history entry, so it adds no step to go back to.
// Unlike navigateTo it doesn't set the changed mark.
void FolderManager::setFolder(const ItemIDList& id)
{
    bindFolder(id, true);
    currentHistory().folderId = folderId;
}

void FolderManager::navigateTo(const ItemIDList& target, bool addToHistory, Item* item)
{
    bindFolder(target, false);
    History* previous = nullptr;
    if (addToHistory) {
        ++historyPos;
        History* entry = history.at(historyPos);
        if (entry)
            entry->folderId = folderId;
        // Navigating anew cuts off the forward entries. At position 1 of 4, the new folder goes to
        // position 2 and the count becomes 3, so the old entry 3 can no longer be reached.
        historyCount = historyPos + 1;
        previous = history.at(historyPos - 1);
    }
    onNavigated(previous, item ? &item->getId() : nullptr);
    // The items of the former folder stay in the list until the next updateIfChanged sees this
    // mark and reloads.
    changed = 1;
}

// Moves the position itself and passes false to navigateTo; passing true would advance the
// position again and cut off the entries that forward needs.
void FolderManager::back()
{
    if (historyPos <= 0)
        return;
    --historyPos;
    ItemIDList target(history.at(historyPos)->folderId);
    navigateTo(target, false, nullptr);
    WinShell::playEventSound(L"Navigating");
}

void FolderManager::forward()
{
    // The last usable position is historyCount - 1, so with 3 entries position 2 can't go further.
    if (historyCount <= 1 || historyPos >= historyCount - 1)
        return;
    ++historyPos;
    ItemIDList target(history.at(historyPos)->folderId);
    navigateTo(target, false, nullptr);
    WinShell::playEventSound(L"Navigating");
}

// For the shown folder being renamed in place: the parent stays the same, so the new absolute list
// is parentId plus the new last id. The items are kept, and their getFullId uses the new list at
// once because it joins folderId on each call.
void FolderManager::followRenamedFolder(const ItemIDList& newLastId)
{
    {
        FolderShared::WorkerPause pause;
        folderId = ItemIDList::concat(parentId, newLastId);
        if (FAILED(shellFolder.bind(folderId)) || shellFolder.isEmpty()) {
            shellFolder.reset();
            boundToDesktop = 1;
        }
    }
    lastId = newLastId;
    registerNotifications();
}

bool FolderManager::isSameFolder(const FolderManager& other) const
{
    return FolderShared::sameList(folderId, other.folderId);
}

const wchar_t* FolderManager::getParsingName(wchar_t* buffer) const
{
    buffer[0] = 0;
    ShellFolder desktop;
    desktop.displayNameOf(folderId, SHGDN_FORPARSING, buffer);
    return buffer;
}

const wchar_t* FolderManager::getDisplayName(wchar_t* buffer) const
{
    buffer[0] = 0;
    shellFolder.displayNameOf(lastId.isEmpty() ? folderId : lastId, SHGDN_NORMAL, buffer);
    return buffer;
}

bool FolderManager::isShowAllObjects()
{
    SHELLFLAGSTATE settings;
    memset(&settings, 0, sizeof settings);
    SHGetSettings(&settings, SSF_SHOWALLOBJECTS);
    return settings.fShowAllObjects != 0;
}

void FolderManager::clear()
{
    // The items go first, because they reach folderId and shellFolder through the manager.
    deleteItems();
    folderId.clear();
    lastId.clear();
    parentId.clear();
    shellFolder.release();
    unregisterNotifications();
}

// ---- Items.

void FolderManager::onItem(ItemIDList& child, void* context)
{
    onEnumItem(child, context);
}

void FolderManager::onEnumItem(ItemIDList& child, void* /*context*/)
{
    Item* item = createItem(child);
    if (!item)
        return;
    // Secures the slot at itemCount before anything moves, so the memmove below has room for one
    // more pointer. If that fails, the new item is deleted, since nothing owns it yet.
    if (!items.at(itemCount)) {
        delete item;
        return;
    }
    Item** list = items.getData();
    int position = itemCount;
    if (insertSorted) {
        Comparator compare = getComparator(sortKey);
        // The list is in order: the first item not before the new one, found by halving.
        int low = 0, high = compare ? itemCount : 0;
        // With a, c, e in the list and d to insert: middle 1 (c) is before d, so low becomes 2;
        // middle 2 (e) isn't, so high becomes 2, and d goes to position 2. Without a comparator
        // high starts at 0 and the item goes to the front.
        while (low < high) {
            int middle = low + (high - low) / 2;
            if (compare(this, *list[middle], *item) < 0)
                low = middle + 1;
            else
                high = middle;
        }
        position = low;
        memmove(list + position + 1, list + position, size_t(itemCount - position) * sizeof(Item*));
    }
    list[position] = item;
    ++itemCount;
}

void FolderManager::enumerate()
{
    shellFolder.enumerate(*this, ShellFolder::itemFlags(isShowAllObjects()), nullptr, 0);
}

// enumerate only adds items, so the old ones must be deleted first. Listeners are told once at the
// end, when the list is complete and sorted.
void FolderManager::reload()
{
    if (FolderWindow* window = getWindow())
        window->forgetDropped();
    deleteItems();
    enumerate();
    sortItems();
    onItemsChanged(currentHistory());
}

void FolderManager::deleteItems()
{
    FolderShared::WorkerPause pause;
    for (int i = 0; i < itemCount; ++i)
        delete items.getData()[i];
    // The drop target may be one of the items just deleted, so the pointer must not outlive them.
    dropItem = nullptr;
    items.freeData();
    itemCount = 0;
}

int FolderManager::updateIfChanged()
{
    pollWatches();
    if (changed) {
        // Cleared before the reload, so that a change reported while reloading isn't lost and
        // leads to another reload on the next call.
        changed = 0;
        reload();
    }
    return 1;
}

// Finds the first item whose full parsing name contains the text, with case mattering. Since the
// folder's path is part of that name, the text should be specific to the item.
FolderManager::Item* FolderManager::findItemByName(const wchar_t* text)
{
    wchar_t name[ItemIDList::nameSize];
    for (int i = 0; i < itemCount; ++i) {
        if (wcsstr(items.getData()[i]->getParsingName(name), text))
            return items.getData()[i];
    }
    return nullptr;
}

// Looks the item up by its in-folder name, not by comparing id lists. Returns -1 if the shell
// gives no name or no item has it; removeItemAt ignores that index, and the other callers check
// for it.
int FolderManager::findItemIndex(const ItemIDList& id)
{
    wchar_t name[ItemIDList::nameSize];
    name[0] = 0;
    shellFolder.displayNameOf(id, SHGDN_INFOLDER | SHGDN_FORPARSING, name);
    if (!name[0])
        return -1;
    for (int i = 0; i < itemCount; ++i) {
        if (items.getData()[i]->hasName(name))
            return i;
    }
    return -1;
}

void FolderManager::removeItem(const ItemIDList& id)
{
    removeItemAt(findItemIndex(id));
}

void FolderManager::removeItemAt(int index)
{
    if (index < 0 || index >= itemCount)
        return;
    {
        // The pause covers the deletion and the closing of the gap, so the worker can't meet a
        // deleted item or a list half moved. It ends before the listeners are told.
        FolderShared::WorkerPause pause;
        Item** list = items.getData();
        if (dropItem == list[index])
            dropItem = nullptr;
        delete list[index];
        memmove(list + index, list + index + 1, size_t(itemCount - index - 1) * sizeof(Item*));
        --itemCount;
    }
    onItemsChanged(currentHistory());
}

// Gives an existing item a new id while keeping the object, and with it its place and selection.
// The index must be valid. Reparsing happens before the pause, and only the swap of the id needs
// the worker stopped. The list isn't sorted again.
FolderManager::Item* FolderManager::takeNewId(int index, const ItemIDList& id)
{
    ItemIDList fresh(id);
    fresh.reparse(shellFolder);
    Item* item = items.getData()[index];
    {
        FolderShared::WorkerPause pause;
        item->setId(fresh);
    }
    item->onRenamed();
    item->reloadIcon();
    item->releaseThumbnail();
    return item;
}

void FolderManager::updateItem(const ItemIDList& id)
{
    int index = findItemIndex(id);
    if (index >= 0)
        takeNewId(index, id)->refreshHidden();
}

void FolderManager::renameItem(const ItemIDList& oldId, const ItemIDList& newId)
{
    int index = findItemIndex(oldId);
    if (index < 0)
        return;
    // Renamed over a file already shown (a save through a temporary file): the shown item
    // stays with its place and takes the new content; the renamed one goes.
    int existing = findItemIndex(newId);
    if (existing >= 0 && existing != index) {
        // Removing shifts the later indexes, so existing may be off by one afterwards: with index
        // 2 and existing 5, the item ends up at 4. updateItem therefore looks it up again by name.
        removeItemAt(index);
        updateItem(newId);
        return;
    }
    takeNewId(index, newId);
}

void FolderManager::releaseItemTextures()
{
    for (int i = 0; i < itemCount; ++i)
        items.getData()[i]->getIconTexture().release();
}

// ---- Sorting.

FolderManager::Comparator FolderManager::getComparator(int key)
{
    switch (key) {
    case SortName: return compareByName;
    case SortModified: return compareByModified;
    case SortSize: return compareBySize;
    case SortType: return compareByType;
    // An unknown key has no comparator, and sortItems then leaves the order as it is.
    default: return nullptr;
    }
}

void FolderManager::sortItems()
{
    if (getComparator(sortKey))
        items.sort(itemCount, sortCallback, this);
}

void FolderManager::setSortDirection(int direction)
{
    sortDirection = direction;
    // Only 0 and 1 choose a sign; any other direction is stored but keeps the previous sign.
    if (direction == 0)
        sortSign = 1;
    else if (direction == 1)
        sortSign = -1;
    sortItems();
}

void FolderManager::setSortKey(int key)
{
    sortKey = key;
    sortItems();
}

String FolderManager::Item::getRecordDisplayName() const
{
    wchar_t buffer[MAX_PATH];
    return String(getDisplayName(buffer));
}

String FolderManager::Item::getRecordFileName() const
{
    return BaseEntityData::toStoredName(inFolderName);
}

void FolderManager::Item::rightPressOnBody(Window* /*window*/, bool held)
{
    // The hover is forced without a hit test because onRightClick does nothing for an item that
    // isn't hovered. An unselected item becomes the only selected one, while a press on a selected
    // item keeps the whole selection for the menu.
    setHovered(nullptr, true, true);
    if (!isSelected()) {
        manager->unselectAll();
        setSelected(true, true);
    }
    if (!held)
        onRightClick();
}
