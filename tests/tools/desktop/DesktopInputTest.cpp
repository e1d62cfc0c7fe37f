// What the stand-in does for a desktop program's window in its view and for the user: the
// keyboard reaches the program's window whenever the desktop is active, a context menu asked
// of the desktop shows the desktop's menu, and the flat list follows the desktop folder.
#include "MessagePump.h"
#include "RemoteListView.h"
#include "RootScreenShot.h"
#include "StandInProcess.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <commctrl.h>
#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

std::wstring desktopFolder()
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return L"";
    return folder;
}

// One key the program's window heard, with the modifiers its thread saw.
struct HeardKey
{
    WPARAM code;
    bool control;
};

std::vector<HeardKey> heardKeys;

LRESULT CALLBACK programWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
        heardKeys.push_back({wParam, GetKeyState(VK_CONTROL) < 0});
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

// A window of this process in the stand-in's view, as a desktop program makes it.
HWND createProgramWindow(HWND view)
{
    WNDCLASSW wc = {};
    wc.lpfnWndProc = programWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
    wc.lpszClassName = L"StandInTestProgramWindow";
    RegisterClassW(&wc);
    RECT client;
    GetClientRect(view, &client);
    const HWND hWnd = CreateWindowExW(0, wc.lpszClassName, L"program", WS_CHILD | WS_VISIBLE, 0, 0, client.right,
                                      client.bottom, view, nullptr, wc.hInstance, nullptr);
    if (hWnd)
        SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return hWnd;
}

bool heard(WPARAM code, bool control)
{
    for (const HeardKey& key : heardKeys)
        if (key.code == code && key.control == control)
            return true;
    return false;
}

// The visible popup menu window of the process; null when it shows none.
HWND menuWindowOf(DWORD process)
{
    struct Search
    {
        DWORD process;
        HWND found;
    } search = {process, nullptr};
    EnumWindows(
        [](HWND hWnd, LPARAM data) CALLBACK {
            auto* search = reinterpret_cast<Search*>(data);
            wchar_t name[16] = {};
            DWORD owner = 0;
            GetWindowThreadProcessId(hWnd, &owner);
            GetClassNameW(hWnd, name, 16);
            if (owner == search->process && IsWindowVisible(hWnd) && wcscmp(name, L"#32768") == 0) {
                search->found = hWnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

INT_PTR menuEntries(HWND progman)
{
    return reinterpret_cast<INT_PTR>(GetPropW(progman, L"QuorvelDesktopMenuEntries"));
}

} // namespace

class StandInForAProgram : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        standIn = new StandInProcess;
        if (standIn->start())
            progman = standIn->waitForProgman();
        view = progman ? FindWindowExW(progman, nullptr, L"SHELLDLL_DefView", nullptr) : nullptr;
        listView = view ? FindWindowExW(view, nullptr, L"SysListView32", L"FolderView") : nullptr;
    }

    static void TearDownTestSuite()
    {
        delete standIn;
        standIn = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(progman, nullptr) << "no window from " << StandInProcess::programPath();
        ASSERT_NE(listView, nullptr);
    }

    static StandInProcess* standIn;
    static HWND progman, view, listView;
};

StandInProcess* StandInForAProgram::standIn = nullptr;
HWND StandInForAProgram::progman = nullptr;
HWND StandInForAProgram::view = nullptr;
HWND StandInForAProgram::listView = nullptr;

TEST_F(StandInForAProgram, KeysReachTheProgramWindowAfterAClickOnItFromAnotherWindow)
{
    const HWND program = createProgramWindow(view);
    ASSERT_NE(program, nullptr);
    RECT place;
    GetWindowRect(program, &place);
    // Another window of the session had the keyboard before, as after a click on a tray icon
    // or another program.
    const HWND other = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_VISIBLE | WS_BORDER, place.left + 10,
                                       place.top + 10, 120, 40, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    SetFocus(other);
    pumpMessages();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        heardKeys.clear();
        // A click on the program's window, away from the other window.
        click(place.left + (place.right - place.left) / 2, place.top + (place.bottom - place.top) / 2);
        EXPECT_TRUE(pumpUntil([&] { return GetFocus() == program; })) << "the focus stays with " << GetFocus();
        keyDown(VK_DELETE, true);
        keyDown(VK_DELETE, false);
        keyDown(VK_CONTROL, true);
        keyDown('A', true);
        keyDown('A', false);
        keyDown(VK_CONTROL, false);
        EXPECT_TRUE(pumpUntil([] { return heard('A', true); })) << "keys heard: " << heardKeys.size();
        EXPECT_TRUE(heard(VK_DELETE, false)) << "Delete";
        // The other window takes the keyboard again; the next click gives it back.
        SetForegroundWindow(other);
        SetFocus(other);
        pumpMessages();
    }
    DestroyWindow(other);
    DestroyWindow(program);
}

// Under Wine a window of another process that ends while it holds the display's input focus
// can leave the activation with the system's own desktop window, or with none, whose keys
// reach nobody. The desktop takes it back, as the shell's desktop does on Windows, and the
// keys reach the program again.
TEST_F(StandInForAProgram, TakesTheActivationBackWhenItFallsToNoWindow)
{
    const HWND program = createProgramWindow(view);
    ASSERT_NE(program, nullptr);
    const HWND other = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_VISIBLE, 0, 0, 60, 20, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    pumpMessages();
    SetForegroundWindow(progman);
    EXPECT_TRUE(pumpUntil([&] { return GetFocus() == program; })) << "the focus is with " << GetFocus();
    ASSERT_TRUE(SetForegroundWindow(GetDesktopWindow()));
    EXPECT_TRUE(pumpUntil([&] { return GetForegroundWindow() == progman && GetFocus() == program; }))
        << "the foreground window " << GetForegroundWindow() << ", the focus " << GetFocus();
    heardKeys.clear();
    keyDown(VK_CONTROL, true);
    keyDown('C', true);
    keyDown('C', false);
    keyDown(VK_CONTROL, false);
    EXPECT_TRUE(pumpUntil([] { return heard('C', true); })) << "keys heard: " << heardKeys.size();
    DestroyWindow(other);
    DestroyWindow(program);
}

TEST_F(StandInForAProgram, ActivatingTheDesktopGivesTheProgramWindowTheKeyboard)
{
    const HWND program = createProgramWindow(view);
    ASSERT_NE(program, nullptr);
    const HWND other = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | WS_VISIBLE, 0, 0, 60, 20, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(other);
    pumpMessages();
    ASSERT_NE(program, GetFocus());
    // As the task switcher or a program activating the desktop does.
    SetForegroundWindow(progman);
    EXPECT_TRUE(pumpUntil([&] { return GetFocus() == program; })) << "the focus is with " << GetFocus();
    DestroyWindow(other);
    DestroyWindow(program);
}

TEST_F(StandInForAProgram, ContextMenuShowsTheDesktopsMenuUntilCancelled)
{
    const INT_PTR before = reinterpret_cast<INT_PTR>(GetPropW(progman, L"QuorvelContextMenus"));
    RECT screen;
    GetWindowRect(progman, &screen);
    const POINT at = {screen.left + 200, screen.top + 150};
    ASSERT_TRUE(PostMessageW(progman, WM_CONTEXTMENU, 0, MAKELPARAM(at.x, at.y)));
    HWND menu = nullptr;
    EXPECT_TRUE(pumpUntil([&] { return (menu = menuWindowOf(standIn->id())) != nullptr; })) << "no menu shown";
    EXPECT_EQ(before + 1, reinterpret_cast<INT_PTR>(GetPropW(progman, L"QuorvelContextMenus")));
    EXPECT_EQ(MAKELPARAM(at.x, at.y), reinterpret_cast<LPARAM>(GetPropW(progman, L"QuorvelContextMenuPoint")));
    // View, arrange, refresh, paste, new and properties, with separators: the shell's own.
    EXPECT_LE(5, menuEntries(progman)) << "entries of the desktop's menu";
    if (menu) {
        RECT shown;
        GetWindowRect(menu, &shown);
        EXPECT_NEAR(at.x, shown.left, 2);
        EXPECT_NEAR(at.y, shown.top, 2);
        EXPECT_LE(5 * GetSystemMetrics(SM_CYMENU) / 2, shown.bottom - shown.top) << "a menu of several entries";
        // On the display: the menu's colour inside it, where the desktop was.
        RootScreenShot shot;
        if (shot.take()) {
            const COLORREF face = GetSysColor(COLOR_MENU);
            const uint32_t rgb = uint32_t(GetRValue(face)) << 16 | uint32_t(GetGValue(face)) << 8 | GetBValue(face);
            int menuColoured = 0;
            for (int y = shown.top + 2; y < shown.bottom - 2; y += 3)
                menuColoured += shot.pixel(shown.right - 4, y) == rgb ? 1 : 0;
            EXPECT_LT(0, menuColoured) << "no pixel of the menu colour along the menu's right edge";
        }
    }
    PostMessageW(progman, WM_CANCELMODE, 0, 0);
    EXPECT_TRUE(pumpUntil([&] { return !menuWindowOf(standIn->id()) && menuEntries(progman) == 0; }))
        << "the menu stays";
    // The stand-in goes on answering.
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutW(progman, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer));
}

TEST_F(StandInForAProgram, FlatListFollowsTheDesktopFolder)
{
    const std::wstring folder = desktopFolder();
    ASSERT_FALSE(folder.empty());
    const std::wstring name = L"arrived later " + std::to_wstring(GetCurrentProcessId()) + L".txt";
    const std::wstring renamed = L"renamed " + std::to_wstring(GetCurrentProcessId()) + L".txt";
    auto listed = [&](const std::wstring& text) {
        const std::vector<std::wstring> items = RemoteListView(listView).itemTexts();
        return std::find(items.begin(), items.end(), text) != items.end();
    };
    const HANDLE file = CreateFileW((folder + L"\\" + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(pumpUntil([&] { return listed(name); })) << "a new file is listed";
    ASSERT_TRUE(MoveFileW((folder + L"\\" + name).c_str(), (folder + L"\\" + renamed).c_str()));
    EXPECT_TRUE(pumpUntil([&] { return listed(renamed) && !listed(name); })) << "a renamed file is listed anew";
    ASSERT_TRUE(DeleteFileW((folder + L"\\" + renamed).c_str()));
    EXPECT_TRUE(pumpUntil([&] { return !listed(renamed); })) << "a deleted file leaves the list";
}

TEST_F(StandInForAProgram, DesktopMenuChangesTheViewAndMakesNewFolders)
{
    const std::wstring made = desktopFolder() + L"\\New Folder";
    RemoveDirectoryW(made.c_str());
    RECT screen;
    GetWindowRect(progman, &screen);
    auto choose = [&](std::initializer_list<WORD> keys) {
        PostMessageW(progman, WM_CONTEXTMENU, 0, MAKELPARAM(screen.left + 300, screen.top + 200));
        if (!pumpUntil([&] { return menuWindowOf(standIn->id()) != nullptr; }))
            return false;
        for (WORD code : keys) {
            keyDown(code, true);
            keyDown(code, false);
            Sleep(100);
        }
        return pumpUntil([&] { return !menuWindowOf(standIn->id()); });
    };
    auto viewType = [&] { return GetWindowLongPtrW(listView, GWL_STYLE) & LVS_TYPEMASK; };
    // The first entry is "View": its last entry "List", its first "Large icons".
    ASSERT_TRUE(choose({VK_DOWN, VK_RIGHT, VK_UP, VK_RETURN})) << "the menu stays open";
    EXPECT_TRUE(pumpUntil([&] { return viewType() == LVS_LIST; })) << "view type " << viewType();
    ASSERT_TRUE(choose({VK_DOWN, VK_RIGHT, VK_RETURN})) << "the menu stays open";
    EXPECT_TRUE(pumpUntil([&] { return viewType() == LVS_ICON; })) << "view type " << viewType();
    // The last entry is "New", its first "Folder".
    ASSERT_TRUE(choose({VK_UP, VK_RIGHT, VK_RETURN})) << "the menu stays open";
    EXPECT_TRUE(pumpUntil([&] { return GetFileAttributesW(made.c_str()) != INVALID_FILE_ATTRIBUTES; }))
        << "no new folder on the desktop";
    EXPECT_TRUE(pumpUntil([&] {
        const std::vector<std::wstring> now = RemoteListView(listView).itemTexts();
        return std::find(now.begin(), now.end(), L"New Folder") != now.end();
    })) << "the new folder is not listed";
    RemoveDirectoryW(made.c_str());
}
