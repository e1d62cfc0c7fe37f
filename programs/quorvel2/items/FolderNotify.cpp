// The folder model's change notices: the shell's registrations, the directory watches of the
// folder's file-system paths, and the handling of one change record.
#include "items/FolderManager.h"

#include "items/FolderShared.h"
#include "platform/FolderWatch.h"
#include "platform/ShellServices.h"

#include <shlobj.h>

#include <vector>

// Turns a watch's changes into change records of the model; they are handled after the
// watch's poll, since handling one may replace the watches.
class FolderManager::WatchReceiver final : public FolderWatch::Receiver
{
public:
    // The receiver keeps a reference to the directory text, which closeWatches empties, so it may
    // live only while its watch is being polled and must be gone before the records are handled.
    WatchReceiver(FolderManager& model, const String& directory) : model(model), directory(directory) {}

    std::vector<Notification> records;

    // A rename arrives as two calls: the old name only stores the shown item's identifier, and the
    // new name builds the record. With a.txt shown, a.txt to b.txt gives a rename record; with
    // a.txt not shown, it gives a creation of b.txt.
    void onFolderChange(int action, const String& name) override
    {
        Notification record;
        switch (action) {
        case FolderWatch::Added:
        case FolderWatch::Modified:
            record.event = action == FolderWatch::Added ? SHCNE_CREATE : SHCNE_UPDATEITEM;
            record.id1 = fromName(name);
            break;
        case FolderWatch::Removed:
            record.event = SHCNE_DELETE;
            // The identifier comes from the shown items, not from the path, because the file is
            // already gone. A name that is not shown leaves id1 empty, and the record is dropped
            // below.
            itemIdOf(name, record.id1);
            break;
        case FolderWatch::RenamedOld:
            itemIdOf(name, renamedFrom);
            return;
        case FolderWatch::RenamedNew:
            record.event = SHCNE_RENAMEITEM;
            record.id1 = static_cast<ItemIDList&&>(renamedFrom);
            record.id2 = fromName(name);
            // A new name that is gone again: the old item went away.
            if (record.id2.isEmpty())
                record.event = SHCNE_DELETE;
            // An item the model did not show yet: it arrived.
            if (record.id1.isEmpty()) {
                record.event = SHCNE_CREATE;
                // When both identifiers are empty, this moves an empty one into id1, so the record
                // is dropped and the creation event set above has no effect.
                record.id1 = static_cast<ItemIDList&&>(record.id2);
            }
            break;
        default:
            record.event = SHCNE_UPDATEDIR;
            // An action without a name to follow is turned into a change of the whole folder,
            // which update answers with a reload.
            record.id1 = model.folderId;
            break;
        }
        if (!record.id1.isEmpty())
            records.push_back(static_cast<Notification&&>(record));
    }

private:
    ItemIDList fromName(const String& name) const
    {
        String path;
        path.format(L"%s\\%s", directory.getText(), name.getText());
        return ItemIDList::fromPath(path);
    }

    // The absolute identifier of the shown item of that name; empty when none.
    void itemIdOf(const String& name, ItemIDList& out) const
    {
        out.clear();
        // The list does not change during a poll, so names are looked up as they stood before it.
        // For a to b to c in one poll, b is no longer on disk and was never shown: the records
        // become a deletion of a and a creation of c.
        for (int i = 0; i < model.itemCount; ++i) {
            if (model.items.getData()[i]->hasName(name.getText())) {
                model.items.getData()[i]->getFullId(out);
                return;
            }
        }
    }

    FolderManager& model;
    const String& directory;
    ItemIDList renamedFrom;
};

void FolderManager::registerNotifications()
{
    // The old slot, handles and watches must be released before the members are overwritten below.
    unregisterNotifications();
    FolderWindow* window = getWindow();
    notifyMessage = window ? window->takeNotifySlot(this) : 0;
    HWND handle = window ? window->getHandle() : nullptr;
    notifyHandle = WinShell::registerChangeNotify(handle, UINT(notifyMessage), folderId);
    // The desktop shows the content of two directories, so the common one needs its own
    // registration; for other folders its handle stays 0.
    if (FolderShared::isDesktopList(folderId)) {
        ItemIDList common = ItemIDList::fromSpecialFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
        commonNotifyHandle = WinShell::registerChangeNotify(handle, UINT(notifyMessage), common);
    }
    openWatches();
}

void FolderManager::unregisterNotifications()
{
    WinShell::deregisterChangeNotify(notifyHandle);
    WinShell::deregisterChangeNotify(commonNotifyHandle);
    // Zeroed so that a second call does not deregister the same handles again.
    notifyHandle = commonNotifyHandle = 0;
    // The slot goes back also when the shell refused the registration.
    if (notifyMessage) {
        if (FolderWindow* window = getWindow())
            window->freeNotifySlot(notifyMessage);
        notifyMessage = 0;
    }
    closeWatches();
}

void FolderManager::openWatches()
{
    closeWatches();
    wchar_t name[ItemIDList::nameSize];
    // The text is copied into the String here, before the buffer is used again for the path below.
    folderParsingName = getParsingName(name);
    if (FolderShared::isDesktopList(folderId)) {
        watchPaths[0] = WinShell::getFolderPath(CSIDL_DESKTOPDIRECTORY);
        watchPaths[1] = WinShell::getFolderPath(CSIDL_COMMON_DESKTOPDIRECTORY);
    } else {
        name[0] = 0;
        watchPaths[0] = folderId.getPath(name);
    }
    // An ordinary folder fills only the first path; the second was emptied by closeWatches and
    // gets no watch.
    for (int i = 0; i < 2; ++i) {
        if (watchPaths[i].isEmpty())
            continue;
        watches[i] = new (std::nothrow) FolderWatch;
        // A watch that fails to open is dropped, so a non-null entry is always an open one.
        if (watches[i] && !watches[i]->open(watchPaths[i])) {
            delete watches[i];
            watches[i] = nullptr;
        }
    }
}

void FolderManager::closeWatches()
{
    for (int i = 0; i < 2; ++i) {
        delete watches[i];
        watches[i] = nullptr;
        // concernsFolder compares against these paths, so those of a folder that was left must not
        // remain.
        watchPaths[i] = String();
    }
}

// Missing watches and null events are skipped without leaving gaps, so the first count entries of
// out are valid.
int FolderManager::collectWatchEvents(HANDLE* out, int max) const
{
    int count = 0;
    for (int i = 0; i < 2 && count < max; ++i)
        if (watches[i])
            if (HANDLE event = watches[i]->changeEvent())
                out[count++] = event;
    return count;
}

void FolderManager::pollWatches()
{
    std::vector<Notification> records;
    for (int i = 0; i < 2; ++i) {
        if (!watches[i])
            continue;
        WatchReceiver receiver(*this, watchPaths[i]);
        watches[i]->poll(receiver);
        for (Notification& record : receiver.records)
            records.push_back(static_cast<Notification&&>(record));
    }
    // update tests each record against the folder current at that moment, so records left over
    // after a handler changes folders are checked against the new one.
    for (const Notification& record : records)
        update(record);
}

// Tells by identifier bytes first and asks the shell for names only when that fails, since a name
// lookup is the costlier test.
bool FolderManager::concernsFolder(const Notification& notification)
{
    if (notification.event == SHCNE_ASSOCCHANGED)
        return true;
    auto isFolder = [this](const ItemIDList& list) {
        if (FolderShared::sameList(list, folderId))
            return true;
        wchar_t name[ItemIDList::nameSize];
        name[0] = 0;
        ShellFolder desktop;
        desktop.displayNameOf(list, SHGDN_FORPARSING, name);
        if (!name[0])
            return false;
        // The desktop can be named by its parsing name or by either of its two directories; case
        // is ignored, as in Windows paths.
        for (const String* path : {&folderParsingName, &watchPaths[0], &watchPaths[1]}) {
            if (!path->isEmpty() && _wcsicmp(path->getText(), name) == 0)
                return true;
        }
        return false;
    };
    // Drops the last item and compares the rest with the folder: for a folder of 3 items, a list
    // of 4 can match, while a grandchild's 5 leave 4 and do not.
    auto isChild = [this, &isFolder](const ItemIDList& list, bool byName) {
        int count = ItemIDList::countItems(list.getRaw());
        if (count <= 0)
            return false;
        ItemIDList parent = list.getPrefix(count - 1);
        return byName ? isFolder(parent) : FolderShared::sameList(parent, folderId);
    };
    if (notification.event == SHCNE_UPDATEDIR)
        return isFolder(notification.id1);
    // The new identifier of a rename counts too, so an item moved in from another folder is
    // noticed.
    bool renamed = notification.event == SHCNE_RENAMEITEM || notification.event == SHCNE_RENAMEFOLDER;
    // Lists of the folder's own form match by their bytes; the shell's names only for others.
    if (FolderShared::sameList(notification.id1, folderId) || isChild(notification.id1, false) ||
        (renamed && isChild(notification.id2, false)))
        return true;
    return isFolder(notification.id1) || isChild(notification.id1, true) ||
           (renamed && isChild(notification.id2, true));
}

void FolderManager::update(const Notification& notification)
{
    if (!concernsFolder(notification))
        return;
    int count1 = ItemIDList::countItems(notification.id1.getRaw());
    int count2 = ItemIDList::countItems(notification.id2.getRaw());
    // The model's items are known by their identifier within the folder, so only the last part of
    // each absolute list is passed on.
    ItemIDList last1 = count1 > 0 ? notification.id1.getItem(count1 - 1) : ItemIDList();
    ItemIDList last2 = count2 > 0 ? notification.id2.getItem(count2 - 1) : ItemIDList();
    switch (notification.event) {
    case SHCNE_RENAMEITEM:
    case SHCNE_RENAMEFOLDER:
        if (FolderShared::sameList(notification.id1, folderId))
            followRenamedFolder(last2);
        else
            renameItem(last1, last2);
        break;
    case SHCNE_CREATE:
    case SHCNE_MKDIR:
        last1.reparse(shellFolder);
        // The shell and the directory watch can both report the same new file; this search keeps
        // it from being shown twice.
        if (!last1.isEmpty() && findItemIndex(last1) == -1) {
            // Raised only around this one insertion, so that a later full enumeration does not run
            // with it set.
            insertSorted = 1;
            onEnumItem(last1, nullptr);
            insertSorted = 0;
            onItemsChanged(currentHistory());
        } else if (!last1.isEmpty()) {
            // Made again under a name already shown (written over): the item takes its content.
            updateItem(last1);
        }
        break;
    case SHCNE_DELETE:
    case SHCNE_RMDIR:
        if (FolderShared::sameList(notification.id1, folderId))
            onFolderDeleted();
        else
            removeItem(last1);
        break;
    case SHCNE_UPDATEDIR:
        reload();
        break;
    case SHCNE_UPDATEITEM:
        updateItem(last1);
        break;
    case SHCNE_ASSOCCHANGED:
        // The icon cache is refreshed before the textures are released, so images loaded
        // afterwards do not come from the old associations.
        if (FileImageManager* manager = FileImageManager::instance())
            manager->refreshShellIconCache();
        releaseItemTextures();
        break;
    default:
        break;
    }
    // Reached only by records that concern the folder; the window is asked for again because a
    // handler may have changed the model's state.
    if (FolderWindow* window = getWindow())
        window->wake();
}
