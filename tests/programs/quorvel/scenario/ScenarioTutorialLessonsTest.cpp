// The tutorial's lessons in the running program, with real input. The file lessons (they touch
// the test user's desktop folder, with the Explorer stand-in): the pile lesson, cut and paste,
// copy and paste, drag and drop, and the throws into the wastebasket and into a folder each run
// to their end and leave no practice file behind; a file lesson stopped by the shut-down leaves
// none either. The menu and lasso lessons end once the user did what their step asks.
#include "QuorvelScenario.h"
#include "ScenarioSession.h"
#include "StandInProcess.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

const wchar_t quorvelKey[] = L"Software\\Quorvel";
const wchar_t lessonVariable[] = L"QUORVEL_TUTORIAL_LESSON";

std::wstring userDesktop()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, SHGFP_TYPE_CURRENT, folder);
    return folder;
}

// The practice files on the desktop ("Practice file (XXXX).txt" in English).
std::vector<std::wstring> practiceFiles()
{
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((userDesktop() + L"\\Practice *").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return names;
    do
        names.push_back(data.cFileName);
    while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

bool waitFor(const std::function<bool()>& condition, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(100);
    }
    return true;
}

// A shown window of a class, of the process searched for (0: of any process but this one).
struct RingSearch
{
    DWORD process;
    HWND found;

    bool matches(HWND window, const wchar_t* className)
    {
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t name[64] = {};
        GetClassNameW(window, name, 64);
        if ((process ? owner != process : owner == GetCurrentProcessId()) || wcscmp(name, className) != 0 ||
            !IsWindowVisible(window))
            return false;
        found = window;
        return true;
    }
};

// The tutorial's ring.
BOOL CALLBACK findRing(HWND window, LPARAM data)
{
    RingSearch* search = reinterpret_cast<RingSearch*>(data);
    if (search->matches(window, L"__ScreenPointerWnd__"))
        return FALSE;
    EnumChildWindows(window, findRing, data);
    return search->found ? FALSE : TRUE;
}

// A popup menu: the desktop's menus may come from the stand-in.
BOOL CALLBACK findMenu(HWND window, LPARAM data)
{
    return reinterpret_cast<RingSearch*>(data)->matches(window, L"#32768") ? FALSE : TRUE;
}

// A folder window: the stand-in's, or one of Wine's Explorer windows. Wine's shows the folder's
// parent once the folder is deleted, so it is known by its class, not only by its title.
bool showsPracticeFolder(HWND window)
{
    wchar_t title[MAX_PATH] = {}, className[64] = {};
    GetWindowTextW(window, title, MAX_PATH);
    GetClassNameW(window, className, 64);
    return wcsncmp(title, L"Practice ", 9) == 0 || wcsstr(title, L"\\Practice ") ||
           wcscmp(className, L"ExplorerWClass") == 0 || wcscmp(className, L"CabinetWClass") == 0;
}

// Wine opens a folder the program is told to open in an Explorer process of its own, which
// outlives the program and would cover the desktop for the suites and programs after this one:
// its window is closed (lParam 0), or its process ended (1).
BOOL CALLBACK closePracticeWindow(HWND window, LPARAM end)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (!showsPracticeFolder(window) || process == GetCurrentProcessId())
        return TRUE;
    if (!end) {
        PostMessageW(window, WM_CLOSE, 0, 0);
    } else if (HANDLE handle = OpenProcess(PROCESS_TERMINATE, FALSE, process)) {
        TerminateProcess(handle, 1);
        CloseHandle(handle);
    }
    return TRUE;
}

// Wine's own folder window, shown as well when the program opens the folder.
BOOL CALLBACK closeWineFolderWindow(HWND window, LPARAM)
{
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (wcscmp(className, L"ExplorerWClass") == 0)
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

BOOL CALLBACK findPracticeWindow(HWND window, LPARAM found)
{
    if (showsPracticeFolder(window))
        *reinterpret_cast<bool*>(found) = true;
    return TRUE;
}

bool practiceWindowShown()
{
    bool shown = false;
    EnumWindows(findPracticeWindow, reinterpret_cast<LPARAM>(&shown));
    return shown;
}

std::vector<std::wstring> practiceFolders()
{
    std::vector<std::wstring> names;
    for (const std::wstring& name : practiceFiles())
        if (GetFileAttributesW((userDesktop() + L"\\" + name).c_str()) & FILE_ATTRIBUTE_DIRECTORY)
            names.push_back(name);
    return names;
}

// The file on the clipboard as Explorer's "Copy" or "Cut" puts it: its path, its item list and
// the preferred effect (copy or move).
bool putOnClipboard(const std::wstring& path, DWORD preferredEffect)
{
    LPITEMIDLIST folder = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOPDIRECTORY, &folder)))
        return false;
    LPITEMIDLIST item = ILCreateFromPathW(path.c_str());
    if (!item) {
        CoTaskMemFree(folder);
        return false;
    }
    const LPCITEMIDLIST child = ILFindLastID(item);
    const UINT folderSize = ILGetSize(folder);
    const UINT childSize = ILGetSize(child);
    // CIDA: the count, the offsets of the folder and the child, then both lists.
    const UINT header = sizeof(UINT) * 3;
    HGLOBAL list = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, header + folderSize + childSize);
    BYTE* bytes = static_cast<BYTE*>(GlobalLock(list));
    UINT* fields = reinterpret_cast<UINT*>(bytes);
    fields[0] = 1;
    fields[1] = header;
    fields[2] = header + folderSize;
    memcpy(bytes + header, folder, folderSize);
    memcpy(bytes + header + folderSize, child, childSize);
    GlobalUnlock(list);
    CoTaskMemFree(item);
    CoTaskMemFree(folder);

    HGLOBAL drop = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t));
    DROPFILES* files = static_cast<DROPFILES*>(GlobalLock(drop));
    files->pFiles = sizeof(DROPFILES);
    files->fWide = TRUE;
    memcpy(files + 1, path.c_str(), path.size() * sizeof(wchar_t));
    GlobalUnlock(drop);
    HGLOBAL effect = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
    *static_cast<DWORD*>(GlobalLock(effect)) = preferredEffect;
    GlobalUnlock(effect);
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    const bool put = SetClipboardData(RegisterClipboardFormatW(CFSTR_SHELLIDLIST), list) &&
                     SetClipboardData(CF_HDROP, drop) &&
                     SetClipboardData(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT), effect);
    CloseClipboard();
    return put;
}

// Wine's desktop lists "My Documents" through this key, and the program takes it for a folder of
// the desktop: its icon would lie at the taken-in point under the practice items, and a double
// click meant for them could open it. It is out of the desktop while the suite runs.
const wchar_t documentsItem[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Desktop\\Namespace\\{450D8FBA-AD25-11D0-98A8-0800361B1103}";

class ScenarioTutorialFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        wchar_t name[64] = {};
        DWORD size = sizeof name;
        documentsName.clear();
        if (RegGetValueW(HKEY_LOCAL_MACHINE, documentsItem, nullptr, RRF_RT_REG_SZ, nullptr, name, &size) ==
            ERROR_SUCCESS) {
            documentsName = name;
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, documentsItem);
        }
    }
    static void TearDownTestSuite()
    {
        if (!documentsName.empty())
            RegSetKeyValueW(HKEY_LOCAL_MACHINE, documentsItem, nullptr, REG_SZ, documentsName.c_str(),
                            DWORD((documentsName.size() + 1) * sizeof(wchar_t)));
    }
    static std::wstring documentsName;

    void SetUp() override
    {
        quorvelScenario::freshProgramData(true);
        // No flight to the wallpaper while the cursor rests: the lessons' rings are waited for
        // with the cursor still.
        quorvelScenario::writeValue(L"Activate Wallpaper Waiting Time", std::vector<uint8_t>{0, 0, 0, 0});
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
        ASSERT_TRUE(practiceFiles().empty()) << "practice files left by an earlier run";
    }
    void TearDown() override
    {
        program.stop();
        SetEnvironmentVariableW(lessonVariable, nullptr);
        closePracticeWindows();
        // What a failed test left: the practice file, and a practice folder with what it holds.
        for (const std::wstring& name : practiceFiles()) {
            const std::wstring path = userDesktop() + L"\\" + name;
            if (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
                deleteTree(path);
            else
                DeleteFileW(path.c_str());
        }
    }
    void startLesson(const wchar_t* number)
    {
        SetEnvironmentVariableW(lessonVariable, number);
        wchar_t folder[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, folder);
        ASSERT_TRUE(program.start(std::wstring(folder) + L"QuorvelTutorialFilesFrame.bmp"));
        SetEnvironmentVariableW(lessonVariable, nullptr);
        ASSERT_TRUE(program.waitForWindow(standIn.shellView(), 60000)) << "exit code " << program.exitCode();
        ASSERT_TRUE(program.waitForFirstFrame(60000)) << "exit code " << program.exitCode();
    }
    HWND find(WNDENUMPROC how) { return find(how, program.id()); }
    HWND find(WNDENUMPROC how, DWORD process)
    {
        RingSearch search = {process, nullptr};
        EnumWindows(how, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    // Escape to a shown menu of any process, which has the keyboard while it is open; false when
    // none opened or it stayed.
    bool closeMenu()
    {
        HWND menu = nullptr;
        if (!waitFor([&] { return (menu = find(findMenu, 0)) != nullptr; }, 15000))
            return false;
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(menu, WM_KEYUP, VK_ESCAPE, 0);
        return waitFor([&] { return find(findMenu, 0) == nullptr; }, 10000);
    }
    // Waits until the ring stands still (what it points at rests) and gives its rectangle.
    bool restingRing(RECT& rect, DWORD milliseconds = 30000)
    {
        RECT before = {-1, -1, -1, -1};
        return waitFor(
            [&] {
                Sleep(1000);
                HWND ring = find(findRing);
                if (ring)
                    GetWindowRect(ring, &rect);
                // Before it has a target the ring waits at the screen's corner.
                const POINT centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
                const bool onScreen = centre.x > 40 && centre.y > 40 && centre.x < GetSystemMetrics(SM_CXSCREEN) &&
                                      centre.y < GetSystemMetrics(SM_CYSCREEN);
                const bool still = ring && onScreen && EqualRect(&rect, &before) != 0;
                before = rect;
                return still;
            },
            milliseconds);
    }
    // The step that points into the Explorer window, above every other: its ring is a topmost
    // top-level window; the steps in the room own it by the program's window.
    bool ringInExplorer()
    {
        HWND now = find(findRing);
        return now && GetParent(now) == nullptr && GetAncestor(now, GA_ROOT) == now &&
               (GetWindowLongW(now, GWL_EXSTYLE) & WS_EX_TOPMOST);
    }
    // The shown ring's centre lies in the window.
    bool ringPointsInto(HWND window)
    {
        POINT centre = {};
        RECT rect = {};
        return ringCentre(centre) && GetWindowRect(window, &rect) && PtInRect(&rect, centre);
    }
    bool ringInRoom()
    {
        HWND now = find(findRing);
        return now && !(GetWindowLongW(now, GWL_EXSTYLE) & WS_EX_TOPMOST);
    }
    // Wine opens folders in a window of its own class: the stand-in is the Explorer here.
    HWND openFolderWindow(StandInProcess& explorer, const std::wstring& folderName)
    {
        if (!explorer.start(L"\"/folder:" + userDesktop() + L"\\" + folderName + L"\""))
            return nullptr;
        HWND window = nullptr;
        if (!waitFor([&] { return (window = FindWindowW(L"CabinetWClass", folderName.c_str())) != nullptr; }, 15000))
            return nullptr;
        SetWindowPos(window, nullptr, 0, 0, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        return window;
    }
    // The shown ring's centre on the screen; false while it is hidden.
    bool ringCentre(POINT& centre)
    {
        HWND ring = find(findRing);
        RECT rect = {};
        if (!ring || !GetWindowRect(ring, &rect))
            return false;
        centre = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        return true;
    }
    // The cursor moved there in steps of a few pixels, a pause after each, with the buttons held.
    static void dragTo(POINT& cursor, POINT to, DWORD pause = 60)
    {
        while (cursor.x != to.x || cursor.y != to.y) {
            const int dx = to.x - cursor.x, dy = to.y - cursor.y;
            cursor.x += dx > 4 ? 4 : dx < -4 ? -4 : dx;
            cursor.y += dy > 4 ? 4 : dy < -4 ? -4 : dy;
            mouseTo(cursor);
            Sleep(pause);
        }
    }
    // New items come in at the taken-in point, where a second practice item lands on the first
    // or under it and covers what the ring points at; a user carries the first aside. The icon
    // the ring rests on is carried a little to the left, slowly, and let go.
    bool carryRingedIconAside()
    {
        RECT rect = {};
        if (!restingRing(rect))
            return false;
        const CursorFront front;
        releaseInput();
        POINT cursor = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        mouseTo(cursor);
        Sleep(500);
        mouseButton(true);
        Sleep(300);
        dragTo(cursor, {cursor.x - 160, cursor.y});
        Sleep(800);
        mouseButton(false);
        return restingRing(rect);
    }
    // Both buttons pressed on the practice file, where the ring rests, and a short drag up lift
    // it: true once the ring has left the file and rests on the goal, whose centre is given.
    // The buttons are released when it fails.
    bool liftRestingFile(POINT& cursor, POINT& goal)
    {
        RECT rect = {};
        if (!restingRing(rect)) {
            printf("the ring did not come to rest on the practice file\n");
            return false;
        }
        cursor = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        const POINT onIcon = cursor;
        releaseInput();
        mouseTo(cursor);
        Sleep(500);
        mouseButton(true);
        Sleep(300);
        rightButton(true);
        Sleep(300);
        dragTo(cursor, {cursor.x, cursor.y - 24});
        const bool pointsAtGoal = waitFor(
            [&] {
                POINT now = {};
                if (!ringCentre(now) || abs(now.x - onIcon.x) + abs(now.y - onIcon.y) < 40)
                    return false;
                Sleep(500);
                return ringCentre(goal) && goal.x == now.x && goal.y == now.y;
            },
            20000);
        if (!pointsAtGoal)
            releaseInput();
        return pointsAtGoal;
    }
    // The lifted file held over the goal, where the lesson's last step hides the ring, and let go
    // there; the buttons are released in every case. The held file rides above the cursor's floor
    // point, so the part of the screen where it is over the goal lies above the goal: it is
    // measured by moving up through it, then across it at its middle.
    bool dropOverGoal(POINT& cursor, POINT goal, std::string& why)
    {
        auto over = [&] {
            Sleep(150);
            POINT ignored;
            return !ringCentre(ignored);
        };
        auto scan = [&](POINT from, int dx, int dy, int& enter, int& leave) {
            dragTo(cursor, from);
            Sleep(600);
            enter = leave = INT_MIN;
            for (int step = 0; step < 120; ++step) {
                POINT next = {cursor.x + dx, cursor.y + dy};
                dragTo(cursor, next);
                const bool isOver = over();
                const int at = dx ? cursor.x : cursor.y;
                if (isOver && enter == INT_MIN)
                    enter = at;
                if (!isOver && enter != INT_MIN) {
                    leave = at;
                    return true;
                }
            }
            return false;
        };
        // The lifted file stands nearer the camera than the goal: it shows further out from the
        // screen's middle than the point above the goal, so the way up is tried further out too.
        const int outward = goal.x < GetSystemMetrics(SM_CXSCREEN) / 2 ? -24 : 24;
        int top = 0, bottom = 0, left = 0, right = 0;
        bool upward = false;
        for (int attempt = 0; attempt < 3 && !upward; ++attempt)
            upward = scan({goal.x + attempt * outward, goal.y + 40}, 0, -4, bottom, top);
        const int middleY = (top + bottom) / 2;
        const bool across = upward && scan({goal.x - 260, middleY}, 4, 0, left, right);
        if (across) {
            dragTo(cursor, {(left + right) / 2, middleY}, 100);
            Sleep(1500);
        }
        const bool heldOver = across && over();
        mouseButton(false);
        Sleep(200);
        rightButton(false);
        char text[160];
        if (!upward)
            snprintf(text, sizeof text, "held above the goal the ring stayed (scanned up from %ld, %ld)", goal.x,
                     goal.y + 40);
        else if (!across)
            snprintf(text, sizeof text, "moving across the goal at y %d the ring stayed", middleY);
        else
            snprintf(text, sizeof text, "let go off the goal: x %d to %d, y %d to %d", left, right, bottom, top);
        why = text;
        return heldOver;
    }
    // A double click on what the ring points at once it rests.
    bool doubleClickRing()
    {
        RECT rect = {};
        if (!restingRing(rect))
            return false;
        const int x = (rect.left + rect.right) / 2;
        const int y = (rect.top + rect.bottom) / 2;
        click(x, y);
        click(x, y);
        return true;
    }
    // Step 2 done by a double click on the folder, which the ring points at: the lesson then
    // points into the Explorer window. A double click now and then gets lost under a loaded
    // Wine (the lesson still points at the folder): it is given again.
    bool openFolderByRing()
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!doubleClickRing()) {
                printf("open by the ring, attempt %d: the ring did not rest%s\n", attempt + 1,
                       find(findRing) ? "" : " (no ring)");
                return false;
            }
            if (waitFor([&] { return ringInExplorer(); }, 8000))
                return true;
            // What the double click met.
            POINT cursor = {};
            GetCursorPos(&cursor);
            const HWND under = WindowFromPoint(cursor);
            wchar_t title[128] = {}, className[64] = {};
            GetWindowTextW(under, title, 128);
            GetClassNameW(under, className, 64);
            DWORD process = 0;
            GetWindowThreadProcessId(under, &process);
            printf("open by the ring, attempt %d: at %ld, %ld lies \"%s\" (%s) of %s; the ring is %s\n",
                   attempt + 1, cursor.x, cursor.y, narrow(title).c_str(), narrow(className).c_str(),
                   process == program.id() ? "the program" : "another process",
                   ringInRoom() ? "in the room" : find(findRing) ? "elsewhere" : "gone");
            EnumWindows(printOtherWindow, LPARAM(program.id()));
        }
        return false;
    }
    // A visible top-level window of neither this test nor the program, printed.
    static BOOL CALLBACK printOtherWindow(HWND window, LPARAM programId)
    {
        DWORD process = 0;
        GetWindowThreadProcessId(window, &process);
        if (!IsWindowVisible(window) || process == GetCurrentProcessId() || process == DWORD(programId))
            return TRUE;
        wchar_t title[128] = {}, className[64] = {};
        GetWindowTextW(window, title, 128);
        GetClassNameW(window, className, 64);
        RECT rect = {};
        GetWindowRect(window, &rect);
        printf("  also shown: \"%s\" (%s) at %ld, %ld to %ld, %ld\n", narrow(title).c_str(), narrow(className).c_str(),
               rect.left, rect.top, rect.right, rect.bottom);
        return TRUE;
    }
    // A double click on the folder also opens Wine's own folder window, titled by the folder's
    // name or its path; left open, it may cover the room where the next click goes. Every
    // practice window of another process is closed, or its process ended.
    // Waits a while for Wine's folder window, which its own process opens, and closes it.
    static void closeWineFolderWindows()
    {
        waitFor([] { return FindWindowW(L"ExplorerWClass", nullptr) != nullptr; }, 10000);
        EnumWindows(closeWineFolderWindow, 0);
        waitFor([] { return FindWindowW(L"ExplorerWClass", nullptr) == nullptr; }, 5000);
    }
    static void closePracticeWindows()
    {
        EnumWindows(closePracticeWindow, 0);
        if (!waitFor([] { return !practiceWindowShown(); }, 5000))
            EnumWindows(closePracticeWindow, 1);
    }

    StandInProcess standIn;
    ProgramProcess program{L"programs/quorvel/quorvel.exe", L"Quorvel Window Class"};
};

std::wstring ScenarioTutorialFiles::documentsName;

// The lessons whose last step goes through the stand-in's window, each in a suite apart: their
// end now and then does not come under a loaded Wine, and a suite that failed is run once more
// on its own.
class ScenarioTutorialDrag : public ScenarioTutorialFiles
{
};
class ScenarioTutorialCopy : public ScenarioTutorialFiles
{
};
class ScenarioTutorialCut : public ScenarioTutorialFiles
{
};

// The menu lessons want icons in the room: files on the desktop, one where a second would lie
// on it at the taken-in point and take the click meant for the ring's icon.
class ScenarioTutorialMenus : public ScenarioTutorialFiles
{
protected:
    void TearDown() override
    {
        ScenarioTutorialFiles::TearDown();
        makeNotes(0);
    }
    static void makeNotes(size_t count)
    {
        for (size_t i = 0; i < 2; ++i) {
            const std::wstring path = userDesktop() + L"\\" + noteNames[i];
            if (i < count)
                CloseHandle(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                        nullptr));
            else
                DeleteFileW(path.c_str());
        }
    }

    static constexpr const wchar_t* noteNames[2] = {L"Lesson note A.txt", L"Lesson note B.txt"};
};

} // namespace

TEST_F(ScenarioTutorialFiles, ARightHoldOnThePracticePileEndsItsLessonAndTakesTheFiles)
{
    startLesson(L"14");
    ASSERT_TRUE(waitFor([] { return practiceFiles().size() == 3; }, 30000));
    // The ring stands on the pile's middle member once the pile is built.
    HWND ring = nullptr;
    ASSERT_TRUE(waitFor([&] { return (ring = find(findRing)) != nullptr; }, 30000));
    // The icons fly onto the pile first: the ring follows until they rest.
    RECT rect = {};
    RECT before = {-1, -1, -1, -1};
    ASSERT_TRUE(waitFor(
        [&] {
            Sleep(1000);
            GetWindowRect(ring, &rect);
            const bool still = EqualRect(&rect, &before) != 0;
            before = rect;
            return still;
        },
        30000));
    mouseTo((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    Sleep(300);
    // Held for a quarter second: the extra menu opens while the button is down.
    rightButton(true);
    const bool opened = waitFor([&] { return find(findMenu) != nullptr; }, 5000);
    rightButton(false);
    ASSERT_TRUE(opened) << "the pile's menu did not open";
    // While the menu is open its icons stay.
    Sleep(500);
    EXPECT_EQ(practiceFiles().size(), 3u);
    EXPECT_TRUE(closeMenu()) << "the menu stayed open";
    EXPECT_TRUE(waitFor([] { return practiceFiles().empty(); }, 20000));
    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
}

TEST_F(ScenarioTutorialFiles, AFileLessonStoppedByTheShutDownLeavesNoFile)
{
    startLesson(L"22");
    ASSERT_TRUE(waitFor([] { return practiceFiles().size() == 1; }, 30000));
    // Its icon found: the ring points at it.
    ASSERT_TRUE(waitFor([&] { return find(findRing) != nullptr; }, 30000));
    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
    EXPECT_TRUE(practiceFiles().empty());
}

TEST_F(ScenarioTutorialCopy, CopyPasteRunsToItsEndWithTheExplorerStandInAndLeavesNothing)
{
    startLesson(L"23");
    ASSERT_TRUE(waitFor([] { return practiceFiles().size() == 1; }, 30000));
    const std::wstring file = userDesktop() + L"\\" + practiceFiles().front();
    ASSERT_TRUE(carryRingedIconAside()) << "the practice file was not carried aside";
    // Step 1 done: the file is copied, and the lesson makes its folder.
    ASSERT_TRUE(putOnClipboard(file, DROPEFFECT_COPY));
    ASSERT_TRUE(waitFor([] { return practiceFolders().size() == 1; }, 30000)) << "the copy was not seen";
    const std::wstring folderName = practiceFolders().front();
    StandInProcess explorer;
    const HWND window = openFolderWindow(explorer, folderName);
    ASSERT_TRUE(window);
    // Step 2: a double click on the folder, where the ring points once the folder rests; step 3
    // then points into the window.
    ASSERT_TRUE(openFolderByRing()) << "the lesson did not reach the paste";
    PostMessageW(window, WM_COMMAND, 0x7010, 0);
    // Done: the copy arrived, and the practice file and folder with its copy are gone.
    EXPECT_TRUE(waitFor([] { return practiceFiles().empty(); }, 30000));
    PostMessageW(window, WM_CLOSE, 0, 0);
    explorer.waitForExit(10000);
    closePracticeWindows();
    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
}

TEST_F(ScenarioTutorialCut, CutPasteEndsWhenTheFileLeavesTheDesktopAndClosingTheWindowFirstStartsOver)
{
    startLesson(L"22");
    ASSERT_TRUE(waitFor([] { return practiceFiles().size() == 1; }, 30000));
    const std::wstring fileName = practiceFiles().front();
    const std::wstring file = userDesktop() + L"\\" + fileName;
    ASSERT_TRUE(carryRingedIconAside()) << "the practice file was not carried aside";
    // Step 1: the file cut, as Explorer's "Cut" puts it on the clipboard.
    ASSERT_TRUE(putOnClipboard(file, DROPEFFECT_MOVE));
    ASSERT_TRUE(waitFor([] { return practiceFolders().size() == 1; }, 30000)) << "the cut was not seen";
    const std::wstring folderName = practiceFolders().front();
    StandInProcess explorer;
    HWND window = openFolderWindow(explorer, folderName);
    ASSERT_TRUE(window);
    ASSERT_TRUE(openFolderByRing()) << "the lesson did not reach the paste";
    // The window closed before the paste: the lesson starts over and points back into the room;
    // the file is still cut, so it waits for the folder to be opened again.
    PostMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_TRUE(explorer.waitForExit(10000));
    closePracticeWindows();
    ASSERT_TRUE(waitFor([&] { return ringInRoom(); }, 20000)) << "closing the window did not start the lesson over";
    Sleep(1000);
    EXPECT_EQ(practiceFiles().size(), 2u) << "the lesson ended or took its files";
    StandInProcess again;
    window = openFolderWindow(again, folderName);
    ASSERT_TRUE(window);
    ASSERT_TRUE(openFolderByRing()) << "the started-over lesson did not reach the paste";
    // The paste. Wine's own cut writes no drop effect, so the stand-in's paste of it would copy:
    // the shell moves the file into the folder here, as a paste of a cut does.
    const std::wstring from = file + L'\0';
    const std::wstring to = userDesktop() + L"\\" + folderName + L'\0';
    SHFILEOPSTRUCTW move = {};
    move.wFunc = FO_MOVE;
    move.pFrom = from.c_str();
    move.pTo = to.c_str();
    move.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOERRORUI;
    ASSERT_EQ(SHFileOperationW(&move), 0);
    // Done once the icon left the desktop: the folder with the pasted file is gone too.
    EXPECT_TRUE(waitFor([] { return practiceFiles().empty(); }, 30000));
    PostMessageW(window, WM_CLOSE, 0, 0);
    again.waitForExit(10000);
    closePracticeWindows();
    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
}

// The throw into the wastebasket with both buttons: the lifted practice file makes the ring point
// at the basket; held over the basket the ring goes; dropped into it, the lesson ends with the
// file in the recycle bin.
TEST_F(ScenarioTutorialFiles, ThrowIntoBinEndsWhenTheLiftedFileIsDroppedIntoTheWastebasket)
{
    // The basket moved from its corner at the back towards the middle of the room, as a user
    // would: from the first start's view, the air above the back corner lies above the screen.
    const float basketPlace[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2.0f, -1.5f, 2.0f, 1};
    std::vector<uint8_t> matrix(sizeof basketPlace);
    memcpy(matrix.data(), basketPlace, sizeof basketPlace);
    quorvelScenario::writeValue(L"Wastebasket", matrix);
    startLesson(L"25");
    ASSERT_TRUE(waitFor([] { return practiceFiles().size() == 1; }, 30000));
    const CursorFront front;
    POINT cursor = {}, basket = {};
    ASSERT_TRUE(liftRestingFile(cursor, basket)) << "the lifted file did not make the ring point at the wastebasket";
    std::string why;
    ASSERT_TRUE(dropOverGoal(cursor, basket, why)) << why;
    // Dropped into the basket, the file goes to the recycle bin once the shell's question is
    // answered; the lesson ends.
    const std::wstring name = practiceFiles().empty() ? std::wstring() : practiceFiles().front();
    const HWND question = waitForDialogOf(program.id(), IDYES, 30000);
    ASSERT_TRUE(question) << "the file did not fall into the basket";
    EXPECT_TRUE(pressDialogButton(question, IDYES));
    EXPECT_TRUE(waitFor([] { return practiceFiles().empty(); }, 30000));
    const std::vector<std::wstring> binned = recycleBinNames();
    // The bin shows the name with or without its extension.
    const std::wstring stem = name.substr(0, name.rfind(L'.'));
    EXPECT_TRUE(std::find(binned.begin(), binned.end(), name) != binned.end() ||
                std::find(binned.begin(), binned.end(), stem) != binned.end())
        << narrow(name) << " is not in the recycle bin";
    EXPECT_TRUE(waitFor([&] { return find(findRing) == nullptr; }, 10000));
    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
}

// The throw into a folder: the lifted practice file makes the ring point at the practice folder;
// held over it the ring goes; dropped onto it, the file moves into the folder and the lesson ends,
// taking the folder with the file.
TEST_F(ScenarioTutorialFiles, ThrowIntoFolderEndsWhenTheLiftedFileIsDroppedOntoTheFolder)
{
    startLesson(L"26");
    ASSERT_TRUE(waitFor([] { return practiceFiles().size() == 2 && practiceFolders().size() == 1; }, 30000));
    // Step 1 points at the file, which the folder may cover: the top one is carried aside.
    ASSERT_TRUE(carryRingedIconAside()) << "the item on top was not carried aside";
    const CursorFront front;
    POINT cursor = {}, goal = {};
    ASSERT_TRUE(liftRestingFile(cursor, goal)) << "the lifted file did not make the ring point at the folder";
    std::string why;
    ASSERT_TRUE(dropOverGoal(cursor, goal, why)) << why;
    // The lesson ends once the file's icon left the desktop over the folder, and takes the folder
    // with the file in it: a file left on the desktop or in a kept folder would show here.
    EXPECT_TRUE(waitFor([] { return practiceFiles().empty(); }, 30000)) << "the lesson did not end";
    EXPECT_TRUE(waitFor([&] { return find(findRing) == nullptr; }, 10000));
    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
}

// Drag and drop: the folder opened by a double click and shown in the Explorer stand-in; the
// practice file carried out of the room starts the drag and the ring points into the window;
// carried back into the room the drag is cancelled and the lesson starts over; dropped into the
// window, the file moves into the folder and the lesson ends, leaving nothing.
TEST_F(ScenarioTutorialDrag, DragAndDropStartsOverWhenCancelledAndEndsWhenTheFileIsDroppedIntoTheFolder)
{
    startLesson(L"24");
    ASSERT_TRUE(waitFor([] { return practiceFolders().size() == 1; }, 30000));
    const std::wstring folderName = practiceFolders().front();
    StandInProcess explorer;
    HWND window = openFolderWindow(explorer, folderName);
    ASSERT_TRUE(window);
    // Step 1: the folder opened by a double click; carried aside first, so that the file to
    // come does not fall onto it. Wine opens its own folder window too, over the stand-in's: it
    // is closed.
    ASSERT_TRUE(carryRingedIconAside()) << "the practice folder was not carried aside";
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ASSERT_TRUE(doubleClickRing()) << "the ring did not rest on the folder";
        opened = waitFor([] { return practiceFiles().size() == 2; }, 8000);
    }
    ASSERT_TRUE(opened) << "the double click did not open the folder";
    closeWineFolderWindows();
    SetWindowPos(window, HWND_TOP, 0, 0, 300, 200, SWP_SHOWWINDOW);
    const std::wstring fileName = [] {
        for (const std::wstring& name : practiceFiles())
            if (!(GetFileAttributesW((userDesktop() + L"\\" + name).c_str()) & FILE_ATTRIBUTE_DIRECTORY))
                return name;
        return std::wstring();
    }();
    ASSERT_FALSE(fileName.empty());
    const CursorFront front;
    releaseInput();
    const POINT inWindow = {150, 110};
    // Step 2: the file carried out of the room into the window starts the drag; step 3 points
    // into the window.
    auto carryOut = [&](POINT& cursor) {
        RECT rect = {};
        if (!restingRing(rect))
            return false;
        cursor = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        mouseTo(cursor);
        Sleep(500);
        mouseButton(true);
        Sleep(300);
        dragTo(cursor, inWindow, 20);
        return waitFor([&] { return ringPointsInto(window); }, 10000);
    };
    POINT cursor = {};
    const bool out = carryOut(cursor);
    if (!out)
        releaseInput();
    ASSERT_TRUE(out) << "carrying the file into the window did not start the drag";
    // Back into the room: the drag is cancelled, and the lesson points at the file again.
    dragTo(cursor, {700, 500}, 20);
    const bool startedOver = waitFor([&] { return ringInRoom(); }, 10000);
    mouseButton(false);
    ASSERT_TRUE(startedOver) << "the cancelled drag did not start the lesson over";
    EXPECT_EQ(practiceFiles().size(), 2u);
    const bool outAgain = carryOut(cursor);
    mouseButton(false);
    ASSERT_TRUE(outAgain) << "the started-over lesson's drag did not start";
    // Dropped: the file is in the folder, and the lesson ends, taking the folder with it.
    EXPECT_TRUE(waitFor([] { return practiceFiles().empty(); }, 30000)) << "the drop did not end the lesson";
    EXPECT_TRUE(waitFor([&] { return find(findRing) == nullptr; }, 10000));
    PostMessageW(window, WM_CLOSE, 0, 0);
    explorer.waitForExit(10000);
    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
}

// Each menu lesson ends once its menu opened where the ring pointed, and the ring goes; the
// basket's style lesson then waits for its menu to close, without the ring; the lasso lesson
// ends once a lasso drawn from where the ring pointed holds both icons while the button is
// down (let go earlier, it would start over and show the ring again).
TEST_F(ScenarioTutorialMenus, EachMenuAndTheLassoLessonEndsOnceItsStepIsDone)
{
    enum Action { rightClickAt, rightHoldAt, lassoFrom };
    const struct
    {
        const wchar_t* number;
        const char* lesson;
        Action action;
        size_t notes;
    } cases[] = {
        {L"12", "icon menu", rightClickAt, 1},    {L"13", "icon extra menu", rightHoldAt, 1},
        {L"15", "desktop menu", rightClickAt, 0}, {L"16", "desktop extra menu", rightHoldAt, 0},
        {L"17", "basket style", rightClickAt, 0}, {L"21", "lasso", lassoFrom, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lesson);
        makeNotes(c.notes);
        startLesson(c.number);
        RECT rect = {};
        ASSERT_TRUE(restingRing(rect)) << "the ring did not come to rest";
        POINT at = {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
        {
            const CursorFront front;
            releaseInput();
            mouseTo(at);
            Sleep(500);
            if (c.action == rightClickAt) {
                rightClick(50);
                EXPECT_TRUE(waitFor([&] { return find(findRing) == nullptr; }, 15000)) << "the ring stayed";
                EXPECT_TRUE(closeMenu()) << "no menu opened";
            } else if (c.action == rightHoldAt) {
                // Held for more than a quarter second: the extra menu opens while it is down.
                rightButton(true);
                const bool opened = waitFor([&] { return find(findMenu, 0) != nullptr; }, 15000);
                rightButton(false);
                EXPECT_TRUE(opened) << "no extra menu opened";
                EXPECT_TRUE(waitFor([&] { return find(findRing) == nullptr; }, 15000)) << "the ring stayed";
                closeMenu();
            } else {
                // Round the square of 250 pixels about the start, the button held.
                mouseButton(true);
                Sleep(300);
                const POINT corners[] = {{at.x - 250, at.y},       {at.x - 250, at.y - 250}, {at.x + 250, at.y - 250},
                                         {at.x + 250, at.y + 250}, {at.x - 250, at.y + 250}, {at.x - 250, at.y + 10}};
                for (const POINT& corner : corners)
                    dragTo(at, corner, 15);
                Sleep(1500);
                mouseButton(false);
                Sleep(3000);
                EXPECT_TRUE(find(findRing) == nullptr) << "the lesson started over";
            }
        }
        ASSERT_TRUE(program.quit(30000));
        EXPECT_EQ(0u, program.exitCode());
    }
}
