// The room settings dialog over the program's rooms: its entry points, the pages of a desktop
// room and of another room, the desktop-icon sets by Windows version and Explorer's values,
// the shuffle controls and their clamp, the folder checks at closing, the monitor move that the
// dialog follows, and a room that goes while the dialog is open.
#include "DialogsFixture.h"

#include "FileTestFolder.h"
#include "SuppliedMonitors.h"

#include "base/LanguageManager.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogHost.h"
#include "dialogs/RoomSettingsDialog.h"
#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"
#include "shell/MenuBar.h"
#include "shell/WindowManager.h"

#include "resources/SettingsDialogResources.h"

#include "core/FileSystem.h"
#include "platform/Modal.h"
#include "platform/OSVersion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One entry per recorded box, in the order shown. SetUp empties it, and a test that counts boxes
// per case must empty it again at the start of the case.
std::vector<std::wstring> boxes;

// Stands in for the real message box, which would wait for a click and hang the test. It answers
// IDOK at once and keeps caption, text and type joined by bars. Caption and text must not be null,
// since both go straight into wide strings.
int WINAPI recordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    boxes.push_back(std::wstring(caption) + L"|" + text + L"|" + std::to_wstring(type));
    return IDOK;
}

// Builds the string recordBox would store for the same box, from language keys instead of fixed
// words, so the comparison holds in whichever language is loaded. With MB_ICONINFORMATION, which
// is 64, the result ends in "|64".
std::wstring expectedBox(const wchar_t* caption, const wchar_t* text, UINT type)
{
    return std::wstring(LanguageManager::getText(caption).getText()) + L"|" + LanguageManager::getText(text).getText() +
           L"|" + std::to_wstring(type);
}

// The Recycle Bin's class id, used as the value name under the key below. The value says whether
// the icon is hidden, so 0 shows it and 1 hides it.
const wchar_t recycleBinValue[] = L"{645FF040-5081-101B-9F08-00AA002F954E}";
const wchar_t newStartPanel[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\HideDesktopIcons\\NewStartPanel";

// The dialog object, the rooms, the version info and the message box hook are shared by the whole
// test program. The fixture therefore saves what it replaces, and TearDown closes the dialog and
// removes the rooms a test has added.
class RoomSettingsDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedBox = Modal::messageBoxFunction;
        Modal::messageBoxFunction = recordBox;
        boxes.clear();
        // Copied before a test can call setVersion, which overwrites the shared info in place.
        savedVersion = OSVersion::instance().info;
    }

    // The order matters: the dialog closes while its room still exists, then the extra rooms go,
    // and the version and the message box come back last. A box raised during closing is thus
    // still recorded instead of shown.
    void TearDown() override
    {
        if (dialog) {
            // closeAll closes the windows, and the dialog object itself is deleted in the update
            // that follows.
            dialog->closeAll();
            dialog->update();
        }
        // A test may already have dropped its room, which leaves a stale pointer here. That does
        // no harm because dropRoom compares the pointer with the listed rooms and reads through it
        // only if it is found.
        for (Room* room : extraRooms)
            dropRoom(room);
        OSVersion::instance().info = savedVersion;
        Modal::messageBoxFunction = savedBox;
    }

    static Dialog::RoomSettings* object() { return dialog->getRoomSettings(); }
    // Null when no dialog object exists, and also when the object is still there but its window is
    // gone.
    static HWND frame() { return object() ? object()->hwnd : nullptr; }
    // Null for an index at or beyond the page count, so page(1) doubles as a test for the second
    // page. The index must not be negative.
    static HWND page(int index) { return object() && index < object()->pageCount ? object()->pages[index] : nullptr; }
    static std::wstring itemText(HWND window, int id) { return windowText(GetDlgItem(window, id)); }
    // BM_CLICK is sent, not posted, so the dialog has handled the OK button when this returns. The
    // object still lives until dialog->update(), which a test must call before it opens the dialog
    // again.
    static void close() { SendMessageW(GetDlgItem(frame(), IDOK), BM_CLICK, 0, 0); }
    // The listed room leaves the list and is deleted; false when it is not listed.
    static bool dropRoom(Room* room)
    {
        for (SCList<Room>::Node* node = roomManager->getRooms().getHead(); node; node = node->next)
            if (node->element == room) {
                // The node is gone after this, so the loop must not go on to node->next.
                node->remove(true);
                return true;
            }
        return false;
    }
    // A room of the monitor that its window does not show, on folder.
    Room* extraRoom(const wchar_t* monitor, const wchar_t* name, const std::wstring& path)
    {
        // Null when the manager makes no room, which is why callers assert on the result before
        // using it.
        Room* room = roomManager->createRoom(String(monitor), String(name), String(), String(), false, false, false);
        if (!room)
            return nullptr;
        // The settings are written directly, without going through the dialog. windowName holds
        // the monitor's name and is what the move tests read to see where the room is.
        room->getSettings()->windowName = String(monitor);
        room->getSettings()->name = String(name);
        room->getSettings()->setFolder(String(path.c_str()));
        room->getSettings()->active = 0;
        // Remembered so that TearDown removes the room even when an assertion ends the test early.
        extraRooms.push_back(room);
        return room;
    }
    // Changes the version the program believes it runs on. It has to be called before the dialog
    // opens, because the icon boxes are chosen while the pages are built. TearDown puts the real
    // values back.
    static void setVersion(DWORD major, DWORD minor)
    {
        OSVersion::instance().info.dwPlatformId = VER_PLATFORM_WIN32_NT;
        OSVersion::instance().info.dwMajorVersion = major;
        OSVersion::instance().info.dwMinorVersion = minor;
    }

    Modal::MessageBoxFunction savedBox = nullptr;
    OSVERSIONINFOEXW savedVersion = {};
    // Rooms made by extraRoom. The room manager's list owns them; these are plain pointers for the
    // clean-up.
    std::vector<Room*> extraRooms;
    FileTestFolder folder;
};

} // namespace

// Runs both ways into the dialog and expects the same room, title and name field from each. The
// lambdas capture nothing, so they convert to the plain function pointer in Case.
TEST_F(RoomSettingsDialog, OpensFromTheRoomEntryAndTheMenuBarForTheWindowsRoom)
{
    struct Case
    {
        const char* how;
        void (*open)();
    };
    const Case cases[] = {
        {"menu bar command 8", [] { firstWindow()->openRoomSettings(firstWindow()->getRoom()); }},
        {"room entry Edit 30103",
         [] {
             // The room entry's right-click names the room of the menu.
             firstWindow()->getMenuContext().room = firstWindow()->getRoom();
             // The command carries no room itself. The handler takes it from the menu context set
             // just above, so the two steps must stay in this order.
             SendMessageW(firstWindow()->getHandle(), WM_COMMAND, 30103, 0);
         }},
    };
    for (const Case& c : cases) {
        c.open();
        ASSERT_NE(nullptr, frame()) << c.how;
        EXPECT_EQ(firstWindow()->getRoom(), object()->room) << c.how;
        EXPECT_EQ(L"Room settings", windowText(frame())) << c.how;
        EXPECT_EQ(std::wstring(firstWindow()->getRoom()->getSettings()->name.getText()),
                  itemText(page(0), IDC_ROOM_NAME)) << c.how;
        close();
        // Deletes the closed dialog, so the next case really opens a new one instead of finding
        // the old one.
        dialog->update();
        EXPECT_EQ(nullptr, object()) << c.how;
    }
}

// What makes a room a desktop room here is that its settings have systemIcons. With them the
// dialog gets a second page at index 1; without them it has one page and desktopIconsPage is -1.
TEST_F(RoomSettingsDialog, ADesktopRoomHasTwoPagesAnotherRoomOne)
{
    Room* desktopRoom = firstWindow()->getRoom();
    ASSERT_NE(nullptr, desktopRoom->getSettings()->systemIcons);
    dialog->openRoomSettings(firstWindow(), desktopRoom);
    ASSERT_NE(nullptr, frame());
    EXPECT_EQ(2, object()->pageCount);
    EXPECT_EQ(1, object()->desktopIconsPage);
    close();
    // Needed before the second open: while a dialog object exists, a further open request keeps
    // the first room.
    dialog->update();

    Room* other = extraRoom(firstMonitor, L"Other", folder.getPath());
    ASSERT_NE(nullptr, other);
    ASSERT_EQ(nullptr, other->getSettings()->systemIcons);
    dialog->openRoomSettings(firstWindow(), other);
    ASSERT_NE(nullptr, frame());
    EXPECT_EQ(1, object()->pageCount);
    EXPECT_EQ(-1, object()->desktopIconsPage);
    EXPECT_EQ(folder.getPath(), itemText(page(0), IDC_ROOM_FOLDER));
    EXPECT_EQ(L"Other", itemText(page(0), IDC_ROOM_NAME));
}

// Every box is listed either as kept or as gone for each version, so a box that wrongly stays is
// noticed as well as one that wrongly goes. Windows 7 and Vista differ in a single box,
// IDC_ICON_EXPLORER, which Vista keeps and Windows 7 drops.
TEST_F(RoomSettingsDialog, TheDesktopIconBoxesFollowTheWindowsVersion)
{
    struct Case
    {
        const char* version;
        DWORD major, minor;
        std::vector<int> kept;
        std::vector<int> gone;
    };
    const std::vector<Case> cases = {
        {"Windows 7", 6, 1,
         {IDC_ICON_COMPUTER, IDC_ICON_RECYCLE_BIN, IDC_ICON_USER_FILES, IDC_ICON_CONTROL_PANEL, IDC_ICON_NETWORK},
         {IDC_ICON_DOCUMENTS, IDC_ICON_NEIGHBOURHOOD, IDC_ICON_EXPLORER_XP, IDC_ICON_EXPLORER}},
        {"Vista", 6, 0,
         {IDC_ICON_COMPUTER, IDC_ICON_RECYCLE_BIN, IDC_ICON_USER_FILES, IDC_ICON_CONTROL_PANEL, IDC_ICON_NETWORK,
          IDC_ICON_EXPLORER},
         {IDC_ICON_DOCUMENTS, IDC_ICON_NEIGHBOURHOOD, IDC_ICON_EXPLORER_XP}},
        {"XP", 5, 1,
         {IDC_ICON_COMPUTER, IDC_ICON_RECYCLE_BIN, IDC_ICON_DOCUMENTS, IDC_ICON_NEIGHBOURHOOD, IDC_ICON_EXPLORER_XP},
         {IDC_ICON_USER_FILES, IDC_ICON_CONTROL_PANEL, IDC_ICON_NETWORK, IDC_ICON_EXPLORER}},
    };
    // Checks the starting point before the version is changed, since the loop replaces it from the
    // first case on.
    ASSERT_EQ(OSVersion::Windows7, OSVersion::instance().getCode()) << "the prefix is pinned to Windows 7";
    for (const Case& c : cases) {
        setVersion(c.major, c.minor);
        dialog->openRoomSettings(firstWindow(), firstWindow()->getRoom());
        ASSERT_NE(nullptr, page(1)) << c.version;
        for (int id : c.kept)
            EXPECT_NE(nullptr, GetDlgItem(page(1), id)) << c.version << " keeps " << id;
        // Wine's shell names Computer and the Recycle Bin (not every special folder).
        for (int id : {IDC_ICON_COMPUTER, IDC_ICON_RECYCLE_BIN})
            EXPECT_FALSE(itemText(page(1), id).empty()) << c.version << ": " << id << " is named";
        // A dropped box is removed from the page, not merely hidden, so looking up its id finds no
        // window.
        for (int id : c.gone)
            EXPECT_EQ(nullptr, GetDlgItem(page(1), id)) << c.version << " drops " << id;
        close();
        dialog->update();
    }
}

// The box acts at once, without waiting for OK. Each click must reach three places: Explorer's
// value in the registry, the room's own icon settings, and the room's answer on whether the icon
// is hidden.
TEST_F(RoomSettingsDialog, TheRecycleBinBoxWritesExplorersValueAtOnce)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, newStartPanel, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &key, nullptr));
    // Zero means not hidden. Writing it before the dialog opens gives the box a known start,
    // checked, whatever the registry held before.
    DWORD shown = 0;
    RegSetValueExW(key, recycleBinValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&shown), sizeof(shown));
    Room* room = firstWindow()->getRoom();
    dialog->openRoomSettings(firstWindow(), room);
    ASSERT_NE(nullptr, page(1));
    EXPECT_TRUE(DialogTools::isChecked(IDC_ICON_RECYCLE_BIN, page(1)));
    // Off first, then on, so both clicks change something and the value ends at 0, as it was set
    // above.
    for (bool on : {false, true}) {
        // BM_SETCHECK changes the mark without telling the parent, so the click notification has
        // to be sent separately.
        SendDlgItemMessageW(page(1), IDC_ICON_RECYCLE_BIN, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageW(page(1), WM_COMMAND, MAKEWPARAM(IDC_ICON_RECYCLE_BIN, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(page(1), IDC_ICON_RECYCLE_BIN)));
        // Starts at 7, which is neither of the expected results, so a read that leaves it alone
        // cannot pass as a 0 or a 1.
        DWORD value = 7, size = sizeof(value);
        ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, recycleBinValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                                                  &size));
        // The value is the reverse of the box: checked gives 0 and unchecked gives 1.
        EXPECT_EQ(on ? 0u : 1u, value) << on;
        // Icon number 8 is the one that follows the Recycle Bin box.
        EXPECT_EQ(on, room->getSettings()->systemIcons->isShown(8)) << on;
        EXPECT_EQ(!on, room->hidesSystemIcon(8)) << on << ": the icons are checked against it";
    }
    RegCloseKey(key);
}

TEST_F(RoomSettingsDialog, ClearingActivateGreysTheWaitAndTheWaitIsClampedWhenTakenOver)
{
    Room* room = extraRoom(firstMonitor, L"Shuffled", folder.getPath());
    ASSERT_NE(nullptr, room);
    // Shuffling has to be on beforehand, so that the Activate box starts checked and the wait
    // controls start enabled.
    room->getSettings()->designRotation = 1;
    struct Case
    {
        const wchar_t* typed;
        int32_t taken;
    };
    // The wait is held between 10 and 999: 5 is raised to 10, 5000 is cut to 999, both limits pass
    // unchanged, and so does 120 in between.
    for (const Case& c : {Case{L"5", 10}, Case{L"5000", 999}, Case{L"10", 10}, Case{L"999", 999}, Case{L"120", 120}}) {
        dialog->openRoomSettings(firstWindow(), room);
        ASSERT_NE(nullptr, page(0));
        EXPECT_TRUE(DialogTools::isChecked(IDC_SHUFFLE_ACTIVATE, page(0)));
        SetDlgItemTextW(page(0), IDC_SHUFFLE_WAIT, c.typed);
        close();
        dialog->update();
        EXPECT_EQ(c.taken, room->getSettings()->designInterval) << c.typed;
    }

    dialog->openRoomSettings(firstWindow(), room);
    const int waitControls[] = {IDC_SHUFFLE_WAIT_LABEL, IDC_SHUFFLE_SECONDS, IDC_SHUFFLE_WAIT, IDC_SHUFFLE_SCROLL};
    for (int id : waitControls)
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page(0), id))) << id;
    SendDlgItemMessageW(page(0), IDC_SHUFFLE_ACTIVATE, BM_SETCHECK, BST_UNCHECKED, 0);
    // Setting the check mark sends no notification, and it is this command that makes the page
    // grey the wait controls.
    SendMessageW(page(0), WM_COMMAND, MAKEWPARAM(IDC_SHUFFLE_ACTIVATE, BN_CLICKED), 0);
    for (int id : waitControls)
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page(0), id))) << id;
    EXPECT_EQ(1, room->getSettings()->designRotation) << "taken over only at closing";
    close();
    EXPECT_EQ(0, room->getSettings()->designRotation);
}

// The typed fields are taken as a whole or not at all. Each case types the same new name along
// with a folder, so the room's name afterwards shows whether the folder was accepted.
TEST_F(RoomSettingsDialog, TheFolderIsCheckedAtClosingAndOnlyAGoodOneTakesTheFields)
{
    Room* room = extraRoom(firstMonitor, L"Checked", folder.getPath());
    ASSERT_NE(nullptr, room);
    const std::wstring desktopFolder = firstWindow()->getRoom()->getSettings()->folder.getText();
    struct Case
    {
        const char* what;
        std::wstring path;
        std::wstring box;
        bool taken;
    };
    // The accepted case must stay last. It really renames the room, and the cases before it expect
    // the old name "Checked".
    const std::vector<Case> cases = {
        {"a missing folder", folder / L"missing", expectedBox(L"PathNotCorrectHL", L"PathNotCorrectCT", MB_ICONINFORMATION),
         false},
        {"another room's folder", desktopFolder, expectedBox(L"RoomPathUsedHL", L"RoomPathUsedCT", MB_ICONINFORMATION),
         false},
        {"the room's own folder", folder.getPath(), L"", true},
    };
    for (const Case& c : cases) {
        boxes.clear();
        dialog->openRoomSettings(firstWindow(), room);
        ASSERT_NE(nullptr, page(0)) << c.what;
        SetDlgItemTextW(page(0), IDC_ROOM_NAME, L"Renamed");
        SetDlgItemTextW(page(0), IDC_ROOM_FOLDER, c.path.c_str());
        close();
        dialog->update();
        EXPECT_EQ(c.box.empty() ? 0u : 1u, boxes.size()) << c.what;
        // Keeps boxes[0] from being read when no box came up; the count check above has already
        // reported that.
        if (!c.box.empty() && !boxes.empty()) {
            EXPECT_EQ(c.box, boxes[0]) << c.what;
        }
        EXPECT_EQ(c.taken ? L"Renamed" : L"Checked", std::wstring(room->getSettings()->name.getText())) << c.what;
        // Holds for all three cases: a refused path is not stored, and the accepted one is the
        // folder the room already had.
        EXPECT_EQ(folder.getPath(), std::wstring(room->getSettings()->folder.getText())) << c.what;
    }
}

TEST_F(RoomSettingsDialog, ASecondOpenKeepsTheFirstRoom)
{
    Room* first = extraRoom(firstMonitor, L"First", folder.getPath());
    ASSERT_NE(nullptr, first);
    dialog->openRoomSettings(firstWindow(), first);
    ASSERT_NE(nullptr, page(0));
    // The other window asks for its own room while the dialog is open. The room shown must not
    // change, or the edits made next would go to the wrong room on closing.
    dialog->openRoomSettings(secondWindow(), secondWindow()->getRoom());
    EXPECT_EQ(first, object()->room);
    SetDlgItemTextW(page(0), IDC_ROOM_NAME, L"First renamed");
    const std::wstring secondName = secondWindow()->getRoom()->getSettings()->name.getText();
    close();
    EXPECT_EQ(L"First renamed", std::wstring(first->getSettings()->name.getText()));
    EXPECT_EQ(secondName, std::wstring(secondWindow()->getRoom()->getSettings()->name.getText()));
}

// Deletes the room under the open dialog. The dialog has to let go of it during the removal,
// because any later access would read freed memory.
TEST_F(RoomSettingsDialog, ARoomThatGoesClosesTheDialogWithoutBeingTouched)
{
    Room* room = extraRoom(firstMonitor, L"Going", folder.getPath());
    ASSERT_NE(nullptr, room);
    dialog->openRoomSettings(firstWindow(), room);
    ASSERT_NE(nullptr, frame());
    // A path that would raise a message box if it were checked, so an empty box list proves that
    // closing skipped the check.
    SetDlgItemTextW(page(0), IDC_ROOM_FOLDER, L"C:\\nowhere\\at\\all");
    ASSERT_TRUE(dropRoom(room));
    EXPECT_EQ(nullptr, frame());
    EXPECT_TRUE(boxes.empty()) << "the gone room's fields are not checked nor taken";
    // The window is already gone, but the object still waits for its deletion. The bit in the mask
    // marks it for the next update, which TearDown runs.
    EXPECT_EQ(Dialog::roomSettingsBit, dialog->getDestroyMask() & Dialog::roomSettingsBit);
}

TEST_F(RoomSettingsDialog, TheMonitorChoiceMovesTheRoomAtTheNextDeferredStepAndTheDialogFollows)
{
    Room* room = extraRoom(firstMonitor, L"Mover", folder.getPath());
    ASSERT_NE(nullptr, room);
    dialog->openRoomSettings(firstWindow(), room);
    ASSERT_NE(nullptr, page(0));
    const HWND combo = GetDlgItem(page(0), IDC_ROOM_MONITOR);
    EXPECT_EQ(2, SendMessageW(combo, CB_GETCOUNT, 0, 0));
    EXPECT_EQ(std::wstring(firstMonitor), windowText(combo));
    // The -1 makes the search begin at the first entry. Selecting this way sends no CBN_SELCHANGE,
    // so the notification follows by hand.
    SendMessageW(combo, CB_SELECTSTRING, WPARAM(-1), reinterpret_cast<LPARAM>(secondMonitor));
    SendMessageW(page(0), WM_COMMAND, MAKEWPARAM(IDC_ROOM_MONITOR, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(std::wstring(firstMonitor), std::wstring(room->getSettings()->windowName.getText()))
        << "nothing moves before the deferred step";
    // Carries out the move that the choice has requested. Until this runs, the room keeps its old
    // monitor.
    windowManager->processDeferred();
    EXPECT_EQ(std::wstring(secondMonitor), std::wstring(room->getSettings()->windowName.getText()));
    EXPECT_EQ(secondWindow(), object()->window);
    RECT over = {}, placed = {};
    GetWindowRect(secondWindow()->getHandle(), &over);
    GetWindowRect(frame(), &placed);
    // The dialog must sit in the middle of the room's new window. One pixel of slack covers the
    // halves lost in integer division.
    EXPECT_NEAR((over.left + over.right) / 2, (placed.left + placed.right) / 2, 1);
    EXPECT_NEAR((over.top + over.bottom) / 2, (placed.top + placed.bottom) / 2, 1);
    EXPECT_EQ(2, windowManager->getWindowCount());
}

// There is one place for a pending move, so the second request replaces the first. The first
// target names no real monitor, and the unchanged window count shows that it was never acted on.
TEST_F(RoomSettingsDialog, TwoMoveRequestsInOneFrameMoveOnceToTheSecond)
{
    Room* room = extraRoom(firstMonitor, L"Twice", folder.getPath());
    ASSERT_NE(nullptr, room);
    DialogHost::instance->requestRoomMove(room, String(L"\\\\.\\NOSUCHMONITOR"));
    DialogHost::instance->requestRoomMove(room, String(secondMonitor));
    EXPECT_EQ(room, windowManager->getRoomToMove());
    windowManager->processDeferred();
    EXPECT_EQ(std::wstring(secondMonitor), std::wstring(room->getSettings()->windowName.getText()));
    EXPECT_EQ(nullptr, windowManager->getRoomToMove());
    EXPECT_EQ(2, windowManager->getWindowCount()) << "no window was made for the first target";

    // Leaves a move pending for a room that is then deleted. The removal must clear the request,
    // or processDeferred would work on a deleted room.
    DialogHost::instance->requestRoomMove(room, String(firstMonitor));
    ASSERT_TRUE(dropRoom(room));
    EXPECT_EQ(nullptr, windowManager->getRoomToMove()) << "a room that goes leaves the pending move";
    windowManager->processDeferred();
}
