// The real program under Wine on the desktop stand-in: its window over the work area, the
// desktop taken over and given back, the log-off answered after the shut-down, one instance,
// and the exit without a shell.
#include "RootScreenShot.h"
#include "ShellTestSupport.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

const wchar_t programKey[] = L"Software\\Quorvel 2.0";
const wchar_t desktopKey[] = L"Control Panel\\Desktop";

std::wstring programPath()
{
    std::wstring path = QUORVEL_BUILD_DIR L"/programs/quorvel2/quorvel2.exe";
    // The build folder may be written with forward slashes, while the path is used as a Windows
    // program path and quoted on a command line.
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    return path;
}

std::wstring dataFolder()
{
    wchar_t folder[MAX_PATH];
    SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, folder);
    return std::wstring(folder) + L"\\Quorvel\\";
}

void setText(const wchar_t* key, const wchar_t* name, const wchar_t* value)
{
    // The size is in bytes and counts the terminating zero, as REG_SZ data requires: the text "1"
    // is written as 4 bytes.
    RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value, DWORD((wcslen(value) + 1) * sizeof(wchar_t)));
}

std::wstring getText(const wchar_t* key, const wchar_t* name)
{
    wchar_t value[260] = {};
    // One character is held back from the size and the buffer starts as zeros, so the text is
    // terminated in any case and a missing value reads as empty.
    DWORD size = sizeof value - sizeof(wchar_t);
    RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, value, &size);
    return value;
}

class Program
{
public:
    // A failed ASSERT leaves the test early. Ending a program that still runs keeps it from
    // holding the desktop and from blocking the next test's start as a first instance.
    ~Program()
    {
        if (process && exitCode() == STILL_ACTIVE)
            TerminateProcess(process, 1);
        if (process)
            CloseHandle(process);
    }
    // Call it once per object: a second call would overwrite the process handle without closing
    // it. The other methods need a successful start.
    bool start()
    {
        // CreateProcessW may write into the command line, so it gets a modifiable string. The
        // quotes keep a path with spaces together as one argument.
        std::wstring line = L"\"" + programPath() + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (!CreateProcessW(programPath().c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &info))
            return false;
        CloseHandle(info.hThread);
        process = info.hProcess;
        processId = info.dwProcessId;
        return true;
    }
    bool waitForExit(DWORD milliseconds) { return WaitForSingleObject(process, milliseconds) == WAIT_OBJECT_0; }
    DWORD exitCode() const
    {
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        return code;
    }

    HANDLE process = nullptr;
    DWORD processId = 0;
};

// Carries the search terms into findWindow and the result back out. window must start as null,
// since the callers take null as not found.
struct Found
{
    DWORD processId;
    // The class name, or its start when prefix is set.
    const wchar_t* className;
    bool prefix;
    HWND window;
};

BOOL CALLBACK findWindow(HWND window, LPARAM data)
{
    Found* found = reinterpret_cast<Found*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    const bool matches = found->prefix ? wcsncmp(className, found->className, wcslen(found->className)) == 0
                                       : wcscmp(className, found->className) == 0;
    if (owner == found->processId && matches) {
        // Returning FALSE stops the enumeration, so the first match wins.
        found->window = window;
        return FALSE;
    }
    return TRUE;
}

// Polls for a window of the process until the time is up: a top-level window of the class, or
// with a parent the program's window among its children.
HWND waitForWindow(DWORD processId, const wchar_t* className, HWND parent, DWORD milliseconds)
{
    // The unsigned difference to this start stays right even when the tick count wraps round to
    // zero.
    const DWORD start = GetTickCount();
    do {
        // With a parent the className argument is ignored, so callers pass null, and the window is
        // known by the start of its class name. EnumChildWindows also visits deeper descendants,
        // not just direct children.
        Found found = {processId, parent ? L"Quorvel - " : className, parent != nullptr, nullptr};
        if (parent)
            EnumChildWindows(parent, findWindow, reinterpret_cast<LPARAM>(&found));
        else
            EnumWindows(findWindow, reinterpret_cast<LPARAM>(&found));
        if (found.window)
            return found.window;
        Sleep(100);
    } while (GetTickCount() - start < milliseconds);
    return nullptr;
}

// Answers the message boxes of the process with OK until it ends; their texts.
std::vector<std::wstring> answerBoxesUntilExit(Program& program, DWORD milliseconds)
{
    std::vector<std::wstring> texts;
    const DWORD start = GetTickCount();
    // The wait of 100 ms sets the polling pace and also ends the loop as soon as the process is
    // gone.
    while (!program.waitForExit(100) && GetTickCount() - start < milliseconds) {
        Found found = {program.processId, L"#32770", false, nullptr};
        EnumWindows(findWindow, reinterpret_cast<LPARAM>(&found));
        // The box exists before its text: read it once the box is shown.
        if (!found.window || !IsWindowVisible(found.window))
            continue;
        wchar_t text[512] = {};
        // Without a text yet the box is left unanswered and tried again on the next round, so no
        // empty text is recorded.
        if (!GetDlgItemTextW(found.window, 0xFFFF, text, 512))
            continue;
        texts.push_back(text);
        // Posted rather than sent, so the test does not wait on the box's own handling. The pause
        // after it gives the box time to close; otherwise the next round would find it again and
        // record its text twice.
        PostMessageW(found.window, WM_COMMAND, IDOK, 0);
        Sleep(300);
    }
    return texts;
}

class ProgramOnStandIn : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The language has to be set before the program starts, since the test of the message box
        // compares an English text.
        const DWORD english = 1;
        RegSetKeyValueW(HKEY_CURRENT_USER, programKey, L"Language", REG_BINARY, &english, 4);
        CreateDirectoryW(dataFolder().c_str(), nullptr);
        writeBytes(dataFolder() + L"Services.txt", std::vector<uint8_t>({'W', 'e', 'b', 'H', 'o', 's', 't', ' ', '=',
                                                                          ' ', '1', '2', '7', '.', '0', '.', '0',
                                                                          '.', '1', '\r', '\n'}));
        // Removes the settings of an earlier run, so each test starts the program without them.
        DeleteFileW(settingsPath().c_str());
        // A known value to compare with after the program has changed the wallpaper and given it
        // back.
        setText(desktopKey, L"TileWallpaper", L"1");
    }
    static std::wstring settingsPath() { return dataFolder() + L"mkor_bgJ666l8c.jyd"; }
    static HWND child(HWND parent, const wchar_t* className) { return FindWindowExW(parent, nullptr, className, nullptr); }

    // As a fixture member it outlives the Program objects in the test bodies, so a program still
    // running is ended before its desktop goes away.
    StandInProcess standIn;
};

} // namespace

TEST_F(ProgramOnStandIn, CoversTheWorkAreaAndAnswersALogOffAfterItsShutDown)
{
    ASSERT_TRUE(standIn.start());
    const HWND progman = standIn.waitForProgman();
    ASSERT_TRUE(progman);
    // The icon list is reached step by step, Progman to shell view to list, because FindWindowExW
    // looks at direct children only.
    const HWND view = child(progman, L"SHELLDLL_DefView");
    const HWND icons = child(view, L"SysListView32");
    ASSERT_TRUE(view && icons);

    Program program;
    ASSERT_TRUE(program.start());
    const HWND window = waitForWindow(program.processId, nullptr, view, 60000);
    ASSERT_TRUE(window) << "no program window in the shell view";
    EXPECT_EQ(view, GetParent(window));
    EXPECT_TRUE(IsWindowVisible(window));
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
    RECT rect;
    GetWindowRect(window, &rect);
    EXPECT_TRUE(EqualRect(&rect, &monitor.rcWork));

    // The frame reaches the display: the window's centre no longer shows the desktop's colour.
    const COLORREF desktopColour = GetSysColor(COLOR_DESKTOP);
    // COLORREF keeps red in the lowest byte, while the screenshot's pixels are compared with red
    // on top, so red and blue change places: 0x00A56E3A becomes 0x3A6EA5.
    const uint32_t desktopPixel = (GetRValue(desktopColour) << 16) | (GetGValue(desktopColour) << 8) |
                                  GetBValue(desktopColour);
    RootScreenShot shot;
    // Starts as the desktop's colour, so a screenshot that fails at once also fails the check
    // below, which then prints the reason. The loop allows 40 tries, 250 ms apart.
    uint32_t seen = desktopPixel;
    for (int tries = 0; tries < 40 && seen == desktopPixel; ++tries) {
        if (!shot.take())
            break;
        seen = shot.pixel((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        if (seen == desktopPixel)
            Sleep(250);
    }
    EXPECT_NE(desktopPixel, seen) << "screenshot: " << shot.why();

    const HWND guard = waitForWindow(program.processId, L"ShutdownOverwatch", nullptr, 20000);
    ASSERT_TRUE(guard);
    const DWORD waited = GetTickCount();
    while (IsWindowVisible(icons) && GetTickCount() - waited < 20000)
        Sleep(100);
    EXPECT_FALSE(IsWindowVisible(icons)) << "icons hidden";
    // The x makes a failed call visible: the buffer would keep it instead of passing as a cleared
    // wallpaper.
    wchar_t wallpaper[MAX_PATH] = L"x";
    SystemParametersInfoW(SPI_GETDESKWALLPAPER, MAX_PATH, wallpaper, 0);
    EXPECT_STREQ(L"", wallpaper) << "wallpaper cleared";

    // Started while the first program still runs. The exit code -1 reads as 0xFFFFFFFF in the
    // unsigned DWORD.
    Program second;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.waitForExit(30000));
    EXPECT_EQ(0xFFFFFFFFu, second.exitCode()) << "a second instance ends at once";

    // Deleted while the program runs, so the file found after the answer can only have been
    // written since this point.
    DeleteFileW(settingsPath().c_str());
    DWORD_PTR answer = FALSE;
    // The call returns when the guard window has answered, so the checks right after it see the
    // state at that moment: settings, icons and wallpaper must already be in place. The program
    // then has to end by itself, as no further message is sent.
    ASSERT_TRUE(SendMessageTimeoutW(guard, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 120000, &answer));
    EXPECT_EQ(DWORD_PTR(TRUE), answer);
    EXPECT_EQ(318u, readBytes(settingsPath()).size()) << "settings written before the answer";
    EXPECT_TRUE(IsWindowVisible(icons)) << "icons back before the answer";
    EXPECT_EQ(L"1", getText(desktopKey, L"TileWallpaper"));
    ASSERT_TRUE(program.waitForExit(30000));
    EXPECT_EQ(0u, program.exitCode());
}

TEST_F(ProgramOnStandIn, AfterAKillTheNextStartTakesTheHiddenIconsOverAtOnceAndGivesThemBack)
{
    ASSERT_TRUE(standIn.start());
    const HWND progman = standIn.waitForProgman();
    ASSERT_TRUE(progman);
    const HWND view = child(progman, L"SHELLDLL_DefView");
    const HWND icons = child(view, L"SysListView32");
    ASSERT_TRUE(view && icons);
    // Milliseconds from the start until the program's window is in the shell view.
    auto startUntilWindow = [&](Program& program, DWORD& took) {
        const DWORD start = GetTickCount();
        if (!program.start())
            return false;
        const bool shown = waitForWindow(program.processId, nullptr, view, 90000) != nullptr;
        took = GetTickCount() - start;
        return shown;
    };
    auto kill = [](Program& program) {
        // Termination runs none of the program's own shut-down code. Waiting for the end matters,
        // since a next start that met the old process would be turned away as a second instance.
        TerminateProcess(program.process, 1);
        return program.waitForExit(30000);
    };

    DWORD took = 0;
    {
        Program killed;
        ASSERT_TRUE(startUntilWindow(killed, took));
        // The icons may still be visible when the window appears. A kill before they are hidden
        // would leave nothing for the next start to take over.
        const DWORD waited = GetTickCount();
        while (IsWindowVisible(icons) && GetTickCount() - waited < 20000)
            Sleep(100);
        ASSERT_FALSE(IsWindowVisible(icons));
        ASSERT_TRUE(kill(killed));
    }
    EXPECT_FALSE(IsWindowVisible(icons)) << "a killed program cannot give the icons back";

    DWORD afterKill = 0;
    {
        Program next;
        ASSERT_TRUE(startUntilWindow(next, afterKill));
        const HWND guard = waitForWindow(next.processId, L"ShutdownOverwatch", nullptr, 20000);
        ASSERT_TRUE(guard);
        DWORD_PTR answer = FALSE;
        // Uses the log-off again, this time as the orderly exit that has to bring back icons which
        // this program found already hidden.
        ASSERT_TRUE(SendMessageTimeoutW(guard, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 120000, &answer));
        ASSERT_TRUE(next.waitForExit(30000));
        EXPECT_EQ(0u, next.exitCode());
    }
    EXPECT_TRUE(IsWindowVisible(icons)) << "the next start's exit gives the icons back";

    // The same start with the icons shown, for comparison: the hidden list costs no waiting
    // (before, each of 20 tries to hide it again waited 250 ms).
    DWORD reference = 0;
    {
        Program shown;
        ASSERT_TRUE(startUntilWindow(shown, reference));
        ASSERT_TRUE(kill(shown));
    }
    // The reference program was killed as well and may have left the icons hidden, so the test
    // shows them itself.
    ShowWindow(icons, SW_SHOW);
    // Twenty waits of 250 ms would add 5000 ms. The allowance is half of that: with a reference of
    // 3000 ms the start after the kill must stay below 5500 ms, while the old waiting would bring
    // it to about 8000 ms.
    EXPECT_GT(reference + 2500, afterKill) << "milliseconds until the window: " << afterKill << " after the kill, "
                                           << reference << " with the icons shown";
}

TEST(ProgramWithoutShell, ReportsShellWndNotFoundAndEndsWithMinusOne)
{
    // With a Progman window present the program would find a desktop and never report the error,
    // so the test has nothing to check then.
    if (FindWindowW(L"Progman", nullptr))
        GTEST_SKIP() << "another program's desktop stand-in runs in this prefix";
    const DWORD english = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, programKey, L"Language", REG_BINARY, &english, 4);
    Program program;
    ASSERT_TRUE(program.start());
    const std::vector<std::wstring> texts = answerBoxesUntilExit(program, 180000);
    // The helper also returns when its time is up, so this short wait tells a real exit from a
    // timeout before the exit code is read.
    ASSERT_TRUE(program.waitForExit(1000));
    EXPECT_EQ(0xFFFFFFFFu, program.exitCode());
    // Exactly one box: a second message, or the same one shown again, would fail here.
    ASSERT_EQ(1u, texts.size());
    EXPECT_EQ(L"The Windows desktop could not be found. Quorvel will close now.", texts[0]);
}
