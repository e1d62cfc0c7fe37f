// The room's slabs in the scene's physics: boxes thrown hard at every wall and at the floor
// stay inside, also after a rebuild to another aspect.
#include "workspace/Surface.h"

#include "PhysicsScene.h"
#include "scene/PhysicsKit.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

namespace {

class SurfacePhysics : public ::testing::Test
{
protected:
    void SetUp() override { scene.manager.setGravity(vec3d(0.0f, 0.0f, 9.8f)); }

    // Every box thrown at speed from a place near the middle, in turn towards each of the four
    // walls and the floor, with a random spread.
    void throwAll(float speed)
    {
        const vec3d aims[5] = {vec3d(1, 0, 0), vec3d(-1, 0, 0), vec3d(0, 1, 0), vec3d(0, -1, 0), vec3d(0, 0, 1)};
        srand(12);
        int i = 0;
        for (PhysicsScene::Thing& box : boxes()) {
            const vec3d& aim = aims[i++ % 5];
            vec3d direction(aim.x + spread(), aim.y + spread(), aim.z + spread() - 0.2f);
            direction.normalize();
            vec3d velocity;
            vec3d::scaled(velocity, direction, speed);
            box.physics->setActive(true);
            box.physics->setVelocity(velocity);
        }
    }

    static float spread() { return (float(rand() % 1000) / 1000.0f - 0.5f) * 0.6f; }

    std::vector<PhysicsScene::Thing>& boxes() { return scene.things; }

    // Boxes whose centre lies less than half inside a side of the inner box (a negative half:
    // farther than -half outside it).
    int escaped(const Workspace::Surface& surface, float half)
    {
        const bbox3d& inner = surface.getInnerBox();
        int count = 0;
        for (const PhysicsScene::Thing& box : boxes()) {
            const vec3d p = box.position();
            const float tolerance = 0.03f;
            if (p.x < inner.min.x + half - tolerance || p.x > inner.max.x - half + tolerance ||
                p.y < inner.min.y + half - tolerance || p.y > inner.max.y - half + tolerance ||
                p.z < inner.min.z + half - tolerance || p.z > inner.max.z - half + tolerance)
                ++count;
        }
        return count;
    }

    PhysicsScene scene{256, 16};
};

TEST_F(SurfacePhysics, BoxesThrownHardAtEveryWallStayInsideAlsoAfterARebuild)
{
    Workspace::Surface surface;
    surface.createFor(&scene.manager, 1024, 768);
    const float edge = 0.4f;
    for (int i = 0; i < 100; ++i)
        scene.add(0, vec3d(edge, edge, edge),
                  vec3d(float(i % 10) - 4.5f, float(i / 10) * 0.8f - 3.6f, 3.1f + float(i % 3) * 0.6f));

    // In flight a box may dig into a wall for a step (half a unit at this speed), never
    // through it; at rest every box lies wholly inside.
    throwAll(45.0f);
    for (int frame = 0; frame < 35 * 4; ++frame) {
        scene.run(1);
        ASSERT_EQ(0, escaped(surface, -1.0f)) << "frame " << frame;
    }
    scene.run(35 * 4);
    EXPECT_EQ(0, escaped(surface, edge / 2));

    // Wider: the slabs at the sides move out; the boxes are woken and thrown again.
    surface.rebuildFor(1920, 1080);
    EXPECT_NEAR(17.78f, surface.getSize().x, 0.01f);
    throwAll(45.0f);
    float farthest = 0.0f;
    for (int frame = 0; frame < 35 * 4; ++frame) {
        scene.run(1);
        ASSERT_EQ(0, escaped(surface, -1.0f)) << "frame " << frame << " after the rebuild";
        for (const PhysicsScene::Thing& box : boxes())
            farthest = fmaxf(farthest, fabsf(box.position().x));
    }
    scene.run(35 * 4);
    EXPECT_EQ(0, escaped(surface, edge / 2));
    // The boxes reached the room's new width, beyond the old walls at 6.67.
    EXPECT_GT(farthest, 7.5f);
}

TEST_F(SurfacePhysics, EachSlabsInnerFaceIsItsWallAndCoversIt)
{
    Workspace::Surface surface;
    surface.createFor(&scene.manager, 1920, 1080);
    const bbox3d& inner = surface.getInnerBox();
    // Per face: the axis, the sign of the wall's outward direction, the wall's coordinate.
    const struct
    {
        int face, axis;
        float sign, wall;
    } cases[] = {{0, 0, 1, inner.max.x}, {1, 0, -1, inner.min.x}, {2, 1, -1, inner.min.y},
                 {3, 1, 1, inner.max.y},  {4, 2, 1, inner.max.z},  {5, 2, -1, inner.min.z}};
    auto component = [](const vec3d& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        const EntityManager::CollisionBody::Geometry* slab = surface.getSlab(c.face);
        ASSERT_NE(nullptr, slab);
        const float centre = component(slab->position, c.axis);
        const float half = component(slab->size, c.axis) / 2;
        EXPECT_NEAR(c.wall, centre - c.sign * half, 0.001f) << "the inner face lies on the wall";
        EXPECT_GE(half * 2, 1.0f);
        // Across the other two axes the slab covers the whole wall and its edges.
        for (int other = 0; other < 3; ++other) {
            if (other == c.axis)
                continue;
            EXPECT_LE(component(slab->position, other) - component(slab->size, other) / 2,
                      component(inner.min, other) - 0.99f);
            EXPECT_GE(component(slab->position, other) + component(slab->size, other) / 2,
                      component(inner.max, other) + 0.99f);
        }
    }
}

} // namespace
