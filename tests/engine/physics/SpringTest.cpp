/*
 * Exercises springs that pull a rigid body towards a target matrix. The fixture gives each test a
 * scene without gravity, one body and a target, so the spring alone should move the body. A test
 * creates its spring through the body's physics component, moves the target by writing m41 or m42,
 * then either calls update and reads force and torque, or runs the scene and reads the body's
 * motion. Tests delete the springs they create.
 */
#include <gtest/gtest.h>

#include <math.h>

#include "PhysicsScene.h"
#include "scene/PhysicsKit.h"
#include "scene/PhysicsSpring.h"

namespace {

class SpringOnBody : public ::testing::Test {
protected:
    PhysicsScene s;
    PhysicsScene::Thing* t = nullptr;
    // Springs get this matrix by address and follow later writes to it, so it has to outlive them.
    matrix3d target;

    void SetUp() override
    {
        s.manager.setGravity(vec3d(0, 0, 0));
        t = &s.add(0, vec3d(1, 1, 1), vec3d(0, 0, 0));
    }
};

TEST_F(SpringOnBody, PullsWithStiffnessTimesStretch)
{
    EntityManager::Physics::Spring* spring = t->physics->createSpring(&target);
    ASSERT_NE(spring, nullptr);
    target.m42 = 2.0f;
    spring->setRestLength(0.0f);
    spring->setStiffness(5.0f);
    spring->update(t->physics->getKitBody());
    // A stretch of 2 - 0 times stiffness 5 gives 10.
    EXPECT_NEAR(spring->force.y, 10.0f, 1e-5f);
    EXPECT_NEAR(spring->currentLength, 2.0f, 1e-5f);
    delete spring;
}

TEST_F(SpringOnBody, DisabledContributesNothingEvenWhenReenabledBeforeUpdate)
{
    EntityManager::Physics::Spring* spring = t->physics->createSpring(&target);
    target.m41 = 3.0f;
    spring->update(t->physics->getKitBody());
    // Without a pull to begin with, the zeros below would prove nothing.
    ASSERT_NE(spring->force.x, 0.0f);
    spring->setEnabled(false);
    spring->update(t->physics->getKitBody());
    EXPECT_EQ(spring->force.x, 0.0f);
    // Enabling alone must not bring the old force back; it stays zero until the next update.
    spring->setEnabled(true);
    EXPECT_EQ(spring->force.x, 0.0f);
    EXPECT_EQ(spring->torque.y, 0.0f);
    delete spring;
}

TEST_F(SpringOnBody, OffCentreWithoutTorqueDoesNotTurnTheBody)
{
    EntityManager::Physics::Spring* spring = t->physics->createSpring(&target);
    spring->setRestLength(0.0f);
    // An arm along x with a pull along y gives a torque about z, hence the checks on w.z.
    spring->setAttachPoint(vec3d(0.5f, 0.0f, 0.0f));
    target.m42 = 3.0f;
    spring->setApplyTorque(false);
    s.run(10);
    vec3d w = t->physics->getKitBody()->getAngularVelocity();
    EXPECT_EQ(w.z, 0.0f);
    EXPECT_GT(t->physics->getKitBody()->getVelocity().y, 0.0f);
    // With torque the same pull turns it.
    spring->setApplyTorque(true);
    s.run(2);
    EXPECT_NE(t->physics->getKitBody()->getAngularVelocity().z, 0.0f);
    delete spring;
}

TEST_F(SpringOnBody, PullsTheBodyToItsTargetAndHoldsIt)
{
    EntityManager::Physics::Spring* spring = t->physics->createSpring(&target);
    spring->setRestLength(0.0f);
    spring->setStiffness(20.0f);
    spring->setDamping(4.0f);
    target.m41 = 3.0f;
    target.m42 = 1.0f;
    s.run(35 * 4);
    vec3d p = t->physics->getKitBody()->getPos();
    EXPECT_NEAR(p.x, 3.0f, 0.05f);
    EXPECT_NEAR(p.y, 1.0f, 0.05f);
    // The second run shows that the body rests there and was not just passing through.
    s.run(35);
    p = t->physics->getKitBody()->getPos();
    EXPECT_NEAR(p.x, 3.0f, 0.05f);
    delete spring;
}

TEST_F(SpringOnBody, DeletingOneOfThreeKeepsTheOthersInOrder)
{
    EntityManager::Physics::Spring* a = t->physics->createSpring(&target);
    EntityManager::Physics::Spring* b = t->physics->createSpring(&target);
    EntityManager::Physics::Spring* c = t->physics->createSpring(&target);
    EntityManager::Physics::RigidBody* wrapper = t->physics->body;
    ASSERT_EQ(wrapper->controllerCount, 3);
    delete b;
    ASSERT_EQ(wrapper->controllerCount, 2);
    // The remaining entries close the gap, so c moves from index 2 to 1.
    EXPECT_EQ(*wrapper->controllers.at(0), a);
    EXPECT_EQ(*wrapper->controllers.at(1), c);
    delete a;
    delete c;
    EXPECT_EQ(wrapper->controllerCount, 0);
}

TEST(Spring, ComponentWithoutBodyMakesNone)
{
    EntityManager scene(nullptr);
    EntityManager::PhysicsManager manager(&scene);
    EntityManager::Physics component(nullptr, &manager, 1.0f);
    matrix3d target;
    EXPECT_EQ(component.createSpring(&target), nullptr);
}

} // namespace
