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
    bool canIdle = true;
    bool atRest = false;
    int saves = 0;
    int pauses = 0;
    std::vector<DWORD> sleeps;
    std::vector<DWORD> waits;
};
World world;

class Listener : public Standby::Interface
{
public:
    void onIdle() override { ++idle; }
    void onState2() override {}
    void onHidden() override { ++hidden; }
    int idle = 0;
    int hidden = 0;
};

class StandbyProbes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        world = World();
        Standby::probes.isCovered = [](Window*) { return world.covered; };
        Standby::probes.isHidden = [](Window*) { return false; };
        Standby::probes.cursorWindow = [](POINT& position) -> HWND {
            position = {0, 0};
            return nullptr;
        };
        Standby::probes.sleep = [](DWORD ms) { world.sleeps.push_back(ms); };
        Standby::probes.waitForMessage = [](DWORD ms) {
            world.waits.push_back(ms);
            Sleep(ms);
        };
        Standby::probes.windowCanIdle = [](Window*) { return world.canIdle; };
        Standby::probes.roomAtRest = [](Window*) { return world.atRest; };
        Standby::probes.saveAllRooms = [] { ++world.saves; };
        Standby::probes.pauseSounds = [] { ++world.pauses; };
        Standby::probes.cursorMoved = [](Window*) {};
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

    world.covered = false;
    EXPECT_EQ(0, stepAt(standby, 107)) << "visible again at the next fourth frame";
    EXPECT_EQ(Standby::active, standby.getState());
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

TEST_F(StandbyProbes, IdlingEndsWhenItIsNoLongerAllowed)
{
    Standby standby(nullptr, &listener);
    stepAt(standby, 15);
    ASSERT_EQ(Standby::idle, standby.getState());
    world.canIdle = false;
    EXPECT_EQ(0, stepAt(standby, 16));
    EXPECT_EQ(Standby::active, standby.getState());
}
