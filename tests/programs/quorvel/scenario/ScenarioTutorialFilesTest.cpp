// The tutorial's practice files in the running program (they touch the test user's desktop
// folder): the pile lesson piles three practice files and a right hold on the pile ends it with
// the files gone; a file lesson stopped by the shut-down leaves no file behind.
#include "ScenarioSession.h"
#include "StandInProcess.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <shlobj.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace {

const wchar_t quorvelKey[] = L"Software\\Quorvel";
const wchar_t lessonVariable[] = L"QUORVEL_TUTORIAL_LESSON";

std::wstring desktopFolder()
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
    HANDLE find = FindFirstFileW((desktopFolder() + L"\\Practice *").c_str(), &data);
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

// The tutorial's ring, a window of the program's process.
struct RingSearch
{
    DWORD process;
    HWND found;
};

BOOL CALLBACK findRing(HWND window, LPARAM data)
{
    RingSearch* search = reinterpret_cast<RingSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (process == search->process && wcscmp(name, L"__ScreenPointerWnd__") == 0 && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    EnumChildWindows(window, findRing, data);
    return search->found ? FALSE : TRUE;
}

// A shown popup menu of the process.
BOOL CALLBACK findMenu(HWND window, LPARAM data)
{
    RingSearch* search = reinterpret_cast<RingSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (process == search->process && wcscmp(name, L"#32768") == 0 && IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

class ScenarioTutorialFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        resetProgramData(quorvelKey, true);
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
        ASSERT_TRUE(practiceFiles().empty()) << "practice files left by an earlier run";
    }
    void TearDown() override
    {
        program.stop();
        SetEnvironmentVariableW(lessonVariable, nullptr);
        for (const std::wstring& name : practiceFiles())
            DeleteFileW((desktopFolder() + L"\\" + name).c_str());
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
    HWND find(WNDENUMPROC how)
    {
        RingSearch search = {program.id(), nullptr};
        EnumWindows(how, reinterpret_cast<LPARAM>(&search));
        return search.found;
    }

    StandInProcess standIn;
    ProgramProcess program{L"programs/quorvel/quorvel.exe", L"Quorvel Window Class"};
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
    HWND menu = nullptr;
    const bool opened = waitFor([&] { return (menu = find(findMenu)) != nullptr; }, 5000);
    rightButton(false);
    ASSERT_TRUE(opened) << "the pile's menu did not open";
    // While the menu is open its icons stay.
    Sleep(500);
    EXPECT_EQ(practiceFiles().size(), 3u);
    // Escape to the menu, which has the keyboard while it is open.
    PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(menu, WM_KEYUP, VK_ESCAPE, 0);
    EXPECT_TRUE(waitFor([&] { return find(findMenu) == nullptr; }, 10000)) << "the menu stayed open";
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
