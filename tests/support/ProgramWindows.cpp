// The program's windows over the desktop stand-in for the window and dialog tests.
#include "ProgramWindows.h"

#include "base/GlobalSettings.h"
#include "platform/AudioDevice.h"
#include "rooms/RoomManager.h"
#include "platform/Modal.h"
#include "shell/Quorvel.h"
#include "shell/WindowManager.h"

#include <cstdio>
#include <cwchar>

// Time stands still unless a test changes this value, so measured intervals are exact.
DWORD TestClock::now = 1000;

namespace {

Window* windowOf(const wchar_t* name)
{
    return windowManager ? windowManager->findWindowByName(String(name)) : nullptr;
}

} // namespace

Window* firstWindow()
{
    return windowOf(firstMonitor);
}

Window* secondWindow()
{
    return windowOf(secondMonitor);
}

// Stands in for MessageBoxW, so that a message box cannot halt the run waiting for a click.
int WINAPI answerOk(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    fwprintf(stderr, L"message box: %ls\n", text);
    return IDOK;
}

void ProgramWindowsEnvironment::SetUp()
{
    Modal::messageBoxFunction = answerOk;
    ASSERT_TRUE(standIn.start());
    ASSERT_TRUE(standIn.waitForProgman());
    beforeProgram();
    // A failed ASSERT inside a hook only leaves that hook, so SetUp has to ask after each one
    // whether it may go on.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    quorvel = new Quorvel();
    afterProgram();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    globalSettings = new GlobalSettings();
    afterSettings();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    windowManager = new WindowManager();
    roomManager = new RoomManager();
    ASSERT_TRUE(quorvel->findShellWindow());
    supplyMonitors(false);
    afterMonitors();
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    for (const wchar_t* name : {firstMonitor, secondMonitor})
        ASSERT_NE(nullptr,
                  roomManager->createRoom(String(name), String(L"Room"), String(), String(), true, false, false));
    // No window is made here directly: the count shows that each room brought its own.
    ASSERT_EQ(2, windowManager->getWindowCount());
    ASSERT_TRUE(windowManager->start());
}

void ProgramWindowsEnvironment::TearDown()
{
    beforeShutdown();
    // The program's order: the rooms go while their windows' scenes still exist.
    roomManager->shutdown();
    windowManager->release();
    // As the program: the sound goes before the process ends.
    Audio::instance.shutdown();
    // The pointers are cleared only after the program object is deleted. The beforeProgramDeleted
    // hook therefore still sees the old addresses of the managers and settings and must not use
    // them, while afterShutdown finds them null.
    delete roomManager;
    delete windowManager;
    delete globalSettings;
    beforeProgramDeleted();
    delete quorvel;
    roomManager = nullptr;
    windowManager = nullptr;
    globalSettings = nullptr;
    quorvel = nullptr;
    afterShutdown();
    WinShell::Multimonitor::instance().refresh();
    // The real message box returns last, so messages raised during shutdown or by the hooks are
    // still answered automatically.
    Modal::messageBoxFunction = MessageBoxW;
}
