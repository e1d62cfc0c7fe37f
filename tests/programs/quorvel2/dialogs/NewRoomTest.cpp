// The new-room dialog: its entry points, the folder choice that comes first, the monitor list
// that follows the monitors, the checks of the folder before the room is made, and a made room
// with its file.
#include "DialogsFixture.h"

#include "DialogTestTools.h"
#include "FileTestFolder.h"
#include "SuppliedMonitors.h"

#include "base/LanguageManager.h"
#include "dialogs/Dialog.h"
#include "dialogs/NewRoom.h"
#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"
#include "shell/MenuBar.h"

#include "resources/SettingsDialogResources.h"

#include "core/FileSystem.h"
#include "platform/ItemIDList.h"
#include "platform/Modal.h"

#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>
#include <vector>

namespace {

// The folder the replaced folder dialog answers with. Empty means that the user cancels.
std::wstring browseAnswer;
int browseCount = 0;

// Has the signature of SHBrowseForFolderW and answers without showing a window. It counts each
// call, the cancelled ones too, so tests can tell that the choice was offered.
PIDLIST_ABSOLUTE WINAPI answerBrowse(LPBROWSEINFOW info)
{
    ++browseCount;
    if (browseAnswer.empty())
        return nullptr;
    PIDLIST_ABSOLUTE chosen = nullptr;
    // A path the shell can't parse ends like a cancel, so browseAnswer has to name an existing
    // folder.
    if (FAILED(SHParseDisplayName(browseAnswer.c_str(), nullptr, &chosen, 0, nullptr)))
        return nullptr;
    // The real dialog also writes the chosen folder's name into this buffer. The fixed text
    // differs from the folder's name, which shows that the room name is taken from here.
    wcscpy(info->pszDisplayName, L"Picked room");
    // The list was allocated by the shell, and as with the real call it passes to the caller.
    return chosen;
}

std::vector<std::wstring> boxes;

// Notes a message box as caption|text|type and answers OK at once. A real box would wait for a
// click and stop the test.
int WINAPI recordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    boxes.push_back(std::wstring(caption) + L"|" + text + L"|" + std::to_wstring(type));
    return IDOK;
}

// Handles what is queued and returns without waiting, so callers that wait for something repeat it
// with a Sleep.
void pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

class NewRoomDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedBrowse = ItemIDList::browseDialog;
        ItemIDList::browseDialog = answerBrowse;
        savedBox = Modal::messageBoxFunction;
        Modal::messageBoxFunction = recordBox;
        // By default the user picks this test's own folder. A test changes the answer before it
        // opens the dialog.
        browseAnswer = folder.getPath();
        browseCount = 0;
        boxes.clear();
    }

    void TearDown() override
    {
        if (dialog) {
            // The dialog goes first, while the replaced calls are still in place. The monitors are
            // reset next, as one test changes them.
            dialog->closeAll();
            dialog->update();
        }
        supplyMonitors(false);
        ItemIDList::browseDialog = savedBrowse;
        Modal::messageBoxFunction = savedBox;
    }

    static Dialog::NewRoom* object() { return dialog->getNewRoom(); }
    // Null both when there is no object and when the object waits for deletion with its window
    // closed. object() tells the two apart.
    static HWND window() { return object() ? object()->hwnd : nullptr; }
    static std::wstring itemText(int id) { return windowText(GetDlgItem(window(), id)); }

    // Frames of the first window until its room switch is done.
    static void finishSwitch()
    {
        Window* first = firstWindow();
        // An open menu is closed before the frames are run.
        if (first->getMenu() && !first->getMenu()->isClosed())
            first->getMenu()->open(false);
        // The switch advances with the window's update, which the test must call itself. The loop
        // gives up after 400 frames of 5 ms, about two seconds of sleeping.
        for (int i = 0; i < 400 && first->isSwitching(); ++i) {
            pump();
            first->update();
            Sleep(5);
        }
        // A failed ASSERT in a helper leaves the helper and not the test, which goes on with its
        // own checks.
        ASSERT_FALSE(first->isSwitching());
    }

    PIDLIST_ABSOLUTE(WINAPI* savedBrowse)(LPBROWSEINFOW) = nullptr;
    Modal::MessageBoxFunction savedBox = nullptr;
    FileTestFolder folder;
};

} // namespace

TEST_F(NewRoomDialog, OpensAfterTheFolderChoiceFromTheBackgroundMenuAndTheMenuBar)
{
    struct Case
    {
        const char* how;
        void (*open)();
    };
    // Lambdas without captures convert to plain function pointers, so both ways of opening share
    // the checks below.
    const Case cases[] = {
        {"background menu New 30175", [] { SendMessageW(firstWindow()->getHandle(), WM_COMMAND, 30175, 0); }},
        {"menu bar command 9", [] { firstWindow()->openNewRoom(); }},
    };
    for (const Case& c : cases) {
        // Reset for each way of opening, so the 1 expected below is the count for that way.
        browseCount = 0;
        c.open();
        EXPECT_EQ(1, browseCount) << c.how;
        ASSERT_NE(nullptr, window()) << c.how;
        EXPECT_TRUE(IsWindowVisible(window())) << c.how;
        EXPECT_EQ(L"New room", windowText(window())) << c.how;
        // The name and the folder come from the two parts of the answer, the display name and the
        // item list.
        EXPECT_EQ(L"Picked room", itemText(IDC_ROOM_NAME)) << c.how;
        EXPECT_EQ(folder.getPath(), itemText(IDC_ROOM_FOLDER)) << c.how;
        EXPECT_EQ(std::wstring(firstMonitor), itemText(IDC_ROOM_MONITOR)) << c.how;
        EXPECT_TRUE(DialogTools::isChecked(IDC_ADD_DEFAULT_TRAY, window())) << c.how;
        EXPECT_TRUE(DialogTools::isChecked(IDC_ADD_WEB_SEARCH, window())) << c.how;
        // Cancel closes the window before SendMessageW returns, but the object stays until update.
        // Both steps are checked, so the second case starts from nothing.
        SendMessageW(window(), WM_COMMAND, IDCANCEL, 0);
        EXPECT_EQ(nullptr, window()) << c.how;
        dialog->update();
        EXPECT_EQ(nullptr, object()) << c.how;
    }
}

TEST_F(NewRoomDialog, CancellingTheFirstFolderChoiceLeavesNoDialog)
{
    browseAnswer.clear();
    dialog->openNewRoom(firstWindow());
    EXPECT_EQ(1, browseCount);
    EXPECT_EQ(nullptr, window());
    // Searches by a control too, because a window left behind would not show in object() once its
    // handle is cleared.
    EXPECT_EQ(nullptr, findDialogWithControl(IDC_ADD_DEFAULT_TRAY));
    // The object was created before the folder choice, so cancelling has to mark it for deletion.
    // The update below carries that out.
    EXPECT_EQ(Dialog::newRoomBit, dialog->getDestroyMask() & Dialog::newRoomBit);
    dialog->update();
    EXPECT_EQ(nullptr, object());
}

TEST_F(NewRoomDialog, AMonitorAddedWhileOpenJoinsTheListWithinASecond)
{
    // With true the program sees one monitor and with false two, as the counts below show.
    // Switching back while the dialog is open acts as plugging one in.
    supplyMonitors(true);
    dialog->openNewRoom(firstWindow());
    ASSERT_NE(nullptr, window());
    const HWND list = GetDlgItem(window(), IDC_ROOM_MONITOR);
    EXPECT_EQ(1, SendMessageW(list, CB_GETCOUNT, 0, 0));
    supplyMonitors(false);
    const DWORD start = GetTickCount();
    // The dialog's timer needs messages to run, so they are pumped until the second entry appears
    // or three seconds are over.
    while (SendMessageW(list, CB_GETCOUNT, 0, 0) < 2 && GetTickCount() - start < 3000) {
        pump();
        Sleep(20);
    }
    EXPECT_EQ(2, SendMessageW(list, CB_GETCOUNT, 0, 0));
    // One second for the timer and half a second of slack. The unsigned subtraction stays right
    // even if the tick count wraps.
    EXPECT_GT(1500u, GetTickCount() - start) << "the timer checks every second";
    EXPECT_EQ(std::wstring(firstMonitor), itemText(IDC_ROOM_MONITOR)) << "the window's monitor stays selected";
}

TEST_F(NewRoomDialog, AWrongOrUsedFolderIsReportedWithItsTextSelectedAndTheDialogStays)
{
    // The folder of the room the first window shows now, so it exists but is already in use.
    const std::wstring desktopFolder = firstWindow()->getRoom()->getSettings()->folder.getText();
    struct Case
    {
        std::wstring path;
        const wchar_t* caption;
        const wchar_t* text;
    };
    const Case cases[] = {
        {desktopFolder, L"RoomPathUsedHL", L"RoomPathUsedCT"},
        {folder / L"missing", L"PathNotCorrectHL", L"PathNotCorrectCT"},
    };
    dialog->openNewRoom(firstWindow());
    ASSERT_NE(nullptr, window());
    const int roomsBefore = roomManager->getRoomCount();
    for (const Case& c : cases) {
        boxes.clear();
        SetDlgItemTextW(window(), IDC_ROOM_FOLDER, c.path.c_str());
        SendMessageW(window(), WM_COMMAND, IDOK, 0);
        pump();
        ASSERT_EQ(1u, boxes.size());
        // Builds the string in the form recordBox writes, with the texts of the current language,
        // so the test doesn't depend on their wording.
        EXPECT_EQ(std::wstring(LanguageManager::getText(c.caption).getText()) + L"|" +
                      LanguageManager::getText(c.text).getText() + L"|" + std::to_wstring(MB_ICONINFORMATION),
                  boxes[0]);
        ASSERT_NE(nullptr, window()) << "the dialog stays open";
        // Preset to values that differ from the expected selection, so the check fails if the edit
        // control doesn't write them.
        DWORD from = 1, to = 0;
        SendDlgItemMessageW(window(), IDC_ROOM_FOLDER, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                            reinterpret_cast<LPARAM>(&to));
        EXPECT_EQ(0u, from);
        // A selection from 0 to the length covers the whole path, so the user's typing replaces
        // it.
        EXPECT_EQ(DWORD(c.path.size()), to);
        EXPECT_EQ(GetDlgItem(window(), IDC_ROOM_FOLDER), GetFocus());
    }
    // Counted after both refusals, so a room made in spite of the message would be noticed.
    EXPECT_EQ(roomsBefore, roomManager->getRoomCount());
}

TEST_F(NewRoomDialog, OKMakesTheRoomForTheMonitorWhoseWindowSwitchesToItAndCloses)
{
    Room* before = firstWindow()->getRoom();
    const int roomsBefore = roomManager->getRoomCount();
    dialog->openNewRoom(firstWindow());
    ASSERT_NE(nullptr, window());
    // Replaces the name proposed from the folder choice, to show that the room takes the text of
    // the field.
    SetDlgItemTextW(window(), IDC_ROOM_NAME, L"Made by the dialog");
    SendMessageW(window(), WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(nullptr, window());
    // Found by its folder, the one the replaced folder dialog gave, as the dialog doesn't hand the
    // new room to the test.
    Room* made = roomManager->findRoomByFolder(String(folder.getPath().c_str()));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(L"Made by the dialog", std::wstring(made->getSettings()->name.getText()));
    EXPECT_EQ(std::wstring(firstMonitor), std::wstring(made->getSettings()->windowName.getText()));
    EXPECT_EQ(roomsBefore + 1, roomManager->getRoomCount());
    // OK only starts the switch. The window shows the new room after more frames, so getRoom is
    // checked after them.
    finishSwitch();
    EXPECT_EQ(made, firstWindow()->getRoom());
    // Removes the room while the window shows it, so the window must switch once more. made must
    // not be used afterwards, and the check below finds the window back in the room it had before.
    EXPECT_EQ(1, roomManager->deleteRoom(firstWindow(), made, true, false));
    finishSwitch();
    EXPECT_EQ(before, firstWindow()->getRoom());
}
