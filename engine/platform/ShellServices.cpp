// Autostart, special folders, shell file operations, the system image list and event sounds.
#include "platform/ShellServices.h"

#include "core/ArrayHeap.h"
#include "core/CrashTrace.h"
#include "core/FileSystem.h"
#include "core/String.h"
#include "platform/ShellLink.h"

#include <mmsystem.h>
#include <shellapi.h>
#include <shlobj.h>
#include <stdlib.h>
#include <string.h>

// Gathers helpers over the registry, the shell and the sound player; the one piece of changeable
// state is the eventSoundPlayer pointer. Refreshing and setting autostart both go through
// openOrCreateRunKey and writeQuotedPath, while the Startup shortcut is built with the ShellLink
// functions. fileOperation puts its path into a one-element array for fileOperationList, which
// builds the zero-terminated lists the shell expects.
TRACE_FILE(L"platform/ShellServices.cpp");

#if defined(__i386__)
// The members take 4 + 4 + 4 + 4 + 2 + 4 + 4 + 4 = 30 bytes, because the Windows header packs this
// structure on 32-bit x86; natural alignment would give 32 and shift everything behind fFlags.
static_assert(sizeof(SHFILEOPSTRUCTW) == 30, "SHFILEOPSTRUCTW");
#endif

namespace {

// A braced CLSID text has 38 characters, so with its zero it takes 39 of the 40 units. The
// position is the index callers pass, so entries must keep their order; a list shorter than
// specialFolderCount would still compile and end in empty texts.
const wchar_t clsidTable[WinShell::specialFolderCount][40] = {
    L"{20D04FE0-3AEA-1069-A2D8-08002B30309D}", L"{645FF040-5081-101B-9F08-00AA002F954E}",
    L"{00021400-0000-0000-C000-000000000046}", L"{871C5380-42A0-1069-A2EA-08002B30309D}",
    L"{208D2C60-3AEA-1069-A2D7-08002B30309D}", L"{450D8FBA-AD25-11D0-98A8-0800361B1103}",
    L"{F02C1A0D-BE21-4350-88B0-7367FC96EF3C}", L"{5399E694-6CE5-4D6C-8FCE-1D8870FDCBA0}",
    L"{21EC2020-3AEA-1069-A2DD-08002B30309D}", L"{26EE0668-A00A-44D7-9371-BEB064C98683}",
    L"{59031a47-3f72-44a7-89c5-5595fe6b30ee}", L"{56784854-C6CB-462b-8169-88E350ACB882}",
    L"{2227A280-3AEA-1069-A2DE-08002B30309D}", L"{D20EA4E1-3957-11D2-A40B-0C5020524152}",
    L"{7007ACC7-3202-11D1-AAD2-00805FC1270E}", L"{E211B736-43FD-11D1-9EFB-0000F8757FCD}",
    L"{A8A91A66-3A7D-4424-8D24-04E180695C7A}", L"{031E4825-7B94-4DC3-B131-E946B44C8DD5}",
    L"{B4FB3F98-C1EA-428D-A78A-D1F5659CBA93}",
};

// Returns a key the caller must close, or 0 when it can be neither opened nor created.
HKEY openOrCreateRunKey(HKEY root)
{
    HKEY key = 0;
    if (RegOpenKeyW(root, WinShell::runKeyPath, &key) == ERROR_SUCCESS)
        return key;
    key = 0;
    if (RegCreateKeyW(root, WinShell::runKeyPath, &key) == ERROR_SUCCESS)
        return key;
    return 0;
}

// REG_SZ whose size includes the terminating zero.
void writeQuotedPath(HKEY key, const wchar_t* name, const String& quoted)
{
    // The size is in bytes: a quoted text of 20 characters gives (20 + 1) * 2 = 42.
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(quoted.getText()),
                   DWORD(quoted.getLength() + 1) * sizeof(wchar_t));
}

String modulePath()
{
    wchar_t path[MAX_PATH] = L"";
    DWORD units = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A failed call returns 0 and leaves the empty text. A path that was cut returns MAX_PATH, and
    // the zero then goes into the last unit instead of one past the array.
    path[units < MAX_PATH ? units : MAX_PATH - 1] = 0;
    return String(path);
}

} // namespace

namespace WinShell {

const wchar_t runKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

BOOL(WINAPI* eventSoundPlayer)(LPCWSTR sound, UINT flags) = sndPlaySoundW;

String quotedModulePath()
{
    String quoted;
    // The quotes keep a path with spaces together when Windows runs the value as a command line.
    quoted.format(L"\"%s\"", modulePath().getText());
    return quoted;
}

bool isAutostart(HKEY root, const wchar_t* name)
{
    HKEY key = 0;
    if (RegOpenKeyW(root, runKeyPath, &key) != ERROR_SUCCESS)
        return false;
    // With no buffers given the query only tells whether the value exists; its content does not
    // matter.
    const bool present = RegQueryValueExW(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return present;
}

void refreshAutostart(const wchar_t* name, HKEY root)
{
    TRACE_HERE();
    // Must come before openOrCreateRunKey: writing without this test would switch autostart on for
    // a user who has it off.
    if (!isAutostart(root, name))
        return;
    HKEY key = openOrCreateRunKey(root);
    if (!key)
        return;
    writeQuotedPath(key, name, quotedModulePath());
    RegCloseKey(key);
}

void setAutostart(const wchar_t* name, bool enable, HKEY root)
{
    TRACE_HERE();
    HKEY key = openOrCreateRunKey(root);
    if (!key)
        return;
    if (enable) {
        const String quoted = quotedModulePath();
        CrashTrace::setLastString(quoted.getText());
        writeQuotedPath(key, name, quoted);
    } else {
        RegDeleteValueW(key, name);
    }
    RegCloseKey(key);
}

void setStartupShortcut(const wchar_t* name, bool enable)
{
    TRACE_HERE();
    const String folder = getFolderPath(CSIDL_STARTUP);
    if (folder.isEmpty())
        return;
    String path;
    path.format(L"%s\\%s.lnk", folder.getText(), name);
    if (!enable) {
        // The result is not looked at, since a shortcut that is already absent is what the caller
        // wants.
        DeleteFileW(path.getText());
        return;
    }
    IShellLinkW* link = nullptr;
    // When this fails link stays null, the next two calls do nothing and no file appears. The path
    // is set before saving because the file receives the link's state at that moment.
    createShellLink(&link);
    setShortcutPath(&link, modulePath());
    saveShortcut(&link, path);
    if (link)
        link->Release();
}

const wchar_t* specialFolderClsid(int index)
{
    return index >= 0 && index < specialFolderCount ? clsidTable[index] : L"";
}

String specialFolderParsingName(int index)
{
    String name;
    // An index outside the table gives just "::".
    name.format(L"::%s", specialFolderClsid(index));
    return name;
}

String formatGuid(const GUID& guid)
{
    String text;
    // The first two bytes of Data4 form the fourth group and the other six the last one: C0 00 00
    // 00 00 00 00 46 prints as C000-000000000046.
    text.format(L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(guid.Data1),
                unsigned(guid.Data2), unsigned(guid.Data3), guid.Data4[0], guid.Data4[1], guid.Data4[2],
                guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

String getFolderPath(int csidl)
{
    wchar_t path[MAX_PATH] = L"";
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)))
        return String();
    path[MAX_PATH - 1] = 0;
    return String(path);
}

bool fileOperationList(ArrayHeap<String>& paths, const String& destination, UINT operation, WORD flags)
{
    TRACE_HERE();
    String from;
    from.joinMultiString(paths, paths.getCount());
    // Without a path the list would lack its double zero; the shell is not asked at all.
    if (from.getLength() <= 0 || !from.charAt(0))
        return false;
    // destination, then two zeros.
    String to;
    // Without a destination pTo stays null, as for a delete, which has no target.
    const bool hasDestination = !destination.isEmpty();
    if (hasDestination) {
        const int length = destination.getLength();
        if (!to.allocate(length + 1))
            return false;
        memcpy(to.charAt(0), destination.getText(), size_t(length) * sizeof(wchar_t));
        *to.charAt(length) = 0;
        *to.charAt(length + 1) = 0;
    }
    SHFILEOPSTRUCTW operationRecord;
    memset(&operationRecord, 0, sizeof(operationRecord));
    // The calling thread's active window owns the dialogs the shell may show; it is null when the
    // thread has none.
    operationRecord.hwnd = GetActiveWindow();
    operationRecord.wFunc = operation;
    // The shell reads names up to an empty one, so a, 0, b, 0, 0 stands for two files.
    operationRecord.pFrom = from.getText();
    operationRecord.pTo = hasDestination ? to.getText() : nullptr;
    operationRecord.fFlags = flags;
    return SHFileOperationW(&operationRecord) == 0;
}

bool fileOperation(const String& path, const String& destination, UINT operation, WORD flags)
{
    ArrayHeap<String> paths(1);
    // An array that did not get its element has nothing at index 0 to assign to.
    if (paths.getCount() != 1)
        return false;
    *paths.at(0) = path;
    return fileOperationList(paths, destination, operation, flags);
}

HRESULT getShellImageList(int list, REFIID riid, void** result)
{
    TRACE_HERE();
    typedef HRESULT(WINAPI * GetImageList)(int, REFIID, void**);
    HMODULE library = LoadLibraryW(L"Shell32.dll");
    GetImageList function = nullptr;
    if (library) {
        function = reinterpret_cast<GetImageList>(reinterpret_cast<void*>(GetProcAddress(library, "SHGetImageList")));
        if (!function)
            function = reinterpret_cast<GetImageList>(
                reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(727))));
    }
    if (!function) {
        // Read before FreeLibrary, which may change the thread's last error.
        const DWORD error = GetLastError();
        if (library)
            FreeLibrary(library);
        // A plain Win32 code is wrapped, so 126 (module not found) becomes 0x8007007E; a value
        // with the top bit set is an HRESULT already and passes unchanged.
        return LONG(error) > 0 ? HRESULT_FROM_WIN32(error) : HRESULT(error);
    }
    const HRESULT hr = function(list, riid, result);
    // Only after the call, because function points into this library.
    FreeLibrary(library);
    return hr;
}

void playEventSound(const wchar_t* eventName)
{
    TRACE_HERE();
    String keyPath;
    keyPath.format(L"AppEvents\\Schemes\\Apps\\Explorer\\%s\\.Current", eventName);
    HKEY key = 0;
    if (RegOpenKeyW(HKEY_CURRENT_USER, keyPath.getText(), &key) != ERROR_SUCCESS) {
        keyPath.format(L"AppEvents\\Schemes\\Apps\\.Default\\%s\\.Current", eventName);
        key = 0;
        if (RegOpenKeyW(HKEY_CURRENT_USER, keyPath.getText(), &key) != ERROR_SUCCESS)
            return;
    }
    // 520 bytes and a terminator of our own, also when the stored text lacks one.
    wchar_t sound[261] = L"";
    DWORD bytes = 520;
    const LONG read = RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(sound), &bytes);
    RegCloseKey(key);
    // Also ends here for a text of more than 520 bytes, which the query refuses with
    // ERROR_MORE_DATA.
    if (read != ERROR_SUCCESS)
        return;
    // bytes now holds the size read: 24 bytes put the zero at index 12, and a full 520 put it at
    // 260, the last unit.
    sound[bytes / sizeof(wchar_t) < 260 ? bytes / sizeof(wchar_t) : 260] = 0;
    if (!sound[0])
        return;
    String path(sound);
    // The registry query returns the stored text with its variables unexpanded, so this one is
    // replaced by hand.
    path.replaceAll(L"%SystemRoot%", FileSystem::getSpecialFolderPath(CSIDL_WINDOWS).getText());
    // SND_NODEFAULT keeps a missing file silent instead of playing the default sound, and
    // SND_ASYNC returns without waiting for the end.
    eventSoundPlayer(path.getText(), SND_FILENAME | SND_NODEFAULT | SND_ASYNC);
}

} // namespace WinShell
