// The static-entity manager with a test type: the empty manager, the near and far switch by
// circle and square ranges, the box query and the far drawing read back.
#include "OffscreenTarget.h"
#include "RenderViewFixture.h"
#include "engine/scene/SceneMeshes.h"

#include "core/OrientedBox.h"
#include "scene/Entity.h"
#include "scene/StaticEntityManager.h"
#include "scene/StoredMesh.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <vector>

namespace {

class TestType : public StaticEntityManager::Type
{
public:
    // The range is compared as it stands: a circle takes it as a squared distance, a square as a
    // limit on each axis.
    TestType(int typeShape, float range)
    {
        shape = typeShape;
        nearRange = range;
    }
    float baseSize() override { return 1.0f; }
};

// Hands out handles 1, 2, ... and records the released ones.
class TestEntity : public StaticEntity
{
public:
    TestEntity(TestType* entityType, float x, float z) : type(entityType) { position.set(x, 0.0f, z); }
    // Counting up before returning keeps 0 free, which the tests read as having no detailed form.
    intptr_t createDetail() override { return ++made; }
    void releaseDetail(intptr_t handle) override { released.push_back(handle); }
    StaticEntityManager::Type* getType() override { return type; }
    void getMatrix(matrix3d& out) override { out.setAxes(vec3d(1, 0, 0), vec3d(0, 1, 0), vec3d(0, 0, 1), position); }

    TestType* type;
    intptr_t made = 0;
    std::vector<intptr_t> released;
};

class StaticEntities : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        if (IsSkipped())
            return;
        manager = std::make_unique<StaticEntityManager>(view);
    }
    void TearDown() override
    {
        // The manager has to let go of the entities before they are freed below. After a skipped
        // SetUp there is no manager, but the list is then empty and the loop does not touch it.
        for (auto& e : entities)
            manager->removeEntity(e.get());
        manager.reset();
        entities.clear();
        EntityManager::StoredMesh::clearRegistry();
        RenderViewFixture::TearDown();
    }

    TestEntity* add(TestType* type, float x, float z)
    {
        // Each entity has its own allocation, so the pointers held by the manager and the test
        // stay valid when the vector grows.
        entities.push_back(std::make_unique<TestEntity>(type, x, z));
        EXPECT_TRUE(manager->addEntity(entities.back().get()));
        return entities.back().get();
    }

    // Moves the camera on the ground plane and updates at once, so the near and far states can be
    // checked right after the call.
    void moveCamera(float x, float z)
    {
        view->camera.position.set(x, 0.0f, z);
        manager->update();
    }

    std::unique_ptr<StaticEntityManager> manager;
    std::vector<std::unique_ptr<TestEntity>> entities;
};

OrientedBox boxAround(const vec3d& centre, float half)
{
    OrientedBox box;
    box.center = centre;
    box.half1 = box.half2 = box.half3 = half;
    return box;
}

} // namespace

TEST_F(StaticEntities, EmptyManagerChangesNothingAndFindsNothing)
{
    moveCamera(100.0f, 100.0f);
    EXPECT_EQ(0, manager->horizonChanged);
    // The position still at FLT_MAX shows that an update without entities returns before it
    // records where the camera was.
    EXPECT_FLOAT_EQ(FLT_MAX, manager->lastUpdatePosition.x);
    StaticEntityManager::EntityList list;
    TestType type(0, 1.0f);
    TestEntity stale(&type, 0, 0);
    // The list starts with an entity in it, so the count of 0 below proves that the query empties
    // the list even when it finds nothing.
    list.append(&stale);
    EXPECT_FALSE(manager->collectInBox(boxAround(vec3d(0, 0, 0), 1e6f), list));
    EXPECT_EQ(0, list.count);
}

TEST_F(StaticEntities, NearAndFarFollowTheCircleAndSquareRanges)
{
    // 100 is a squared range, so the circle's radius is 10, the same reach as the square has along
    // each axis.
    TestType circle(StaticEntityManager::Type::circle, 100.0f);
    TestType square(StaticEntityManager::Type::square, 10.0f);
    // Seen from the origin: ground distances (squared for the circle).
    TestEntity* circleNear = add(&circle, 6.0f, 7.0f);    // 85 < 100
    TestEntity* circleFar = add(&circle, 8.0f, 7.0f);     // 113
    // A circle of radius 10 would refuse this one, as 81 + 81 = 162. The negative z also checks
    // that the distance is taken without its sign.
    TestEntity* squareNear = add(&square, 9.0f, -9.0f);   // both below 10
    TestEntity* squareFar = add(&square, 9.0f, 11.0f);    // z beyond 10
    TestEntity* forced = add(&circle, 900.0f, 900.0f);
    // At 900 units on both axes only this setting can give the entity its detailed form.
    forced->forcedDetail = StaticEntity::kKeepDetail;

    moveCamera(0.0f, 0.0f);
    EXPECT_EQ(1, manager->horizonChanged);
    EXPECT_NE(0, circleNear->detail);
    EXPECT_EQ(0, circleFar->detail);
    EXPECT_NE(0, squareNear->detail);
    EXPECT_EQ(0, squareFar->detail);
    EXPECT_NE(0, forced->detail);

    // A move below 1 % of the view distance (18 units) changes nothing.
    manager->horizonChanged = 0;
    // The move is about 14.1 units long. A full update from here would switch two entities:
    // circleFar at 4 + 9 = 13 would become near, and squareNear, 19 away in z, far.
    moveCamera(10.0f, 10.0f);
    EXPECT_EQ(0, manager->horizonChanged);
    EXPECT_NE(0, circleNear->detail);

    // Far away: the detailed forms go back with their handles; the forced one stays.
    moveCamera(500.0f, 0.0f);
    EXPECT_EQ(1, manager->horizonChanged);
    for (TestEntity* e : {circleNear, squareNear}) {
        EXPECT_EQ(0, e->detail);
        // One release with handle 1 means that the detailed form was made once and given back
        // once.
        ASSERT_EQ(1u, e->released.size());
        EXPECT_EQ(1, e->released[0]);
    }
    EXPECT_NE(0, forced->detail);
    EXPECT_TRUE(forced->released.empty());
}

TEST_F(StaticEntities, BoxQueryFindsTheEntitiesOfOverlappingNodesAndOfTypes)
{
    TestType type(0, 0.0f);
    TestEntity* here = add(&type, 0.0f, 0.0f);
    // This one lies far outside the nodes that the first box touches, so it must not be in the
    // result.
    add(&type, 3000.0f, 3000.0f);
    // An entity of the type's own octree.
    TestEntity own(&type, 10.0f, 10.0f);
    bbox3d ownBox;
    ownBox.min.set(9, -1, 9);
    ownBox.max.set(11, 1, 11);
    ASSERT_TRUE(StaticEntityManager::Octree::place(type.octree, &own, OctreeSector::fromBox(ownBox)));
    // The query also searches the octrees of the registered types. This entity is never added to
    // the manager, so it can be found only this way.
    StaticEntityManager::getTypes().append(&type);

    StaticEntityManager::EntityList list;
    EXPECT_TRUE(manager->collectInBox(boxAround(vec3d(0, 0, 0), 50.0f), list));
    ASSERT_EQ(2, list.count);
    // The manager's own entities come first in the list, those of the types after them.
    EXPECT_EQ(here, *list.items.at(0));
    EXPECT_EQ(&own, *list.items.at(1));

    EXPECT_FALSE(manager->collectInBox(boxAround(vec3d(-5000, 0, -5000), 50.0f), list));
    EXPECT_EQ(0, list.count);

    // The type list is shared and the type is a local, so its pointer has to leave the list before
    // the test ends. The same goes for the entity in the type's octree.
    StaticEntityManager::getTypes().clear(false);
    StaticEntityManager::Octree::remove(type.octree, &own);
}

TEST_F(StaticEntities, FarDrawingDrawsOnlyEntitiesWithoutTheirDetailedForm)
{
    // The far form: a red square of side 2 around the entity's position.
    EntityMesh quad(L"StaticFarQuad");
    makeQuad(quad, -1, -1, 1, 1, 0);
    EntityManager::Entity farForm(view, -1);
    ASSERT_NE(nullptr, farForm.addMesh(quad, false, true, false, false, EntityManager::Entity::ShaderCallback(),
                                       EntityManager::Entity::DrawCallback()));
    farForm.update();
    // No squared distance is below 0, so this type is never near. The other type's limit of 1e9 is
    // far above the 9 + 400 = 409 of its entity.
    TestType alwaysFar(StaticEntityManager::Type::circle, 0.0f);
    TestType alwaysNear(StaticEntityManager::Type::circle, 1e9f);
    // Both types share one far form, so only the near or far state can make the two places differ
    // in the picture.
    alwaysFar.farEntity = alwaysNear.farEntity = &farForm;
    add(&alwaysFar, -3.0f, 20.0f);
    add(&alwaysNear, 3.0f, 20.0f);
    lookAlongZ(view);
    // The update decides from the camera just set which entities hold their detailed form, so it
    // has to come before the far drawing.
    manager->update();

    OffscreenTarget target(view, 64, 0xFF000000u);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The colour comes from this constant alone, without light or texture, so a red pixel means
    // that the square was drawn there.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000u);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    const bool drawn = target.draw([&] { manager->renderFar(view->camera.position, view->camera); });
    // The states go back to the Direct3D defaults before the result is checked, because a failed
    // assertion leaves the test at once.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(0xFFFF0000u, target.pixelAt(vec3d(-3.0f, 0.0f, 20.0f)));
    EXPECT_EQ(0xFF000000u, target.pixelAt(vec3d(3.0f, 0.0f, 20.0f)));
    // The squares would cover x from -4 to -2 and from 2 to 4, so the middle stays background in
    // either case.
    EXPECT_EQ(0xFF000000u, target.pixelAt(vec3d(0.0f, 0.0f, 20.0f)));
}
