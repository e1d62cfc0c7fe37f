// Rooms that windows show: a new room is switched to, a shown room is deleted through its
// window's switch or with its window, and a shown room moves to the other window.
#include "WindowFixture.h"

#include "shell/MenuBar.h"
#include "platform/Modal.h"
#include "shell/Standby.h"
#include "shell/WindowManager.h"

#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "FileTestFolder.h"

#include "core/FileSystem.h"

#include <gtest/gtest.h>

namespace {

// Runs real windows through room switches and checks the room list, the active flags and the
// copies on disk and in the registry. Message boxes are replaced by a function that counts the
// question and returns a preset answer, and the standby probes always say no. Creating, deleting
// or moving a shown room only starts a switch; finishSwitches then pumps messages and frames until
// both windows are done, and only after that are the results checked. The windows are shared by
// the tests, so each must leave both monitors with one.
int answer = IDYES;
int questions = 0;

// Has the signature of MessageBoxW, so it can take its place; the count lets a test tell whether a
// question was asked at all.
int WINAPI answerQuestion(HWND, LPCWSTR, LPCWSTR, UINT)
{
    ++questions;
    return answer;
}

// Used for each of the three replaced probes, so that covered or hidden test windows are not taken
// for idle ones.
bool never(Window*)
{
    return false;
}

class RoomLife : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedBox = Modal::messageBoxFunction;
        Modal::messageBoxFunction = answerQuestion;
        // Saved before the ASSERTs below, because TearDown also runs after a failed SetUp and
        // would otherwise restore empty values.
        savedProbes = Standby::probes;
        Standby::probes.isCovered = never;
        Standby::probes.isHidden = never;
        Standby::probes.windowCanIdle = never;
        answer = IDYES;
        questions = 0;
        first = firstWindow();
        second = secondWindow();
        ASSERT_NE(nullptr, first);
        ASSERT_NE(nullptr, second);
    }
    void TearDown() override
    {
        Modal::messageBoxFunction = savedBox;
        Standby::probes = savedProbes;
    }

    // Frames of the switching windows until neither switches (a switch waits for a closed menu
    // bar). A window that does not switch draws no frame: its own room's steps (a build, the
    // periodic preview) would take the one slot of the delayed preview.
    void finishSwitches()
    {
        for (Window* window : {first, second})
            if (window->getMenu() && !window->getMenu()->isClosed())
                window->getMenu()->open(false);
        // Bounded at 400 rounds of 5 ms, about two seconds of sleep plus the frames, so a switch
        // that hangs fails the ASSERTs below instead of blocking the run.
        for (int i = 0; i < 400 && (first->isSwitching() || second->isSwitching()); ++i) {
            MSG message;
            // A null window takes the messages of every window of this thread, so both windows
            // keep working while they switch.
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            for (Window* window : {first, second})
                if (window->isSwitching())
                    window->update();
            Sleep(5);
        }
        ASSERT_FALSE(first->isSwitching());
        ASSERT_FALSE(second->isSwitching());
    }

    // When the monitor already has a window, that window starts to switch to the new room, so
    // finishSwitches has to run before getRoom returns it.
    Room* addRoom(const wchar_t* monitor, const wchar_t* name)
    {
        return roomManager->createRoom(String(monitor), String(name), String(), String(), true, false, false);
    }

    // Compares pointers only and never looks into the room, so it may be asked about a room that
    // is already deleted.
    static bool listed(const Room* room)
    {
        for (SCList<Room>::Node* node = roomManager->getRooms().getHead(); node; node = node->next)
            if (node->element == room)
                return true;
        return false;
    }

    static std::wstring inFolder(const String& folder, const std::wstring& file)
    {
        return std::wstring(folder.getText()) + L"\\" + file;
    }
    // Whether the room file, its backup or its registry copy exists.
    static bool anyCopy(const std::wstring& file)
    {
        // One surviving copy is enough for true, so a false result proves that all three places
        // are empty.
        return FileSystem::pathExists(String(inFolder(roomManager->getRoomsFolder(), file).c_str())) ||
               FileSystem::pathExists(String(inFolder(roomManager->getBackupFolder(), file).c_str())) ||
               RegQueryValueExW(roomManager->getRegistryKey(), file.c_str(), nullptr, nullptr, nullptr, nullptr) ==
                   ERROR_SUCCESS;
    }
    // A room file, backup and registry copy of a few bytes (rooms without decorations write none).
    static void plantCopies(const std::wstring& file)
    {
        const std::vector<uint8_t> bytes = {'v', '1', '.', '2'};
        ASSERT_TRUE(FileTestFolder::writeBytes(inFolder(roomManager->getRoomsFolder(), file), bytes));
        ASSERT_TRUE(FileTestFolder::writeBytes(inFolder(roomManager->getBackupFolder(), file), bytes));
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(roomManager->getRegistryKey(), file.c_str(), 0, REG_BINARY,
                                                bytes.data(), DWORD(bytes.size())));
    }

    Window* first = nullptr;
    Window* second = nullptr;
    Modal::MessageBoxFunction savedBox = nullptr;
    Standby::Probes savedProbes;
};

} // namespace

TEST_F(RoomLife, ANewRoomIsSwitchedToAndDeletingItSwitchesBackThenRemovesEveryCopy)
{
    Room* before = first->getRoom();
    ASSERT_NE(nullptr, before);
    Room* added = addRoom(firstMonitor, L"Added");
    ASSERT_NE(nullptr, added);
    EXPECT_TRUE(first->isSwitching());
    finishSwitches();
    ASSERT_EQ(added, first->getRoom());
    EXPECT_EQ(first, added->getWindow());
    EXPECT_EQ(1, added->getSettings()->active);
    EXPECT_EQ(0, before->getSettings()->active);
    EXPECT_EQ(added, windowManager->getScheduledRoom()) << "its preview is captured later";
    // Copied out of the room now, since the name is still needed after the room is deleted.
    const std::wstring file = added->getFileName().getText();
    plantCopies(file);

    answer = IDNO;
    // A refused question returns 0 and starts nothing; the room, its window and its files stay as
    // they were.
    EXPECT_EQ(0, roomManager->deleteRoom(first, added, false, false));
    EXPECT_EQ(1, questions);
    EXPECT_FALSE(first->isSwitching());
    EXPECT_TRUE(anyCopy(file));

    answer = IDYES;
    // 1 means the deletion was accepted. The room is still on show at this point, and it goes once
    // the window has switched away.
    EXPECT_EQ(1, roomManager->deleteRoom(first, added, false, false));
    EXPECT_EQ(2, questions);
    EXPECT_TRUE(first->isSwitching());
    finishSwitches();
    // Which room takes over is left open; it only has to be another one and marked active.
    Room* shown = first->getRoom();
    ASSERT_NE(nullptr, shown);
    EXPECT_NE(added, shown);
    EXPECT_EQ(1, shown->getSettings()->active);
    EXPECT_FALSE(listed(added));
    EXPECT_FALSE(anyCopy(file)) << "the switch's save of the hidden room is removed too";
    EXPECT_EQ(shown, windowManager->getScheduledRoom());
}

TEST_F(RoomLife, TheRoomMenusDeleteAsksThenDeletesTheContextRoomWithItsFiles)
{
    Room* added = addRoom(firstMonitor, L"Doomed");
    ASSERT_NE(nullptr, added);
    finishSwitches();
    ASSERT_EQ(added, first->getRoom());
    const std::wstring file = added->getFileName().getText();
    plantCopies(file);

    // The background menu's Room > Delete with the shown room in the menu context.
    answer = IDNO;
    // Set by hand, in place of the menu that would have put the clicked room there.
    first->getMenuContext().room = added;
    EXPECT_FALSE(first->onCommand(30006));
    EXPECT_EQ(1, questions);
    EXPECT_EQ(nullptr, first->getMenuContext().room) << "the context is cleared";
    EXPECT_FALSE(first->isSwitching());
    EXPECT_TRUE(listed(added));
    EXPECT_TRUE(anyCopy(file));

    answer = IDYES;
    // The refused command cleared the context, so the room must be set again; otherwise the
    // command would ask nothing.
    first->getMenuContext().room = added;
    EXPECT_FALSE(first->onCommand(30006));
    EXPECT_EQ(2, questions);
    EXPECT_TRUE(first->isSwitching());
    finishSwitches();
    ASSERT_NE(nullptr, first->getRoom());
    EXPECT_NE(added, first->getRoom());
    EXPECT_FALSE(listed(added));
    EXPECT_FALSE(anyCopy(file));

    // Without a room in the context nothing is asked.
    first->getMenuContext().clear();
    // The question count staying at 2 shows that the command stopped before the message box.
    first->onCommand(30006);
    EXPECT_EQ(2, questions);
    EXPECT_FALSE(first->isSwitching());
}

TEST_F(RoomLife, AShownRoomMovesToTheOtherWindowWhichShowsIt)
{
    // The room that the second window shows now; it must lose its active flag when the moved room
    // takes its place.
    Room* hidden = second->getRoom();
    ASSERT_NE(nullptr, hidden);
    Room* moving = addRoom(firstMonitor, L"Moving");
    ASSERT_NE(nullptr, moving);
    finishSwitches();
    ASSERT_EQ(moving, first->getRoom());

    EXPECT_EQ(1, roomManager->moveRoom(moving, String(secondMonitor)));
    // The room's new monitor counts at once, before any switch has finished, so the same move
    // again is refused with 0.
    EXPECT_EQ(0, roomManager->moveRoom(moving, String(secondMonitor))) << "already there";
    // Both windows may have to switch: the first to a replacement, the second to the room that
    // arrives.
    finishSwitches();
    ASSERT_NE(nullptr, first->getRoom());
    EXPECT_NE(moving, first->getRoom());
    EXPECT_EQ(1, first->getRoom()->getSettings()->active);
    EXPECT_EQ(moving, second->getRoom());
    EXPECT_EQ(second, moving->getWindow());
    EXPECT_EQ(0, hidden->getSettings()->active);
    EXPECT_EQ(1, moving->getSettings()->active);
    EXPECT_STREQ(secondMonitor, moving->getSettings()->windowName.getText());

    // The second window now shows the room, so it is the one passed in and the one that switches
    // away.
    EXPECT_EQ(1, roomManager->deleteRoom(second, moving, true, false));
    finishSwitches();
    ASSERT_NE(nullptr, second->getRoom());
    EXPECT_EQ(1, second->getRoom()->getSettings()->active);
    EXPECT_FALSE(listed(moving));
}

TEST_F(RoomLife, TheOnlyRoomOfAWindowGoesWithItsWindow)
{
    // Rooms the window does not show go at once.
    Room* only = second->getRoom();
    ASSERT_NE(nullptr, only);
    DynArray<Room*> rooms(4);
    // The rooms are gathered before any is deleted, so the loop walks its own list and not the one
    // that shrinks.
    const int count = roomManager->getRoomsOfWindow(rooms, second);
    for (int i = 0; i < count; ++i) {
        if (*rooms.at(i) != only) {
            // No window is passed, as a room that is not on show needs no switch before it goes.
            EXPECT_EQ(1, roomManager->deleteRoom(nullptr, *rooms.at(i), true, false));
        }
    }
    // Asked again after the deletions, to be sure that the window's last room is the one left.
    ASSERT_EQ(1, roomManager->getRoomsOfWindow(rooms, second));
    const std::wstring file = only->getFileName().getText();
    plantCopies(file);
    const int windows = windowManager->getWindowCount();

    // There is no other room to switch to, so the window has to go too. The copies vanish within
    // this call, but the window and the room wait for processDeferred.
    EXPECT_EQ(1, roomManager->deleteRoom(second, only, true, false));
    EXPECT_FALSE(anyCopy(file));
    windowManager->processDeferred();
    EXPECT_EQ(windows - 1, windowManager->getWindowCount());
    // Looked up afresh, because the member second still holds the pointer to the window that is
    // gone.
    EXPECT_EQ(nullptr, secondWindow());
    EXPECT_FALSE(listed(only));

    // The monitor gets a window again for the tests that follow.
    ASSERT_NE(nullptr, addRoom(secondMonitor, L"Room"));
    // Creating a room on a monitor without a window makes the window as well, and its swap chain
    // shows that it can draw.
    ASSERT_NE(nullptr, secondWindow());
    EXPECT_NE(nullptr, secondWindow()->getSwapChain());
}
