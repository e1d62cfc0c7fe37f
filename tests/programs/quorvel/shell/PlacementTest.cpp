// The main window as a child of the shell's desktop window over the chosen monitor or over
// all monitors, and what that does to the Windows wallpaper.
#include "ShellFixture.h"

#include "ShellTestSupport.h"
#include "SuppliedMonitors.h"

#include "platform/Desktop.h"
#include "shell/Quorvel.h"
#include "shell/Settings.h"

#include <string>

namespace {

struct PlacementCase
{
    const char* name;
    const wchar_t* stored;
    bool onlyFirst;
    RECT target;
    bool wallpaperOff;
    const wchar_t* storedAfter;
    int multimonitor;
};

// In these cases the wallpaper goes off when the target takes in every monitor present. One
// monitor gives its work area, 280 high; both together give their full 300.
const PlacementCase placementCases[] = {
    {"first of two: its work area, wallpaper kept", L"\\\\.\\DISPLAY1", false, {0, 0, 400, 280}, false,
     L"\\\\.\\DISPLAY1", 0},
    {"second of two", L"\\\\.\\DISPLAY2", false, {400, 0, 800, 280}, false, L"\\\\.\\DISPLAY2", 0},
    {"all of two: both whole monitors, wallpaper off", L"Multimonitor", false, {0, 0, 800, 300}, true,
     L"Multimonitor", 1},
    {"all with one monitor: the single monitor", L"Multimonitor", true, {0, 0, 400, 280}, true, L"\\\\.\\DISPLAY1",
     0},
    {"unplugged monitor: the primary one, stored", L"\\\\.\\DISPLAY9", false, {0, 0, 400, 280}, false,
     L"\\\\.\\DISPLAY1", 0},
    {"single monitor: wallpaper off", L"\\\\.\\DISPLAY1", true, {0, 0, 400, 280}, true, L"\\\\.\\DISPLAY1", 0},
};

} // namespace

TEST_F(ShellTest, MainWindowIsAChildOverTheChosenMonitors)
{
    UserWallpaper user;
    for (const PlacementCase& c : placementCases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh fixture. The pair stays balanced: the framework's own
        // SetUp ran before the first case, and its TearDown follows the last.
        TearDown();
        SetUp();
        onlyFirstMonitor = c.onlyFirst;
        settings->setDisplayDevice(String(c.stored));
        quorvel->chooseMonitor();
        ASSERT_TRUE(makeWindow());
        // As the start-up does once the window exists.
        quorvel->wallpaperOffSuppressed = 0;
        quorvel->switchWallpaperOff();
        quorvel->fitToMonitor(1);

        const HWND window = quorvel->getWindow();
        EXPECT_EQ(GetParent(window), standIn->shellView());
        EXPECT_TRUE(GetWindowLongPtrW(window, GWL_STYLE) & WS_CHILD);
        RECT shell = {};
        GetClientRect(standIn->shellView(), &shell);
        // Passing two points converts both corners of the rectangle from client to screen
        // coordinates.
        MapWindowPoints(standIn->shellView(), nullptr, reinterpret_cast<POINT*>(&shell), 2);
        RECT expected = {};
        // A child shows only inside its parent, so the expected rectangle is the target cut to the
        // shell window's client area.
        IntersectRect(&expected, &c.target, &shell);
        const RECT rect = screenRect(window);
        EXPECT_EQ(expected.left, rect.left);
        EXPECT_EQ(expected.top, rect.top);
        EXPECT_EQ(expected.right, rect.right);
        EXPECT_EQ(expected.bottom, rect.bottom);
        EXPECT_EQ(c.multimonitor, quorvel->multimonitor);
        EXPECT_EQ(std::wstring(c.storedAfter), settings->getDisplayDevice().getText());
        EXPECT_EQ(c.wallpaperOff ? std::wstring() : user.path, currentWallpaper());
        quorvel->free();
        EXPECT_EQ(user.path, currentWallpaper()) << "given back at the shut-down";
    }
}

TEST_F(ShellTest, UnpluggingTheSecondMonitorTurnsBackToOneMonitor)
{
    settings->setDisplayDevice(String(L"Multimonitor"));
    quorvel->chooseMonitor();
    ASSERT_TRUE(makeWindow());
    ASSERT_EQ(1, quorvel->multimonitor);
    EXPECT_EQ(800, screenRect(quorvel->getWindow()).right);
    // Cleared so that the 1 expected below can only come from the fitToMonitor call that finds the
    // second monitor gone.
    quorvel->monitorChanged = 0;

    onlyFirstMonitor = true;
    quorvel->fitToMonitor(1);
    EXPECT_EQ(0, quorvel->multimonitor);
    EXPECT_EQ(1, quorvel->monitorChanged);
    EXPECT_EQ(400, screenRect(quorvel->getWindow()).right);
    EXPECT_EQ(280, screenRect(quorvel->getWindow()).bottom);
}

TEST_F(ShellTest, AnUnchangedShellWindowKeepsThePlacement)
{
    ASSERT_TRUE(makeWindow());
    // Moved by someone else: without force and with the same shell window nothing is placed.
    SetWindowPos(quorvel->getWindow(), nullptr, 10, 10, 50, 50, SWP_NOZORDER);
    quorvel->fitToMonitor(0);
    EXPECT_EQ(50, screenRect(quorvel->getWindow()).right - screenRect(quorvel->getWindow()).left);
    quorvel->fitToMonitor(1);
    // The forced call undoes the 50 wide rectangle and restores the first monitor's width of 400.
    EXPECT_EQ(400, screenRect(quorvel->getWindow()).right - screenRect(quorvel->getWindow()).left);
}

TEST_F(ShellTest, TakeOverHidesTheIconsAndReleaseShowsThem)
{
    ASSERT_TRUE(quorvel->findShellWindow());
    quorvel->takeOverDesktop();
    EXPECT_FALSE(IsWindowVisible(listView));
    quorvel->releaseDesktop();
    EXPECT_TRUE(IsWindowVisible(listView));
}
