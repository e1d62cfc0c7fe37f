// A real window's room switch: the loading notice shows while the menu bar slides out, then
// the old room is saved without and the new one with the shown flag before the picture fades.
#include "WindowFixture.h"

#include "shell/MenuBar.h"
#include "shell/MenuButton.h"
#include "shell/WindowSwitch.h"

#include "decorations/DecoManager.h"
#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "core/Timer.h"
#include "FileTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

DWORD menuNow = 0;

DWORD menuClock()
{
    return menuNow;
}

bool cursorHidden()
{
    return false;
}

// The shown flag as the room file on disk holds it; -1 without a file.
int storedShownFlag(Room* room)
{
    Room::Settings stored(nullptr, room->getFileName());
    if (GetFileAttributesW(stored.getFilePath(false).getText()) == INVALID_FILE_ATTRIBUTES)
        return -1;
    stored.readHeader(true);
    return stored.active;
}

class RoomSwitch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = firstWindow();
        ASSERT_NE(nullptr, window);
        original = window->getRoom();
        ASSERT_NE(nullptr, original);
        savedProbes = Window::Menu::probes;
        Window::Menu::probes.now = menuClock;
        Window::Menu::probes.cursorShowing = cursorHidden;
        Timer::frameFactor = 1.0f;
        // The room lights make the rooms' files worth writing.
        // An open first-run bar would hold every switch back.
        if (window->getMenu())
            window->getMenu()->open(false);
        decoManager = new DecoManager(String((folder.getPath() + L"\\").c_str()));
        decoManager->loadAll();
        for (Room*& room : rooms) {
            // Made for the window, which switches to each new room; then it shows its own again.
            room = roomManager->createRoom(String(firstMonitor), String(L"Switched"), String(), String(), true,
                                           false, false);
            ASSERT_NE(nullptr, room);
            finish();
        }
        showOriginal();
    }

    void TearDown() override
    {
        if (window && original && window->getRoom() != original)
            showOriginal();
        for (Room* room : rooms)
            if (room)
                roomManager->deleteRoom(window, room, true, false);
        // A command leaves the bar shut until it has been out; it is left closed and free.
        if (Window::Menu* menu = window->getMenu()) {
            menu->open(false);
            for (int i = 0; i < 400 && !menu->isClosed(); ++i)
                frames(1);
        }
        delete decoManager;
        decoManager = nullptr;
        Window::Menu::probes = savedProbes;
    }

    // Frames of the window with the bar's clock moving on 30 ms each.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i) {
            menuNow += 30;
            window->update();
        }
    }

    // Switches back to the window's own room, which is activated without the test's packages
    // (as it was), so none of its decorations outlives them.
    void showOriginal()
    {
        DecoManager* packages = decoManager;
        decoManager = nullptr;
        ASSERT_TRUE(window->changeRoom(original, true, false));
        finish();
        decoManager = packages;
        ASSERT_EQ(original, window->getRoom());
    }

    // Frames until the running switch has ended.
    void finish()
    {
        for (int i = 0; i < 400 && window->isSwitching(); ++i)
            frames(1);
        ASSERT_FALSE(window->isSwitching());
    }

    FileTestFolder folder;
    Window* window = nullptr;
    Room* original = nullptr;
    Room* rooms[2] = {nullptr, nullptr};
    Window::Menu::Probes savedProbes;
};

TEST_F(RoomSwitch, NoticeWhileTheBarLeavesThenBothRoomsSavedBeforeTheFade)
{
    // The first switch only puts a room with lights on show.
    ASSERT_TRUE(window->changeRoom(rooms[0], true, false));
    finish();
    ASSERT_EQ(rooms[0], window->getRoom());
    ASSERT_EQ(1, storedShownFlag(rooms[0]));

    Window::Menu* menu = window->getMenu();
    ASSERT_NE(nullptr, menu);
    menu->open(false);
    ASSERT_TRUE(window->changeRoom(rooms[1], true, false));
    Window::Switch* running = window->getSwitch();
    ASSERT_NE(nullptr, running->getText());
    EXPECT_TRUE(running->getText()->isVisible()) << "the notice shows at once";

    int waited = 0;
    while (!menu->isClosed() && waited < 400) {
        frames(1);
        ++waited;
        if (!menu->isClosed()) {
            ASSERT_EQ(rooms[0], window->getRoom()) << "no change while the bar is out";
            ASSERT_TRUE(running->getText()->isVisible()) << "frame " << waited;
            ASSERT_EQ(0.0f, running->getProgress());
        }
    }
    ASSERT_TRUE(menu->isClosed());
    ASSERT_GT(waited, 20) << "the bar took its 700 ms grace and its slide";

    // The change: a frame in which the switch makes it and starts the fade.
    for (int i = 0; i < 3 && running->getProgress() == 0.0f; ++i)
        frames(1);
    ASSERT_GT(running->getProgress(), 0.0f);
    EXPECT_LT(running->getProgress(), 0.1f) << "the fade has only begun";
    EXPECT_EQ(rooms[1], window->getRoom());
    EXPECT_EQ(window, rooms[1]->getWindow());
    EXPECT_EQ(nullptr, rooms[0]->getWindow());
    EXPECT_FALSE(running->getText()->isVisible());
    EXPECT_EQ(0, storedShownFlag(rooms[0])) << "the old room is saved without the flag";
    EXPECT_EQ(1, storedShownFlag(rooms[1])) << "the new room is saved with it";
    finish();
}

TEST_F(RoomSwitch, RoomListGreysTheShownRoomAndAClickOnAnotherSwitches)
{
    Window::Menu::MenuButton* roomButton = window->getMenu()->getButton(0);
    Window::Menu::SubMenu& list = roomButton->getSubMenu();
    ASSERT_FALSE(list.open(roomButton, 0, false)) << "a drop-down, not a command";
    std::vector<Room*> listed;
    Window::Menu::MenuButton* second = nullptr;
    bool canDelete = false;
    for (SCList<Window::Menu::MenuButton>::Node* node = list.getEntries().getHead(); node; node = node->next) {
        Window::Menu::MenuButton* entry = node->element;
        if (entry->getCommand() == 10)
            canDelete = !entry->isInactive();
        if (entry->getCommand() != 7)
            continue;
        listed.push_back(entry->room);
        EXPECT_EQ(entry->room == original, entry->isInactive()) << "only the shown room is grey";
        EXPECT_NE(nullptr, entry->getIcon()) << "each room shows its preview";
        if (entry->room == rooms[1])
            second = entry;
    }
    EXPECT_TRUE(canDelete) << "the window holds more than one room";
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), original));
    EXPECT_NE(listed.end(), std::find(listed.begin(), listed.end(), rooms[0]));
    ASSERT_NE(nullptr, second);

    second->activate(false);
    EXPECT_TRUE(window->isSwitching());
    EXPECT_TRUE(window->getMenu()->isBlocked()) << "a command shuts the bar";
    finish();
    EXPECT_EQ(rooms[1], window->getRoom());
}

} // namespace
