// Shell change-notification registration and the directory watch of a folder.
#include "platform/FolderWatch.h"

#include "core/String.h"
#include "platform/ItemIDList.h"

#include <shlobj.h>
#include <stddef.h>
#include <stdint.h>

// Reports folder changes in two ways: as shell notifications sent to a window, and as records that
// FolderWatch reads from the file system when polled. registerChangeNotify gives the handle that
// deregisterChangeNotify takes back, and readChangeNotification unpacks a message that arrived in
// between. FolderWatch starts an overlapped read in open; poll hands its records to the receiver
// and starts the next. While pending is true, the system may still write to buffer and overlapped.
ULONG WinShell::registerChangeNotify(HWND window, UINT message, const ItemIDList& folder)
{
    if (!message || !folder.getRaw())
        return 0;
    SHChangeNotifyEntry entry;
    entry.pidl = folder.getRaw();
    entry.fRecursive = TRUE;
    return SHChangeNotifyRegister(window, changeNotifySources, SHCNE_ALLEVENTS, message, 1, &entry);
}

void WinShell::deregisterChangeNotify(ULONG handle)
{
    if (handle)
        SHChangeNotifyDeregister(handle);
}

bool WinShell::readChangeNotification(WPARAM wParam, LPARAM lParam, ItemIDList& id1, ItemIDList& id2, LONG& event)
{
    PIDLIST_ABSOLUTE* lists = nullptr;
    event = 0;
    HANDLE lock = SHChangeNotification_Lock(reinterpret_cast<HANDLE>(wParam), DWORD(lParam), &lists, &event);
    if (!lock)
        return false;
    // The lists lie in the locked memory, so both are taken over before the unlock.
    id1.assignRaw(lists ? lists[0] : nullptr);
    id2.assignRaw(lists ? lists[1] : nullptr);
    SHChangeNotification_Unlock(lock);
    return true;
}

FolderWatch::FolderWatch() : directory(INVALID_HANDLE_VALUE), pending(false)
{
    memset(&overlapped, 0, sizeof overlapped);
}

FolderWatch::~FolderWatch()
{
    close();
}

bool FolderWatch::open(const String& path)
{
    close();
    if (path.isEmpty())
        return false;
    // Backup semantics are what lets CreateFileW open a directory; delete sharing lets others
    // still rename or remove it.
    directory = CreateFileW(path.getText(), FILE_LIST_DIRECTORY,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    if (directory == INVALID_HANDLE_VALUE)
        return false;
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!overlapped.hEvent || !startRead()) {
        close();
        return false;
    }
    return true;
}

void FolderWatch::close()
{
    if (directory != INVALID_HANDLE_VALUE) {
        if (pending) {
            // The wait for the read's end comes before anything is released, or the system could
            // write into memory already given up. CancelIo ends only reads issued by the calling
            // thread, so close belongs on the thread that called open and poll.
            CancelIo(directory);
            DWORD bytes = 0;
            GetOverlappedResult(directory, &overlapped, &bytes, TRUE);
        }
        CloseHandle(directory);
        directory = INVALID_HANDLE_VALUE;
    }
    if (overlapped.hEvent)
        CloseHandle(overlapped.hEvent);
    memset(&overlapped, 0, sizeof overlapped);
    pending = false;
}

bool FolderWatch::startRead()
{
    ResetEvent(overlapped.hEvent);
    const DWORD filter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME | FILE_NOTIFY_CHANGE_ATTRIBUTES |
                         FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE;
    // TRUE means only that the read was queued. Subfolders are not watched.
    pending = ReadDirectoryChangesW(directory, buffer, sizeof buffer, FALSE, filter, nullptr, &overlapped,
                                    nullptr) != FALSE;
    return pending;
}

int FolderWatch::poll(Receiver& receiver)
{
    // After a failed startRead pending stays false, and poll gives 0 until the folder is opened
    // again.
    if (!isOpen() || !pending)
        return 0;
    DWORD bytes = 0;
    if (!GetOverlappedResult(directory, &overlapped, &bytes, FALSE)) {
        if (GetLastError() == ERROR_IO_INCOMPLETE)
            return 0;
        // A read that ended in an error (ERROR_NOTIFY_ENUM_DIR: more changes than the buffer
        // holds) lost its changes as an overflow does.
        bytes = 0;
    }
    pending = false;
    int handed = 0;
    if (bytes == 0) {
        // The system's buffer ran over: the changes are lost.
        receiver.onFolderChange(Overflow, String());
        handed = 1;
    }
    // Each record is checked against the bytes received before it is read.
    const uint8_t* base = reinterpret_cast<const uint8_t*>(buffer);
    size_t offset = 0, end = bytes < sizeof buffer ? bytes : sizeof buffer;
    // Not sizeof, which would also count the one-character FileName array and padding.
    const size_t header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
    while (bytes && offset + header <= end) {
        const FILE_NOTIFY_INFORMATION* record = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(base + offset);
        size_t nameBytes = record->FileNameLength;
        // A 10-byte name, five characters, needs 22 bytes from offset: 12 of header and 10 of
        // name.
        if (offset + header + nameBytes > end)
            break;
        String name;
        name.assignCounted(int(nameBytes / sizeof(wchar_t)), record->FileName);
        int action = int(record->Action);
        if (action >= Added && action <= RenamedNew) {
            receiver.onFolderChange(action, name);
            ++handed;
        }
        if (record->NextEntryOffset == 0)
            break;
        offset += record->NextEntryOffset;
    }
    // Only now, as the next read overwrites buffer. Changes made meanwhile are kept by the system
    // for the open handle.
    startRead();
    return handed;
}
