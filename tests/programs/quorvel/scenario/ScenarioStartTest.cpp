// The previous desktop as a user starts it: a child window of the shell's desktop showing its
// room, one instance per file name, and Exit or the installer giving the desktop back.
#include "QuorvelScenario.h"
#include "ScenarioSession.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

using namespace quorvelScenario;

// The room is drawn: its floor fills the middle (not the black cleared behind it) and the
// ceiling at the top shows another shade.
bool showsRoom(const Frame& frame)
{
    const uint32_t middle = frame.picture.at(frame.picture.width / 2, frame.picture.height * 2 / 3) & 0xFFFFFF;
    const uint32_t top = frame.picture.at(frame.picture.width / 2, 2) & 0xFFFFFF;
    return middle != 0 && top != 0 && middle != top;
}

// The exit code of a program started and left to end by itself; STILL_ACTIVE when it still runs.
DWORD endOf(ProgramProcess& process, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (process.running() && GetTickCount() - start < milliseconds)
        Sleep(50);
    return process.running() ? STILL_ACTIVE : process.exitCode();
}

class ScenarioStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        freshProgramData(true);
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
        listView = standIn.shellListView();
        ShowWindow(listView, SW_SHOW);
        wallpaper = temporaryPath(L"QuorvelWall.bmp");
        static const uint8_t bitmap[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0,
                                         0, 0, 1, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0};
        static_assert(sizeof bitmap == 58, "a 54-byte header and one padded row");
        writeBytes(wallpaper, std::vector<uint8_t>(bitmap, bitmap + sizeof bitmap));
        SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, &wallpaper[0], SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    }

    void TearDown() override
    {
        program.stop();
        wchar_t none[1] = {0};
        SystemParametersInfoW(SPI_SETDESKWALLPAPER, 0, none, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
        DeleteFileW(wallpaper.c_str());
    }

    // The program started, its window found under the shell view and its first frame drawn
    // (the start-up is over: until then the window leaves every message to the default).
    void startProgram()
    {
        ASSERT_TRUE(program.start(temporaryPath(L"QuorvelFrame.bmp")));
        ASSERT_TRUE(program.waitForWindow(standIn.shellView(), 60000)) << "exit code " << program.exitCode();
        ASSERT_TRUE(program.waitForFirstFrame(60000)) << "exit code " << program.exitCode();
    }

    StandInProcess standIn;
    ProgramProcess program{quorvelProgram, quorvelClass};
    HWND listView = nullptr;
    std::wstring wallpaper;
};

} // namespace

TEST_F(ScenarioStart, ShowsItsRoomAsAChildOfTheDesktopAndGivesTheDesktopBackOnExit)
{
    startProgram();
    const HWND window = program.window();
    EXPECT_EQ(standIn.shellView(), GetParent(window));
    EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD);
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT rect = {};
    GetWindowRect(window, &rect);
    EXPECT_EQ(work.right - work.left, rect.right - rect.left) << "the single monitor's work area";
    EXPECT_EQ(work.bottom - work.top, rect.bottom - rect.top);

    Frame frame;
    std::string why;
    ASSERT_TRUE(program.requestFrame(frame, 30000, why)) << why;
    EXPECT_TRUE(showsRoom(frame));
    EXPECT_FALSE(IsWindowVisible(listView)) << "the shell's icons are hidden";
    EXPECT_EQ(std::wstring(), currentWallpaper()) << "one monitor: the wallpaper is off";

    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
    EXPECT_TRUE(IsWindowVisible(listView));
    EXPECT_EQ(wallpaper, currentWallpaper());
}

TEST_F(ScenarioStart, OneInstancePerFileName)
{
    startProgram();

    // The same file, and a copy of the same name in another folder: -1 at once, no window.
    const std::wstring folder = temporaryPath(L"QuorvelElsewhere");
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring sameName = folder + L"\\quorvel.exe";
    const std::wstring otherName = folder + L"\\quorvel-copy.exe";
    ASSERT_TRUE(CopyFileW(program.programPath().c_str(), sameName.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(program.programPath().c_str(), otherName.c_str(), FALSE));
    for (const std::wstring& path : {program.programPath(), sameName}) {
        ProgramProcess second(path, quorvelClass);
        ASSERT_TRUE(second.start(temporaryPath(L"QuorvelSecondFrame.bmp")));
        EXPECT_EQ(DWORD(-1), endOf(second, 30000)) << std::string(path.begin(), path.end());
    }
    EXPECT_TRUE(program.running());

    // Another file name is another instance.
    {
        ProgramProcess copy(otherName, quorvelClass);
        ASSERT_TRUE(copy.start(temporaryPath(L"QuorvelCopyFrame.bmp")));
        EXPECT_TRUE(copy.waitForFirstFrame(60000)) << "exit code " << copy.exitCode();
        copy.stop();
    }
    DeleteFileW(sameName.c_str());
    DeleteFileW(otherName.c_str());
    RemoveDirectoryW(folder.c_str());
    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
}

TEST_F(ScenarioStart, TheInstallersRequestEndsTheProgram)
{
    startProgram();
    const HWND window = program.window();
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_SETTINGCHANGE, 0xFFFF, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    EXPECT_TRUE(program.running()) << "without the installer a setting change only";

    const HANDLE installer = CreateMutexW(nullptr, FALSE, L"QuorvelSetup");
    SendMessageTimeoutW(window, WM_SETTINGCHANGE, 0xFFFF, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    EXPECT_EQ(0u, endOf(program, 30000));
    CloseHandle(installer);
    EXPECT_TRUE(IsWindowVisible(listView));
    EXPECT_EQ(wallpaper, currentWallpaper());
}

TEST_F(ScenarioStart, AfterAShellRestartTheRoomShowsUnderTheNewShellWindow)
{
    startProgram();
    ASSERT_TRUE(standIn.close());
    StandInProcess restarted;
    ASSERT_TRUE(restarted.start());
    ASSERT_TRUE(restarted.waitForProgman());
    const HWND window = program.waitForWindow(restarted.shellView(), 60000);
    ASSERT_TRUE(window) << "exit code " << program.exitCode();
    EXPECT_EQ(restarted.shellView(), GetParent(window));

    Frame frame;
    std::string why;
    ASSERT_TRUE(program.requestFrame(frame, 30000, why)) << why;
    EXPECT_TRUE(showsRoom(frame));
    // The take-over of the new shell ends with its icons hidden, possibly a frame later.
    const DWORD start = GetTickCount();
    while (IsWindowVisible(restarted.shellListView()) && GetTickCount() - start < 10000) {
        ASSERT_TRUE(program.requestFrame(frame, 30000, why)) << why;
        Sleep(100);
    }
    EXPECT_FALSE(IsWindowVisible(restarted.shellListView())) << "the new shell's icons are hidden";

    ASSERT_TRUE(program.quit(30000));
    EXPECT_EQ(0u, program.exitCode());
    EXPECT_TRUE(IsWindowVisible(restarted.shellListView()));
}
