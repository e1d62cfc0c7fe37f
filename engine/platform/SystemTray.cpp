// The notification-area icon and the search for its toolbar button in the shell's process.
#include "platform/SystemTray.h"

#include "core/CrashTrace.h"
#include "core/String.h"

#include <commctrl.h>
#include <string.h>

// Hands one tray record to the shell through a replaceable function pointer, then searches the
// shell's own toolbar for the matching button. add() fills the record; remove() and
// findButtonRect() identify the icon by the window and id kept in it, so add() has to come first.
// The toolbar belongs to another process, so its answers are written into memory allocated there
// and copied back with readRemote().
TRACE_FILE(L"platform/SystemTray.cpp");

#if defined(__i386__)
static_assert(NOTIFYICONDATAW_V2_SIZE == 936, "version-2 tray record");
#endif

BOOL(WINAPI* SystemTray::notifyIcon)(DWORD message, PNOTIFYICONDATAW data) = Shell_NotifyIconW;

namespace {

// A TBBUTTON as a 32-bit shell holds it (20 bytes).
struct RemoteButton32
{
    int32_t iBitmap;
    int32_t idCommand;
    uint8_t fsState;
    uint8_t fsStyle;
    uint8_t reserved[2];
    // An address in the shell's process, where a RemoteIconOwner32 starts; it cannot be
    // dereferenced here, only read with readRemote().
    uint32_t dwData;
    int32_t iString;
};
static_assert(sizeof(RemoteButton32) == 20, "32-bit TBBUTTON");

// The start of the shell's record of a tray icon: owner window and icon id.
struct RemoteIconOwner32
{
    uint32_t window;
    uint32_t id;
};
static_assert(sizeof(RemoteIconOwner32) == 8, "tray icon owner");

// True when the process runs as a 32-bit program, whose buttons have the 20-byte layout.
bool is32BitProcess(HANDLE process)
{
    // Set for a 32-bit process on 64-bit Windows.
    BOOL wow = FALSE;
    if (!IsWow64Process(process, &wow))
        return false;
    if (wow)
        return true;
#if defined(__i386__)
    // A native process of a 32-bit system is 32-bit.
    BOOL selfWow = FALSE;
    return IsWow64Process(GetCurrentProcess(), &selfWow) && !selfWow;
#else
    return false;
#endif
}

bool readRemote(HANDLE process, const void* address, void* buffer, SIZE_T size)
{
    SIZE_T read = 0;
    // A short read counts as a failure, so callers do not use a half-filled structure.
    return ReadProcessMemory(process, address, buffer, size, &read) && read == size;
}

} // namespace

SystemTray::SystemTray()
{
    memset(&record, 0, sizeof(record));
    reserved = 0;
}

bool SystemTray::add(HWND owner, HICON icon, const String& tip)
{
    TRACE_HERE();
    memset(&record, 0, sizeof(record));
    record.cbSize = NOTIFYICONDATAW_V2_SIZE;
    record.hWnd = owner;
    record.uID = iconId;
    record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record.uCallbackMessage = callbackMessage;
    record.hIcon = icon;
    // szTip holds 128 units, so at most 127 are copied; wcsncpy adds no terminator when the text
    // fills them, hence the explicit 0 below.
    const int tipUnits = int(sizeof(record.szTip) / sizeof(record.szTip[0])) - 1;
    wcsncpy(record.szTip, tip.getText(), size_t(tipUnits));
    record.szTip[tipUnits] = 0;
    bool added = false;
    // Ten refusals block the calling thread for about a second.
    for (int attempt = 0; attempt < addTries && !added; ++attempt) {
        added = notifyIcon(NIM_ADD, &record) != FALSE;
        if (!added)
            Sleep(100);
    }
    // Called for its side effect of showing a hidden button; the rectangle is not used.
    findButtonRect();
    return added;
}

bool SystemTray::remove()
{
    TRACE_HERE();
    return notifyIcon(NIM_DELETE, &record) != FALSE;
}

RECT SystemTray::findButtonRect()
{
    TRACE_HERE();
    RECT result = {0, 0, 0, 0};
    HWND window = FindWindowExW(GetDesktopWindow(), nullptr, L"Shell_TrayWnd", nullptr);
    // The null checks matter: FindWindowExW with a null parent would search the desktop's children
    // instead.
    if (window)
        window = FindWindowExW(window, nullptr, L"TrayNotifyWnd", nullptr);
    if (window)
        window = FindWindowExW(window, nullptr, L"SysPager", nullptr);
    HWND toolbar = window ? FindWindowExW(window, nullptr, L"ToolbarWindow32", nullptr) : nullptr;
    if (!toolbar)
        return result;
    DWORD processId = 0;
    GetWindowThreadProcessId(toolbar, &processId);
    if (processId == 0)
        return result;
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                                 PROCESS_QUERY_INFORMATION, FALSE, processId);
    if (!process)
        return result;
    // A 64-bit shell yields count 0, which skips the search and leaves only the handle to close.
    const LRESULT count = is32BitProcess(process) ? SendMessageW(toolbar, TB_BUTTONCOUNT, 0, 0) : 0;
    // The toolbar writes its answers through a pointer valid in its own process. One 20-byte block
    // serves both the button and, later, the 16-byte RECT.
    void* remote = count > 0 ? VirtualAllocEx(process, nullptr, sizeof(RemoteButton32), MEM_COMMIT,
                                              PAGE_READWRITE) : nullptr;
    if (remote) {
        const uint32_t ownWindow = uint32_t(reinterpret_cast<UINT_PTR>(record.hWnd));
        for (LRESULT i = 0; i < count; ++i) {
            setLastValuesAB(int(i), int(count));
            RemoteButton32 button;
            SendMessageW(toolbar, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(remote));
            if (!readRemote(process, remote, &button, sizeof(button)))
                continue;
            RemoteIconOwner32 owner;
            if (!readRemote(process, reinterpret_cast<const void*>(UINT_PTR(button.dwData)), &owner,
                            sizeof(owner)) ||
                owner.window != ownWindow || owner.id != record.uID)
                continue;
            // TB_HIDEBUTTON takes the command id, not the index, and FALSE shows the button. This
            // precedes the rectangle query because the toolbar gives no rectangle for a hidden
            // button.
            if (button.fsState & TBSTATE_HIDDEN)
                SendMessageW(toolbar, TB_HIDEBUTTON, WPARAM(button.idCommand), FALSE);
            RECT rect;
            SendMessageW(toolbar, TB_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(remote));
            if (readRemote(process, remote, &rect, sizeof(rect))) {
                // A null target means screen coordinates; the RECT is converted as two points.
                MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&rect), 2);
                result = rect;
            }
        }
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    }
    CloseHandle(process);
    return result;
}
