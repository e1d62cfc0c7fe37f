// The popups of the program as a user meets them, on a program run of their own: the quick
// guide comes about 5 s after the start and, unchecked, stays away at the next start; once it
// is closed by a click on its X, a click and Enter or a double-click still open a file; the
// camera pad moves the view and its user position A survives the restart; the hot key lists
// the window's two rooms and switches to the one picked.
#include "ScenarioFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace scenario {
namespace {

const wchar_t quickGuideClass[] = L"ClassPopupQuickGuide";
const wchar_t cameraPadClass[] = L"ClassCameraControl";
const wchar_t roomListClass[] = L"RoomManager";
const int quickGuideBox = 10001;
const int cameraPadCommand = 30176;

// Share of the pixels of two frames of the same size that differ clearly.
double changedShare(const Picture& a, const Picture& b)
{
    if (a.width != b.width || a.height != b.height || a.pixels.empty())
        return 1.0;
    size_t changed = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        int most = 0;
        for (int shift : {16, 8, 0})
            most = std::max(most, std::abs(int(a.pixels[i] >> shift & 255) - int(b.pixels[i] >> shift & 255)));
        changed += most > 24 ? 1 : 0;
    }
    return double(changed) / double(a.pixels.size());
}

bool enabledControl(HWND window, int id)
{
    HWND control = GetDlgItem(window, id);
    return control && IsWindowEnabled(control);
}

} // namespace

class ScenarioPopups : public Scenario
{
protected:
    // Frames until two in a row are alike (the camera or the switch has arrived).
    static bool settledFrame(Frame& frame, std::string& why)
    {
        Frame last;
        if (!program->requestFrame(last, 30000, why))
            return false;
        for (int i = 0; i < 40; ++i) {
            Sleep(250);
            if (!program->requestFrame(frame, 30000, why))
                return false;
            if (changedShare(last.picture, frame.picture) < 0.002)
                return true;
            last = frame;
        }
        why = "the frames did not settle";
        return false;
    }
};

TEST_F(ScenarioPopups, TheQuickGuideComesAfterTheStartAndCanBeSwitchedOff)
{
    // A start without global settings: the quick guide is on by default.
    ASSERT_TRUE(program->running());
    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    ASSERT_TRUE(DeleteFileW((dataFolder() + settingsFileName).c_str()));
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
    HWND guide = waitForWindowOf(program->id(), quickGuideClass, 60000);
    ASSERT_TRUE(guide) << "no quick guide within 60 s of the start";
    RECT rect = {};
    GetWindowRect(guide, &rect);
    EXPECT_EQ(573, rect.right - rect.left);
    EXPECT_EQ(217, rect.bottom - rect.top);
    HWND box = GetDlgItem(guide, quickGuideBox);
    ASSERT_TRUE(box);
    EXPECT_EQ(BST_CHECKED, SendMessageW(box, BM_GETCHECK, 0, 0));
    // Unchecked as a user's click does, then closed by a click of the mouse on its "X".
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_EQ(BST_UNCHECKED, SendMessageW(box, BM_GETCHECK, 0, 0));
    const HWND close = GetDlgItem(guide, 2);
    ASSERT_TRUE(close) << "the quick guide has no X";
    // The guide slides in: its X is clicked where it stays.
    RECT before = {}, now = {};
    GetWindowRect(close, &now);
    for (int i = 0; i < 50 && !EqualRect(&before, &now); ++i) {
        before = now;
        Sleep(200);
        GetWindowRect(close, &now);
    }
    leftClickAt(POINT{(now.left + now.right) / 2, (now.top + now.bottom) / 2});
    for (int i = 0; i < 100 && IsWindow(guide); ++i)
        Sleep(100);
    EXPECT_FALSE(IsWindow(guide)) << "the quick guide did not close";
}

TEST_F(ScenarioPopups, OnceTheGuideIsClosedAFileOpensByEnterAndByADoubleClick)
{
    ASSERT_TRUE(program->running() && program->window());
    ASSERT_FALSE(visibleWindowOf(program->id(), quickGuideClass)) << "the quick guide is still there";
    struct Case
    {
        const wchar_t* fileName;
        bool doubleClick;
    };
    const Case cases[] = {{L"After the guide, Enter.qvscenario", false},
                          {L"After the guide, a double-click.qvscenario", true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(narrow(test.fileName));
        std::string why;
        EXPECT_TRUE(openedAsUser(test.fileName, test.doubleClick, why)) << why;
    }
}

TEST_F(ScenarioPopups, TheCameraPadMovesTheViewAndStoresPositionA)
{
    ASSERT_TRUE(program->running());
    Frame before, after;
    std::string why;
    ASSERT_TRUE(settledFrame(before, why)) << why;
    ASSERT_TRUE(PostMessageW(program->window(), WM_COMMAND, cameraPadCommand, 0));
    HWND pad = waitForWindowOf(program->id(), cameraPadClass, 20000);
    ASSERT_TRUE(pad) << "no camera pad";
    EXPECT_FALSE(enabledControl(pad, 30097)) << "position A was never stored";
    // "From above".
    ASSERT_TRUE(pressDialogButton(pad, 30092));
    ASSERT_TRUE(settledFrame(after, why)) << why;
    const double changed = changedShare(before.picture, after.picture);
    EXPECT_GT(changed, 0.2) << "the view did not move";
    if (changed <= 0.2) {
        keep("popups-pad", before.picture, "before");
        keep("popups-pad", after.picture, "after");
    }
    EXPECT_FALSE(enabledControl(pad, 30092));
    // Save in, then position A.
    ASSERT_TRUE(pressDialogButton(pad, 30099));
    for (int i = 0; i < 50 && !enabledControl(pad, 30097); ++i)
        Sleep(100);
    ASSERT_TRUE(enabledControl(pad, 30097));
    ASSERT_TRUE(pressDialogButton(pad, 30097));
    for (int i = 0; i < 50 && enabledControl(pad, 30097); ++i)
        Sleep(100);
    EXPECT_FALSE(enabledControl(pad, 30097)) << "the camera stands at position A";
    // Back to the default view: position A can be chosen now.
    ASSERT_TRUE(pressDialogButton(pad, 30091));
    for (int i = 0; i < 50 && !enabledControl(pad, 30097); ++i)
        Sleep(100);
    EXPECT_TRUE(enabledControl(pad, 30097));
    ASSERT_TRUE(pressDialogButton(pad, 8));
    for (int i = 0; i < 100 && IsWindow(pad); ++i)
        Sleep(100);
    EXPECT_FALSE(IsWindow(pad)) << "the pad did not fade out";
}

TEST_F(ScenarioPopups, AfterARestartPositionAIsThereAndTheQuickGuideStaysAway)
{
    ASSERT_TRUE(program->running());
    Frame frame;
    std::string why;
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    const std::vector<std::wstring> files = roomFiles();
    ASSERT_EQ(1u, files.size());
    RoomFile first;
    ASSERT_TRUE(first.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why)) << why;

    // A second room of the same window, on the "Projects" folder of the desktop, written by
    // Python before the start.
    const std::string made = unixBuildDir() + "/scenario-second.room";
    // The source folder as the native side sees it (without "Z:").
    const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/MakeRoom.py";
    const std::string folder = narrow(desktopFolder() + L"\\Projects");
    ASSERT_TRUE(runNative("python3 '" + script + "' '" + made + "' '" + first.windowName + "' 'Second' '" + folder +
                              "' 0",
                          30000));
    ASSERT_TRUE(CopyFileW(buildPath(L"scenario-second.room").c_str(), (dataFolder() + L"Rooms\\Second.room").c_str(),
                          FALSE));

    const DWORD started = GetTickCount();
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;

    ASSERT_TRUE(PostMessageW(program->window(), WM_COMMAND, cameraPadCommand, 0));
    HWND pad = waitForWindowOf(program->id(), cameraPadClass, 20000);
    ASSERT_TRUE(pad) << "no camera pad after the restart";
    EXPECT_TRUE(enabledControl(pad, 30097)) << "position A did not survive the restart";
    ASSERT_TRUE(pressDialogButton(pad, 8));

    // The quick guide was due 5 s after the start: well past that, it has not come.
    while (GetTickCount() - started < 20000) {
        EXPECT_FALSE(visibleWindowOf(program->id(), quickGuideClass)) << "the quick guide came again";
        Sleep(500);
    }
}

TEST_F(ScenarioPopups, TheHotKeyListsTheWindowsRoomsAndSwitchesToThePickedOne)
{
    ASSERT_TRUE(program->running());
    Frame before, after;
    std::string why;
    ASSERT_TRUE(settledFrame(before, why)) << why;
    // The held key: messages until the list shows.
    HWND list = nullptr;
    for (int i = 0; i < 100 && !list; ++i) {
        ASSERT_TRUE(program->postHotKey());
        Sleep(100);
        list = visibleWindowOf(program->id(), roomListClass);
    }
    ASSERT_TRUE(list) << "no room list on the hot key";
    // The next row (wrapping): away from the shown room, kept open by the key.
    SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, WORD(short(-120))), 0);
    program->postHotKey();
    std::vector<std::wstring> names;
    for (HWND child = GetWindow(list, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[64] = {};
        GetWindowTextW(child, text, 64);
        if (text[0])
            names.push_back(text);
    }
    EXPECT_EQ(2u, names.size());
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), std::wstring(L"Second")));
    RECT rect = {};
    GetWindowRect(list, &rect);
    EXPECT_EQ(90, rect.bottom - rect.top) << "two rows of 45 pixels";

    // The key stays away: the list goes about 300 ms later and the window shows the other room.
    for (int i = 0; i < 50 && IsWindow(list); ++i)
        Sleep(100);
    EXPECT_FALSE(IsWindow(list)) << "the list did not close";
    ASSERT_TRUE(settledFrame(after, why)) << why;
    // The second room's folder is empty: the bodies of the desktop's items are gone.
    EXPECT_GT(changedShare(before.picture, after.picture), 0.01) << "the window still shows the first room";
    ASSERT_TRUE(program->quit(120000));
    // The files tell which room the window showed last.
    int shownRooms = 0;
    bool secondActive = false;
    for (const std::wstring& file : roomFiles()) {
        RoomFile room;
        if (!room.parse(readBytes(dataFolder() + L"Rooms\\" + file), why))
            continue;
        shownRooms += room.active != 0 ? 1 : 0;
        if (room.name == "Second")
            secondActive = room.active != 0;
    }
    EXPECT_TRUE(secondActive) << "the second room is not the window's shown room";
    EXPECT_EQ(1, shownRooms);
}

} // namespace scenario
