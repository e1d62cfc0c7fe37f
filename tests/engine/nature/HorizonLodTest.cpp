// Horizon walls: when they are rendered again and how the three targets serve four walls.
#include "OffscreenTarget.h"
#include "RenderViewFixture.h"
#include "engine/scene/SceneMeshes.h"

#include "TestTerrain.h"
#include "core/Timer.h"
#include "nature/HorizonLod.h"
#include "scene/Entity.h"
#include "scene/StaticEntityManager.h"
#include "scene/StoredMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Always far: its near range is 0.
class FarType : public StaticEntityManager::Type
{
public:
    FarType() { nearRange = 0.0f; }
    float baseSize() override { return 100.0f; }
};

class FarEntity : public StaticEntity
{
public:
    FarEntity(FarType* entityType, const vec3d& at) : type(entityType) { position = at; }
    intptr_t createDetail() override { return 0; }
    void releaseDetail(intptr_t) override {}
    StaticEntityManager::Type* getType() override { return type; }
    void getMatrix(matrix3d& out) override { out.setAxes(vec3d(1, 0, 0), vec3d(0, 1, 0), vec3d(0, 0, 1), position); }

    FarType* type;
};

class HorizonLodTest : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        if (IsSkipped())
            return;
        horizon.reset(new HorizonLod(view));
        horizon->restoreDevice(1150.0f);
        Timer::frameCounter = 1;
    }

    void TearDown() override
    {
        horizon.reset();
        EntityManager::StoredMesh::clearRegistry();
        RenderViewFixture::TearDown();
    }

    void look(const vec3d& position, const vec3d& direction, const vec3d& up)
    {
        TestTerrain::place(view, position, direction, up, 2000.0f);
    }

    int wallsWithPictures() const
    {
        return static_cast<int>(std::count_if(horizon->wallTargets, horizon->wallTargets + HorizonLod::kWalls,
                                              [](HorizonLod::Target* t) { return t != nullptr; }));
    }

    std::unique_ptr<HorizonLod> horizon;
};

TEST_F(HorizonLodTest, StillCameraNeverRendersAgain)
{
    look(vec3d(10.0f, 5.0f, 20.0f), vec3d(0.0f, 0.0f, 1.0f), vec3d(0.0f, 1.0f, 0.0f));
    horizon->update();
    const int first = horizon->wallRenders;
    ASSERT_GT(first, 0);
    for (int frame = 0; frame < 40; ++frame) {
        ++Timer::frameCounter;
        horizon->update();
    }
    EXPECT_EQ(horizon->wallRenders, first);
    // A small step sideways stays below the thresholds; a larger one renders again on the
    // next twelfth frame.
    look(vec3d(11.0f, 5.0f, 20.0f), vec3d(0.0f, 0.0f, 1.0f), vec3d(0.0f, 1.0f, 0.0f));
    for (int frame = 0; frame < 24; ++frame) {
        ++Timer::frameCounter;
        horizon->update();
    }
    EXPECT_EQ(horizon->wallRenders, first);
    look(vec3d(30.0f, 5.0f, 20.0f), vec3d(0.0f, 0.0f, 1.0f), vec3d(0.0f, 1.0f, 0.0f));
    for (int frame = 0; frame < 12; ++frame) {
        ++Timer::frameCounter;
        horizon->update();
    }
    EXPECT_GT(horizon->wallRenders, first);
}

TEST_F(HorizonLodTest, FourVisibleWallsShareThreePictures)
{
    // Looking straight down with no static entity near: the walls reach far up and down, so
    // all four are in view.
    look(vec3d(0.0f, 50.0f, 0.0f), vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
    horizon->update();
    EXPECT_EQ(wallsWithPictures(), 3);
    EXPECT_EQ(horizon->wallRenders, 3);
    // No static entities: the heights keep their start values and the walls grow very tall.
    EXPECT_GT(horizon->ratio, 1e30f);
    // Looking along +z only the front wall stays; it keeps its picture.
    HorizonLod::Target* front = horizon->wallTargets[0];
    look(vec3d(0.0f, 50.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f), vec3d(0.0f, 1.0f, 0.0f));
    horizon->rerender = 1;
    horizon->update();
    if (front) {
        EXPECT_EQ(horizon->wallTargets[0], front);
    }
    EXPECT_NE(horizon->wallTargets[0], nullptr);
    EXPECT_EQ(horizon->wallTargets[1], nullptr);
}

TEST_F(HorizonLodTest, FarStaticEntityAppearsOnItsWall)
{
    // A red square of side 100 standing 1100 ahead: beyond the walls' near limit, inside them.
    EntityMesh quad(L"HorizonFarQuad");
    makeQuad(quad, -50, -50, 50, 50, 0);
    EntityManager::Entity farForm(view, -1);
    ASSERT_NE(nullptr, farForm.addMesh(quad, false, true, false, false, EntityManager::Entity::ShaderCallback(),
                                       EntityManager::Entity::DrawCallback()));
    farForm.update();
    FarType type;
    type.farEntity = &farForm;
    FarEntity entity(&type, vec3d(0.0f, 0.0f, 1100.0f));
    StaticEntityManager manager(view);
    ASSERT_TRUE(manager.addEntity(&entity));
    view->staticEntities = &manager;
    look(vec3d(0.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f), vec3d(0.0f, 1.0f, 0.0f));
    manager.update();

    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFF0000u);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    horizon->update();
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    // The square's height sets the walls' height.
    EXPECT_NEAR(horizon->lowest, -50.0f, 1e-3f);
    EXPECT_NEAR(horizon->highest, 50.0f, 1e-3f);

    OffscreenTarget target(view, 64, 0xFF000000u);
    ASSERT_TRUE(target.ok());
    const bool drawn = target.draw([&] { horizon->render(); });
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_LIGHTING, TRUE);
    view->staticEntities = nullptr;
    manager.removeEntity(&entity);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(target.pixelAt(vec3d(0.0f, 0.0f, 1150.0f)) & 0xFFFFFFu, 0xFF0000u);
    // Beside the square the wall is transparent.
    EXPECT_EQ(target.pixelAt(vec3d(300.0f, 0.0f, 1150.0f)) & 0xFFFFFFu, 0u);
}

} // namespace
