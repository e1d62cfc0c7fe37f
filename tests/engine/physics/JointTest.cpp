// Joints of the physics manager on the kit's hinge: a joined pair moves as one, the limit holds
// the turn about the joint's axis, joined or ignored bodies pass through each other, and a
// joint follows its bodies out of the simulation and back.
#include <gtest/gtest.h>

#include <math.h>

#include <memory>

#include "PhysicsScene.h"
#include "scene/PhysicsKit.h"
#include "scene/PhysicsManager.h"

namespace {

matrix3d along(float z)
{
    matrix3d m;
    m.m43 = z;
    return m;
}

class Joint : public ::testing::Test {
protected:
    std::unique_ptr<PhysicsScene> scene;
    PhysicsScene::Thing* a = nullptr;
    PhysicsScene::Thing* b = nullptr;

    void SetUp() override { fresh(); }

    // A new scene without gravity: A at the origin, B one unit above it (smaller z).
    void fresh()
    {
        scene.reset();
        scene.reset(new PhysicsScene());
        scene->manager.setGravity(vec3d(0, 0, 0));
        a = &scene->add(0, vec3d(1, 1, 1), vec3d(0, 0, 0));
        b = &scene->add(0, vec3d(1, 1, 1), vec3d(0, 0, -1));
    }

    // B one unit above A (smaller z), the joint between them.
    EntityManager::PhysicsManager::Joint* join(bool limitOn)
    {
        EntityManager::PhysicsManager::Joint* joint = scene->manager.createJoint(2, a->physics, b->physics);
        if (!joint)
            return nullptr;
        joint->setFrames(along(0.5f), along(-0.5f));
        joint->setLimits(0.0f, 0.0f);
        joint->setLimitOn(limitOn);
        joint->setEnabled(true);
        return joint;
    }

    vec3d offset() const
    {
        const vec3d pa = a->physics->getKitBody()->getPos(), pb = b->physics->getKitBody()->getPos();
        return vec3d(pb.x - pa.x, pb.y - pa.y, pb.z - pa.z);
    }

    // The turn of B about z (radians) from its x axis.
    float turnOfB() const
    {
        const matrix3d m = b->physics->getKitBody()->getTransform();
        return atan2f(m.m12, m.m11);
    }
};

TEST_F(Joint, OnlyKindTwoBetweenTwoBodies)
{
    EXPECT_EQ(scene->manager.createJoint(1, a->physics, b->physics), nullptr);
    EXPECT_EQ(scene->manager.createJoint(2, a->physics, nullptr), nullptr);
    EXPECT_EQ(scene->manager.createJoint(2, a->physics, a->physics), nullptr);
    EntityManager::PhysicsManager::Joint* joint = scene->manager.createJoint(2, a->physics, b->physics);
    ASSERT_NE(joint, nullptr);
    // Made disabled: it takes part once enabled.
    EXPECT_FALSE(joint->isActive());
    joint->setEnabled(true);
    EXPECT_TRUE(joint->isActive());
    EXPECT_EQ(scene->manager.getJointCount(), 1);
    scene->manager.deleteJoint(joint);
    EXPECT_EQ(scene->manager.getJointCount(), 0);
}

TEST_F(Joint, JoinedBodyFollowsAPushAtItsPlace)
{
    // Cases: enabled joint, disabled joint.
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        fresh();
        EntityManager::PhysicsManager::Joint* joint = join(true);
        ASSERT_NE(joint, nullptr);
        joint->setEnabled(enabled);
        a->physics->setVelocity(vec3d(2.0f, 0.0f, 0.0f));
        scene->run(35);
        const vec3d d = offset();
        const float travelled = b->physics->getKitBody()->getPos().x;
        if (enabled) {
            // The pair moves (and turns, pushed off its centre) as one body.
            EXPECT_NEAR(sqrtf(d.x * d.x + d.y * d.y + d.z * d.z), 1.0f, 0.05f);
            EXPECT_GT(travelled, 0.5f);
            const matrix3d ra = a->physics->getKitBody()->getTransform(),
                           rb = b->physics->getKitBody()->getTransform();
            EXPECT_NEAR(ra.m11, rb.m11, 0.02f);
            EXPECT_NEAR(ra.m13, rb.m13, 0.02f);
            EXPECT_NEAR(ra.m33, rb.m33, 0.02f);
        } else {
            EXPECT_NEAR(travelled, 0.0f, 1e-4f);
        }
        scene->manager.deleteJoint(joint);
    }
}

TEST_F(Joint, LimitHoldsTheTurnAboutTheAxis)
{
    // Cases: limit on (0, 0) turns B with A; limit off leaves the hinge free.
    for (bool limitOn : {true, false}) {
        SCOPED_TRACE(limitOn ? "limit on" : "limit off");
        fresh();
        EntityManager::PhysicsManager::Joint* joint = join(limitOn);
        ASSERT_NE(joint, nullptr);
        a->physics->getKitBody()->setAngularMomentum(vec3d(0.0f, 0.0f, 3.0f));
        scene->run(10);
        if (limitOn)
            EXPECT_GT(fabsf(turnOfB()), 0.2f);
        else
            EXPECT_LT(fabsf(turnOfB()), 0.02f);
        // The pivot stays where the faces meet either way.
        EXPECT_NEAR(offset().z, -1.0f, 0.05f);
        scene->manager.deleteJoint(joint);
    }
}

TEST_F(Joint, JoinedOrIgnoredBodiesOverlapWithoutPushing)
{
    // Two boxes overlapping by half their height: a third, unjoined, is pushed off.
    PhysicsScene::Thing& c = scene->add(0, vec3d(1, 1, 1), vec3d(0, 0, -1.3f));
    EntityManager::PhysicsManager::Joint* joint = join(true);
    ASSERT_NE(joint, nullptr);
    b->physics->getKitBody()->setPos(vec3d(0, 0, -0.5f));
    joint->setFrames(along(0.25f), along(-0.25f));
    scene->run(20);
    EXPECT_NEAR(offset().z, -0.5f, 0.05f);
    EXPECT_LT(c.physics->getKitBody()->getPos().z, -1.45f);

    // Ignored: the third one overlapping the second stays put.
    PhysicsScene::Thing& d = scene->add(0, vec3d(1, 1, 1), vec3d(3, 0, 0));
    PhysicsScene::Thing& e = scene->add(0, vec3d(1, 1, 1), vec3d(3, 0, -0.5f));
    d.physics->getKitBody()->ignoreCollisionsWith(e.physics->getKitBody(), true);
    scene->run(20);
    EXPECT_NEAR(e.physics->getKitBody()->getPos().z, -0.5f, 0.01f);
    EXPECT_NEAR(d.physics->getKitBody()->getPos().z, 0.0f, 0.01f);
    // Taken again, they part.
    d.physics->getKitBody()->ignoreCollisionsWith(e.physics->getKitBody(), false);
    scene->run(20);
    EXPECT_LT(e.physics->getKitBody()->getPos().z - d.physics->getKitBody()->getPos().z, -0.8f);
    scene->manager.deleteJoint(joint);
}

TEST_F(Joint, FollowsItsBodiesOutOfTheSimulationAndBack)
{
    EntityManager::PhysicsManager::Joint* joint = join(true);
    ASSERT_NE(joint, nullptr);
    ASSERT_TRUE(joint->isActive());
    b->physics->setActive(false);
    EXPECT_FALSE(joint->isActive());
    b->physics->setActive(true);
    EXPECT_TRUE(joint->isActive());
    // A body freed first leaves the joint out for good; A moves on alone and the joint can
    // still be deleted.
    delete b->shape;
    b->shape = nullptr;
    delete b->physics;
    b->physics = nullptr;
    b->entity->physics = nullptr;
    EXPECT_FALSE(joint->isActive());
    a->physics->setVelocity(vec3d(1.0f, 0.0f, 0.0f));
    scene->run(10);
    EXPECT_GT(a->physics->getKitBody()->getPos().x, 0.2f);
    scene->manager.deleteJoint(joint);
    EXPECT_EQ(scene->manager.getJointCount(), 0);
}

} // namespace
