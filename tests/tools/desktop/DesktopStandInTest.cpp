// The desktop stand-in must be found exactly as a shell desktop is found: through the shell
// window, by class and title, and by walking Progman > SHELLDLL_DefView > FolderView.
#include "RemoteListView.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

std::wstring classOf(HWND hWnd)
{
    wchar_t name[64] = {};
    GetClassNameW(hWnd, name, 64);
    return name;
}

// The registered shell window, null when there is none or it is gone.
HWND liveShellWindow()
{
    const HWND shell = GetShellWindow();
    return shell && IsWindow(shell) ? shell : nullptr;
}

// The top-level windows from the top down, read from one snapshot of the z-order.
std::vector<HWND> topLevelZOrder()
{
    std::vector<HWND> order;
    EnumWindows(
        [](HWND hWnd, LPARAM list) CALLBACK {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(hWnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&order));
    return order;
}

// Every top-level window FindWindowExW gives for the class and title, in order.
std::vector<HWND> findAll(HWND parent, const wchar_t* className, const wchar_t* title)
{
    std::vector<HWND> found;
    HWND after = nullptr;
    while ((after = FindWindowExW(parent, after, className, title)) != nullptr)
        found.push_back(after);
    return found;
}

bool contains(const std::vector<HWND>& windows, HWND hWnd)
{
    return std::find(windows.begin(), windows.end(), hWnd) != windows.end();
}

std::wstring desktopFolder()
{
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, folder)))
        return L"";
    return folder;
}

// Collects the grandparents of list views laid out as the shell's desktop icons, the way a
// caller finds Progman among the desktop's descendants.
BOOL CALLBACK collectProgmansByListView(HWND hWnd, LPARAM lParam)
{
    const HWND parent = GetParent(hWnd);
    const HWND grandparent = parent ? GetParent(parent) : nullptr;
    if (grandparent && classOf(hWnd) == L"SysListView32" && classOf(parent) == L"SHELLDLL_DefView" &&
        classOf(grandparent) == L"Progman")
        reinterpret_cast<std::vector<HWND>*>(lParam)->push_back(grandparent);
    return TRUE;
}

// A small window of the test process, shown without taking the activation.
HWND createTestWindow(HWND parent = nullptr)
{
    const DWORD style = parent ? WS_CHILD : WS_POPUP;
    const HWND hWnd = CreateWindowExW(parent ? 0 : WS_EX_TOOLWINDOW, L"STATIC", L"test window", style,
                                      10, 10, 200, 100, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hWnd)
        ShowWindow(hWnd, SW_SHOWNA);
    return hWnd;
}

// Polls the screen pixel until it has `colour`; false after about two seconds.
bool screenPixelBecomes(int x, int y, COLORREF colour)
{
    const HDC screen = GetDC(nullptr);
    bool matched = false;
    for (int tries = 0; tries < 40 && !matched; ++tries) {
        matched = (GetPixel(screen, x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
        if (!matched)
            Sleep(50);
    }
    ReleaseDC(nullptr, screen);
    return matched;
}

} // namespace

// One stand-in for the suite; a file made in the desktop folder before it starts.
class DesktopStandIn : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Other test programs' stand-ins hold the prefix's shell window for a while at most.
        for (int waited = 0; waited < 100 && liveShellWindow(); ++waited)
            Sleep(100);
        earlierShell = liveShellWindow();
        const std::wstring folder = desktopFolder();
        if (!folder.empty()) {
            markerName = L"stand-in marker " + std::to_wstring(GetCurrentProcessId()) + L".txt";
            markerPath = folder + L"\\" + markerName;
            const HANDLE file = CreateFileW(markerPath.c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE)
                CloseHandle(file);
            else
                markerPath.clear();
        }
        standIn = new StandInProcess;
        if (standIn->start())
            progman = standIn->waitForProgman();
        defView = progman ? FindWindowExW(progman, nullptr, L"SHELLDLL_DefView", nullptr) : nullptr;
        listView = defView ? FindWindowExW(defView, nullptr, L"SysListView32", L"FolderView") : nullptr;
    }

    static void TearDownTestSuite()
    {
        delete standIn;
        standIn = nullptr;
        if (!markerPath.empty())
            DeleteFileW(markerPath.c_str());
    }

    void SetUp() override
    {
        ASSERT_NE(progman, nullptr) << "no window from " << StandInProcess::programPath();
    }

    static StandInProcess* standIn;
    static HWND progman;
    static HWND defView;
    static HWND listView;
    // A shell window registered before the suite's stand-in started (another stand-in).
    static HWND earlierShell;
    static std::wstring markerName;
    static std::wstring markerPath;
};

StandInProcess* DesktopStandIn::standIn = nullptr;
HWND DesktopStandIn::progman = nullptr;
HWND DesktopStandIn::defView = nullptr;
HWND DesktopStandIn::listView = nullptr;
HWND DesktopStandIn::earlierShell = nullptr;
std::wstring DesktopStandIn::markerName;
std::wstring DesktopStandIn::markerPath;

TEST_F(DesktopStandIn, IsTheRegisteredShellWindow)
{
    if (earlierShell)
        GTEST_SKIP() << "another desktop already holds the shell window of this Wine prefix";
    const HWND shell = liveShellWindow();
    DWORD owner = 0;
    if (shell)
        GetWindowThreadProcessId(shell, &owner);
    if (shell && owner != standIn->id())
        GTEST_SKIP() << "another program's stand-in took the shell window of this Wine prefix first";
    EXPECT_EQ(GetShellWindow(), progman);
}

TEST_F(DesktopStandIn, FoundByClassAndTitleAmongTopLevelWindows)
{
    const HWND first = FindWindowW(L"Progman", L"Program Manager");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(classOf(first), L"Progman");
    if (!earlierShell) {
        EXPECT_EQ(first, progman);
    }
    EXPECT_TRUE(contains(findAll(nullptr, L"Progman", L"Program Manager"), progman));
    EXPECT_TRUE(contains(findAll(GetDesktopWindow(), L"Progman", L"Program Manager"), progman));
    EXPECT_TRUE(contains(findAll(nullptr, L"Progman", nullptr), progman));
}

TEST_F(DesktopStandIn, HoldsShellViewAndFolderViewAsFirstChildren)
{
    ASSERT_NE(defView, nullptr);
    ASSERT_NE(listView, nullptr);
    EXPECT_EQ(GetWindow(progman, GW_CHILD), defView);
    EXPECT_EQ(GetWindow(defView, GW_CHILD), listView);
    EXPECT_EQ(GetParent(listView), defView);
    EXPECT_EQ(GetParent(defView), progman);
    EXPECT_EQ(GetAncestor(listView, GA_ROOT), progman);
}

TEST_F(DesktopStandIn, FoundFromItsListViewAmongDesktopDescendants)
{
    std::vector<HWND> found;
    EnumChildWindows(GetDesktopWindow(), collectProgmansByListView, reinterpret_cast<LPARAM>(&found));
    EXPECT_TRUE(contains(found, progman));
}

TEST_F(DesktopStandIn, CoversVirtualScreenWithoutFrameOrTaskbarButton)
{
    RECT window;
    ASSERT_TRUE(GetWindowRect(progman, &window));
    EXPECT_EQ(window.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
    EXPECT_EQ(window.top, GetSystemMetrics(SM_YVIRTUALSCREEN));
    EXPECT_EQ(window.right - window.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_EQ(window.bottom - window.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));

    const LONG_PTR style = GetWindowLongPtrW(progman, GWL_STYLE);
    EXPECT_TRUE(style & WS_POPUP);
    EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
    EXPECT_TRUE(GetWindowLongPtrW(progman, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    EXPECT_TRUE(IsWindowVisible(progman));

    // The shell view and the list view fill it.
    RECT client, view;
    GetClientRect(progman, &client);
    for (HWND child : {defView, listView}) {
        ASSERT_TRUE(GetWindowRect(child, &view));
        EXPECT_EQ(view.right - view.left, client.right) << classOf(child);
        EXPECT_EQ(view.bottom - view.top, client.bottom) << classOf(child);
    }
}

TEST_F(DesktopStandIn, StaysBelowAWindowWhenRaised)
{
    const HWND other = createTestWindow();
    ASSERT_NE(other, nullptr);
    SetWindowPos(progman, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);

    // The other test programs make and destroy windows meanwhile, so a walk with GetWindow can
    // break off; EnumWindows reads the z-order from one snapshot, tried again for a while.
    auto isBelow = [&]() {
        const std::vector<HWND> order = topLevelZOrder();
        auto mine = std::find(order.begin(), order.end(), other);
        return mine != order.end() && std::find(mine, order.end(), progman) != order.end();
    };
    bool below = isBelow();
    for (int tries = 0; tries < 40 && !below; ++tries) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(50);
        below = isBelow();
    }
    if (!below) {
        // What stood where.
        const std::vector<HWND> order = topLevelZOrder();
        std::string listed;
        for (size_t i = 0; i < order.size(); ++i) {
            DWORD pid = 0;
            GetWindowThreadProcessId(order[i], &pid);
            std::wstring name = classOf(order[i]);
            listed += std::to_string(i) + ":" + std::string(name.begin(), name.end()) + "/" + std::to_string(pid) +
                      (order[i] == other ? "<ours>" : "") + (order[i] == progman ? "<progman>" : "") +
                      (IsWindowVisible(order[i]) ? "" : "(hidden)") + " ";
        }
        ADD_FAILURE() << "z-order: " << listed << " stand-in pid " << standIn->id();
    }
    DestroyWindow(other);
}

TEST_F(DesktopStandIn, ListsFileMadeInDesktopFolderBeforeStart)
{
    ASSERT_FALSE(markerPath.empty()) << "no desktop folder to write to";
    const std::vector<std::wstring> items = RemoteListView(listView).itemTexts();
    EXPECT_NE(std::find(items.begin(), items.end(), markerName), items.end())
        << "the list view holds " << items.size() << " items";
}

TEST_F(DesktopStandIn, FolderViewHidesAndShowsAgain)
{
    ASSERT_NE(listView, nullptr);
    // ShowWindow reports the visibility before the call, as a caller hiding the icons expects.
    EXPECT_NE(ShowWindow(listView, SW_HIDE), 0);
    EXPECT_FALSE(IsWindowVisible(listView));
    EXPECT_EQ(ShowWindow(listView, SW_HIDE), 0);
    EXPECT_TRUE(IsWindowVisible(progman));

    EXPECT_EQ(ShowWindow(listView, SW_SHOW), 0);
    EXPECT_TRUE(IsWindowVisible(listView));
}

TEST_F(DesktopStandIn, AcceptsChildWindowOfAnotherProcessInFolderView)
{
    const HWND child = createTestWindow(listView);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetParent(child), listView);
    EXPECT_EQ(GetAncestor(child, GA_ROOT), progman);
    DestroyWindow(child);
    EXPECT_TRUE(IsWindow(listView));
}

TEST_F(DesktopStandIn, RecordsPostedContextMenu)
{
    // On Progman and on the shell's view, each on its own window.
    for (HWND window : {progman, defView}) {
        ASSERT_NE(nullptr, window);
        const INT_PTR before = reinterpret_cast<INT_PTR>(GetPropW(window, L"QuorvelContextMenus"));
        const INT_PTR otherBefore =
            reinterpret_cast<INT_PTR>(GetPropW(window == progman ? defView : progman, L"QuorvelContextMenus"));
        ASSERT_TRUE(PostMessageW(window, WM_CONTEXTMENU, 0, MAKELPARAM(12, 34)));
        INT_PTR count = before;
        for (int i = 0; i < 100 && count == before; ++i) {
            Sleep(20);
            count = reinterpret_cast<INT_PTR>(GetPropW(window, L"QuorvelContextMenus"));
        }
        EXPECT_EQ(count, before + 1);
        EXPECT_EQ(reinterpret_cast<LPARAM>(GetPropW(window, L"QuorvelContextMenuPoint")), MAKELPARAM(12, 34));
        EXPECT_EQ(otherBefore,
                  reinterpret_cast<INT_PTR>(GetPropW(window == progman ? defView : progman, L"QuorvelContextMenus")));
        // The desktop's menu it shows closes.
        PostMessageW(progman, WM_CANCELMODE, 0, 0);
        Sleep(200);
    }
}

TEST_F(DesktopStandIn, PaintsSystemDesktopColour)
{
    // The corners hold no icon: icons are arranged from the top left.
    RECT window;
    ASSERT_TRUE(GetWindowRect(progman, &window));
    const COLORREF desktop = GetSysColor(COLOR_DESKTOP);
    const POINT corners[] = {{window.right - 2, window.bottom - 2}, {window.left + 1, window.bottom - 2}};
    // Other test programs show stand-ins and program windows of their own on the same display.
    for (const POINT& corner : corners)
        if (GetAncestor(WindowFromPoint(corner), GA_ROOT) != progman)
            GTEST_SKIP() << "another program's window lies over the stand-in's corner";
    for (const POINT& corner : corners)
        EXPECT_TRUE(screenPixelBecomes(corner.x, corner.y, desktop)) << corner.x << ", " << corner.y;
}

// Stand-ins started one by one with their options, after the suite's own has ended.
class DesktopStandInRun : public ::testing::Test
{
protected:
    // The shell window is one for the whole Wine prefix, and the other test programs start
    // stand-ins of their own. Runs attempt once no shell window is registered, again when
    // another program's stand-in took it meanwhile (attempt sets its flag and returns); skips
    // when that keeps happening.
    static void whileNoOtherShell(const std::function<void(bool& disturbed)>& attempt)
    {
        for (int tries = 0; tries < 5; ++tries) {
            for (int waited = 0; waited < 100 && liveShellWindow(); ++waited)
                Sleep(100);
            if (liveShellWindow())
                break;
            bool disturbed = false;
            attempt(disturbed);
            if (!disturbed || ::testing::Test::HasFatalFailure())
                return;
        }
        GTEST_SKIP() << "another program keeps registering a shell window";
    }
};

TEST_F(DesktopStandInRun, NoShellWindowSwitchLeavesShellWindowUnset)
{
    const HWND earlier = liveShellWindow();
    StandInProcess standIn;
    ASSERT_TRUE(standIn.start(L"/noshellwindow"));
    const HWND progman = standIn.waitForProgman();
    ASSERT_NE(progman, nullptr);

    // Another program's stand-in may register meanwhile; this one never does.
    EXPECT_NE(liveShellWindow(), progman);
    EXPECT_TRUE(contains(findAll(nullptr, L"Progman", L"Program Manager"), progman));
    if (!earlier) {
        EXPECT_EQ(FindWindowW(L"Progman", nullptr), progman);
    }
    const HWND defView = FindWindowExW(progman, nullptr, L"SHELLDLL_DefView", nullptr);
    ASSERT_NE(defView, nullptr);
    EXPECT_NE(FindWindowExW(defView, nullptr, L"SysListView32", L"FolderView"), nullptr);
}

TEST_F(DesktopStandInRun, EndsWhenProgmanIsClosed)
{
    StandInProcess standIn;
    ASSERT_TRUE(standIn.start());
    const HWND progman = standIn.waitForProgman();
    ASSERT_NE(progman, nullptr);

    ASSERT_TRUE(standIn.close());
    EXPECT_EQ(standIn.exitCode(), 0u);
    EXPECT_FALSE(IsWindow(progman));
}

TEST_F(DesktopStandInRun, EndsWhenQuitEventIsSignalled)
{
    const std::wstring name = L"QuorvelDesktopTestQuit" + std::to_wstring(GetCurrentProcessId());
    StandInProcess standIn;
    ASSERT_TRUE(standIn.start(L"/quitevent:" + name));
    ASSERT_NE(standIn.waitForProgman(), nullptr);

    const HANDLE quit = OpenEventW(EVENT_MODIFY_STATE, FALSE, name.c_str());
    ASSERT_NE(quit, nullptr);
    SetEvent(quit);
    CloseHandle(quit);
    EXPECT_TRUE(standIn.waitForExit());
    EXPECT_EQ(standIn.exitCode(), 0u);
}

TEST_F(DesktopStandInRun, SecondInstanceLeavesShellWindowToTheFirst)
{
    whileNoOtherShell([](bool& disturbed) {
        StandInProcess first, second;
        ASSERT_TRUE(first.start());
        ASSERT_NE(first.waitForProgman(), nullptr);
        if (GetShellWindow() != first.progman()) {
            disturbed = true;
            return;
        }
        ASSERT_TRUE(second.start());
        ASSERT_NE(second.waitForProgman(), nullptr);

        EXPECT_EQ(GetShellWindow(), first.progman());
        EXPECT_EQ(second.exitCode(), static_cast<DWORD>(STILL_ACTIVE));
        EXPECT_TRUE(contains(findAll(nullptr, L"Progman", L"Program Manager"), second.progman()));
    });
}

TEST_F(DesktopStandInRun, NextInstanceRegistersAfterTheFirstEnded)
{
    whileNoOtherShell([](bool& disturbed) {
        {
            StandInProcess first;
            ASSERT_TRUE(first.start());
            ASSERT_NE(first.waitForProgman(), nullptr);
            ASSERT_TRUE(first.close());
        }
        if (liveShellWindow()) {
            disturbed = true;
            return;
        }
        StandInProcess next;
        ASSERT_TRUE(next.start());
        ASSERT_NE(next.waitForProgman(), nullptr);
        const HWND shell = liveShellWindow();
        if (shell && shell != next.progman()) {
            DWORD owner = 0;
            GetWindowThreadProcessId(shell, &owner);
            if (owner != next.id()) {
                disturbed = true;
                return;
            }
        }
        EXPECT_EQ(GetShellWindow(), next.progman());
    });
}
