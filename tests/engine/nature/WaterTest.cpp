// Water: the disabled manager, activation by distance, the under-water test, the alpha texture
// over a test terrain, the integer wave step and its ticks, and the switch from waves to the
// flat mesh.
#include "OffscreenTarget.h"
#include "RenderViewFixture.h"
#include "TestTerrain.h"

#include "render/RenderTexture.h"

#include "nature/WaterManager.h"
#include "nature/WaterPhysics.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks the water code against expected numbers, with the clock and the random source replaced so
// that ticks and noise repeat exactly. WaterTest supplies the camera and empties the shared
// manager afterwards; WaveTest adds a small area with a wave grid and one macro that tests can
// step directly. The tests run from the manager's waiting and active lists, through single areas
// and single wave cells, to a rendered reflection. The replacements read file-level globals, so a
// test assigns them before the call that should see them.
typedef Water::Area::Physics Physics;

// Milliseconds returned by Physics::clock; time stands still until a test assigns a new value.
DWORD now = 0;
// 16384 is the neutral value: the wave step uses (random - 16384) >> 4, which is then 0.
int fixedRandom = 16384;

class WaterTest : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        // A skip in the base SetUp only returns from that function, so it has to be tested again
        // here before the view is used.
        if (IsSkipped())
            return;
        Physics::clock = [] { return now; };
        Physics::random = [] { return fixedRandom; };
        now = 1000;
        fixedRandom = 16384;
        // Straight down from 50 units up, with +z as the top of the picture. Tests that depend on
        // distance call look() again.
        look(vec3d(0.0f, 50.0f, 0.0f), vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
    }

    void TearDown() override
    {
        // Undone in reverse: the water goes first, then the terrain, and the base fixture last.
        WaterManager::instance().releaseAll();
        TestTerrain::unload();
        RenderViewFixture::TearDown();
    }

    // The view distance is fixed at 1000 here; the 1.14-unit move and the 1100-unit reach in the
    // tests below are derived from it.
    void look(const vec3d& position, const vec3d& direction, const vec3d& up)
    {
        TestTerrain::place(view, position, direction, up, 1000.0f);
    }

    // One instance serves all tests, so settings such as enabled can carry over; a test that
    // depends on one sets it itself.
    WaterManager& manager = WaterManager::instance();
};

TEST_F(WaterTest, DisabledManagerDoesNothingWhateverTheListsHold)
{
    Water::Area* closeBy = TestTerrain::makeWaterArea(-10, -10, 10, 10, 0.0f);
    manager.waiting.append(closeBy);
    Water::Area* built = TestTerrain::makeWaterArea(20, 20, 30, 30, 0.0f);
    // Only the flag is set, without build(), so the area merely looks active. It would show any
    // attempt by the disabled manager to demote it.
    built->built = 1;
    manager.active.append(built);
    manager.enabled = 0;
    manager.update();
    manager.render(view);
    EXPECT_EQ(manager.examined, 0);
    EXPECT_EQ(closeBy->built, 0);
    EXPECT_EQ(*manager.waiting.getCountRef(), 1);
    EXPECT_EQ(*manager.active.getCountRef(), 1);
    EXPECT_EQ(built->built, 1);
}

// A pass examines a sixteenth of the waiting list, 32 / 16 = 2, and a new pass needs a camera move
// of more than 1.14 units. The move to x = 1.0 is too short. The move to 2.2 is long enough from
// either earlier position, being 2.2 from the start and 1.2 from the last one.
TEST_F(WaterTest, ActivationFollowsCameraMovesAndExaminesASixteenth)
{
    manager.enabled = 1;
    for (int i = 0; i < 32; ++i)
        manager.waiting.append(TestTerrain::makeWaterArea(5000.0f + i, 0, 5010.0f + i, 10, 0.0f));
    manager.update();
    EXPECT_EQ(manager.examined, 2);
    // 0.00114492 of the view distance is 1.14 units.
    look(vec3d(1.0f, 50.0f, 0.0f), vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
    manager.update();
    EXPECT_EQ(manager.examined, 0);
    look(vec3d(2.2f, 50.0f, 0.0f), vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
    manager.update();
    EXPECT_EQ(manager.examined, 2);
    // A closeBy area is built and becomes active on the pass that reaches it.
    manager.deleteAreas(manager.waiting);
    Water::Area* closeBy = TestTerrain::makeWaterArea(-10, -10, 10, 10, 0.0f);
    manager.waiting.append(closeBy);
    look(vec3d(5.0f, 50.0f, 0.0f), vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
    manager.update();
    EXPECT_EQ(closeBy->built, 1);
    EXPECT_EQ(manager.active.getHead()->element, closeBy);
}

// The limit is inclusive, and render(), not update(), sends areas back. The camera's height must
// not count: with its 50 units the straight line to atReach would be about 1101.1, past the limit
// of 1100.
TEST_F(WaterTest, AreaAtExactlyItsReachStaysAndBeyondGoesBackToWaiting)
{
    manager.enabled = 1;
    look(vec3d(0.0f, 50.0f, 0.0f), vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 1.0f, 0.0f));
    // 1.1 view distances = 1100 units to the box's closeBy side.
    Water::Area* atReach = TestTerrain::makeWaterArea(1100.0f, -10, 1200.0f, 10, 0.0f);
    Water::Area* beyond = TestTerrain::makeWaterArea(1101.0f, 20, 1200.0f, 40, 0.0f);
    for (Water::Area* area : {atReach, beyond}) {
        // Both start out built and active, bypassing the waiting list, so that only the demotion
        // is tested.
        area->build();
        manager.active.append(area);
    }
    manager.render(view);
    EXPECT_EQ(atReach->built, 1);
    EXPECT_EQ(beyond->built, 0);
    ASSERT_EQ(*manager.active.getCountRef(), 1);
    EXPECT_EQ(manager.active.getHead()->element, atReach);
    EXPECT_EQ(manager.waiting.getHead()->element, beyond);
}

TEST_F(WaterTest, UnderWaterInsideTheTrianglesBelowTheLevel)
{
    // This area never enters the manager's lists, so the test has to delete it.
    std::unique_ptr<Water::Area> area(TestTerrain::makeWaterArea(0, 0, 10, 20, 5.0f));
    struct Case {
        vec3d p;
        int under;
        float depth;
    };
    // Depth is level minus y: 5 - 1 = 4, and 5 + 3 = 8 for the point at y = -3. A point exactly on
    // the surface is under water with depth 0, and corners, sides and the centre, which lies on
    // the edge between the two triangles, count as inside.
    const Case cases[] = {
        {vec3d(5, 1, 5), 1, 4.0f},   {vec3d(10, 0, 7), 1, 5.0f},  {vec3d(0, 5, 0), 1, 0.0f},
        {vec3d(5, 5, 10), 1, 0.0f},  {vec3d(5, 5.1f, 5), 0, 0},   {vec3d(-0.1f, 1, 5), 0, 0},
        {vec3d(5, 1, 20.5f), 0, 0},  {vec3d(10, -3, 20), 1, 8.0f},
    };
    for (const Case& c : cases) {
        float depth = -1.0f;
        EXPECT_EQ(area->isUnderWater(c.p, &depth), c.under) << c.p.x << " " << c.p.y << " " << c.p.z;
        // For a point that is not under water the depth is left unchecked.
        if (c.under) {
            EXPECT_FLOAT_EQ(depth, c.depth);
        }
    }
    // Inside the box but outside both triangles.
    area->indexCount = 3;
    EXPECT_EQ(area->isUnderWater(vec3d(1, 1, 19), nullptr), 0);
}

TEST_F(WaterTest, AlphaTextureFollowsTheDepthOverTheTerrain)
{
    // Level ground gives the whole texture one depth, so a single texel stands for all of them.
    const uint16_t ground = 25600; // 100 height units
    ASSERT_TRUE(TestTerrain::load([ground](int, int) { return ground; }, TestTerrain::Options()));
    const float h = ground * Terrain::kSampleUnit;
    struct Case {
        float level;
        int alpha;
    };
    // alpha = min(maximum 200, truncate(sqrt(level - ground + 1) x 40.3)), 0 above the water.
    const Case cases[] = {{h + 3.0f, 80}, {h - 1.0f, 0}, {h - 1.5f, 0}, {h + 1.0f, 56}, {h + 99.0f, 200}};
    // The factor 40.3 exposes rounding: 3 units deep gives sqrt(4) x 40.3 = 80.6, stored as 80,
    // and 1 unit gives 56.99, stored as 56. At 99 units the result, 403, is capped at 200. One
    // unit above the water the root is exactly 0; at 1.5 units its argument is negative and the
    // alpha must still be 0.
    for (const Case& c : cases) {
        std::unique_ptr<Water::Area> area(TestTerrain::makeWaterArea(-20, -20, 20, 20, c.level));
        area->depthAlphaFactor = 40.3f;
        area->colour[0] = 10;
        area->colour[1] = 20;
        area->colour[2] = 30;
        area->colour[3] = 200;
        Water::AreaTools::makeAlphaTexture(*area);
        IDirect3DTexture9* texture = area->alphaTexture.getD3DTexture();
        ASSERT_NE(texture, nullptr);
        D3DSURFACE_DESC desc;
        texture->GetLevelDesc(0, &desc);
        EXPECT_EQ(desc.Width, 20u);
        EXPECT_EQ(desc.Height, 20u);
        D3DLOCKED_RECT locked;
        ASSERT_TRUE(SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
        // Texel 5 of the first row, so the pitch is not needed. It is copied out because pBits is
        // not valid after UnlockRect.
        const uint32_t texel = static_cast<const uint32_t*>(locked.pBits)[5];
        texture->UnlockRect(0);
        EXPECT_EQ(static_cast<int>(texel >> 24), c.alpha) << c.level - h;
        // 0x1E140A is 30, 20, 10 from the high byte down: colour[0] goes to blue, colour[1] to
        // green and colour[2] to red.
        EXPECT_EQ(texel & 0xFFFFFFu, 0x1E140Au);
    }
}

// Builds the grid by hand, without create(), so that the macro can be stepped without rendering.
// Neighbouring macros share their border cells, hence 2 x 2 + 1 = 5 columns and rows. Cell indices
// run from 0 to 6, because a ring of border cells surrounds the grid proper, which starts at 1.
class WaveTest : public WaterTest
{
protected:
    // A 3 x 3-cell macro grid over a 2 x 2-macro area of size 10.
    void SetUp() override
    {
        WaterTest::SetUp();
        if (IsSkipped())
            return;
        area.reset(TestTerrain::makeWaterArea(0, 0, 20, 20, 0.0f));
        area->macroSize = 10.0f;
        // The area holds the same pointer and the fixture never deletes it, so physics must not be
        // used once area is reset.
        physics = new Physics(area.get());
        area->physics = physics;
        TestTerrain::setWaves(*physics, 3);
        physics->x1 = 20.0f;
        physics->z1 = 20.0f;
        // Has to follow the assignments above, which it checks, and come before the grid is
        // allocated. A failed assertion here keeps the test body from running.
        ASSERT_TRUE(physics->checkParameters());
        physics->allocateGrid();
        ASSERT_NE(physics->grid, nullptr);
        macro.column = 1;
        macro.row = 1;
        // The factor damps the output by 1 - factor squared; 0 leaves the waves at full height.
        macro.factor = 0.0f;
        macro.box.min.set(0, -2, 10);
        macro.box.max.set(10, 2, 20);
        macro.box.updateCenter();
    }

    void TearDown() override
    {
        // The area gives its ranges back before the manager frees the pools.
        area.reset();
        WaterTest::TearDown();
    }

    std::unique_ptr<Water::Area> area;
    Physics* physics = nullptr;
    Physics::Patch::Macro macro{};
};

// The arithmetic must match to the bit, including the rounding of negatives: shifts round down
// (-100 >> 4 = -7) but the division by 32 truncates (-100 / 32 = -3). The fourth case has S = -24
// and gives V' = -9 - 3 - 7 + 2 = -17 and H' = -37 + 1 + 17 = -19.
TEST_F(WaveTest, StepGivesTheIntegerVelocityAndHeight)
{
    EXPECT_EQ(physics->columns, 5);
    EXPECT_EQ(physics->rows, 5);
    struct Case {
        int h, v, left, right, front, back, random;
        int v2, h2;
    };
    // V' = V + (H >> 4) - (((S >> 2) - H) >> 2) - (V >> 3) - R, R = (random - 16384) >> 4 when H < 4;
    // H' = H - H / 32 - V'.
    const Case cases[] = {
        {100, 0, 0, 0, 0, 0, 16384, 6 + 25, 100 - 3 - 31},
        {100, 40, 100, 100, 100, 100, 16384, 40 + 6 - 0 - 5, 100 - 3 - 41},
        {-100, 0, 0, 0, 0, 0, 16384, -7 - 25, -100 + 3 + 32},
        {-37, -9, -50, 20, 7, -1, 16384, -9 + (-37 >> 4) - ((((-24) >> 2) + 37) >> 2) - (-9 >> 3),
         -37 + 1 - (-9 + (-37 >> 4) - ((((-24) >> 2) + 37) >> 2) - (-9 >> 3))},
        {2, 0, 0, 0, 0, 0, 20000, 0 + 0 - ((0 - 2) >> 2) - 0 - 226, 2 - 0 + 225},
        {3, 5, 8, 8, 8, 8, 0, 5 + 0 - (((32 >> 2) - 3) >> 2) - 0 + 1024, 3 - (5 - 1 + 1024)},
    };
    for (const Case& c : cases) {
        // Clears the border ring too, so nothing from the previous case reaches the neighbour sum.
        for (int col = 0; col < 7; ++col)
            for (int row = 0; row < 7; ++row)
                physics->cell(col, row) = Physics::Cell();
        // The cell's own height is read from and written back to A, while its four neighbours are
        // read from B. The step leaves B alone, so the order in which cells are visited does not
        // affect the result.
        const int A = physics->bufferA, B = physics->bufferB;
        Physics::Cell& cell = physics->cell(2, 2);
        cell.height[A] = static_cast<int16_t>(c.h);
        cell.velocity = static_cast<int16_t>(c.v);
        // Tag 0 means dry. A nonzero tag other than tickCounter marks a wet cell still to be
        // stepped in this tick, and the step then stamps the current counter on it.
        cell.tag = 255;
        physics->cell(1, 2).height[B] = static_cast<int16_t>(c.left);
        physics->cell(3, 2).height[B] = static_cast<int16_t>(c.right);
        physics->cell(2, 1).height[B] = static_cast<int16_t>(c.front);
        physics->cell(2, 3).height[B] = static_cast<int16_t>(c.back);
        fixedRandom = c.random;
        macro.step(*physics);
        EXPECT_EQ(cell.velocity, c.v2) << c.h << " " << c.v;
        EXPECT_EQ(cell.height[A], c.h2) << c.h << " " << c.v;
        EXPECT_EQ(cell.tag, physics->tickCounter);
        // The neighbours are dry (tag 0) and never step.
        EXPECT_EQ(physics->cell(1, 2).height[A], 0);
        EXPECT_EQ(physics->cell(1, 2).velocity, 0);
        // Stepped once per tick: a second step in the same tick changes nothing.
        const int16_t velocity = cell.velocity;
        macro.step(*physics);
        EXPECT_EQ(cell.velocity, velocity);
    }
}

// The slope sums three neighbour differences: 3 x -16 = -48 along x and 3 x -4 = -12 along z. The
// light is then (-28.8 - 9.6 + 128) x 0.75 = 67.2, giving colour bytes 16, 33, 67 and 67.
TEST_F(WaveTest, StepLightsCellsFromTheGradientAndDarkensEdgesFacingFlatMacros)
{
    DirectionalLight sun;
    sun.direction = vec3d(0.6f, 0.0f, 0.8f);
    sun.diffuse[0] = 1.0f;
    sun.diffuse[1] = 0.5f;
    sun.diffuse[2] = 0.25f;
    // The light is a global pointer and sun is local to this test, so the old value is put back
    // straight after the step.
    DirectionalLight* savedLight = D3D::Device::currentLight;
    const int A = physics->bufferA, B = physics->bufferB;
    // Heights in B rise along the columns (x) by 8 and along the rows by 2: gx = -48, gz = -12.
    for (int col = 0; col < 7; ++col)
        for (int row = 0; row < 7; ++row) {
            physics->cell(col, row) = Physics::Cell();
            physics->cell(col, row).height[B] = static_cast<int16_t>(8 * col + 2 * row);
        }
    // The neighbours in B sum to 80, so V' = 6 + 20 = 26 and H' = 100 - 3 - 26 = 71, which a
    // factor of 0.5 turns into an output of 53.
    physics->cell(2, 2).height[A] = 100;
    physics->cell(2, 2).tag = 255;
    physics->cell(1, 2).height[A] = 100;
    physics->cell(1, 2).tag = 255;
    // The macro's -x neighbours lie just beyond the simulation range (distance factor 1e-6),
    // the others within it.
    look(vec3d(1005.0f, 30.0f, 15.0f), vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
    D3D::Device::currentLight = &sun;
    macro.factor = 0.5f;
    macro.step(*physics);
    D3D::Device::currentLight = savedLight;

    const Physics::Cell& inside = physics->cell(2, 2);
    const float a = 1.0f - 0.25f;
    EXPECT_EQ(inside.output, static_cast<int16_t>(a * inside.height[A]));
    const float L = ((-48 * 0.6f + -12 * 0.8f) * 1.0f + 128.0f) * a;
    // Blue comes first in the vertex colour, so diffuse[2] scales colour[0]; the fourth byte takes
    // the light unscaled.
    EXPECT_EQ(inside.colour[0], static_cast<uint8_t>(L * 0.25f));
    EXPECT_EQ(inside.colour[1], static_cast<uint8_t>(L * 0.5f));
    EXPECT_EQ(inside.colour[2], static_cast<uint8_t>(L));
    EXPECT_EQ(inside.colour[3], static_cast<uint8_t>(L));
    // The first column meets the flat neighbour: stepped, but flat and dark.
    const Physics::Cell& edge = physics->cell(1, 2);
    EXPECT_EQ(edge.tag, physics->tickCounter);
    EXPECT_NE(edge.height[A], 100);
    EXPECT_EQ(edge.output, 0);
    EXPECT_EQ(edge.colour[0] | edge.colour[1] | edge.colour[2] | edge.colour[3], 0);
}

// Two macros of size 10 fit along each side of the 20-unit box, so indices 0 and 1 are valid,
// while 2 and -1 fall outside.
TEST_F(WaveTest, MacroThatDoesNotFitStaysUnplaced)
{
    Physics::Patch patch(physics);
    patch.box = area->box;
    Physics::Patch::Macro m{};
    EXPECT_TRUE(m.place(patch, 0, 0));
    EXPECT_TRUE(m.place(patch, 1, 1));
    EXPECT_FALSE(m.place(patch, 2, 0));
    EXPECT_FALSE(m.place(patch, 0, -1));
}

// Each tick swaps the two height buffers. The counter goes from 255 to 1 because it is stamped
// into the cell tags, where 0 means dry.
TEST_F(WaveTest, TicksAreAtLeast34MillisecondsApartAndTheCounterSkipsZero)
{
    // SetUp allocated only the grid; it is released so that create() can set up everything
    // render() needs.
    physics->release();
    ASSERT_TRUE(physics->create());
    Physics::Patch* patch = new Physics::Patch(physics);
    patch->box = area->box;
    patch->requested = 1;
    physics->patches.append(patch);
    look(vec3d(5.0f, 30.0f, 15.0f), vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
    physics->tickCounter = 254;
    device->BeginScene();
    now = 5000;
    physics->render();
    EXPECT_EQ(physics->bufferA, 1);
    EXPECT_EQ(physics->tickCounter, 255);
    // 33 ms after the tick is too early. This refused call must not restart the interval, or the
    // one at 5034 would come only 1 ms after it and be refused too.
    now = 5033;
    physics->render();
    EXPECT_EQ(physics->bufferA, 1);
    EXPECT_EQ(physics->tickCounter, 255);
    now = 5034;
    physics->render();
    EXPECT_EQ(physics->bufferA, 0);
    EXPECT_EQ(physics->tickCounter, 1);
    device->EndScene();
    EXPECT_EQ(patch->inUse, 1);
    EXPECT_EQ(physics->visibleCount, 1);
}

TEST_F(WaveTest, SwitchingFromNearToFarReleasesThePhysicsAndUploadsTheFlatMesh)
{
    // Starts without a grid, so that area->render() has to create the physics itself.
    physics->release();
    manager.enabled = 1;
    // Compared with a squared distance, so 100 means 10 units. Height does not count: the camera
    // is 30 units above the box, which would be 900 squared, and still gets waves.
    area->waveRange = 100.0f;
    area->build();
    look(vec3d(5.0f, 30.0f, 15.0f), vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
    device->BeginScene();
    EXPECT_EQ(area->render(view), 10);
    EXPECT_EQ(area->physicsCreated, 1);
    EXPECT_NE(physics->grid, nullptr);
    // No flat mesh is uploaded while the waves run; it appears only after the switch.
    EXPECT_EQ(area->vertexRange, nullptr);
    // 15 units beside the box: a squared distance of 225, beyond the wave range.
    look(vec3d(35.0f, 30.0f, 15.0f), vec3d(-0.5f, -1.0f, 0.0f).normalized(), vec3d(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(area->render(view), 10);
    device->EndScene();
    EXPECT_EQ(area->physicsCreated, 0);
    EXPECT_EQ(physics->grid, nullptr);
    EXPECT_NE(area->vertexRange, nullptr);
    EXPECT_NE(area->indexRange, nullptr);
}

// A red square standing on the water and its mirror image: the reflection pass draws the
// scene through the water plane into the reflection texture, which the flat surface projects.
TEST_F(WaterTest, SquareAboveTheWaterAppearsMirroredBelowIt)
{
    RenderTexture* sky = RenderTexture::acquire(-1, 64, nullptr, 64, D3DFMT_A8R8G8B8, false, true);
    RenderTexture* sun = RenderTexture::acquire(-1, 64, nullptr, 64, D3DFMT_A8R8G8B8, false, true);
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(sun, nullptr);
    // A blue sky.
    ASSERT_TRUE(view->pushRenderTexture(sky, nullptr));
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FFu, 1.0f, 0);
    view->popRenderTarget();
    manager.skyMask.sky = sky;
    manager.skyMask.sun = sun;
    manager.enabled = 1;
    TestTerrain::place(view, vec3d(0.0f, 20.0f, -60.0f), vec3d(0.0f, -20.0f, 60.0f).normalized(),
                       vec3d(0.0f, 1.0f, 0.0f), 1000.0f, 64);
    manager.restoreDevice();

    Water::Area* area = TestTerrain::makeWaterArea(-50.0f, -50.0f, 50.0f, 50.0f, 0.0f);
    // Full colour and alpha, and a fade range far larger than the scene, keep the reflection
    // strong enough for the colour limits below. A wave range of 0 selects the flat surface.
    area->colour[0] = area->colour[1] = area->colour[2] = area->colour[3] = 255;
    area->depthAlphaFactor = 255.0f;
    area->fadeRange = 1e6f;
    area->maxReflectionAlpha = 255.0f;
    area->waveRange = 0.0f;
    manager.waiting.append(area);
    manager.update();
    ASSERT_EQ(*manager.active.getCountRef(), 1);

    // The scene of the reflection: a red square from y 5 to 15 in the plane z = 0.
    WaterManager::afterReflection = [] { drawQuad(-10.0f, 5.0f, 10.0f, 15.0f, 0.0f, 0xFFFF0000u); };
    // The square is drawn only by the hook, never into this target directly, so red pixels here
    // must have come through the reflection texture.
    OffscreenTarget target(view, 64, 0xFF000000u);
    const bool drawn = target.ok() && target.draw([&] { manager.render(view); });
    // The hook and the sky pointers outlive this test, so they are cleared before the assertion,
    // which would leave the function on failure.
    WaterManager::afterReflection = nullptr;
    manager.skyMask.sky = manager.skyMask.sun = nullptr;
    ASSERT_TRUE(drawn);
    auto red = [](uint32_t c) { return static_cast<int>((c >> 16) & 0xFF); };
    auto blue = [](uint32_t c) { return static_cast<int>(c & 0xFF); };
    // Where the square's mirror image lies the water shows red; beside it, the blue sky.
    const uint32_t mirrored = target.pixelAt(vec3d(0.0f, -10.0f, 0.0f));
    // Both points lie below the surface, so the pixel shows the water where the view ray crosses
    // it. From (0, 20, -60) that is two thirds of the way: (0, 0, -20) for the mirrored centre and
    // (20, 0, -20) here, both well inside the area.
    const uint32_t beside = target.pixelAt(vec3d(30.0f, -10.0f, 0.0f));
    EXPECT_GT(red(mirrored), 200) << std::hex << mirrored;
    EXPECT_LT(blue(mirrored), 140) << std::hex << mirrored;
    EXPECT_GT(blue(beside), 200) << std::hex << beside;
    EXPECT_LT(red(beside), 140) << std::hex << beside;
    // Above the water nothing was drawn.
    EXPECT_EQ(target.pixelAt(vec3d(0.0f, 10.0f, 0.0f)) & 0xFFFFFFu, 0u);
    // Removed only after the manager's sky mask has let go of both textures.
    RenderTexture::remove(sky, nullptr);
    RenderTexture::remove(sun, nullptr);
}

} // namespace
