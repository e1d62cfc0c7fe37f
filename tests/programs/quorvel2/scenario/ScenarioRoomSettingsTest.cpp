// The room settings dialog in the running program: opened by the "Edit" of a room's entry on the
// menu bar, it renames that room; the hot key's room list shows the new name, the room file keeps
// it, and both still hold it after a restart.
#include "ScenarioFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace scenario;

namespace {

// Controls of the room settings dialog: its tabs on the frame, the name on the General page.
const int tabsId = 1011;
const int roomNameId = 1172;
const wchar_t roomListClass[] = L"RoomManager";
const wchar_t newName[] = L"Study room";

bool lists(const std::vector<std::wstring>& names, const std::wstring& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

// A program run of its own: the window gets a second room, the one renamed.
class ScenarioRoomSettings : public Scenario
{
protected:
    // The room names of the hot key's room list; empty when the list did not come. The list closes
    // by itself a while later.
    static std::vector<std::wstring> hotKeyRoomNames()
    {
        std::vector<std::wstring> names;
        HWND list = nullptr;
        for (int i = 0; i < 100 && !list; ++i) {
            if (!program->postHotKey())
                return names;
            Sleep(100);
            list = visibleWindowOf(program->id(), roomListClass);
        }
        if (!list)
            return names;
        for (HWND child = GetWindow(list, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            wchar_t text[64] = {};
            GetWindowTextW(child, text, 64);
            if (text[0])
                names.push_back(text);
        }
        for (int i = 0; i < 50 && IsWindow(list) && IsWindowVisible(list); ++i)
            Sleep(100);
        return names;
    }
};

TEST_F(ScenarioRoomSettings, Step1_ARoomRenamedInItsSettingsIsListedUnderTheNewNameAlsoAfterARestart)
{
    ASSERT_TRUE(program && program->running() && program->window());
    const std::string step = "room-settings";
    Frame frame;
    std::string why;
    // The first frame of a start on a busy machine can take long.
    ASSERT_TRUE(program->requestFrame(frame, 90000, why)) << why;
    RoomFile first;
    std::wstring firstPath, secondPath;
    ASSERT_TRUE(restartWithSecondRoom(step, first, firstPath, secondPath, why)) << why;
    RoomFile original;
    ASSERT_TRUE(original.parse(readBytes(secondPath), why)) << why;
    EXPECT_TRUE(lists(hotKeyRoomNames(), L"Second")) << "the second room is not in the hot key's list";

    // "Edit" is the room entry menu's last entry.
    ASSERT_TRUE(pickRoomEntryCommand(step, 1, why)) << why;
    const HWND dialog = waitForDialogOf(program->id(), tabsId, 15000);
    ASSERT_TRUE(dialog) << "no room settings after the menu's Edit";
    wchar_t caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    EXPECT_STREQ(L"Room settings", caption);
    const HWND general = pageWith(dialog, roomNameId);
    ASSERT_TRUE(general) << "no General page";
    ASSERT_EQ(L"Second", controlText(general, roomNameId)) << "the dialog is not about the picked room";
    ASSERT_TRUE(setControlText(general, roomNameId, newName));
    ASSERT_TRUE(pressDialogButton(dialog, IDOK));
    ASSERT_TRUE(awaitGone(dialog, 10000)) << "OK did not close the dialog";

    // The room file takes the name at once (no window shows the room, so nothing else would save
    // it), the shown room keeps its own, and the list shows it.
    RoomFile second;
    const DWORD start = GetTickCount();
    while (!(second.parse(readBytes(secondPath), why) && second.name == narrow(newName)) &&
           GetTickCount() - start < 10000)
        Sleep(200);
    EXPECT_EQ(narrow(newName), second.name) << why;
    EXPECT_EQ(original.folder, second.folder) << "the folder was not kept";
    RoomFile shownRoom;
    ASSERT_TRUE(shownRoom.parse(readBytes(firstPath), why)) << why;
    EXPECT_EQ(first.name, shownRoom.name);
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    std::vector<std::wstring> names = hotKeyRoomNames();
    EXPECT_TRUE(lists(names, newName)) << "the new name is not in the hot key's list of " << names.size();
    EXPECT_FALSE(lists(names, L"Second")) << "the old name is still listed";

    // After a restart.
    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
    ASSERT_TRUE(program->requestFrame(frame, 90000, why)) << why;
    RoomFile restarted;
    ASSERT_TRUE(restarted.parse(readBytes(secondPath), why)) << why;
    EXPECT_EQ(narrow(newName), restarted.name);
    names = hotKeyRoomNames();
    EXPECT_TRUE(lists(names, newName)) << "the new name is not listed after the restart (" << names.size()
                                       << " rows)";
}
