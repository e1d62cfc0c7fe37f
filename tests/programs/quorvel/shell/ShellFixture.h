// The main object over the desktop stand-in: a fresh program key and data folder for each
// test, the supplied monitors, the shell search shortened and message boxes recorded.
#pragma once

#include "ShellTestSupport.h"
#include "StandInProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

// The message boxes shown since the test began: text and caption.
struct ShownBox
{
    std::wstring text, caption;
};
extern std::vector<ShownBox> shownBoxes;

// The monitor list the program's refresh gives: both supplied monitors, or only the first.
extern bool onlyFirstMonitor;

class ShellTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // A new stand-in; false when it did not show its Program Manager.
    static bool startStandIn();
    // The stand-in closed (the shell's desktop window gone).
    static void stopStandIn();
    void SetUp() override;
    void TearDown() override;

    // The shell window found and the main window made over the stored monitor; false when
    // either failed.
    bool makeWindow();
    // The window's rectangle in screen coordinates.
    static RECT screenRect(HWND window);

    static StandInProcess* standIn;
    static HWND listView;
};

// Removes HKEY_CURRENT_USER\Software\Quorvel and the data folder.
void resetQuorvelData();

// The wallpaper this process sees.
std::wstring currentWallpaper();

// A user wallpaper of the test's own while the object lives: a 2 x 2 bitmap, stored as the
// user's choice; none afterwards.
class UserWallpaper
{
public:
    UserWallpaper();
    ~UserWallpaper();
    std::wstring path;

private:
    TemporaryFolder folder;
};
