// The shell change-notification dispatcher of a window.
#include "shell/WindowNotify.h"

#include "core/Timer.h"

namespace {

// Queues the shell's change notifications for a window and hands them to folders in one batch once
// posting has paused. A folder registers for a slot and gets a message number, post stores copies
// under that number, and process looks the folder up again at delivery. The two helpers here are
// the default way to reach a folder, through a replaceable table.
bool isRoomFolder(FolderManager* folder)
{
    return folder->isRoomFolder();
}

void updateFolder(FolderManager* folder, const FolderManager::Notification& notification)
{
    folder->update(notification);
}

} // namespace

// Must stay above delivery, which is initialised as a copy of it.
const Window::ChangeNotify::Delivery Window::ChangeNotify::folderDelivery = {isRoomFolder, updateFolder};
Window::ChangeNotify::Delivery Window::ChangeNotify::delivery = Window::ChangeNotify::folderDelivery;

Window::ChangeNotify::ChangeNotify() : lastPost(0), takenSlots(0)
{
    for (FolderManager*& folder : folders)
        folder = nullptr;
}

Window::ChangeNotify::~ChangeNotify()
{
    queue.clear(true);
}

int Window::ChangeNotify::slotOf(int message)
{
    // With firstMessage 1034, message 1036 gives slot 2, while 1042 gives 8 and 0 gives -1034,
    // both answered with -1.
    const int slot = message - firstMessage;
    return slot >= 0 && slot < slotCount ? slot : -1;
}

int Window::ChangeNotify::registerFolder(FolderManager* folder)
{
    for (int slot = 0; slot < slotCount; ++slot)
        if (!(takenSlots & (1u << slot))) {
            takenSlots |= 1u << slot;
            folders[slot] = folder;
            return firstMessage + slot;
        }
    return 0;
}

void Window::ChangeNotify::unregisterFolder(int message)
{
    const int slot = slotOf(message);
    if (slot < 0)
        return;
    takenSlots &= ~(1u << slot);
    folders[slot] = nullptr;
}

FolderManager* Window::ChangeNotify::getFolder(int message) const
{
    const int slot = slotOf(message);
    return slot < 0 ? nullptr : folders[slot];
}

void Window::ChangeNotify::post(int message, LPCITEMIDLIST first, LPCITEMIDLIST second, LONG event)
{
    FolderManager::Notification* entry = new FolderManager::Notification();
    entry->message = message;
    if (first)
        entry->id1.assignRaw(first);
    if (second)
        entry->id2.assignRaw(second);
    entry->event = event;
    queue.append(entry);
    lastPost = Window::clock();
}

void Window::ChangeNotify::process()
{
    // Another post restarts the wait: with posts at 0, 60 and 120 ms, delivery starts at 220 ms at
    // the earliest.
    if (!queue.getHead() || clockDifference(Window::clock(), lastPost) < quietTime)
        return;
    for (SCList<FolderManager::Notification>::Node* node = queue.getHead(); node; node = node->next) {
        FolderManager* folder = getFolder(node->element->message);
        if (folder && delivery.isDesktop(folder)) {
            delivery.update(folder, *node->element);
            // Taken out so the second loop does not deliver it again; the loop must end here
            // because its node is gone.
            node->remove(true);
            break;
        }
    }
    for (SCList<FolderManager::Notification>::Node* node = queue.getHead(); node; node = node->next)
        if (FolderManager* folder = getFolder(node->element->message))
            delivery.update(folder, *node->element);
    queue.clear(true);
}
