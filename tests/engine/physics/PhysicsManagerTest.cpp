/*
 * Drives the physics manager through its life: init by the scene helper, time steps, bodies and
 * animated bodies taken from limited supplies, and shutdown. A measured frame time is first
 * limited against the previous step, then three times the result is simulated in equal sub-steps,
 * on the calling thread or on a worker. Bodies and records may outlive the simulator, so several
 * tests release things late or use a manager that was never initialized.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "PhysicsScene.h"
#include "scene/PhysicsKit.h"

namespace {

struct StepCase {
    float measured;
    float previous;
    float expected;
};

class TimeStepRule : public ::testing::TestWithParam<StepCase> {};

TEST_P(TimeStepRule, LimitsTheMeasuredFrameTime)
{
    const StepCase& c = GetParam();
    EXPECT_FLOAT_EQ(EntityManager::PhysicsManager::limitTimeStep(c.measured, c.previous), c.expected);
}

// The measured time is raised to at least 0.015, kept within 12 percent of the previous step and
// cut at maxTimeStep. A previous step of 0 sets no band: 0.5 after 0 goes straight to the bound,
// not to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, TimeStepRule,
    ::testing::Values(StepCase{0.005f, 0.015f, 0.015f},           // short frame: raised to 0.015
                      StepCase{0.100f, 0.016f, 0.016f * 1.12f},   // stall: +12 %
                      StepCase{0.016f, 0.030f, 0.030f * 0.88f},   // sudden speed-up: -12 %
                      StepCase{0.020f, 0.019f, 0.020f},           // within the band
                      StepCase{0.001f, 0.0f, 0.015f},
                      // Long frames catch up at most the bound, whatever came before.
                      StepCase{0.500f, 0.0f, EntityManager::PhysicsManager::maxTimeStep},
                      StepCase{0.044f, 0.040f, EntityManager::PhysicsManager::maxTimeStep},
                      StepCase{5.000f, 2.000f, EntityManager::PhysicsManager::maxTimeStep}));

TEST(PhysicsManager, AdvancesThreeTimesTheStepInSubStepsOfAtMostAThirtieth)
{
    PhysicsScene s;
    s.manager.previousTimeStep = 0.015f;
    // The step is raised to 0.015 and tripled to 0.045 s. One sub-step would exceed 1/30 s, so
    // there are two of 0.0225 s.
    s.manager.stepBy(0.005f);
    EXPECT_FLOAT_EQ(s.manager.getTimeStep(), 0.015f);
    // 45 ms: two equal sub-steps, each below 1/30 s.
    EXPECT_EQ(s.manager.getSimulator()->lastSubSteps(), 2);
    s.manager.previousTimeStep = 1.0f / 30.0f;
    // Three times 1/30 is 0.1 s, which fits exactly three sub-steps of 1/30 s; rounding must not
    // add a fourth.
    s.manager.stepBy(1.0f / 30.0f);
    EXPECT_EQ(s.manager.getSimulator()->lastSubSteps(), 3);
}

TEST(PhysicsManager, VeryLongFramesRunAtMostTheBoundOfSubSteps)
{
    PhysicsScene s;
    // A previous step from before the bound (a stall carried over) and frames of seconds.
    s.manager.previousTimeStep = 3.0f;
    for (float frame : {10.0f, 2.0f, 60.0f}) {
        s.manager.stepBy(frame);
        EXPECT_FLOAT_EQ(s.manager.getTimeStep(), EntityManager::PhysicsManager::maxTimeStep);
        EXPECT_LE(s.manager.getSimulator()->lastSubSteps(), EntityManager::PhysicsManager::maxSubSteps);
        // A long frame is shortened, not skipped.
        EXPECT_GE(s.manager.getSimulator()->lastSubSteps(), 1);
    }
}

TEST(PhysicsManager, StepWhilePausedLeavesTimeAndCountersAlone)
{
    PhysicsScene s;
    s.manager.paused = 1;
    int64_t last = s.manager.lastCounter;
    s.manager.step();
    s.manager.stepBy(0.5f);
    EXPECT_EQ(s.manager.lastCounter, last);
    EXPECT_FLOAT_EQ(s.manager.getPreviousTimeStep(), 0.03f);
    s.manager.paused = 0;
    s.manager.stepBy(0.5f);
    // The band starts from the initial 0.03, so the result is 0.0336. Had the paused call counted,
    // the previous step would already be higher and so would this one.
    EXPECT_FLOAT_EQ(s.manager.getTimeStep(), 0.03f * 1.12f);
}

TEST(PhysicsManager, InitSetsGravityDownYAndTheWindowsTurnItAlongZ)
{
    PhysicsScene s;
    vec3d g = s.manager.getSimulator()->getGravity();
    EXPECT_FLOAT_EQ(g.y, -9.81f);
    s.manager.setGravity(vec3d(0.0f, 0.0f, 9.81f));
    g = s.manager.getSimulator()->getGravity();
    EXPECT_FLOAT_EQ(g.z, 9.81f);
    EXPECT_FLOAT_EQ(g.y, 0.0f);
}

TEST(PhysicsManager, WithoutSimulatorEverythingIsANoOp)
{
    EntityManager scene(nullptr);
    // init() is not called, so there is no simulator for the calls below to reach.
    EntityManager::PhysicsManager manager(&scene);
    manager.step();
    manager.setMaterial(0, 1.0f, 1.0f);
    manager.setGravity(vec3d(0, 0, 1));
    EntityManager::Physics component(nullptr, &manager, 1.0f);
    EXPECT_FALSE(component.hasBody());
    component.setVelocity(vec3d(1, 0, 0));
    EXPECT_EQ(manager.createAnimatedBody(nullptr).body, nullptr);
    manager.shutdown();
}

TEST(PhysicsManager, BodiesBeyondTheBudgetGetNoKitBody)
{
    // Four bodies are allowed. The fifth component is still constructed, only without a kit body,
    // so callers have to ask hasBody().
    PhysicsScene s(4, 4);
    std::vector<EntityManager::Physics*> made;
    for (int i = 0; i < 5; ++i)
        made.push_back(new EntityManager::Physics(nullptr, &s.manager, 1.0f));
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(made[i]->hasBody()) << i;
    EXPECT_FALSE(made[4]->hasBody());
    EXPECT_EQ(s.manager.getRigidBodiesLeft(), 0);
    // A freed body goes back into the budget.
    delete made[0];
    EntityManager::Physics again(nullptr, &s.manager, 1.0f);
    EXPECT_TRUE(again.hasBody());
    // Three of these four hold a body. The last one never got any, so deleting it must not raise
    // the budget: 4 less the one held by "again" leaves 3.
    for (int i = 1; i < 5; ++i)
        delete made[i];
    EXPECT_EQ(s.manager.getRigidBodiesLeft(), 3); // "again" still holds one
}

TEST(PhysicsManager, AnimatedPoolGivesOutSixteenAndTakesThemBack)
{
    PhysicsScene s;
    std::vector<EntityManager::PhysicsManager::AnimatedBody> records;
    // Pool bodies are handed out inactive; whoever takes one has to activate it.
    for (int i = 0; i < 16; ++i) {
        records.push_back(s.manager.createAnimatedBody(nullptr));
        ASSERT_NE(records.back().body, nullptr) << i;
        EXPECT_EQ(records.back().body->kind(), PhysicsKit::Animated);
        EXPECT_FALSE(records.back().body->isActive());
    }
    // An exhausted pool answers with a record whose body is null.
    EXPECT_EQ(s.manager.createAnimatedBody(nullptr).body, nullptr);
    PhysicsKit::Body* last = records.back().body;
    // Releasing also clears the record's pointer, so the caller cannot go on using a body that may
    // be handed out again, as the next call does.
    s.manager.releaseAnimatedBody(records.back());
    EXPECT_EQ(records.back().body, nullptr);
    EXPECT_EQ(s.manager.createAnimatedBody(nullptr).body, last);
}

TEST(PhysicsManager, AnimatedBodyTakesTheCollisionBodysGeometries)
{
    PhysicsScene s;
    EntityManager::CollisionBody wall;
    wall.addGeometry(nullptr, nullptr)->element->setBox(vec3d(), vec3d(), vec3d(100, 100, 1));
    EntityManager::PhysicsManager::AnimatedBody record = s.manager.createAnimatedBody(&wall);
    ASSERT_NE(record.body, nullptr);
    EXPECT_EQ(wall.animatedBody, record.body);
    ASSERT_EQ(record.body->geometryCount(), 1);
    EXPECT_FLOAT_EQ(record.body->getGeometry(0)->getBoxSize().x, 100.0f);
    // The wall still refers to the pooled body, so it is detached before that body goes back.
    wall.detach();
    s.manager.releaseAnimatedBody(record);
}

// Gives shutdown() the signature that CreateThread expects.
DWORD WINAPI shutDownManager(void* manager)
{
    static_cast<EntityManager::PhysicsManager*>(manager)->shutdown();
    return 0;
}

TEST(PhysicsManager, ThreadedWorkerAdvancesTheBodiesAndEndsOnShutdown)
{
    PhysicsScene s;
    PhysicsScene::addFloor(0.0f, 20.0f);
    PhysicsScene::Thing& box = s.add(0, vec3d(1.0f, 1.0f, 1.0f), vec3d(0.0f, 10.0f, 0.0f));
    // The worker is switched on by hand, flag first and then the thread; from here on stepBy()
    // hands its step over.
    s.manager.threaded = 1;
    ASSERT_TRUE(s.manager.worker.start(0));
    for (int i = 0; i < 10; ++i) {
        // Waits until the previous step is done before the next is handed over, so the two threads
        // do not work on the bodies at once.
        s.manager.waitForStep();
        s.manager.stepBy(1.0f / 35.0f);
    }
    s.manager.waitForStep();
    s.manager.stepBy(1.0f / 35.0f);
    // Each step simulates 3/35 s. Ten of them are about 0.86 s of free fall, some 3.6 units, so
    // 9.0 leaves ample room and the floor is not reached.
    EXPECT_LT(box.position().y, 9.0f); // the worker's steps moved the falling box

    // The worker now waits for the next hand-over; the shut-down must end it. Run on another
    // thread, so that a hang is reported instead of blocking the test program.
    HANDLE shutter = CreateThread(nullptr, 0, shutDownManager, &s.manager, 0, nullptr);
    ASSERT_NE(shutter, nullptr);
    if (WaitForSingleObject(shutter, 20000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "shutdown did not end the worker";
        // TerminateProcess() skips the runtime's clean-up, which would lose buffered output, so
        // the failure is flushed first.
        fflush(stdout);
        // Returning instead would run the scene's destructor while the other thread is still
        // inside shutdown().
        TerminateProcess(GetCurrentProcess(), 1);
    }
    CloseHandle(shutter);
    EXPECT_FALSE(s.manager.worker.hasHandle());
    EXPECT_EQ(s.manager.getSimulator(), nullptr);
}

TEST(PhysicsManager, ComponentsReleasedAfterShutdownDoNotReachTheSimulator)
{
    PhysicsScene s;
    PhysicsScene::Thing& t = s.add(0, vec3d(1, 1, 1), vec3d(0, 2, 0));
    // Still handed out when the simulator goes, together with the component's body.
    EntityManager::PhysicsManager::AnimatedBody handedOut = s.manager.createAnimatedBody(nullptr);
    s.manager.shutdown();
    EXPECT_EQ(s.manager.getSimulator(), nullptr);
    // Still usable as storage; released without a simulator.
    t.physics->setVelocity(vec3d(1, 0, 0));
    s.manager.releaseAnimatedBody(handedOut);
    // The shape goes before the component whose body it used, and the pointers are cleared so that
    // nothing in the scene refers to freed objects.
    delete t.shape;
    t.shape = nullptr;
    delete t.physics;
    t.physics = nullptr;
    t.entity->physics = nullptr;
    s.manager.step();
}

TEST(PhysicsManager, DestroyingTheManagerDeletesListedComponents)
{
    EntityManager scene(nullptr);
    auto* manager = new EntityManager::PhysicsManager(&scene);
    manager->init(8, 2, 8, false);
    // The pointers are dropped on purpose: the component enters itself in the manager's list, and
    // the manager deletes what is listed there.
    new EntityManager::Physics(nullptr, manager, 1.0f);
    new EntityManager::Physics(nullptr, manager, 1.0f);
    EXPECT_EQ(*manager->getComponents().getCountRef(), 2);
    delete manager; // shuts down first, then deletes both
}

TEST(PhysicsMaterials, CombineByProductWithTheCalibratedBounce)
{
    PhysicsScene s;
    PhysicsKit* kit = s.manager.getSimulator();
    PhysicsKit::Material m = kit->combine(1, 2);
    // Friction is the plain product, 0.225. The restitution has a third factor: 0.05 * 0.83 * 0.4
    // = 0.0166.
    EXPECT_FLOAT_EQ(m.friction, 0.45f * 0.5f);
    EXPECT_FLOAT_EQ(m.restitution, 0.05f * 0.83f * 0.4f);
    // Indices outside 0..255 are ignored by setMaterial and read as material 0.
    s.manager.setMaterial(256, 9.0f, 9.0f);
    s.manager.setMaterial(-1, 9.0f, 9.0f);
    PhysicsKit::Material out;
    EXPECT_FALSE(kit->getMaterial(256, out));
    EXPECT_TRUE(kit->getMaterial(255, out));
    EXPECT_FLOAT_EQ(out.friction, 0.5f);
    // Index 300 falls back to material 0 here, whereas getMaterial() reports such an index as a
    // failure. The result is material 0 combined with itself.
    EXPECT_FLOAT_EQ(kit->combine(300, 0).friction, 1.0f);
}

} // namespace
