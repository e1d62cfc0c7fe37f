// The shell change notifications of a window: slots, the 100 ms coalescing and the desktop
// folder's notification first.
#include "WindowFixture.h"

#include "shell/WindowNotify.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

// Stand-in folders: only their addresses are used.
char folderStorage[9];
FolderManager* folder(int i)
{
    // The storage has nine bytes, so i runs from 0 to 8: one folder for each of the eight slots
    // and one more that finds them full.
    return reinterpret_cast<FolderManager*>(&folderStorage[i]);
}

FolderManager* desktopFolder = nullptr;
std::vector<std::pair<FolderManager*, LONG>> delivered;

bool isDesktop(FolderManager* candidate)
{
    return candidate == desktopFolder;
}

void record(FolderManager* target, const FolderManager::Notification& notification)
{
    delivered.push_back({target, notification.event});
}

class ChangeNotifyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedClock = Window::clock;
        Window::clock = TestClock::read;
        Window::ChangeNotify::delivery = {isDesktop, record};
        delivered.clear();
        // The tests move this clock by hand, so the 100 ms wait can be checked to the millisecond
        // without sleeping.
        TestClock::now = 5000;
    }
    void TearDown() override
    {
        Window::ChangeNotify::delivery = Window::ChangeNotify::folderDelivery;
        Window::clock = savedClock;
    }

    Window::ChangeNotify notify;
    DWORD (*savedClock)() = nullptr;
};

} // namespace

TEST_F(ChangeNotifyTest, EightSlotsEachWithItsMessageTheNinthGetsNone)
{
    // Slot i gets the message WM_USER + 10 + i, which makes WM_USER + 17 the last one; 0 is the
    // answer when every slot is taken.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(WM_USER + 10 + i, notify.registerFolder(folder(i)));
    EXPECT_EQ(0, notify.registerFolder(folder(8)));
    EXPECT_EQ(folder(3), notify.getFolder(WM_USER + 13));

    notify.unregisterFolder(WM_USER + 13);
    EXPECT_EQ(nullptr, notify.getFolder(WM_USER + 13));
    EXPECT_EQ(WM_USER + 13, notify.registerFolder(folder(8))) << "a freed slot is taken again";
    // A caller may hand back the 0 of a failed registration, and that must not touch a slot.
    notify.unregisterFolder(0);
    EXPECT_EQ(nullptr, notify.getFolder(WM_USER + 18)) << "no slot past the eighth";
}

TEST_F(ChangeNotifyTest, FiveWithin100MsArriveTogetherDesktopFolderFirst)
{
    const int plain = notify.registerFolder(folder(0));
    const int other = notify.registerFolder(folder(1));
    const int desktop = notify.registerFolder(folder(2));
    desktopFolder = folder(2);
    const int messages[5] = {plain, other, desktop, plain, desktop};
    // The posts fall at 5000, 5099, 5198, 5297 and 5396. By the last one the first has waited 396
    // ms, so nothing may arrive unless the wait is counted from the newest post.
    for (int i = 0; i < 5; ++i) {
        notify.post(messages[i], nullptr, nullptr, LONG(i + 1));
        notify.process();
        TestClock::now += 99;
    }
    // The loop leaves the clock at 5495. Stepping back to 5396 and on again processes once at 0 ms
    // and once at 99 ms after the last post.
    TestClock::now -= 99;
    notify.process();
    TestClock::now += 99;
    notify.process();
    EXPECT_TRUE(delivered.empty()) << "less than 100 ms after the last one";

    TestClock::now += 1;
    notify.process();
    // Only the desktop folder's first notification, 3, moves to the front. The others keep the
    // order of posting, so its second one, 5, stays last.
    const std::vector<std::pair<FolderManager*, LONG>> expected = {
        {folder(2), 3}, {folder(0), 1}, {folder(1), 2}, {folder(0), 4}, {folder(2), 5}};
    EXPECT_EQ(expected, delivered);
    EXPECT_EQ(0, notify.queuedCount());
}

TEST_F(ChangeNotifyTest, NotificationOfAnEmptySlotIsDropped)
{
    const int kept = notify.registerFolder(folder(0));
    const int gone = notify.registerFolder(folder(1));
    notify.unregisterFolder(gone);
    // Posted first, so the test also shows that a dropped entry neither holds up the one behind it
    // nor stays in the queue.
    notify.post(gone, nullptr, nullptr, 7);
    notify.post(kept, nullptr, nullptr, 8);
    TestClock::now += 100;
    notify.process();
    const std::vector<std::pair<FolderManager*, LONG>> expected = {{folder(0), 8}};
    EXPECT_EQ(expected, delivered);
    EXPECT_EQ(0, notify.queuedCount());
}
