// Test tools of the desktop items.
#include "ItemsFixture.h"

#include "platform/FolderWatch.h"
#include "platform/ShellLink.h"

#include <shlobj.h>

// Replaces the window, the classification and the shell file operations that FolderManager reaches
// through static hooks, so that folder models can run against a scratch folder on disk. SetUp
// installs the first two hooks, and windowOf hands the fixture's current window to whoever asks. A
// slot ties one window message to one model: fakeWindowProc turns that message into an update of
// the model, and deliver pumps the queue until this happens. A FileOperationSpy takes over the
// file operations while it lives; its records are static because the hook is a plain function.
FakeWindow* ItemsTest::currentWindow = nullptr;
int FileOperationSpy::calls = 0;
bool FileOperationSpy::abort = false;
std::vector<std::wstring> FileOperationSpy::sources;
UINT FileOperationSpy::lastFunction = 0;
FILEOP_FLAGS FileOperationSpy::lastFlags = 0;
void (*FileOperationSpy::during)() = nullptr;

int testClassify(const ItemIDList& absolute, const ShellFolder* parent)
{
    SHDESCRIPTIONID record;
    if (FAILED(absolute.getDescriptionId(record, parent)))
        return 0;
    switch (record.dwDescriptionId) {
    case SHDID_ROOT_REGITEM: return 4;
    case SHDID_FS_FILE: return 2;
    case SHDID_FS_DIRECTORY: return 1;
    // Ids 5 to 12 are the shell's SHDID_COMPUTER_ values, from the floppy drives to the other
    // kinds of drive.
    default: return record.dwDescriptionId >= 5 && record.dwDescriptionId <= 12 ? 0x2000 : 0;
    }
}

namespace {

// Notifications are sent or posted; either way they reach the window procedure.
LRESULT CALLBACK fakeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until the constructor stores the pointer, so messages sent during CreateWindowExW take
    // the default path.
    FakeWindow* self = reinterpret_cast<FakeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Eight messages, one for each slot: WM_USER + 12 belongs to slots[2].
    if (self && message >= WM_USER + 10 && message <= WM_USER + 17) {
        FolderManager::Notification record;
        record.message = int32_t(message);
        FolderManager* model = self->slots[message - (WM_USER + 10)];
        // A notification still queued after its slot was freed finds null here; it is dropped and
        // not counted.
        if (model && WinShell::readChangeNotification(wParam, lParam, record.id1, record.id2, record.event)) {
            model->update(record);
            ++self->delivered;
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

FolderWindow* windowOf(FolderRoom*)
{
    return ItemsTest::currentWindow;
}

} // namespace

FakeWindow::FakeWindow()
{
    WNDCLASSW windowClass;
    memset(&windowClass, 0, sizeof windowClass);
    windowClass.lpfnWndProc = fakeWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"QuorvelItemsTestWindow";
    // Later windows find the name already registered; the call then fails and the existing class
    // is used.
    RegisterClassW(&windowClass);
    handle = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"Items test", WS_POPUP | WS_VISIBLE, 100,
                             100, 200, 150, nullptr, nullptr, windowClass.hInstance, nullptr);
    SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

FakeWindow::~FakeWindow()
{
    if (handle)
        DestroyWindow(handle);
}

// Returns the message number and not the slot index, so the first slot gives WM_USER + 10. With
// all eight slots taken the result is 0.
int FakeWindow::takeNotifySlot(FolderManager* model)
{
    for (int slot = 0; slot < 8; ++slot) {
        if (!slots[slot]) {
            slots[slot] = model;
            return WM_USER + 10 + slot;
        }
    }
    return 0;
}

void FakeWindow::freeNotifySlot(int message)
{
    // The 0 of a failed takeNotifySlot gives a negative slot here and is ignored.
    int slot = message - (WM_USER + 10);
    if (slot >= 0 && slot < 8)
        slots[slot] = nullptr;
}

bool FakeWindow::projectToBackBuffer(const vec3d& point, vec2d& pixel)
{
    pixel.x = point.x;
    pixel.y = point.y;
    return true;
}

// Pumps at least once, even with a wait of 0, and returns after the first round that handed
// something over. Notifications arriving later need another call.
int FakeWindow::deliver(DWORD waitMs)
{
    int before = delivered;
    DWORD start = GetTickCount();
    do {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        if (delivered != before)
            break;
        Sleep(20);
    } while (GetTickCount() - start < waitMs);
    return delivered - before;
}

TestItem* TestFolder::find(const std::wstring& name)
{
    for (int i = 0; i < getItemCount(); ++i) {
        if (item(i)->name() == name)
            return item(i);
    }
    return nullptr;
}

std::vector<std::wstring> TestFolder::names()
{
    std::vector<std::wstring> result;
    for (int i = 0; i < getItemCount(); ++i)
        result.push_back(item(i)->name());
    return result;
}

void TestFolder::show(const std::wstring& path)
{
    setFolder(ItemIDList::fromPath(String(path.c_str())));
    reload();
}

void ItemsTest::SetUp()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static int counter = 0;
    folder = std::wstring(temp) + L"qv-items-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(++counter);
    CreateDirectoryW(folder.c_str(), nullptr);
    window = new FakeWindow;
    currentWindow = window;
    // Both hooks stay installed after the test; windowOf then returns null.
    FolderManager::windowOfRoom = windowOf;
    FolderManager::classifyFolder = testClassify;
}

void ItemsTest::TearDown()
{
    removeTree(folder);
    // Cleared before the delete, so that windowOf cannot hand out a destroyed window.
    currentWindow = nullptr;
    delete window;
    window = nullptr;
}

void ItemsTest::makeFile(const std::wstring& name, int size, int day, DWORD attributes)
{
    HANDLE file = CreateFileW(at(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr);
    // A failed assertion leaves only this helper; the calling test records the failure and goes
    // on.
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << narrow(name);
    std::vector<char> bytes(size_t(size), 'x');
    DWORD written = 0;
    if (size)
        WriteFile(file, bytes.data(), DWORD(size), &written, nullptr);
    // Noon UTC of that day in January 2020. The third field is the day of the week, which the
    // conversion ignores.
    SYSTEMTIME when = {2020, 1, 0, WORD(day), 12, 0, 0, 0};
    FILETIME time;
    SystemTimeToFileTime(&when, &time);
    // Set after the write, which would otherwise replace the last-write time with the current one.
    SetFileTime(file, &time, &time, &time);
    CloseHandle(file);
}

void ItemsTest::makeLink(const std::wstring& name, const std::wstring& target)
{
    IShellLinkW* link = nullptr;
    WinShell::createShellLink(&link);
    ASSERT_NE(link, nullptr);
    WinShell::setShortcutIdList(&link, ItemIDList::fromPath(String(target.c_str())));
    WinShell::saveShortcut(&link, String(at(name).c_str()));
    link->Release();
}

// Calls updateIfChanged and not reload, so the item list follows only what the model itself
// notices. With present false it waits for the name to vanish.
bool ItemsTest::waitFor(TestFolder& model, const std::wstring& name, bool present, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    do {
        model.updateIfChanged();
        if ((model.find(name) != nullptr) == present)
            return true;
        Sleep(20);
    } while (GetTickCount() - start < timeoutMs);
    return false;
}

// The statics are shared, so only one spy should live at a time. lastFunction and lastFlags are
// not reset and mean something only once calls is above 0.
FileOperationSpy::FileOperationSpy()
{
    calls = 0;
    abort = false;
    sources.clear();
    during = nullptr;
    FolderManager::fileOperation = call;
}

FileOperationSpy::~FileOperationSpy()
{
    FolderManager::fileOperation = SHFileOperationW;
}

int WINAPI FileOperationSpy::call(LPSHFILEOPSTRUCTW operation)
{
    ++calls;
    lastFunction = operation->wFunc;
    lastFlags = operation->fFlags;
    // pFrom holds null-terminated paths one after another, ended by an empty one: "a\0b\0\0" gives
    // "a" and "b".
    for (const wchar_t* p = operation->pFrom; p && *p; p += wcslen(p) + 1)
        sources.push_back(p);
    // Runs after the outer call was recorded and before it touches the disk. A nested operation
    // adds to calls and sources and overwrites lastFunction and lastFlags.
    if (during)
        during();
    if (abort) {
        // The result is still 0, so a caller learns of the abort only from this flag. Nothing on
        // disk changes.
        operation->fAnyOperationsAborted = TRUE;
        return 0;
    }
    // The test answers the shell's confirmation with yes.
    SHFILEOPSTRUCTW confirmed = *operation;
    // The flags go into a copy, so lastFlags and the caller's structure keep what the program
    // asked for.
    confirmed.fFlags |= FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    int result = SHFileOperationW(&confirmed);
    // The shell reports an abort in the copy, so it has to be carried back to the caller.
    operation->fAnyOperationsAborted = confirmed.fAnyOperationsAborted;
    return result;
}
