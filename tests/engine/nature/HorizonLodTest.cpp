// Horizon walls: when they are rendered again and how the three targets serve four walls.
#include "engine/render/RenderViewFixture.h"

#include "core/Resolution.h"
#include "core/Timer.h"
#include "nature/HorizonLod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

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
        RenderViewFixture::TearDown();
    }

    void look(const vec3d& position, const vec3d& direction, const vec3d& up)
    {
        Camera& camera = view->camera;
        camera.position = position;
        camera.viewDistance = 2000.0f;
        camera.viewDistanceSquared = 4e6f;
        camera.setOrientation(&direction, up);
        camera.update();
        const D3DPRESENT_PARAMETERS& p = view->presentParameters();
        camera.updateProjection(Resolution(static_cast<int>(p.BackBufferWidth), static_cast<int>(p.BackBufferHeight)));
        view->makeCurrent();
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

} // namespace
