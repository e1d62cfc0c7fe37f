// The window tests' process: the desktop stand-in, the program's singletons, two supplied
// monitors with a room and a window each, and the device started by the window manager.
#include "WindowFixture.h"

#include "DropTargetProcess.h"
#include "StandInProcess.h"

#include "base/GlobalSettings.h"
#include "platform/Modal.h"
#include "shell/Quorvel.h"
#include "shell/WindowManager.h"

#include "rooms/Room.h"
#include "rooms/RoomManager.h"

#include "platform/AudioDevice.h"
#include "platform/Multimonitor.h"
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <ole2.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

const wchar_t* const firstMonitor = L"\\\\.\\DISPLAY1";
const wchar_t* const secondMonitor = L"\\\\.\\DISPLAY2";
DWORD TestClock::now = 1000;

namespace {

Window* windowOf(const wchar_t* name)
{
    return windowManager ? windowManager->findWindowByName(String(name)) : nullptr;
}

int WINAPI answerOk(HWND, LPCWSTR text, LPCWSTR, UINT)
{
    fwprintf(stderr, L"message box: %ls\n", text);
    return IDOK;
}

class WindowEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Modal::messageBoxFunction = answerOk;
        ASSERT_TRUE(standIn.start());
        ASSERT_TRUE(standIn.waitForProgman());
        // A program that ran before: its key exists, so the menu bars start closed.
        WinShell::closeRegistryKey(WinShell::openProgramKey(Quorvel::registryKeyName, true, HKEY_CURRENT_USER));
        quorvel = new Quorvel();
        ASSERT_FALSE(quorvel->isFirstRun());
        globalSettings = new GlobalSettings();
        windowManager = new WindowManager();
        roomManager = new RoomManager();
        ASSERT_TRUE(quorvel->findShellWindow());
        supplyMonitors(false);
        for (const wchar_t* name : {firstMonitor, secondMonitor})
            ASSERT_NE(nullptr, roomManager->createRoom(String(name), String(L"Room"), String(), String(), true,
                                                       false, false));
        ASSERT_EQ(2, windowManager->getWindowCount());
        ASSERT_TRUE(windowManager->start());
    }

    void TearDown() override
    {
        // The program's order: the rooms go while their windows' scenes still exist.
        roomManager->shutdown();
        windowManager->release();
        // As the program: the sound goes before the process ends.
        Audio::instance.shutdown();
        delete roomManager;
        delete windowManager;
        delete globalSettings;
        delete quorvel;
        roomManager = nullptr;
        windowManager = nullptr;
        globalSettings = nullptr;
        quorvel = nullptr;
        WinShell::Multimonitor::instance().refresh();
        Modal::messageBoxFunction = MessageBoxW;
    }

private:
    StandInProcess standIn;
};

} // namespace

void supplyMonitors(bool onlyFirst)
{
    WinShell::Multimonitor& list = WinShell::Multimonitor::instance().refresh();
    WinShell::Multimonitor::Monitor first = list.getPrimary();
    for (int i = 0; i < 2; ++i) {
        WinShell::Multimonitor::Monitor* slot = list.monitors.at(i);
        *slot = first;
        slot->primary = i == 0;
        wcscpy(slot->deviceName, i == 0 ? firstMonitor : secondMonitor);
        slot->monitorRect = {400 * i, 0, 400 * i + 400, 300};
        slot->workRect = {400 * i, 0, 400 * i + 400, 280};
    }
    list.count = onlyFirst ? 1 : 2;
}

Window* firstWindow()
{
    return windowOf(firstMonitor);
}

Window* secondWindow()
{
    return windowOf(secondMonitor);
}

int main(int argc, char** argv)
{
    // The second process of the drag-out tests.
    if (argc > 1 && std::strcmp(argv[1], "--drop-target") == 0)
        return runDropTargetProcess(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new WindowEnvironment);
    // As in the program: the folder models' cut and copy go through OLE's clipboard.
    HRESULT ole = OleInitialize(nullptr);
    int result = RUN_ALL_TESTS();
    if (SUCCEEDED(ole))
        OleUninitialize();
    return result;
}
