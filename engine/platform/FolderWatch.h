// Change notices of folders: the shell's change notifications (a recursive registration, so
// that Wine reports the children too) and a ReadDirectoryChangesW watch of a file-system
// folder that the main thread completes once per frame without waiting.
#pragma once

#include <windows.h>
#include <shlobj.h>

class ItemIDList;
class String;

namespace WinShell {

// Sources of the registrations: interrupt, shell and new delivery (0x8003).
const int changeNotifySources = SHCNRF_InterruptLevel | SHCNRF_ShellLevel | SHCNRF_NewDelivery;

// SHChangeNotifyRegister for one folder, every event, delivered to window as message. The
// registration is recursive: the receiver keeps the records of the folder and its
// immediate children. 0 when it fails or message is 0.
ULONG registerChangeNotify(HWND window, UINT message, const ItemIDList& folder);
// SHChangeNotifyDeregister; nothing for 0.
void deregisterChangeNotify(ULONG handle);
// Reads a delivered notification message (new delivery: the shell's lock) into copies of
// its two lists and the event; false when the lock fails.
bool readChangeNotification(WPARAM wParam, LPARAM lParam, ItemIDList& id1, ItemIDList& id2, LONG& event);

} // namespace WinShell

class FolderWatch
{
public:
    // What happened to a name in the folder. Overflow: changes were lost; read the folder again.
    enum Action { Overflow = 0, Added = 1, Removed = 2, Modified = 3, RenamedOld = 4, RenamedNew = 5 };

    class Receiver
    {
    public:
        // name: the changed entry's name in the folder (empty for Overflow).
        virtual void onFolderChange(int action, const String& name) = 0;

    protected:
        ~Receiver() {}
    };

    FolderWatch();
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches the folder's names, sizes, times and attributes (not its sub-folders); false
    // when the folder cannot be opened or watched.
    bool open(const String& path);
    void close();
    bool isOpen() const { return directory != INVALID_HANDLE_VALUE; }

    // Hands every completed change to receiver, in order, and starts the next read; never
    // waits. The number of changes handed on.
    int poll(Receiver& receiver);
    // Signalled once a change waits for poll; null while no read is outstanding. A thread
    // that rests can wait on it.
    HANDLE changeEvent() const { return pending ? overlapped.hEvent : nullptr; }

private:
    bool startRead();

    HANDLE directory;
    OVERLAPPED overlapped;
    bool pending;
    // DWORD-aligned, as the call demands.
    DWORD buffer[4096];
};
