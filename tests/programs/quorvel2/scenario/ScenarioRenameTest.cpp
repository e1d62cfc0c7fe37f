// Renaming in the running program: a desktop item renamed through its context menu's "Rename"
// keeps its name after a restart (the file on the desktop renamed, its body found again); the
// tray menu's info entry opens the information dialog with the program's version; a room
// renamed through its menu-bar entry's right-click keeps its name in its room file.
#include "ScenarioFixture.h"
#include "ShellTestSupport.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace scenario;

namespace {

// Controls of the rename and information dialogs.
const int renameNameId = 126;
const int infoVersionId = 1029;
const int infoDateId = 1030;
// The tray icon's callback message and the program's tray menu.
const UINT trayCallback = WM_USER + 1;

// The names in the desktop folder, for a failure's message.
std::string desktopNames()
{
    std::string names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((desktopFolder() + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do
        names += narrow(found.cFileName) + "; ";
    while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

bool pathExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Polls until the window is gone; false after the time.
} // namespace

class ScenarioRename : public Scenario
{
};

TEST_F(ScenarioRename, Step1_AnItemRenamedFromItsContextMenuKeepsItsNameAfterARestart)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    const std::string step = "rename";

    // The item: a short right click on its body, the last entry of its menu.
    POINT at;
    ASSERT_TRUE(iconOnScreen(L"Notes.txt", frame, room, at)) << "no body of the file on the picture";
    {
        CursorFront front;
        mouseTo(at);
        Sleep(400);
        rightClick(60);
        // As long as the other menu steps wait: a loaded machine's frames are far apart.
        const HWND menu = waitForWindowOf(program->id(), L"#32768", 15000);
        ASSERT_TRUE(menu) << "no item menu";
        keepMenuShot(step, menu, "item-menu");
        pressKey(VK_UP);
        pressKey(VK_RETURN);
    }
    HWND dialog = waitForDialogOf(program->id(), renameNameId, 10000);
    ASSERT_TRUE(dialog) << "no rename dialog after the menu's last entry";
    const std::wstring shown = controlText(dialog, renameNameId);
    EXPECT_TRUE(shown == L"Notes.txt" || shown == L"Notes") << narrow(shown);
    const bool withExtension = shown.size() > 4 && shown.substr(shown.size() - 4) == L".txt";
    ASSERT_TRUE(setControlText(dialog, renameNameId, withExtension ? L"Renamed notes.txt" : L"Renamed notes"));
    ASSERT_TRUE(pressDialogButton(dialog, IDOK));
    EXPECT_TRUE(awaitGone(dialog, 5000)) << "OK leaves the dialog open";
    const std::wstring renamed = desktopFolder() + L"\\Renamed notes.txt";
    const DWORD start = GetTickCount();
    while (!pathExists(renamed) && GetTickCount() - start < 5000)
        Sleep(100);
    EXPECT_TRUE(pathExists(renamed)) << "the file on the desktop was not renamed (the dialog showed \""
                                      << narrow(shown) << "\"): " << desktopNames();
    EXPECT_FALSE(pathExists(desktopFolder() + L"\\Notes.txt"));

    // The name survives a quit and a restart.
    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
    RoomFile restarted;
    ASSERT_TRUE(restingRoom(frame, restarted, why)) << why;
    EXPECT_TRUE(restarted.findItem("Renamed notes.txt") || restarted.findItem("Renamed notes"))
        << "no body of the renamed file after the restart";
    EXPECT_TRUE(pathExists(renamed));
}

TEST_F(ScenarioRename, Step2_TheTrayMenusInfoEntryOpensTheInformationDialog)
{
    ASSERT_TRUE(program && program->running() && program->window());
    {
        CursorFront front;
        ASSERT_TRUE(PostMessageW(program->window(), trayCallback, 0, WM_RBUTTONUP));
        const HWND menu = waitForWindowOf(program->id(), L"#32768", 5000);
        ASSERT_TRUE(menu) << "no tray menu";
        keepMenuShot("info", menu, "tray-menu");
        // Settings, a separator, then Info: the middle of its row lies 38 pixels below the
        // menu's top (a menu of four rows and two separators, 92 pixels high).
        RECT shown;
        GetWindowRect(menu, &shown);
        click(shown.left + (shown.right - shown.left) / 2, shown.top + 38 * (shown.bottom - shown.top) / 92);
    }
    const HWND dialog = waitForDialogOf(program->id(), infoVersionId, 10000);
    ASSERT_TRUE(dialog) << "no information dialog";
    EXPECT_TRUE(IsWindowVisible(dialog));
    wchar_t caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    EXPECT_STREQ(L"Info", caption);
    EXPECT_EQ(L"2.08", controlText(dialog, infoVersionId));
    const std::wstring date = controlText(dialog, infoDateId);
    EXPECT_EQ(10u, date.size()) << narrow(date);
    EXPECT_EQ(L"Version:", controlText(dialog, 1009));
    // Its close box (Escape) ends it.
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(awaitGone(dialog, 5000));
    Frame frame;
    std::string why;
    EXPECT_TRUE(program->requestFrame(frame, 30000, why)) << "no frame after the dialog closed: " << why;
    EXPECT_TRUE(program->running());
}

// A program run of its own: the window gets a second room before the step, as only a room that
// the window does not show can be picked in the bar's room list.
class ScenarioRenameRoom : public Scenario
{
};

TEST_F(ScenarioRenameRoom, Step1_ARoomRenamedFromItsMenuBarEntryKeepsItsNameAfterARestart)
{
    ASSERT_TRUE(program && program->running() && program->window());
    const std::string step = "rename-room";
    Frame frame;
    std::string why;
    // The first frame of a start on a busy machine can take long.
    ASSERT_TRUE(program->requestFrame(frame, 90000, why)) << why;
    RoomFile first;
    std::wstring firstPath, secondPath;
    ASSERT_TRUE(restartWithSecondRoom(step, first, firstPath, secondPath, why)) << why;

    // The room entry's right-click menu: "Rename" is its first entry, three up from the end.
    ASSERT_TRUE(pickRoomEntryCommand(step, 3, why)) << why;
    const HWND dialog = waitForDialogOf(program->id(), renameNameId, 10000);
    ASSERT_TRUE(dialog) << "no rename dialog after the menu's first entry";
    wchar_t caption[64] = {};
    GetWindowTextW(dialog, caption, 64);
    EXPECT_STREQ(L"Rename room", caption);
    EXPECT_EQ(L"Second", controlText(dialog, renameNameId)) << "the dialog is not about the picked room";
    // The name typed over the selected old one.
    SendDlgItemMessageW(dialog, renameNameId, EM_SETSEL, 0, -1);
    typeText(L"Study");
    DWORD start = GetTickCount();
    while (controlText(dialog, renameNameId) != L"Study" && GetTickCount() - start < 5000)
        Sleep(100);
    ASSERT_EQ(L"Study", controlText(dialog, renameNameId)) << "the typed name did not reach the dialog";
    ASSERT_TRUE(pressDialogButton(dialog, IDOK));
    EXPECT_TRUE(awaitGone(dialog, 5000)) << "OK leaves the dialog open";

    // The room file carries the new name at once, the shown room keeps its own.
    RoomFile second;
    start = GetTickCount();
    while (!(second.parse(readBytes(secondPath), why) && second.name == "Study") && GetTickCount() - start < 10000)
        Sleep(200);
    EXPECT_EQ("Study", second.name) << why;
    EXPECT_EQ(first.windowName, second.windowName);
    EXPECT_TRUE(registryCopy(L"Second.room") == readBytes(secondPath)) << "the registry copy holds the file's bytes";
    RoomFile shownRoom;
    ASSERT_TRUE(shownRoom.parse(readBytes(firstPath), why)) << why;
    EXPECT_EQ(first.name, shownRoom.name);

    // The name survives a quit and a restart.
    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
    ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
    EXPECT_EQ(2u, roomFiles().size()) << "room files in \"Rooms\"";
    RoomFile restarted;
    ASSERT_TRUE(restarted.parse(readBytes(secondPath), why)) << why;
    EXPECT_EQ("Study", restarted.name);
    EXPECT_EQ(0, restarted.active) << "the renamed room became the shown one";
}
