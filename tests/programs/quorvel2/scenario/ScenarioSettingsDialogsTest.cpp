// The settings dialogs in the running program: the global settings opened from the tray put the
// menu bar at the bottom, which the settings file keeps over a restart; the new-room dialog makes
// a room on a folder of the desktop, which the hot key's room list shows and whose file holds it.
#include "ScenarioFixture.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace scenario;

namespace {

const UINT trayCallback = WM_USER + 1;
// Controls of the settings dialogs.
const int tabsId = 1011;
const int menuPositionId = 1277;
const int roomNameId = 1172;
const int roomFolderId = 1003;
const int addTrayId = 1224;
const wchar_t roomListClass[] = L"RoomManager";
const wchar_t settingsFile[] = L"mkor_bgJ666l8c.jyd";
// The settings file: tag 31 (menu-bar position) at 276, its value after it.
const size_t menuBarTagOffset = 276;

struct TreeSearch
{
    DWORD process;
    HWND found;
};

// A visible dialog of the process with a tree view: the folder browser.
HWND folderBrowserOf(DWORD process, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    do {
        TreeSearch search = {process, nullptr};
        EnumWindows(
            [](HWND window, LPARAM data) CALLBACK -> BOOL {
                TreeSearch& s = *reinterpret_cast<TreeSearch*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t className[16] = {};
                GetClassNameW(window, className, 16);
                if (owner == s.process && IsWindowVisible(window) && wcscmp(className, L"#32770") == 0 &&
                    FindWindowExW(window, nullptr, L"SysTreeView32", nullptr))
                    s.found = window;
                return !s.found;
            },
            reinterpret_cast<LPARAM>(&search));
        if (search.found)
            return search.found;
        Sleep(100);
    } while (GetTickCount() - start < milliseconds);
    return nullptr;
}

int32_t storedMenuBarPosition(std::string& why)
{
    const std::vector<uint8_t> bytes = readBytes(dataFolder() + settingsFile);
    if (bytes.size() < menuBarTagOffset + 8) {
        why = "settings file of " + std::to_string(bytes.size()) + " bytes";
        return -1;
    }
    int32_t tag = 0, value = 0;
    memcpy(&tag, &bytes[menuBarTagOffset], 4);
    memcpy(&value, &bytes[menuBarTagOffset + 4], 4);
    if (tag != 31) {
        why = "tag " + std::to_string(tag) + " where the menu-bar position belongs";
        return -1;
    }
    return value;
}

// The stored position once it is the awaited one, or the last read after the time: the dialog
// goes from the screen before its close has written the file.
int32_t awaitStoredMenuBarPosition(int32_t awaited, std::string& why, DWORD milliseconds = 10000)
{
    const DWORD start = GetTickCount();
    int32_t value = storedMenuBarPosition(why);
    while (value != awaited && GetTickCount() - start < milliseconds) {
        Sleep(100);
        value = storedMenuBarPosition(why);
    }
    return value;
}

} // namespace

class ScenarioSettingsDialogs : public Scenario
{
protected:
    // The global settings through the tray icon's double click; null when they do not come.
    static HWND openGlobalSettings()
    {
        if (!PostMessageW(program->window(), trayCallback, 0, WM_LBUTTONDBLCLK))
            return nullptr;
        return waitForDialogOf(program->id(), tabsId, 15000);
    }
};

TEST_F(ScenarioSettingsDialogs, Step1_TheTraysSettingsPutTheMenuBarAtTheBottomAndARestartKeepsIt)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    std::string why;
    ASSERT_TRUE(program->requestFrame(frame, 90000, why)) << why;

    HWND settings = openGlobalSettings();
    ASSERT_TRUE(settings) << "no global settings on the tray's double click";
    wchar_t caption[64] = {};
    GetWindowTextW(settings, caption, 64);
    EXPECT_STREQ(L"Global settings", caption);
    HWND general = pageWith(settings, menuPositionId);
    ASSERT_TRUE(general) << "no General page";
    EXPECT_EQ(L"Top", controlText(general, menuPositionId));
    ASSERT_TRUE(selectComboEntry(general, menuPositionId, L"Bottom"));
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    ASSERT_TRUE(pressDialogButton(settings, IDOK));
    ASSERT_TRUE(awaitGone(settings, 10000)) << "OK did not close the dialog";
    EXPECT_EQ(1, awaitStoredMenuBarPosition(1, why)) << why << ": OK writes the settings file";

    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    EXPECT_EQ(1, storedMenuBarPosition(why)) << why << ": the shut-down keeps the position";
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
    ASSERT_TRUE(program->requestFrame(frame, 90000, why)) << why;
    settings = openGlobalSettings();
    ASSERT_TRUE(settings) << "no global settings after the restart";
    general = pageWith(settings, menuPositionId);
    ASSERT_TRUE(general);
    EXPECT_EQ(L"Bottom", controlText(general, menuPositionId)) << "the restarted program reads the position";
    ASSERT_TRUE(pressDialogButton(settings, IDOK));
    EXPECT_TRUE(awaitGone(settings, 10000));
}

TEST_F(ScenarioSettingsDialogs, Step2_ANewRoomMadeThroughTheDialogIsListedByTheHotKeyAndStored)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    std::string why;
    ASSERT_TRUE(program->requestFrame(frame, 90000, why)) << why;
    const std::wstring projects = desktopFolder() + L"\\Projects";

    // The background menu's "New": the folder browser first, then the dialog.
    ASSERT_TRUE(PostMessageW(program->window(), WM_COMMAND, 30175, 0));
    const HWND browser = folderBrowserOf(program->id(), 20000);
    ASSERT_TRUE(browser) << "no folder browser before the new-room dialog";
    ASSERT_TRUE(pressDialogButton(browser, IDOK));
    const HWND newRoom = waitForDialogOf(program->id(), addTrayId, 20000);
    ASSERT_TRUE(newRoom) << "no new-room dialog after the folder choice";
    EXPECT_FALSE(controlText(newRoom, roomFolderId).empty()) << "the chosen folder fills the folder field";
    ASSERT_TRUE(setControlText(newRoom, roomFolderId, projects));
    ASSERT_TRUE(setControlText(newRoom, roomNameId, L"Projects room"));
    ASSERT_TRUE(pressDialogButton(newRoom, IDOK));
    ASSERT_TRUE(awaitGone(newRoom, 20000)) << "the dialog stayed: the room was not made";
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;

    // The hot key's list holds the new room.
    HWND list = nullptr;
    for (int i = 0; i < 100 && !list; ++i) {
        ASSERT_TRUE(program->postHotKey());
        Sleep(100);
        list = visibleWindowOf(program->id(), roomListClass);
    }
    ASSERT_TRUE(list) << "no room list on the hot key";
    std::vector<std::wstring> names;
    for (HWND child = GetWindow(list, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[64] = {};
        GetWindowTextW(child, text, 64);
        if (text[0])
            names.push_back(text);
    }
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), std::wstring(L"Projects room")))
        << names.size() << " rows";
    for (int i = 0; i < 50 && IsWindow(list); ++i)
        Sleep(100);

    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    bool stored = false;
    for (const std::wstring& file : roomFiles()) {
        RoomFile room;
        if (!room.parse(readBytes(dataFolder() + L"Rooms\\" + file), why))
            continue;
        if (room.name == "Projects room") {
            stored = true;
            EXPECT_EQ(narrow(projects), room.folder);
        }
    }
    EXPECT_TRUE(stored) << "no room file of the new room";
}
