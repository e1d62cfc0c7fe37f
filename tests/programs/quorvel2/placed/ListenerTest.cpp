// Pin, task and fixation on bodies of the window's physics at the 1/35 s step.
#include "PlacedFixture.h"

#include "decorations/DecoListeners.h"
#include "decorations/FunctionManager.h"
#include "scene/Physics.h"
#include "scene/PhysicsKit.h"
#include "scene/PhysicsSpring.h"

#include <cmath>

namespace {

typedef FunctionManager::PinListener Pin;
typedef FunctionManager::TaskListener Task;
typedef FunctionManager::FixationListener Fixation;

// Reads the position from the physics body, not from the decoration's matrix, so the tests see
// what the simulation did. The decoration needs a body.
vec3d bodyPosition(Decoration* decoration)
{
    return decoration->getBody()->getTransformRef().getRow(4);
}

} // namespace

TEST(PinSides, StoredFlagsGiveTheWallAndWriteBackTheSameFlags)
{
    struct Case {
        int32_t flags;
        int side;
    };
    // Every row has 0x200. Together with it, 0x800 selects the walls 0 and 1 and 0x1000 the walls
    // 2 and 3; adding 0x2000 gives the lower number of the pair, so 0x200 | 0x1000 is 3 and with
    // 0x2000 it is 2. Without 0x800 or 0x1000 no wall is named and the answer is 7.
    const Case cases[] = {
        {0x200 | 0x1000 | 0x2000, 2}, {0x200 | 0x1000, 3}, {0x200 | 0x800, 1},
        {0x200 | 0x800 | 0x2000, 0},  {0x200, 7},          {0x200 | 0x2000, 7},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.side, FunctionManager::pinSideFromFlags(c.flags)) << std::hex << c.flags;
    // A pin of each wall writes flags that read back as its side.
    for (int side : {0, 1, 2, 3}) {
        // Built on null pointers, the pin has nothing but its side to write the flags from.
        Pin pin(nullptr, nullptr, side);
        BaseEntityData record;
        pin.writeData(record);
        EXPECT_TRUE(record.flags & 0x200);
        EXPECT_EQ(side, FunctionManager::pinSideFromFlags(record.flags)) << side;
    }
}

// Two equal pictures start at the same height by the same wall, 2 apart in y. Only one is pinned,
// so the other shows what gravity does without a pin.
TEST_F(PlacedTest, APinHoldsThePictureOnTheWallWhileAnUnpinnedOneFalls)
{
    DecoManager::Package* file = package(L"DefFile", DecoManager::categorySysFile);
    ASSERT_NE(nullptr, file);
    const bbox3d& box = roomBox();
    BaseEntityData stored;
    stored.matrix.setRotationX(-90.0f);
    stored.matrix.m41 = box.max.x - 0.4f;
    stored.matrix.m42 = 0.0f;
    stored.matrix.m43 = 5.0f;
    Decoration* pinned = place(file, 4, &stored);
    stored.matrix.m42 = 2.0f;
    Decoration* loose = place(file, 4, &stored);
    ASSERT_NE(nullptr, pinned);
    ASSERT_NE(nullptr, loose);

    // No wall is passed, so the side has to follow from the place: 0.4 from the wall at +x gives
    // side 0.
    pinned->pin(nullptr);
    Pin* pin = pinned->getFunctions().getPin();
    ASSERT_NE(nullptr, pin);
    EXPECT_TRUE(pin->isActive());
    EXPECT_EQ(0, pin->getSide());
    // As z points down, above means less: an object at z 5 has its anchor at 4.06.
    EXPECT_NEAR(pinned->worldMatrix.m43 - 0.94f, pin->getAnchor().z, 1e-4f) << "0.94 above the object";

    // At the 1/35 s step these are 3 seconds, time for the loose picture to drop.
    run(105);
    const vec3d held = bodyPosition(pinned), fell = bodyPosition(loose);
    // The picture may swing, but it has to hang about 0.94 below its anchor, give or take 0.6.
    EXPECT_LT(std::fabs(held.z - pin->getAnchor().z - 0.94f), 0.6f) << held.z;
    EXPECT_LT(held.z, 6.5f);
    EXPECT_GT(fell.z, held.z + 0.5f) << "the unpinned picture fell to the floor";
    EXPECT_GT(held.x, box.max.x - 1.0f);

    BaseEntityData record;
    pinned->writeData(record);
    EXPECT_EQ(0, FunctionManager::pinSideFromFlags(record.flags));
    pinned->deletePin();
    EXPECT_EQ(nullptr, pinned->getFunctions().getPin());
}

// The loop below drives only the object's function manager and never steps the physics, so the
// whole motion of the body comes from the task. The task also takes the fixation away at its start
// and puts it back when it ends.
TEST_F(PlacedTest, ATaskFollowsTheEasedCurveToItsTargetAndGivesTheFixationBack)
{
    Decoration* decoration = place(package(L"ModernLamp", DecoManager::categoryRoomLight), 5);
    ASSERT_NE(nullptr, decoration);
    // Two seconds let the lamp settle, since an object not standing on the floor cannot be fixed.
    run(70);
    decoration->toggleFixation();
    ASSERT_NE(nullptr, decoration->getFunctions().getFixation()) << "resting upright on the floor";

    const vec3d start = bodyPosition(decoration);
    // A floor point, as the raster's cells give them.
    const vec3d target(start.x + 2.0f, start.y - 1.0f, roomBox().max.z);
    decoration->getFunctions().startTask(1, target, vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f), 2.0f,
                                         nullptr);
    Task* task = decoration->getFunctions().getTask();
    ASSERT_NE(nullptr, task);
    EXPECT_FLOAT_EQ(Task::maxScale, task->getTargetScale());
    EXPECT_EQ(nullptr, decoration->getFunctions().getFixation()) << "taken away during the move";
    // Read now, because the task is gone once the move is over. The pose is the task's own and
    // need not equal the floor point passed in.
    const vec3d end = task->getTargetPose().getRow(4);

    // Ease: slow at both ends, half-way at half the time.
    EXPECT_FLOAT_EQ(0.0f, Task::ease(0.0f));
    EXPECT_NEAR(0.5f, Task::ease(0.5f), 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, Task::ease(1.0f));
    EXPECT_LT(Task::ease(0.1f), 0.1f);

    int frames = 0;
    float halfWay = 0.0f;
    // The limit is about twice the expected 41, so a task that never ended would fail the count
    // below instead of hanging the test.
    while (decoration->getFunctions().getTask() && frames < 80) {
        decoration->getFunctions().update();
        ++frames;
        // Near the middle of the 40 steps the eased way is about one half. fmax keeps the division
        // valid if end and start should coincide.
        if (frames == 21)
            halfWay = vec3d::distance(bodyPosition(decoration), start) /
                      std::fmax(vec3d::distance(end, start), 1e-6f);
    }
    EXPECT_NEAR(41, frames, 1) << "40 steps of 0.025 and the final one";
    EXPECT_NEAR(0.5f, halfWay, 0.2f);
    const vec3d arrived = bodyPosition(decoration);
    EXPECT_NEAR(end.x, arrived.x, 1e-3f);
    EXPECT_NEAR(end.y, arrived.y, 1e-3f);
    EXPECT_FLOAT_EQ(Task::maxScale, decoration->getScale());
    EXPECT_NE(nullptr, decoration->getFunctions().getFixation()) << "given back at the end";
}

TEST_F(PlacedTest, FixationSpringsRestInPlaceAndPullWhenKnocked)
{
    Decoration* decoration = place(package(L"ModernLamp", DecoManager::categoryRoomLight), 5);
    ASSERT_NE(nullptr, decoration);
    run(70);
    // Kept because the fixation sets the damping to 0.1 and has to put this value back when it is
    // removed.
    const float damping = decoration->getBody()->getAngularDamping();
    decoration->toggleFixation();
    Fixation* fixation = decoration->getFunctions().getFixation();
    ASSERT_NE(nullptr, fixation);
    EXPECT_TRUE(fixation->isFixed());
    EXPECT_FLOAT_EQ(0.1f, decoration->getBody()->getAngularDamping());
    BaseEntityData record;
    decoration->writeData(record);
    EXPECT_TRUE(record.flags & 0x100);

    run(1);
    EXPECT_TRUE(fixation->areSpringsOff()) << "in place from the first step";
    const vec3d home = bodyPosition(decoration);
    // In three steps of 1/35 s a speed of 3 carries the body about 0.26 at most, which has to be
    // enough to switch the springs on again.
    decoration->getBody()->setVelocity(vec3d(3.0f, 0.0f, 0.0f));
    run(3);
    EXPECT_FALSE(fixation->areSpringsOff()) << "knocked away";
    // Four seconds for the springs to bring it back within 0.1 of its place.
    run(140);
    const vec3d back = bodyPosition(decoration);
    EXPECT_LT(std::fabs(back.x - home.x), 0.1f) << back.x << " " << home.x;

    decoration->toggleFixation();
    EXPECT_EQ(nullptr, decoration->getFunctions().getFixation());
    EXPECT_FLOAT_EQ(damping, decoration->getBody()->getAngularDamping());
}

// The object is placed well above the floor and no step is run, so it cannot have landed.
// toggleFixation then has to leave it without a fixation.
TEST_F(PlacedTest, AnObjectNotStandingOnTheFloorCannotBeFixed)
{
    BaseEntityData stored;
    stored.matrix.m43 = 4.0f;
    Decoration* decoration = place(package(L"DefFile", DecoManager::categorySysFile), 4, &stored);
    ASSERT_NE(nullptr, decoration);
    EXPECT_FALSE(Fixation::canFix(decoration));
    decoration->toggleFixation();
    EXPECT_EQ(nullptr, decoration->getFunctions().getFixation());
}
