// Roads: the edge distance, the terrain sinking along a road and the road colour painted into
// the terrain, in the queries and in captured frames.
#include "RenderViewFixture.h"
#include "OffscreenTarget.h"
#include "TestTerrain.h"

#include "nature/Terrain.h"
#include "nature/Way.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

class RoadTest : public RenderViewFixture
{
protected:
    void TearDown() override
    {
        TestTerrain::unload();
        D3D::Device::currentLight = &view->light;
        RenderViewFixture::TearDown();
    }

    // The camera straight above the origin, looking down, the sun overhead.
    void lookDown(float height)
    {
        view->light.direction.set(0.0f, 1.0f, 0.0f);
        TestTerrain::place(view, vec3d(0.0f, height, 0.0f), vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f), 1000.0f,
                           256);
    }

    // A frame of the terrain into a 256 x 256 target.
    bool drawFrame(OffscreenTarget& target)
    {
        Terrain::instance().updateLod();
        return target.draw([this] { Terrain::instance().draw(view, 1); });
    }

    TestTerrain::Options options;
    Way::Style style;
};

int red(uint32_t c)
{
    return (c >> 16) & 0xFF;
}
int green(uint32_t c)
{
    return (c >> 8) & 0xFF;
}
int blue(uint32_t c)
{
    return c & 0xFF;
}

TEST_F(RoadTest, EdgeDistanceOfAStraightPiece)
{
    ASSERT_TRUE(TestTerrain::load([](int, int) { return uint16_t(0); }, options));
    Way::Segment* piece = TestTerrain::addStraightRoad(style, -40.0f, 40.0f, 10.0f, 5.0f, Color(), Color());
    struct Case {
        float x, z;
        int inside;
        float distance;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 1, 10.0f},      {2.5f, 4.0f, 1, 6.0f},      {-12.0f, -7.0f, 1, 3.0f},
        {3.0f, 10.0f, 1, 0.0f},      {3.0f, -10.0f, 1, 0.0f},    {3.0f, 10.5f, 0, FLT_MAX},
        {0.0f, -30.0f, 0, FLT_MAX},  {-40.0f, 0.0f, 0, FLT_MAX}, {45.0f, 0.0f, 0, FLT_MAX},
    };
    for (const Case& c : cases) {
        int inside = -1;
        float t = -1.0f;
        const float d = piece->edgeDistance(c.x, c.z, &inside, &t);
        EXPECT_EQ(inside, c.inside) << c.x << ", " << c.z;
        EXPECT_NEAR(d, c.distance, c.distance == FLT_MAX ? 0.0f : 1e-4f) << c.x << ", " << c.z;
        EXPECT_EQ(Way::instance().isOnRoad(c.x, c.z), c.inside);
        if (c.inside) {
            EXPECT_NEAR(t, (c.x + 40.0f) / 80.0f, 0.04f);
        }
    }
    Way::Segment empty;
    int inside = 1;
    EXPECT_EQ(empty.edgeDistance(0.0f, 0.0f, &inside, nullptr), FLT_MAX);
    EXPECT_EQ(inside, 0);
}

TEST_F(RoadTest, RoadLowersTheHeightsByItsFormula)
{
    options.verticalScale = 2.0f;
    const uint16_t ground = 40000;
    ASSERT_TRUE(TestTerrain::load([ground](int, int) { return ground; }, options));
    TestTerrain::addStraightRoad(style, -30.0f, 30.0f, 20.0f, 5.0f, Color(), Color());
    const float base = ground * Terrain::kSampleUnit;
    struct Case {
        float x, z;
        float sink;
    };
    // Sinking 9 x min(1, 0.06 d) height units at distance d inside the edge.
    const Case cases[] = {{0.0f, 0.0f, 9.0f},         {8.0f, 15.0f, 9.0f * 0.3f}, {-4.0f, -18.0f, 9.0f * 0.12f},
                          {3.0f, 20.0f, 0.0f},        {0.0f, 25.0f, 0.0f},        {50.0f, 0.0f, 0.0f}};
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 sinks the curved surface point by point, pass 1 the patches' refined grids.
        if (pass == 1)
            for (int a = 0; a < Terrain::instance().patchCount; ++a)
                Terrain::instance().initPatchDetail(Terrain::instance().patches[a]);
        for (const Case& c : cases)
            for (int level = 1; level <= 3; ++level)
                EXPECT_NEAR(Terrain::instance().getHeight(c.x, c.z, level), (base - c.sink) * 2.0f, 0.02f)
                    << "pass " << pass << " level " << level << " at " << c.x << ", " << c.z;
    }
    // The raw samples of level 0 are never sunk.
    EXPECT_NEAR(Terrain::instance().getHeight(0.0f, 0.0f, 0), base * 2.0f, 0.02f);
}

TEST_F(RoadTest, TerrainFrameShowsItsColourRamp)
{
    // Heights rise along x from 0 to 256 units: red at the low edge, green at the high one. The
    // sun stands along the slope's normal, so every cell is fully lit.
    options.verticalScale = 0.25f;
    ASSERT_TRUE(TestTerrain::load([](int r, int) { return uint16_t(std::min(65535, r * 4096)); }, options));
    lookDown(200.0f);
    view->light.direction = vec3d(-196.0f, 68.6f, 0.0f).normalized();
    OffscreenTarget target(view, 256, 0xFF000000u);
    ASSERT_TRUE(target.ok());
    ASSERT_TRUE(drawFrame(target));
    const uint32_t low = target.pixelAt(vec3d(-48.0f, 8.0f, 0.0f));
    const uint32_t middle = target.pixelAt(vec3d(0.0f, 32.0f, 0.0f));
    const uint32_t high = target.pixelAt(vec3d(48.0f, 56.0f, 0.0f));
    EXPECT_GT(red(low), 200) << std::hex << low;
    EXPECT_LT(green(low), 40) << std::hex << low;
    EXPECT_GT(green(high), 200) << std::hex << high;
    EXPECT_LT(red(high), 40) << std::hex << high;
    EXPECT_NEAR(red(middle), 128, 24) << std::hex << middle;
    EXPECT_NEAR(green(middle), 128, 24) << std::hex << middle;
    EXPECT_LT(blue(middle), 16);
}

TEST_F(RoadTest, RoadPaintsItsColourIntoTheTerrain)
{
    ASSERT_TRUE(TestTerrain::load([](int, int) { return uint16_t(0); }, options));
    // Blue along the road; its middle lies 20 units inside the edges, so the full weight 0.65 holds.
    TestTerrain::addStraightRoad(style, -50.0f, 50.0f, 20.0f, 5.0f, Color::ColorARGB(255, 0, 0, 255),
                                 Color::ColorARGB(255, 0, 0, 255));
    lookDown(200.0f);
    OffscreenTarget target(view, 256, 0xFF000000u);
    ASSERT_TRUE(target.ok());
    ASSERT_TRUE(drawFrame(target));
    const uint32_t road = target.pixelAt(vec3d(0.0f, -9.0f, 1.0f));
    const uint32_t beside = target.pixelAt(vec3d(0.0f, 0.0f, 40.0f));
    EXPECT_NEAR(red(road), 255 * 0.35f, 16) << std::hex << road;
    EXPECT_NEAR(blue(road), 255 * 0.65f, 16) << std::hex << road;
    EXPECT_GT(red(beside), 240) << std::hex << beside;
    EXPECT_LE(blue(beside), 2) << std::hex << beside;
}

} // namespace
