// Standby with its probes replaced: the wait table, hiding when covered, the rest check's
// saving, and the idle wait's handling of WM_QUIT.
#include "shell/Standby.h"

#include "core/Timer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct World
{
    bool covered = false;
    HWND foreground = nullptr;
    RECT foregroundRect = {0, 0, 0, 0};
    POINT cursor = {0, 0};
    int coverAsked = 0;
    int hiddenAsked = 0;
    int windowAtAsked = 0;
    int canIdleAsked = 0;
    bool canIdle = true;
    bool atRest = false;
    int saves = 0;
    int pauses = 0;
    std::vector<DWORD> sleeps;
    std::vector<DWORD> waits;
    // The handles each wait was given.
    std::vector<std::vector<HANDLE>> waitHandles;
    // Waits of at least this long end at once as if something arrived.
    DWORD arrivesAfter = INFINITE;
    // The clock standby reads; it stands still unless a test moves it.
    DWORD now = 1000000;
};
World world;

class Listener : public Standby::Interface
{
public:
    bool onIdle() override
    {
        ++idle;
        return keepsTime;
    }
    void onState2() override {}
    void onHidden() override { ++hidden; }
    int wakeHandles(HANDLE* out, int max) override
    {
        int n = 0;
        for (HANDLE h : handles)
            if (n < max)
                out[n++] = h;
        return n;
    }
    int idle = 0;
    int hidden = 0;
    bool keepsTime = false;
    std::vector<HANDLE> handles;
};

class StandbyProbes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = World();
        Standby::probes.isCovered = [](Window*) {
            ++world.coverAsked;
            return world.covered;
        };
        Standby::probes.isHidden = [](Window*) {
            ++world.hiddenAsked;
            return false;
        };
        Standby::probes.foreground = [](RECT& rect) {
            rect = world.foregroundRect;
            return world.foreground;
        };
        Standby::probes.cursorPosition = [](POINT& position) {
            position = world.cursor;
            return true;
        };
        Standby::probes.windowAt = [](POINT) -> HWND {
            ++world.windowAtAsked;
            return nullptr;
        };
        Standby::probes.sleep = [](DWORD ms) { world.sleeps.push_back(ms); };
        Standby::probes.waitForMessage = [](DWORD ms, const HANDLE* handles, DWORD count) {
            world.waits.push_back(ms);
            world.waitHandles.emplace_back(handles, handles + count);
            if (ms >= world.arrivesAfter)
                return true;
            Sleep(ms);
            return false;
        };
        Standby::probes.windowCanIdle = [](Window*) {
            ++world.canIdleAsked;
            return world.canIdle;
        };
        Standby::probes.roomAtRest = [](Window*) { return world.atRest; };
        Standby::probes.saveAllRooms = [] { ++world.saves; };
        Standby::probes.pauseSounds = [] { ++world.pauses; };
        Standby::probes.cursorMoved = [](Window*) {};
        Standby::probes.clock = [] { return world.now; };
        frame = Timer::frameCounter.load();
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void TearDown() override
    {
        Standby::probes = Standby::systemProbes;
        Timer::frameCounter.store(frame);
    }
    // Runs standby's step at frame counter value n.
    int stepAt(Standby& standby, int n)
    {
        Timer::frameCounter.store(n);
        return standby.step();
    }

    Listener listener;
    int frame = 0;
};

} // namespace

TEST(StandbyWaits, TableForOneAndSeveralWindows)
{
    const struct {
        int windows;
        bool anyActive;
        Standby::Waits waits;
    } cases[] = {
        {1, false, {100, 75, 75, 30, 300}}, {1, true, {100, 75, 75, 30, 300}}, {0, true, {100, 75, 75, 30, 300}},
        {2, false, {50, 37, 37, 15, 150}},  {2, true, {5, 3, 3, 1, 15}},       {3, true, {3, 2, 2, 1, 10}},
    };
    for (const auto& c : cases) {
        const Standby::Waits w = Standby::chooseWaits(c.windows, c.anyActive);
        EXPECT_EQ(c.waits.idleWait, w.idleWait) << c.windows << c.anyActive;
        EXPECT_EQ(c.waits.cursorMotionWait, w.cursorMotionWait) << c.windows << c.anyActive;
        EXPECT_EQ(c.waits.shortWait, w.shortWait) << c.windows << c.anyActive;
        EXPECT_EQ(c.waits.hiddenSleep, w.hiddenSleep) << c.windows << c.anyActive;
        EXPECT_EQ(c.waits.coveredSleep, w.coveredSleep) << c.windows << c.anyActive;
    }
}

TEST_F(StandbyProbes, CoveredWindowHidesWithinFourFramesAndSleeps300)
{
    Standby standby(nullptr, &listener);
    world.covered = true;
    int frames = 0;
    for (int n = 100; n < 104 && standby.getState() != Standby::hidden; ++n, ++frames)
        stepAt(standby, n);
    EXPECT_EQ(Standby::hidden, standby.getState());
    EXPECT_LE(frames, 4);
    EXPECT_EQ(1, world.pauses);
    EXPECT_TRUE(standby.skipFrame());
    EXPECT_EQ(1, stepAt(standby, 104));
    EXPECT_EQ(std::vector<DWORD>({300}), world.sleeps);
    EXPECT_EQ(1, listener.hidden);

    // Uncovered: another window comes to the front.
    world.covered = false;
    world.foreground = HWND(0x1234);
    EXPECT_EQ(0, stepAt(standby, 107)) << "visible again at the next fourth frame";
    EXPECT_EQ(Standby::active, standby.getState());
}

// The cover and maximised answers cost a walk over every window: they are asked again at once
// when the foreground window or its rectangle changed, and otherwise only now and then.
TEST_F(StandbyProbes, CoverIsAskedAgainWhenTheForegroundChangesElseOnlyNowAndThen)
{
    Standby standby(nullptr, &listener);
    world.canIdle = false;
    stepAt(standby, 3);
    ASSERT_EQ(1, world.coverAsked);
    ASSERT_EQ(1, world.hiddenAsked);
    for (int n = 7; n < 3 + 4 * Standby::coverRecheck; n += 4)
        stepAt(standby, n);
    EXPECT_EQ(1, world.coverAsked) << "nothing changed";
    stepAt(standby, 3 + 4 * Standby::coverRecheck);
    EXPECT_EQ(2, world.coverAsked) << "asked again now and then";
    EXPECT_EQ(2, world.hiddenAsked);

    struct Change
    {
        const char* what;
        HWND foreground;
        RECT rect;
    };
    const Change changes[] = {
        {"another window in front", HWND(0x10), {0, 0, 0, 0}},
        {"the front window maximised", HWND(0x10), {0, 0, 1280, 1024}},
        {"the front window moved", HWND(0x10), {5, 0, 1285, 1024}},
    };
    int frame = 7 + 4 * Standby::coverRecheck;
    for (const Change& c : changes) {
        world.foreground = c.foreground;
        world.foregroundRect = c.rect;
        const int asked = world.coverAsked;
        stepAt(standby, frame);
        EXPECT_EQ(asked + 1, world.coverAsked) << c.what;
        frame += 4;
        stepAt(standby, frame);
        EXPECT_EQ(asked + 1, world.coverAsked) << c.what << ", then nothing changed";
        frame += 4;
    }
}

// A resting wake reads the cursor's position; which window is under it is asked only after
// the cursor moved.
TEST_F(StandbyProbes, TheWindowUnderTheCursorIsAskedOnlyAfterTheCursorMoved)
{
    Standby standby(nullptr, &listener);
    world.atRest = true;
    stepAt(standby, 15);
    ASSERT_EQ(Standby::idle, standby.getState());
    world.cursor = {40, 50};
    stepAt(standby, 16);
    EXPECT_EQ(1, world.windowAtAsked);
    stepAt(standby, 17);
    stepAt(standby, 18);
    EXPECT_EQ(1, world.windowAtAsked) << "the cursor stood still";
    EXPECT_EQ(40, standby.getCursorPosition().x);
    world.cursor = {41, 50};
    stepAt(standby, 20);
    EXPECT_EQ(2, world.windowAtAsked);
    EXPECT_EQ(41, standby.getCursorPosition().x);
}

TEST_F(StandbyProbes, ComingToRestSavesTheRoomsOnce)
{
    Standby standby(nullptr, &listener);
    world.canIdle = false;
    stepAt(standby, 15);
    EXPECT_EQ(0, world.saves);
    world.atRest = true;
    stepAt(standby, 31);
    stepAt(standby, 47);
    EXPECT_EQ(1, world.saves);
    world.atRest = false;
    stepAt(standby, 63);
    world.atRest = true;
    stepAt(standby, 79);
    EXPECT_EQ(2, world.saves);
}

TEST_F(StandbyProbes, RestingWindowIdlesAndDrawsOnlyOnRequest)
{
    Standby standby(nullptr, &listener);
    world.atRest = true;
    stepAt(standby, 15);
    EXPECT_EQ(Standby::idle, standby.getState());
    EXPECT_EQ(1, stepAt(standby, 16));
    EXPECT_EQ(1, listener.idle);
    ASSERT_FALSE(world.waits.empty());
    EXPECT_LE(world.waits.front(), 100u) << "one wait of the idle time";
    EXPECT_GE(world.waits.front(), 90u) << "one wait of the idle time";
    EXPECT_TRUE(standby.skipFrame());
    standby.requestFrame();
    EXPECT_FALSE(standby.skipFrame());
    EXPECT_TRUE(standby.skipFrame());
    standby.wake();
    EXPECT_EQ(Standby::active, standby.getState());
}

// The rest check runs at every sixteenth frame, and also at the next frame once a quarter of a
// second passed since the last one: with slow frames a window comes to rest as soon as with
// fast ones, and a change of rest state is saved as soon.
TEST_F(StandbyProbes, SlowFramesAreCheckedForRestByTheClock)
{
    const struct
    {
        const char* what;
        DWORD frameMs;
        int idleAtFrame;
    } cases[] = {
        {"fast frames wait for the sixteenth", 10, 15},
        {"frames of 100 ms: the third", 100, 3},
        {"frames of 400 ms: the first", 400, 1},
    };
    for (const auto& c : cases) {
        world = World();
        world.atRest = true;
        Standby standby(nullptr, &listener);
        int idleAt = -1;
        for (int n = 1; n <= 15 && idleAt < 0; ++n) {
            world.now += c.frameMs;
            stepAt(standby, n);
            if (standby.getState() == Standby::idle)
                idleAt = n;
        }
        EXPECT_EQ(c.idleAtFrame, idleAt) << c.what;
        EXPECT_EQ(1, world.saves) << c.what << ": the rest saved once";
    }

    // A window that cannot idle is checked no more often than the clock allows.
    world = World();
    world.canIdle = false;
    Standby standby(nullptr, &listener);
    for (int n = 1; n <= 10; ++n) {
        world.now += 100;
        stepAt(standby, n);
    }
    EXPECT_EQ(Standby::active, standby.getState());
    EXPECT_EQ(3, world.canIdleAsked) << "at 300, 600 and 900 ms";
}

TEST_F(StandbyProbes, QuitWhileIdleEndsTheWaitAndIsPostedAgain)
{
    Standby standby(nullptr, &listener);
    stepAt(standby, 15);
    ASSERT_EQ(Standby::idle, standby.getState());
    PostQuitMessage(0);
    EXPECT_EQ(0, stepAt(standby, 16));
    EXPECT_EQ(Standby::active, standby.getState());
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(UINT(WM_QUIT), message.message);
}

// What keeps a window awake (a grab, a moving object, an open menu) starts with a message:
// a resting window asks again only after one was dispatched.
TEST_F(StandbyProbes, IdlingEndsWhenAMessageMadeItNoLongerAllowed)
{
    Standby standby(nullptr, &listener);
    stepAt(standby, 15);
    ASSERT_EQ(Standby::idle, standby.getState());
    const int asked = world.canIdleAsked;
    EXPECT_EQ(1, stepAt(standby, 16));
    EXPECT_EQ(1, stepAt(standby, 17));
    EXPECT_EQ(asked, world.canIdleAsked) << "no message, no new question";

    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 7, 0, 0);
    EXPECT_EQ(1, stepAt(standby, 18));
    EXPECT_EQ(asked + 1, world.canIdleAsked);
    EXPECT_EQ(Standby::idle, standby.getState());

    world.canIdle = false;
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 7, 0, 0);
    EXPECT_EQ(0, stepAt(standby, 19));
    EXPECT_EQ(Standby::active, standby.getState());
}

namespace {

// The waits of n resting passes after the window came to rest at frame 15.
std::vector<DWORD> restingWaits(Standby& standby, int passes, int (*step)(Standby&, int))
{
    world.waits.clear();
    for (int n = 16; n < 16 + passes; ++n)
        step(standby, n);
    return world.waits;
}

} // namespace

// A window that rests still waits the long rest wait after a few passes; a short wait asked
// for or something keeping time brings back the idle pace.
TEST_F(StandbyProbes, AStillWindowRestsLongerUntilSomethingAsksForThePace)
{
    auto step = [](Standby& s, int n) {
        Timer::frameCounter.store(n);
        return s.step();
    };
    world.atRest = true;
    // Waits past the idle pace (the rest, less what pumping took) end at once here.
    world.arrivesAfter = 500;
    const DWORD idle = 100, rest = DWORD(Standby::restWait);
    auto isRest = [&](DWORD w) { return w > world.arrivesAfter && w <= rest; };
    {
        Standby standby(nullptr, &listener);
        stepAt(standby, 15);
        ASSERT_EQ(Standby::idle, standby.getState());
        std::vector<DWORD> waits = restingWaits(standby, 5, step);
        ASSERT_EQ(5u, waits.size());
        for (int i = 0; i < Standby::restAfterPasses; ++i)
            EXPECT_GE(idle, waits[size_t(i)]) << "pass " << i;
        EXPECT_TRUE(isRest(waits[size_t(Standby::restAfterPasses)])) << waits[size_t(Standby::restAfterPasses)];
        EXPECT_TRUE(isRest(waits.back())) << waits.back();

        // A glow's pulse asks for a short wait: that pace, then the rest again.
        standby.requestShortWait();
        world.waits.clear();
        stepAt(standby, 30);
        ASSERT_EQ(1u, world.waits.size());
        EXPECT_GE(75u, world.waits[0]) << "a short wait asked for";
        waits = restingWaits(standby, 4, step);
        EXPECT_GE(idle, waits[0]);
        EXPECT_TRUE(isRest(waits.back())) << waits.back();
    }
    {
        // A clock in the room keeps time on the resting passes.
        listener.keepsTime = true;
        Standby standby(nullptr, &listener);
        stepAt(standby, 15);
        const std::vector<DWORD> waits = restingWaits(standby, 6, step);
        for (DWORD w : waits)
            EXPECT_GE(idle, w);
    }
}

// The long rest ends as soon as something arrives (a changed folder, an arrived picture, a
// message): the pass goes on at once instead of waiting the rest of the time; the listener's
// handles are waited on.
TEST_F(StandbyProbes, AnArrivalEndsTheRestAtOnce)
{
    HANDLE changed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(nullptr, changed);
    listener.handles = {changed};
    world.atRest = true;
    Standby standby(nullptr, &listener);
    stepAt(standby, 15);
    for (int n = 16; n < 16 + Standby::restAfterPasses; ++n)
        stepAt(standby, n);
    // The system's wait itself, with the folder's event signalled.
    SetEvent(changed);
    Standby::probes.waitForMessage = [](DWORD ms, const HANDLE* handles, DWORD count) {
        world.waits.push_back(ms);
        world.waitHandles.emplace_back(handles, handles + count);
        return Standby::systemProbes.waitForMessage(ms, handles, count);
    };
    world.waits.clear();
    world.waitHandles.clear();
    const int idleBefore = listener.idle;
    EXPECT_EQ(1, stepAt(standby, 16 + Standby::restAfterPasses));
    ASSERT_EQ(1u, world.waits.size()) << "one wait, ended by the event";
    EXPECT_LE(world.waits[0], DWORD(Standby::restWait));
    EXPECT_GT(world.waits[0], 500u) << "the rest, not the idle pace";
    EXPECT_EQ(std::vector<HANDLE>({changed}), world.waitHandles[0]);
    EXPECT_EQ(idleBefore + 1, listener.idle) << "the resting pass ran (it reads the folder)";
    EXPECT_EQ(Standby::idle, standby.getState());
    CloseHandle(changed);
}
