// The window manager's notification slot: one decoration's functions hear refresh once, at the
// deferred step of the next frame; a later request replaces an earlier one, null clears it,
// and a decoration that goes leaves the slot.
#include "InstancesFixture.h"

#include "functions/FunctionHost.h"
#include "shell/WindowManager.h"

namespace {

// Counts the refreshes its decoration hands on.
class Listener : public FuncInstInterface
{
public:
    // The counter is kept by reference, so it has to outlive the listener; here it is an element
    // of the fixture's heard array.
    explicit Listener(int& counter) : heard(counter) {}
    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}
    void refresh() override { ++heard; }

    int& heard;
};

// Two decorations of one package stand side by side, each with its own listener, so a test can
// tell which of them was refreshed.
class Notifications : public InstancesTest
{
protected:
    void SetUp() override
    {
        InstancesTest::SetUp();
        // A skip in the base class only returns from the base's own function, so it is asked for
        // again before a package is used.
        if (IsSkipped())
            return;
        DecoManager::Package* box = package(L"ClassicBasket", DecoManager::categorySysRecycleBin);
        ASSERT_NE(nullptr, box);
        for (int i = 0; i < 2; ++i) {
            decorations[i] = standing(box, vec3d(float(i), 0.0f, 4.0f), 0.0f, nullptr);
            ASSERT_NE(nullptr, decorations[i]);
            decorations[i]->getFunctions().add(0x40000000, new Listener(heard[i]));
        }
        saved = windowManager;
        // Requests go in through FunctionHost::instance while the tests step manager directly; the
        // global has to point at it so that both mean the same slot.
        windowManager = &manager;
    }
    void TearDown() override
    {
        // The global goes back before the manager, a member of this fixture, is destroyed.
        windowManager = saved;
        InstancesTest::TearDown();
    }

    WindowManager manager;
    WindowManager* saved = nullptr;
    Decoration* decorations[2] = {};
    int heard[2] = {0, 0};
};

} // namespace

TEST_F(Notifications, ARequestIsHeardOnceAtTheNextDeferredStep)
{
    FunctionHost::instance->requestNotify(decorations[0]);
    EXPECT_EQ(0, heard[0]) << "not while the frame that asked runs";
    manager.processDeferred();
    EXPECT_EQ(1, heard[0]);
    EXPECT_EQ(0, heard[1]);
    // With no new request in between, a second step must find the slot empty.
    manager.processDeferred();
    EXPECT_EQ(1, heard[0]) << "once";
}

TEST_F(Notifications, TheSlotHoldsOneRequestAndNullClearsIt)
{
    FunctionHost::instance->requestNotify(decorations[0]);
    FunctionHost::instance->requestNotify(decorations[1]);
    manager.processDeferred();
    EXPECT_EQ(0, heard[0]) << "the second request replaced the first";
    EXPECT_EQ(1, heard[1]);

    FunctionHost::instance->requestNotify(decorations[0]);
    FunctionHost::instance->requestNotify(nullptr);
    manager.processDeferred();
    EXPECT_EQ(0, heard[0]);
    // Still the 1 from the first half: the counters are not reset between the two halves.
    EXPECT_EQ(1, heard[1]);
}

TEST_F(Notifications, ADecorationThatGoesLeavesTheSlot)
{
    FunctionHost::instance->requestNotify(decorations[1]);
    // Forgetting a decoration compares it with the one waiting, so decorations[0] cannot remove
    // the request of decorations[1].
    FunctionHost::instance->forgetNotify(decorations[0]);
    EXPECT_EQ(decorations[1], manager.getNotifyRequest()) << "another decoration keeps it";
    FunctionHost::instance->forgetNotify(decorations[1]);
    EXPECT_EQ(nullptr, manager.getNotifyRequest());
    manager.processDeferred();
    EXPECT_EQ(0, heard[1]);
}
