// The window manager's shared state: physics materials, the due times of its pages across the
// clock's wrap, and the reaction to a changed display layout on a supplied monitor list.
#include "WindowFixture.h"

#include "base/GlobalSettings.h"
#include "platform/Modal.h"
#include "shell/Quorvel.h"
#include "shell/WindowManager.h"

#include "items/Raster.h"
#include "rooms/Room.h"
#include "rooms/RoomManager.h"
#include "rooms/RoomSettings.h"

#include "core/Timer.h"
#include "render/SwapChain.h"
#include "scene/EntityManager.h"
#include "scene/PhysicsManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The replaced calls are plain functions with no test object at hand, so what they record and the
// answers they give live at file scope. SetUp resets all six values, which keeps one test's pages
// or answers out of the next.
std::vector<std::wstring> pages;
int refreshes = 0;
bool onlyFirstMonitor = false;
int firstWorkBottom = 280;
int answer = IDYES;
int questions = 0;

void recordPage(Window*, const wchar_t* page, int, int)
{
    pages.push_back(page);
}

// The quick guide goes to its own popup, not to the web popup.
void recordQuickGuide(Window*, const wchar_t* page)
{
    // The prefix lets one list show both the page and the popup that opened it, so a page sent to
    // the wrong popup fails the comparison.
    pages.push_back(std::wstring(L"quick guide ") + page);
}

// Stands in for the monitor refresh of a relayout and counts its calls. The work area's bottom is
// set after the list is supplied, on the shared instance itself, so the change outlasts the call.
// With an empty list, at(0) throws.
WinShell::Multimonitor& supplied()
{
    ++refreshes;
    supplyMonitors(onlyFirstMonitor);
    WinShell::Multimonitor& list = WinShell::Multimonitor::instance();
    list.monitors.at(0)->workRect.bottom = firstWorkBottom;
    return list;
}

int ask(Window*, const WinShell::Multimonitor::Monitor&)
{
    ++questions;
    return answer;
}

class WindowManagerCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The calls are static, so replacing them also affects the shared windowManager. The whole
        // set is copied first and TearDown puts it back.
        saved = WindowManager::calls;
        WindowManager::calls.clock = TestClock::read;
        WindowManager::calls.openWebPage = recordPage;
        WindowManager::calls.openQuickGuide = recordQuickGuide;
        WindowManager::calls.refreshMonitors = supplied;
        WindowManager::calls.askResolutionChange = ask;
        pages.clear();
        refreshes = 0;
        questions = 0;
        onlyFirstMonitor = false;
        firstWorkBottom = 280;
        answer = IDYES;
        savedQuickGuide = globalSettings->quickGuide;
    }
    void TearDown() override
    {
        WindowManager::calls = saved;
        globalSettings->quickGuide = savedQuickGuide;
        Timer::frameCounter.store(0);
    }

    // One periodic pass at the frame number and the clock value.
    static void at(WindowManager& manager, int frame, DWORD now)
    {
        // The frame number and the clock are set independently before the pass, so a test can tell
        // work bound to certain frames from work bound to a due time.
        Timer::frameCounter.store(frame);
        TestClock::now = now;
        manager.periodic();
    }

    WindowManager::Calls saved;
    int32_t savedQuickGuide = 0;
};

// Measures the real window, not the rectangle the Window object stores, so a test can check that
// both follow a change.
int heightOf(Window* window)
{
    RECT rect;
    GetWindowRect(window->getHandle(), &rect);
    return rect.bottom - rect.top;
}

} // namespace

TEST(WindowManagerMaterials, KnownPairsAreFoundNewOnesAppended)
{
    D3D::Device::SwapChain view(D3D::Device::SwapChain::featureEntities, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, view.entities);
    view.entities->physics->init(128, 16, 128, false);
    WindowManager manager;
    manager.initMaterials(&view);
    EXPECT_EQ(3, manager.getMaterialCount());
    // The first three pairs are the materials from initMaterials. 0.3/0.2 is new and gets index 3,
    // and its repeat must find 3 again. 0.3/0.21 differs in restitution alone and still gets its
    // own index, 4. Eight lookups thus add two materials to the three.
    const struct
    {
        float friction;
        float restitution;
        int index;
    } cases[] = {{1.0f, 1.0f, 0}, {0.45f, 0.05f, 1}, {0.5f, 0.83f, 2}, {0.3f, 0.2f, 3},
                 {0.45f, 0.05f, 1}, {0.3f, 0.2f, 3},  {0.3f, 0.21f, 4}, {0.5f, 0.83f, 2}};
    for (const auto& c : cases)
        EXPECT_EQ(c.index, manager.getMaterial(&view, c.friction, c.restitution))
            << c.friction << ", " << c.restitution;
    EXPECT_EQ(5, manager.getMaterialCount());
}

TEST_F(WindowManagerCalls, QuickGuideOpensOnceWhenDueAcrossTheClockWrap)
{
    globalSettings->quickGuide = 1;
    // The start is 4096 ms before the wrap, so a due time 5000 ms later is the small number 904. A
    // plain "now >= due" would already hold at start + 1 and open the guide far too early.
    const DWORD start = 0xFFFFF000u;
    TestClock::now = start;
    WindowManager manager;
    at(manager, 127, start + 1);
    at(manager, 127, start + 4999);
    EXPECT_TRUE(pages.empty()) << "the due time lies past the wrap";
    // Any pass once due, whatever the frame number (a resting window wakes once a second).
    at(manager, 126, start + 5000);
    at(manager, 127, start + 5001);
    at(manager, 255, start + 9000);
    EXPECT_EQ(std::vector<std::wstring>{L"quick guide /page-miniquickguide_1.php"}, pages);
    // Once the guide has opened, its due time becomes notDue, so the passes at 5001 and 9000 add
    // no second page.
    EXPECT_EQ(WindowManager::notDue, manager.getQuickGuideDue());

    globalSettings->quickGuide = 0;
    pages.clear();
    TestClock::now = start;
    WindowManager quiet;
    at(quiet, 127, start + 6000);
    EXPECT_TRUE(pages.empty()) << "switched off";
}

// A cell taken between two refreshes stays taken until the next 8th frame, which lays the
// raster out from the scene again.
TEST_F(WindowManagerCalls, ThePlacementRasterIsRefreshedEveryEighthFrame)
{
    Window* window = firstWindow();
    Room* room = window ? window->getRoom() : nullptr;
    Raster* raster = room ? room->getRaster() : nullptr;
    ASSERT_NE(nullptr, raster);
    // Lays the raster out from the scene first, so that the count below does not include cells
    // taken earlier.
    raster->update();
    const int free = raster->freeCellCount(4);
    if (free == 0)
        GTEST_SKIP() << "the view shows no free floor cell";
    vec3d point;
    // Takes the cell as well as finding it: the loop below expects one free cell fewer.
    ASSERT_EQ(1, raster->firstFreeCell(4, point, true));
    for (int frame : {16, 17, 22}) {
        at(*windowManager, frame, 1000);
        EXPECT_EQ(free - 1, raster->freeCellCount(4)) << "frame " << frame;
    }
    // 23 is an 8th frame because counting starts at 0: 23 + 1 = 24 divides by 8, while 17, 18 and
    // 23 for the frames above do not.
    at(*windowManager, 23, 1000);
    EXPECT_EQ(free, raster->freeCellCount(4)) << "frame 23";
}

// A room's delayed preview is drawn on the first pass once due, whatever the frame number: a
// resting window passes only every few seconds, and waiting for every 32nd pass put the start's
// preview minutes later, into the time at rest. A manager of its own passes over no window, so
// the shared windows' states stay as they are for the tests after this one.
TEST_F(WindowManagerCalls, TheDelayedPreviewIsDrawnOnTheFirstPassOnceDue)
{
    Window* window = firstWindow();
    Room* room = window ? window->getRoom() : nullptr;
    ASSERT_NE(nullptr, room);
    FileArray& preview = room->getSettings()->preview;
    const DWORD start = 0xFFFFF000u;
    TestClock::now = start;
    WindowManager manager;
    manager.scheduleRoomAction(room, 3000);
    // Emptied before each stretch of passes, so any content found afterwards was drawn by those
    // passes.
    preview.clear();
    at(manager, 31, start + 2999);
    EXPECT_EQ(0, preview.size()) << "not due yet";
    at(manager, 40, start + 3000);
    EXPECT_GT(preview.size(), 0) << "due past the clock's wrap, on a frame number that is no 32nd";
    preview.clear();
    at(manager, 63, start + 9000);
    EXPECT_EQ(0, preview.size()) << "drawn once";
}

TEST_F(WindowManagerCalls, AdvertPagesRepeatFromTheirDueTimes)
{
    // With the guide on, its page would be due long before the first advert and would end up in
    // the same list.
    globalSettings->quickGuide = 0;
    const DWORD start = 0xFFFF0000u;
    // The clock is set before the manager is built, because the first due times count from its
    // construction: 300000 ms for the popup, 900000 ms for the page.
    TestClock::now = start;
    WindowManager manager;
    at(manager, 255, start + 299999);
    EXPECT_TRUE(pages.empty());
    at(manager, 255, start + 300000);
    EXPECT_EQ(std::vector<std::wstring>{L"/Advert/PopupAdvert.php"}, pages);
    EXPECT_EQ(start + 300000 + 15000000u, manager.getAdvertPopupDue());
    pages.clear();
    // The popup's next due time is 15000000 ms after its first, so only the page opens here. Each
    // keeps its own due time and interval, 86400000 ms (24 hours) for the page.
    at(manager, 255, start + 900000);
    EXPECT_EQ(std::vector<std::wstring>{L"/ad/AdPage796x599.php"}, pages);
    EXPECT_EQ(start + 900000 + 86400000u, manager.getAdvertPageDue());
}

TEST_F(WindowManagerCalls, OnlyAChangedShellRectangleAfterTheFirstRelayouts)
{
    const DWORD start = 1000;
    TestClock::now = start;
    WindowManager manager;
    at(manager, 3, start);
    at(manager, 7, start);
    EXPECT_EQ(0, refreshes) << "the first rectangle is only stored, an equal one changes nothing";

    const HWND shell = quorvel->getShellWindow();
    RECT rect;
    ASSERT_TRUE(GetWindowRect(shell, &rect));
    POINT corner = {rect.left, rect.top};
    // GetWindowRect gives screen coordinates, but SetWindowPos places a child window in its
    // parent's client coordinates. Without the conversion the shell would move as well as shrink.
    ScreenToClient(GetParent(shell), &corner);
    SetWindowPos(shell, nullptr, corner.x, corner.y, rect.right - rect.left - 1, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    at(manager, 10, start);
    EXPECT_EQ(0, refreshes) << "not a 4th frame";
    // The change made before frame 10 is still noticed here, as passes between 4th frames leave
    // the stored rectangle alone.
    at(manager, 11, start);
    EXPECT_EQ(1, refreshes);
    // The shell window is shared, so it gets its old width back for later tests.
    SetWindowPos(shell, nullptr, corner.x, corner.y, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST_F(WindowManagerCalls, ChangedWorkAreaIsFollowedOnlyWhenTheUserAgrees)
{
    Window* window = firstWindow();
    ASSERT_NE(nullptr, window);
    firstWorkBottom = 260;
    answer = IDNO;
    windowManager->relayout();
    EXPECT_EQ(1, questions);
    EXPECT_EQ(280, window->getRect().bottom);
    EXPECT_EQ(280, heightOf(window));

    // The refused height is offered again on the next relayout, so a "no" is not remembered. That
    // makes three questions in all: 260 refused, 260 accepted, and 280 accepted.
    answer = IDYES;
    windowManager->relayout();
    EXPECT_EQ(260, window->getRect().bottom);
    EXPECT_EQ(260, heightOf(window));

    firstWorkBottom = 280;
    windowManager->relayout();
    EXPECT_EQ(280, heightOf(window));
    EXPECT_EQ(3, questions);
    windowManager->relayout();
    EXPECT_EQ(3, questions) << "an unchanged work area asks nothing";
}

TEST_F(WindowManagerCalls, RoomsOfARemovedMonitorMoveToThePrimaryWindow)
{
    Window* second = secondWindow();
    ASSERT_NE(nullptr, second);
    Room* shown = second->getRoom();
    ASSERT_NE(nullptr, shown);
    // A second, inactive room on the same monitor shows that the move covers rooms that are not on
    // display, too.
    Room* other = roomManager->createRoom(String(secondMonitor), String(L"Other"), String(), String(), true, false,
                                          false);
    ASSERT_NE(nullptr, other);
    ASSERT_EQ(1, shown->getSettings()->active);
    ASSERT_EQ(0, other->getSettings()->active);

    onlyFirstMonitor = true;
    windowManager->relayout();
    EXPECT_EQ(1, windowManager->getWindowCount());
    EXPECT_EQ(nullptr, secondWindow());
    // Both rooms are only reassigned by name: they end up inactive and without a window, and the
    // primary window goes on showing its own room.
    for (Room* room : {shown, other}) {
        EXPECT_STREQ(firstMonitor, room->getSettings()->windowName.getText());
        EXPECT_EQ(0, room->getSettings()->active);
        EXPECT_EQ(nullptr, room->getWindow());
    }
    EXPECT_NE(shown, firstWindow()->getRoom()) << "the primary window keeps its room";

    // The second monitor comes back with its room.
    supplyMonitors(false);
    // The relayout rewrote these settings, so they are put back by hand. The monitor list has to
    // hold the second monitor before createWindowForRoom, which fails for a room whose monitor is
    // missing.
    shown->getSettings()->windowName = secondMonitor;
    shown->getSettings()->active = 1;
    other->getSettings()->windowName = secondMonitor;
    EXPECT_TRUE(windowManager->createWindowForRoom(shown));
    ASSERT_NE(nullptr, secondWindow());
    EXPECT_NE(nullptr, secondWindow()->getSwapChain());
}

namespace {

std::vector<std::wstring> boxes;

// Answers at once, so no real dialog holds up the test run, and joins text, caption and type into
// one string.
int WINAPI recordBox(HWND, LPCWSTR text, LPCWSTR caption, UINT type)
{
    boxes.push_back(std::wstring(text) + L"|" + caption + L"|" + std::to_wstring(type));
    return IDOK;
}

} // namespace

TEST(WindowCreation, RoomOfAMissingMonitorGetsNoWindowAndOneMessage)
{
    Modal::MessageBoxFunction saved = Modal::messageBoxFunction;
    Modal::messageBoxFunction = recordBox;
    boxes.clear();
    Room room(String(L"missing.room"), 1);
    room.getSettings()->windowName = L"\\\\.\\DISPLAY9";
    // The shared manager already has windows, so the test compares counts before and after instead
    // of expecting a fixed number.
    const int windows = windowManager->getWindowCount();
    EXPECT_FALSE(windowManager->createWindowForRoom(&room));
    EXPECT_EQ(windows, windowManager->getWindowCount());
    EXPECT_EQ(nullptr, room.getWindow());
    ASSERT_EQ(1u, boxes.size());
    // Only the end of the record is compared, which leaves text and caption free. The leading bar
    // makes the whole type number count, so an added button flag would fail.
    const std::wstring information = L"|" + std::to_wstring(MB_ICONINFORMATION);
    EXPECT_EQ(information, boxes[0].substr(boxes[0].size() - information.size()));
    Modal::messageBoxFunction = saved;
}
