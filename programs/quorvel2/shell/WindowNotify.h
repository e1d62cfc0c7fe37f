// The shell change notifications of a window: eight folder slots, each with its own message,
// and a queue that hands the notifications to their folders once 100 ms passed quietly.
#pragma once

#include "shell/Window.h"

#include "items/FolderManager.h"

#include "core/SCList.h"

#include <shlobj.h>

class Window::ChangeNotify
{
public:
    // Slot i answers to message firstMessage + i (WM_USER + 10 to WM_USER + 17).
    static const int firstMessage = WM_USER + 10;
    static const int slotCount = 8;
    // Milliseconds without a new notification before the queue is handed on.
    static const int quietTime = 100;

    // How the queue reaches the folders; tests replace it.
    struct Delivery
    {
        // The folder shows a room's desktop.
        bool (*isDesktop)(FolderManager* folder);
        void (*update)(FolderManager* folder, const FolderManager::Notification& notification);
    };
    static Delivery delivery;
    static const Delivery folderDelivery;

    ChangeNotify();
    ~ChangeNotify();
    ChangeNotify(const ChangeNotify&) = delete;
    ChangeNotify& operator=(const ChangeNotify&) = delete;

    // The message of the first free slot, now the folder's; 0 when all eight are taken.
    int registerFolder(FolderManager* folder);
    // Frees the slot of the message; nothing for 0 or a message of no slot.
    void unregisterFolder(int message);
    // The folder of a message; null for an empty slot or a message of no slot.
    FolderManager* getFolder(int message) const;
    // Queues a notification (copies of the item lists) and stamps the time.
    void post(int message, LPCITEMIDLIST first, LPCITEMIDLIST second, LONG event);
    // Once quietTime passed since the last post: the first notification of a desktop folder,
    // then the others in order, each to its slot's folder; the queue ends empty.
    void process();
    int queuedCount() const { return *queue.getCountRef(); }

private:
    static int slotOf(int message);

    SCList<FolderManager::Notification> queue;
    DWORD lastPost;
    uint32_t takenSlots;
    FolderManager* folders[slotCount];
};
