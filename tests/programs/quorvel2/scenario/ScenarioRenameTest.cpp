// Renaming in the running program: a desktop item renamed through its context menu's "Rename"
// and the room renamed through its menu-bar entry's right-click keep their names after a
// restart (the file on the desktop renamed, the room file holding the new name); the tray
// menu's info entry opens the information dialog with the program's version.
#include "ScenarioFixture.h"
#include "ShellTestSupport.h"
#include "SyntheticInput.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace scenario;

namespace {

// Controls of the rename and information dialogs.
const int renameNameId = 126;
const int infoVersionId = 1029;
const int infoDateId = 1030;
// The tray icon's callback message and the program's tray menu.
const UINT trayCallback = WM_USER + 1;

std::wstring controlText(HWND dialog, int id)
{
    wchar_t text[300] = {};
    GetDlgItemTextW(dialog, id, text, 300);
    return text;
}

bool pathExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Polls until the window is gone; false after the time.
bool awaitGone(HWND window, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (IsWindow(window) && IsWindowVisible(window) && GetTickCount() - start < milliseconds)
        Sleep(100);
    return !IsWindow(window) || !IsWindowVisible(window);
}

// The room file's name field, read by the test's own parser; empty when it cannot be read.
std::string storedRoomName()
{
    const std::vector<std::wstring> files = roomFiles();
    RoomFile room;
    std::string why;
    if (files.size() != 1 || !room.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why))
        return std::string();
    return room.name;
}

} // namespace

class ScenarioRename : public Scenario
{
protected:
    // The rows of the picture below the menu bar that changed against reference: the first
    // and last changed row and column; false when nothing changed.
    static bool changedArea(const Picture& now, const Picture& reference, RECT& area)
    {
        area = {now.width, now.height, -1, -1};
        for (int y = 60; y < now.height; ++y)
            for (int x = 0; x < now.width; ++x) {
                const uint32_t a = now.at(x, y), b = reference.at(x, y);
                int most = 0;
                for (int shift : {0, 8, 16})
                    most = std::max(most, std::abs(int(a >> shift & 255) - int(b >> shift & 255)));
                if (most <= 24)
                    continue;
                area.left = std::min<LONG>(area.left, x);
                area.top = std::min<LONG>(area.top, y);
                area.right = std::max<LONG>(area.right, x);
                area.bottom = std::max<LONG>(area.bottom, y);
            }
        return area.right >= 0;
    }
};

TEST_F(ScenarioRename, Step1_AnItemAndTheRoomRenamedFromTheirMenusKeepTheirNamesAfterARestart)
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
        const HWND menu = waitForWindowOf(program->id(), L"#32768", 5000);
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
    EXPECT_TRUE(pathExists(renamed)) << "the file on the desktop was not renamed";
    EXPECT_FALSE(pathExists(desktopFolder() + L"\\Notes.txt"));

    // The room: the menu bar's room button opens the list of rooms; a right click on the
    // room's entry offers "Rename" first.
    int left = -1, right = -1;
    ASSERT_TRUE(menuBarColumns(step, left, right, why)) << why;
    {
        CursorFront front;
        POINT origin = {0, 0};
        ClientToScreen(program->window(), &origin);
        RECT client;
        GetClientRect(program->window(), &client);
        Frame reference, opened;
        mouseTo(origin.x + client.right / 2, origin.y + 1);
        Sleep(2000);
        ASSERT_TRUE(program->requestFrame(reference, 30000, why)) << why;
        // The room button is the first of the bar; its list drops below it.
        mouseTo(origin.x + left + 45, origin.y + 36);
        RECT list = {};
        bool found = false;
        for (int attempt = 0; attempt < 10 && !found; ++attempt) {
            Sleep(800);
            ASSERT_TRUE(program->requestFrame(opened, 30000, why)) << why;
            found = changedArea(opened.picture, reference.picture, list);
        }
        keep(step, opened.picture, "room-list");
        ASSERT_TRUE(found) << "no room list below the menu bar";
        // The first entry: the room's own name, just below the list's top.
        const POINT entry = {origin.x + list.left + 60, origin.y + list.top + 14};
        mouseTo(entry.x, origin.y + list.top - 4);
        Sleep(200);
        mouseTo(entry);
        Sleep(600);
        rightClick(60);
        const HWND menu = waitForWindowOf(program->id(), L"#32768", 5000);
        ASSERT_TRUE(menu) << "no menu of the room entry";
        keepMenuShot(step, menu, "room-menu");
        pressKey(VK_DOWN);
        pressKey(VK_RETURN);
    }
    dialog = waitForDialogOf(program->id(), renameNameId, 10000);
    ASSERT_TRUE(dialog) << "no rename dialog after the room entry's \"Rename\"";
    wchar_t caption[100] = {};
    GetWindowTextW(dialog, caption, 100);
    EXPECT_STREQ(L"Rename room", caption);
    EXPECT_EQ(std::wstring(room.name.begin(), room.name.end()), controlText(dialog, renameNameId));
    ASSERT_TRUE(setControlText(dialog, renameNameId, L"Renamed room"));
    ASSERT_TRUE(pressDialogButton(dialog, IDOK));
    EXPECT_TRUE(awaitGone(dialog, 5000));
    EXPECT_EQ("Renamed room", storedRoomName()) << "the room file holds the old name";

    // Both names survive a quit and a restart.
    ASSERT_TRUE(program->quit(120000)) << "the program did not end through its exit command";
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000)) << "no program window after the restart";
    RoomFile restarted;
    ASSERT_TRUE(restingRoom(frame, restarted, why)) << why;
    EXPECT_EQ("Renamed room", restarted.name);
    EXPECT_TRUE(restarted.findItem("Renamed notes.txt") || restarted.findItem("Renamed notes"))
        << "no body of the renamed file after the restart";
    EXPECT_FALSE(restarted.findItem("Notes.txt") || restarted.findItem("Notes"));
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
        // Settings, then Info (the separator is passed over).
        pressKey(VK_DOWN);
        pressKey(VK_DOWN);
        pressKey(VK_RETURN);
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
