// Reading another process's list view through memory allocated in that process.
#include "RemoteListView.h"

#include <commctrl.h>

// Opens the process that owns the window and allocates one block there, reused for each item: the
// item structure is copied over, the list view writes its text behind it, and that text is copied
// back. A failure before the loop gives an empty result, while a failed copy inside it ends the
// loop and returns the texts gathered so far.
std::vector<std::wstring> RemoteListView::itemTexts() const
{
    std::vector<std::wstring> texts;
    DWORD processId = 0;
    if (!GetWindowThreadProcessId(hWnd, &processId))
        return texts;
    const HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                                           PROCESS_QUERY_INFORMATION,
                                       FALSE, processId);
    if (!process)
        return texts;

    const int textSize = 520;
    const SIZE_T bytes = sizeof(LVITEMW) + textSize * sizeof(wchar_t);
    auto remote = static_cast<char*>(
        VirtualAllocEx(process, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (remote) {
        // This address is valid only in the other process; here it is just passed on, never
        // dereferenced.
        const auto remoteText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
        const LRESULT count = SendMessageW(hWnd, LVM_GETITEMCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            LVITEMW item = {};
            item.mask = LVIF_TEXT;
            item.iItem = static_cast<int>(i);
            item.pszText = remoteText;
            item.cchTextMax = textSize;
            wchar_t text[textSize] = {};
            if (!WriteProcessMemory(process, remote, &item, sizeof item, nullptr))
                break;
            SendMessageW(hWnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(remote));
            if (!ReadProcessMemory(process, remoteText, text, sizeof text, nullptr))
                break;
            // Guarantees a terminator, since emplace_back reads up to the first null.
            text[textSize - 1] = 0;
            texts.emplace_back(text);
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return texts;
}
