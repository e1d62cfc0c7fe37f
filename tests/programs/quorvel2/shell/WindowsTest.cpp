// One window per monitor of a supplied two-monitor list, each a visible child of the desktop
// stand-in's shell view over its monitor's work area, with a class of its own.
#include "ProgramWindows.h"
#include "StandInProcess.h"

#include "base/GlobalSettings.h"
#include "shell/Quorvel.h"
#include "shell/Window.h"
#include "shell/WindowManager.h"

#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "platform/Multimonitor.h"

#include <gtest/gtest.h>

#include <cwchar>

TEST(ProgramWindows, TwoMonitorsGiveTwoChildWindowsOverTheirWorkAreas)
{
    StandInProcess standIn;
    ASSERT_TRUE(standIn.start());
    ASSERT_TRUE(standIn.waitForProgman());

    quorvel = new Quorvel();
    globalSettings = new GlobalSettings();
    windowManager = new WindowManager();
    roomManager = new RoomManager();
    ASSERT_TRUE(quorvel->findShellWindow());
    // The two monitors must be supplied before the rooms are created, since each room's window
    // takes its place from the monitor named by its device.
    supplyMonitors();

    for (int i = 1; i <= 2; ++i) {
        wchar_t device[32];
        // Unescaped, the names are \\.\DISPLAY1 and \\.\DISPLAY2.
        swprintf(device, 32, L"\\\\.\\DISPLAY%d", i);
        EXPECT_NE(nullptr,
                  roomManager->createRoom(String(device), String(L"Room"), String(), String(), true, false, false));
    }
    // No window was asked for directly, so the count shows that creating a room also creates its
    // window.
    ASSERT_EQ(2, windowManager->getWindowCount());
    int index = 0;
    // The index follows the list, so these checks also require the windows to be kept in the order
    // their rooms were created.
    for (SCList<Window>::Node* node = windowManager->getWindows().getHead(); node; node = node->next, ++index) {
        const HWND window = node->element->getHandle();
        wchar_t className[64] = {};
        GetClassNameW(window, className, 64);
        wchar_t expected[64];
        swprintf(expected, 64, L"Quorvel - \\\\.\\DISPLAY%d", index + 1);
        EXPECT_STREQ(expected, className);
        EXPECT_EQ(quorvel->getShellWindow(), GetParent(window));
        EXPECT_TRUE(GetWindowLongW(window, GWL_STYLE) & WS_CHILD);
        RECT rect;
        GetWindowRect(window, &rect);
        // GetWindowRect gives screen coordinates even for a child window. The work areas are 400
        // wide and side by side, so the left edges are 0 and 400.
        EXPECT_EQ(400 * index, rect.left);
        EXPECT_EQ(0, rect.top);
        EXPECT_EQ(400, rect.right - rect.left);
        EXPECT_EQ(280, rect.bottom - rect.top);
    }
    EXPECT_EQ(windowManager->getWindows().getHead()->element, windowManager->getPrimaryWindow());

    // This room is made outside the room manager and names the second monitor, whose window
    // already exists.
    Room room(String(L"other.room"), 1);
    room.getSettings()->windowName = L"\\\\.\\DISPLAY2";
    EXPECT_FALSE(windowManager->createWindowForRoom(&room)) << "a monitor gets one window";

    // The windows are released first, while the rooms, the settings and quorvel still exist; the
    // managers are deleted after that.
    windowManager->release();
    roomManager->shutdown();
    delete roomManager;
    delete windowManager;
    delete globalSettings;
    delete quorvel;
    roomManager = nullptr;
    windowManager = nullptr;
    globalSettings = nullptr;
    quorvel = nullptr;
    // Reads the monitors anew, so that the supplied list does not stay behind for later tests.
    WinShell::Multimonitor::instance().refresh();
}
