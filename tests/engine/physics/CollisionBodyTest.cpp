/*
 * Checks how a collision body's geometries turn shapes into oriented boxes, bounds and kit
 * geometries. Some tests use a bare CollisionBody, which is enough for the pure geometry; those
 * that look at the kit build a PhysicsScene, because a kit geometry exists only on a body. A
 * geometry keeps its own values, and a provider may change a copy of them on the way out, so the
 * tests compare both sides.
 */
#include <gtest/gtest.h>

#include "PhysicsScene.h"
#include "scene/PhysicsKit.h"

namespace {

TEST(CollisionBody, BoxInertiaUsesTheLargestSide)
{
    PhysicsScene s;
    PhysicsScene::Thing& t = s.add(0, vec3d(2.0f, 1.0f, 1.0f), vec3d(0, 5, 0));
    vec3d inertia = t.physics->getKitBody()->getInertiaTensor();
    // The sides are 2, 1 and 1, yet the three axes get the same value. A uniform box of these
    // sides would have a smaller inertia about x than about y and z.
    EXPECT_FLOAT_EQ(inertia.x, 8.0f / 3.0f);
    EXPECT_FLOAT_EQ(inertia.y, 8.0f / 3.0f);
    EXPECT_FLOAT_EQ(inertia.z, 8.0f / 3.0f);
}

TEST(CollisionBody, SphereFromBoundsTakesTheLargestExtent)
{
    EntityManager::CollisionBody body;
    EntityManager::CollisionBody::Geometry* g = body.addGeometry(nullptr, nullptr)->element;
    bbox3d box;
    box.min = vec3d(0, 0, 0);
    box.max = vec3d(1, 3, 2);
    // The extents are 1, 3 and 2, so the diameter is 3 and each half side 1.5; the centre is the
    // middle of the bounds, y 1.5.
    g->setSphereFromBounds(box);
    OrientedBox obb;
    g->getOrientedBox(obb);
    EXPECT_EQ(g->kind(), 1);
    EXPECT_FLOAT_EQ(g->diameter, 3.0f);
    EXPECT_FLOAT_EQ(obb.half1, 1.5f);
    EXPECT_FLOAT_EQ(obb.half2, 1.5f);
    EXPECT_FLOAT_EQ(obb.half3, 1.5f);
    EXPECT_FLOAT_EQ(obb.center.y, 1.5f);
}

struct Doubler : EntityManager::CollisionBody::Geometry::Interface {
    void adjust(int, EntityManager::CollisionBody::GeometryValues& v) override
    {
        vec3d::scaled(v.size, v.size, 2.0f);
    }
};

TEST(CollisionBody, ProviderAdjustsWhatReachesTheKitNotTheGeometry)
{
    PhysicsScene s;
    PhysicsScene::Thing& t = s.add(0, vec3d(1, 1, 1), vec3d(0, 5, 0));
    Doubler doubler;
    EntityManager::CollisionBody::Geometry* g = t.shape->addGeometry(&doubler, nullptr)->element;
    g->setBox(vec3d(), vec3d(), vec3d(1, 2, 3));
    g->apply();
    ASSERT_NE(g->kitGeometry, nullptr);
    EXPECT_FLOAT_EQ(g->kitGeometry->getBoxSize().z, 6.0f);
    EXPECT_FLOAT_EQ(g->size.z, 3.0f);
    OrientedBox obb;
    g->getOrientedBox(obb);
    // Half of the adjusted 6, not of the stored 3: the oriented box goes through the provider too.
    EXPECT_FLOAT_EQ(obb.half3, 3.0f);
}

TEST(CollisionBody, RotationAboutYTurnsTheBox)
{
    EntityManager::CollisionBody body;
    EntityManager::CollisionBody::Geometry* g = body.addGeometry(nullptr, nullptr)->element;
    g->setBox(vec3d(1, 0, 0), vec3d(0, 90, 0), vec3d(4, 1, 1));
    bbox3d aabb;
    OrientedBox obb;
    g->getOrientedBox(obb);
    aabb.setFromOBB(obb);
    // The side of 4 along x comes to lie along z. The centre stays at x 1, so the box turns about
    // its own centre.
    EXPECT_NEAR(aabb.max.x - aabb.min.x, 1.0f, 1e-4f);
    EXPECT_NEAR(aabb.max.z - aabb.min.z, 4.0f, 1e-4f);
    EXPECT_NEAR(aabb.center.x, 1.0f, 1e-4f);
}

TEST(CollisionBody, BoundsKeepTheFirstBoxsAxesAndEncloseTheOthers)
{
    EntityManager::CollisionBody body;
    OrientedBox untouched;
    untouched.half1 = 7.0f;
    // Without geometries the caller's box is left as it was; 7 is a marker value.
    body.getBounds(untouched);
    EXPECT_FLOAT_EQ(untouched.half1, 7.0f);
    body.addGeometry(nullptr, nullptr)->element->setBox(vec3d(), vec3d(), vec3d(2, 2, 2));
    body.addGeometry(nullptr, nullptr)->element->setBox(vec3d(3, 0, 0), vec3d(), vec3d(2, 2, 2));
    OrientedBox out;
    body.getBounds(out);
    EXPECT_FLOAT_EQ(out.axis1.x, 1.0f);
    // The boxes span x from -1 to 1 and from 2 to 4, so the enclosing length is 5.
    EXPECT_NEAR(out.half1 * 2.0f, 5.0f, 1e-4f);
}

TEST(CollisionBody, DetachRemovesTheKitGeometries)
{
    PhysicsScene s;
    PhysicsScene::Thing& t = s.add(0, vec3d(1, 1, 1), vec3d(0, 5, 0));
    PhysicsKit::Body* kit = t.physics->getKitBody();
    EXPECT_EQ(kit->geometryCount(), 1);
    t.shape->detach();
    EXPECT_EQ(kit->geometryCount(), 0);
    EXPECT_EQ(t.shape->rigidBody, nullptr);
}

} // namespace
