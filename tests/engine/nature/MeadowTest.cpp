// The meadow over a test ground: cells streaming around the camera, the spot rules, placement
// from points, blade lighting and vertex layouts, streamed and baked drawing, bending by an
// obstacle and the captured grass.
#include "SkyViewFixture.h"
#include "RingRecorder.h"
#include "TestTerrain.h"

#include "core/Timer.h"
#include "render/SwapChain.h"
#include "render/TextureProj.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <vector>
#include <utility>

namespace {

typedef Meadow::GrasLayer Layer;
typedef Meadow::GrasLayer::Patch Patch;

// Walks the layer's patch list and keeps only the cell coordinates, so that comparisons do not
// depend on list order. Two patches for one cell would collapse into one entry here; patchCount
// counts the list entries themselves.
std::set<std::pair<int, int>> patchCells(const Layer& layer)
{
    std::set<std::pair<int, int>> cells;
    for (SCList<Patch>::Node* node = layer.patches.getHead(); node; node = node->next)
        cells.insert({node->element->cell.x, node->element->cell.y});
    return cells;
}

// Cells of size s whose centre lies within radius - s/2 of the camera.
std::set<std::pair<int, int>> cellsWithin(const vec3d& camera, float s, float radius)
{
    std::set<std::pair<int, int>> cells;
    // A cell counts only while its centre is at least half a cell inside the radius: with s = 10
    // and radius = 50 the limit is 45.
    const float r = radius - s * 0.5f;
    // floor rounds down for negative coordinates too, where a plain cast would round towards zero.
    // For camera.x = 3, s = 10 and radius = 50, floor(-4.7) - 1 gives -6. The extra border cells
    // do no harm because the distance test below decides.
    const int x0 = static_cast<int>(std::floor((camera.x - radius) / s)) - 1;
    const int z0 = static_cast<int>(std::floor((camera.z - radius) / s)) - 1;
    const int span = static_cast<int>(2.0f * radius / s) + 3;
    for (int ix = x0; ix <= x0 + span; ++ix)
        for (int iz = z0; iz <= z0 + span; ++iz) {
            // Cell centre relative to the camera. With the camera at x = 3, z = 7, cell (4, 0)
            // gives 42 and -2, and 1768 is within 45 squared (2025); cell (4, 3) gives 42 and 28,
            // and 2548 is not.
            const float cx = ix * s + s * 0.5f - camera.x;
            const float cz = iz * s + s * 0.5f - camera.z;
            if (cx * cx + cz * cz <= r * r)
                cells.insert({ix, iz});
        }
    return cells;
}

int patchCount(const Layer& layer)
{
    return *layer.patches.getCountRef();
}

} // namespace

// Runs the tests on the meadow of the live view, with the ground replaced by one whose slope,
// water, roads and colour a test can set. Layers and obstacles added by a test go into that shared
// meadow, so they are removed again after each test.
class MeadowTest : public SkyViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be asked for
        // here before the view is used. The meadow pointer then stays null, which TearDown checks.
        if (IsSkipped())
            return;
        meadow = view->meadow;
        if (!meadow || !meadow->vertexBuffer)
            GTEST_SKIP() << "the view has no meadow ring buffer";
        ASSERT_TRUE(loadMeadowIndices(*meadow));
        // The meadow now points at a member of this fixture, which dies with the test; TearDown
        // has to point it back at the landscape.
        meadow->ground = &ground;
        // The streaming test expects its first ring lock at byte 0, whatever earlier drawing left
        // in the offset.
        meadow->ringOffset = 0;
        D3D::getDevice()->renderMask = 0;
        Timer::frameFactor = 1.0f;
        savedLight = view->light;
        // A fixed seed makes everything drawn from std::rand repeat from run to run with the same
        // C library.
        std::srand(7);
    }

    void TearDown() override
    {
        if (meadow) {
            meadow->layers.deleteAll();
            meadow->obstacles.deleteAll();
            meadow->ground = &Meadow::landscape();
            view->light = savedLight;
        }
        RenderViewFixture::TearDown();
    }

    // One whole frame: the update settles patches and blades first, then the drawing runs between
    // BeginScene and EndScene, as Direct3D 9 requires. Tests that only look at patches call update
    // alone.
    void frame()
    {
        meadow->update();
        device->BeginScene();
        meadow->render(0);
        device->EndScene();
    }

    // A layer of blades of height 2 confined to cell (0, 0).
    Layer* oneCellLayer(int kind, int blades)
    {
        // The numbers after the kind are the cell size 10, a nearer distance of 50, the streaming
        // radius 60 and the number of blades a patch may hold.
        Layer* layer = loadGrassLayer(*meadow, kind, 10.0f, 50.0f, 60.0f, blades);
        if (!layer)
            return nullptr;
        // Equal limits leave no spread, so each blade is 2 high before any shrinking.
        layer->smallestHeight = 2.0f;
        layer->largestHeight = 2.0f;
        // Cell (0, 0) spans 0 to 10 on both axes. The margin of 0.5 keeps the rectangle off the
        // shared edges, so that no neighbouring cell gets a blade and the layer ends up with a
        // single patch.
        Layer::Rectangle* only = new Layer::Rectangle{0.5f, 0.5f, 9.5f, 9.5f};
        layer->rectangles.append(only);
        return layer;
    }

    // Belongs to the view and is null while no view could be set up; the fixture empties its lists
    // but does not delete it.
    Meadow* meadow = nullptr;
    TestGround ground;
    DirectionalLight savedLight;
};

// Compares the streamed cells with a separately computed set after a first update, a short move, a
// rest and a long jump. Set equality catches missing cells as well as ones that should have gone.
TEST_F(MeadowTest, PatchesStreamWithinTheRadiusAroundTheCamera)
{
    Layer* layer = loadGrassLayer(*meadow, 1, 10.0f, 30.0f, 50.0f, 3);
    ASSERT_NE(nullptr, layer);
    look(vec3d(3.0f, 2.0f, 7.0f), vec3d(0.0f, 0.0f, 1.0f));
    meadow->update();
    EXPECT_EQ(cellsWithin(vec3d(3.0f, 2.0f, 7.0f), 10.0f, 50.0f), patchCells(*layer));

    // A move inside the square: new cells come, cells left behind go.
    look(vec3d(33.0f, 2.0f, -13.0f), vec3d(0.0f, 0.0f, 1.0f));
    meadow->update();
    EXPECT_EQ(cellsWithin(vec3d(33.0f, 2.0f, -13.0f), 10.0f, 50.0f), patchCells(*layer));
    // The move both added and dropped cells, and the layer reports that through this flag.
    EXPECT_EQ(1, layer->changed);

    // A still camera changes nothing.
    meadow->update();
    EXPECT_EQ(cellsWithin(vec3d(33.0f, 2.0f, -13.0f), 10.0f, 50.0f), patchCells(*layer));

    // A jump far beyond the square leaves no patch behind.
    look(vec3d(-900.0f, 2.0f, 800.0f), vec3d(0.0f, 0.0f, 1.0f));
    meadow->update();
    // The jump is some 900 units against a radius of 50, so the old and new sets share no cell and
    // each old patch has to go in this one update.
    EXPECT_EQ(cellsWithin(vec3d(-900.0f, 2.0f, 800.0f), 10.0f, 50.0f), patchCells(*layer));
}

// Each case changes one or a few settings of a fresh layer or ground and asks only whether any
// patch appears. A cell in which no spot passes the rules holds no patch, so a count of zero means
// that the rule refused every spot.
TEST_F(MeadowTest, SpotRulesDecideWhereBladesStand)
{
    struct Case {
        const char* name;
        // A plain function pointer: the lambdas in the table convert to it only because they
        // capture nothing, so whatever a case needs must come in through the three parameters.
        void (*configure)(Layer&, TestGround&, Meadow&);
        bool anyPatch;
    };
    const Case cases[] = {
        {"no rules", [](Layer&, TestGround&, Meadow&) {}, true},
        {"rectangle elsewhere",
         [](Layer& l, TestGround&, Meadow&) { l.rectangles.append(new Layer::Rectangle{500.0f, 500.0f, 600.0f, 600.0f}); },
         false},
        {"circle elsewhere", [](Layer& l, TestGround&, Meadow&) { l.circles.append(new vec3d(500.0f, 500.0f, 100.0f)); },
         false},
        {"slope steeper than the ground allows", [](Layer& l, TestGround&, Meadow&) { l.slopeMin = 1.01f; }, false},
        {"height range excludes its lower end", [](Layer& l, TestGround&, Meadow&) { l.heightMin = 0.0f; }, false},
        {"sink lifts the ground into the range",
         [](Layer& l, TestGround&, Meadow&) {
             // The test ground lies at height 0. Less the sink of 0.5 that makes -0.5, which is
             // between -1 and -0.2, while 0 itself would be outside. The sink therefore counts
             // before the height range is checked.
             l.heightMin = -1.0f;
             l.heightMax = -0.2f;
             l.sink = 0.5f;
         },
         true},
        {"under water without water", [](Layer& l, TestGround&, Meadow&) { l.inWater = 1; }, false},
        {"under water in water",
         [](Layer& l, TestGround& g, Meadow&) {
             // The layer flag and the ground have to agree: this case sets both, while its
             // neighbours set just one of them and expect no patch.
             l.inWater = 1;
             g.waterBelowX = 1e9f;
         },
         true},
        {"dry grass in water", [](Layer&, TestGround& g, Meadow&) { g.waterBelowX = 1e9f; }, false},
        {"on a road without roads", [](Layer& l, TestGround&, Meadow&) { l.onRoad = 1; }, false},
        {"off the road on a road", [](Layer&, TestGround& g, Meadow&) {
             g.roadFrom = -1e9f;
             g.roadTo = 1e9f;
         }, false},
        {"outside the ground", [](Layer&, TestGround& g, Meadow&) { g.extent = -1.0f; }, false},
        {"no ground", [](Layer&, TestGround&, Meadow& m) { m.ground = nullptr; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without the layers of the one before. The pointer is set again because
        // the last case nulls it, and assigning a new TestGround resets the settings in place, so
        // the meadow's pointer stays valid.
        meadow->layers.deleteAll();
        meadow->ground = &ground;
        ground = TestGround();
        Layer* layer = loadGrassLayer(*meadow, 1, 10.0f, 20.0f, 30.0f, 5);
        ASSERT_NE(nullptr, layer);
        // Has to come before the update, since that is where spots are tested and patches made.
        c.configure(*layer, ground, *meadow);
        look(vec3d(0.0f, 2.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
        meadow->update();
        EXPECT_EQ(c.anyPatch, patchCount(*layer) > 0);
    }
}

// With both a rectangle and a circle on the layer, a blade must satisfy both. Of the rectangle's
// sides only z = 10 cuts into the circle of radius 12; the other three lie outside it.
TEST_F(MeadowTest, BladesStayInsideRectanglesAndCircles)
{
    Layer* layer = loadGrassLayer(*meadow, 1, 10.0f, 20.0f, 40.0f, 20);
    ASSERT_NE(nullptr, layer);
    layer->rectangles.append(new Layer::Rectangle{-15.0f, -25.0f, 20.0f, 10.0f});
    // A circle is stored as x, z and the squared radius, so 144 stands for a radius of 12.
    layer->circles.append(new vec3d(0.0f, 0.0f, 144.0f));
    look(vec3d(0.0f, 2.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
    meadow->update();
    int blades = 0;
    for (SCList<Patch>::Node* node = layer->patches.getHead(); node; node = node->next)
        for (int i = 0; i < node->element->count; ++i) {
            const vec3d& base = node->element->blades[i].base;
            EXPECT_GE(base.x, -15.0f);
            EXPECT_LE(base.x, 20.0f);
            EXPECT_GE(base.z, -25.0f);
            EXPECT_LE(base.z, 10.0f);
            EXPECT_LE(base.x * base.x + base.z * base.z, 144.0f);
            ++blades;
        }
    // Guards against loops that checked nothing. One patch holds at most 20 blades, so more than
    // 20 also means that several patches were filled.
    EXPECT_GT(blades, 20);
}

// In this mode blades stand on given points instead of being scattered. The test follows four
// points into cell (0, 0), whose cap is 2, and checks position, sink, weight and order.
TEST_F(MeadowTest, PlacementFromPointsTakesTheCellsPointsInOrderUpToTheCap)
{
    Layer* layer = loadGrassLayer(*meadow, 1, 10.0f, 20.0f, 30.0f, 2);
    ASSERT_NE(nullptr, layer);
    layer->placementMode = 1;
    layer->sink = 0.25f;
    // A point is x, z and weight. This one lies in cell (1, 0) alone, so it must not use up the
    // cap of cell (0, 0) although it comes first in the list.
    layer->points.append(new vec3d(15.0f, 5.0f, 1.0f));
    layer->points.append(new vec3d(1.0f, 1.0f, 2.0f));
    layer->points.append(new vec3d(10.0f, 10.0f, 0.5f));
    layer->points.append(new vec3d(2.0f, 3.0f, 3.0f));
    look(vec3d(0.0f, 2.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
    meadow->update();

    // The order of patches in the list is not part of the check, so the patch is looked up by its
    // cell.
    const Patch* first = nullptr;
    for (SCList<Patch>::Node* node = layer->patches.getHead(); node; node = node->next)
        if (node->element->cell.x == 0 && node->element->cell.y == 0)
            first = node->element;
    ASSERT_NE(nullptr, first);
    ASSERT_EQ(2, first->count);
    // (1, 1) and the shared corner (10, 10); the cap leaves (2, 3) out. The update sorted the
    // blades farthest first.
    const Meadow::Blade& closer = first->blades[1];
    // Seen from the camera above the origin, (10, 10) is farther away than (1, 1) and so moves to
    // index 0, although it came later in the point list.
    const Meadow::Blade& farther = first->blades[0];
    EXPECT_EQ(1.0f, closer.base.x);
    // The ground height 0 less the sink of 0.25. Both are exact in binary, which is why a plain
    // equality is enough.
    EXPECT_EQ(-0.25f, closer.base.y);
    EXPECT_EQ(1.0f, closer.base.z);
    EXPECT_EQ(2.0f, closer.weight);
    EXPECT_EQ(10.0f, farther.base.x);
    EXPECT_EQ(10.0f, farther.base.z);
    EXPECT_EQ(0.5f, farther.weight);
    // The corner point belongs to all four cells that touch it; cells without points hold no
    // patch.
    EXPECT_EQ((std::set<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}), patchCells(*layer));
}

// Needs no view or device: writeBlade only fills memory. The expected corners are worked out from
// the blade's sides, direction and size and compared vertex by vertex for each kind.
TEST(MeadowBlade, VertexLayoutsOfTheFiveKinds)
{
    Meadow::Blade blade = {};
    blade.base = vec3d(1.0f, 2.0f, 3.0f);
    blade.sideA = vec3d(0.5f, 0.0f, 0.0f);
    blade.sideB = vec3d(0.0f, 0.0f, 0.25f);
    blade.currentDirection = vec3d(0.0f, 1.0f, 0.0f);
    blade.height = 4.0f;
    blade.sizeFactor = 0.5f;
    // Packed as alpha, red, green, blue this is C8 0A 14 1E in hex, the value expected in each
    // vertex below.
    blade.litColour = Color::ColorARGB(200, 10, 20, 30);
    // Lower corners in multiples of A and B (already scaled by the size factor 0.5); the tip
    // lies 2 above the base.
    struct Quad {
        float a1, b1, a2, b2;
    };
    struct Case {
        int kind;
        std::vector<Quad> quads;
    };
    // Seen from above, kind 1 is a single strip, kind 2 two crossed strips, kind 3 the sides of a
    // triangle and kind 4 the sides of a box.
    const Case cases[] = {
        {1, {{-1, 0, 1, 0}}},
        {2, {{-1, 0, 1, 0}, {0, -1, 0, 1}}},
        {3, {{0, 1, -1, -1}, {0, 1, 1, -1}, {-1, -1, 1, -1}}},
        {4, {{-1, 1, -1, -1}, {1, 1, 1, -1}, {-1, 1, 1, 1}, {-1, -1, 1, -1}}},
    };
    // Has to match byte for byte what writeBlade writes: 12 bytes of position, 4 of colour and 8
    // of texture coordinates. The 24 bytes are also the stride behind the lock offsets in the ring
    // tests.
    struct Vertex {
        float x, y, z;
        uint32_t colour;
        float u, v;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        blade.kind = c.kind;
        ASSERT_EQ(static_cast<int>(c.quads.size()) * 4, Layer::verticesForKind(c.kind));
        // Room for the largest kind, 4, with four quads of four vertices.
        Vertex out[16];
        Layer::writeBlade(blade, reinterpret_cast<uint8_t*>(out));
        for (size_t q = 0; q < c.quads.size(); ++q) {
            const Quad& quad = c.quads[q];
            // Two lower corners, then the same two raised by 2, which is height 4 times size
            // factor 0.5 along the upright direction.
            const float corners[4][3] = {{quad.a1, quad.b1, 0.0f}, {quad.a2, quad.b2, 0.0f},
                                         {quad.a1, quad.b1, 2.0f}, {quad.a2, quad.b2, 2.0f}};
            const float uv[4][2] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE(testing::Message() << "quad " << q << " vertex " << k);
                const Vertex& v = out[q * 4 + static_cast<size_t>(k)];
                // 0.25 is side A's 0.5 times the size factor 0.5, and side B gives 0.125 in the
                // same way. The first vertex of kind 1, with a = -1 and b = 0, comes out at (0.75,
                // 2, 3).
                EXPECT_FLOAT_EQ(1.0f + 0.25f * corners[k][0], v.x);
                EXPECT_FLOAT_EQ(2.0f + corners[k][2], v.y);
                EXPECT_FLOAT_EQ(3.0f + 0.125f * corners[k][1], v.z);
                EXPECT_EQ(0xC80A141Eu, v.colour);
                EXPECT_EQ(uv[k][0], v.u);
                EXPECT_EQ(uv[k][1], v.v);
            }
        }
    }

    // Kind 5: one flat quad at the tip.
    blade.kind = 5;
    ASSERT_EQ(4, Layer::verticesForKind(5));
    Vertex flat[4];
    Layer::writeBlade(blade, reinterpret_cast<uint8_t*>(flat));
    // The base (1, 2, 3) plus and minus 0.25 in x and 0.125 in z, all raised by 2 to y = 4.
    const float expected[4][3] = {{1.25f, 4.0f, 2.875f}, {1.25f, 4.0f, 3.125f}, {0.75f, 4.0f, 2.875f},
                                  {0.75f, 4.0f, 3.125f}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FLOAT_EQ(expected[k][0], flat[k].x);
        EXPECT_FLOAT_EQ(expected[k][1], flat[k].y);
        EXPECT_FLOAT_EQ(expected[k][2], flat[k].z);
    }
    // A kind outside 1 to 5 has no vertices at all.
    EXPECT_EQ(0, Layer::verticesForKind(6));
}

// Calls lightBlade directly on a hand-made blade, first in the sun mode and then in the ground
// mode, so no update or patch is involved.
TEST_F(MeadowTest, BladesAreLitByTheSunOrTintedByTheGround)
{
    Layer* layer = loadGrassLayer(*meadow, 1, 10.0f, 20.0f, 30.0f, 1);
    ASSERT_NE(nullptr, layer);
    Meadow::Blade blade = {};
    blade.groundNormal = vec3d(0.0f, 1.0f, 0.0f);
    blade.colour = Color::ColorARGB(77, 200, 100, 50);

    // Sun overhead: diffuse; sun on the horizon: ambient (0.6 x 0.6).
    view->light.setDefaults();
    // Along the ground normal the sun gives full diffuse light and the colour comes back
    // unchanged. At right angles only the ambient share of 0.36 is left: 200, 100 and 50 become
    // 72, 36 and 18. The blade's own alpha of 77 stays in both cases.
    view->light.direction = vec3d(0.0f, 1.0f, 0.0f);
    layer->lightBlade(blade);
    EXPECT_EQ(Color::ColorARGB(77, 200, 100, 50), blade.litColour);
    view->light.direction = vec3d(1.0f, 0.0f, 0.0f);
    layer->lightBlade(blade);
    EXPECT_EQ(Color::ColorARGB(77, 72, 36, 18), blade.litColour);

    // The ground's colour times the blade's, held to 255, with the ground's alpha.
    layer->lighting = Layer::lightingGround;
    // Red is 200 x 1.5 x 255/255 = 300 and is held at 255; green is 100 x 1.5 x 204/255 = 120 and
    // blue 50 x 1.5 x 102/255 = 30.
    layer->groundColourFactor = 1.5f;
    ground.groundColour = Color::ColorARGB(128, 255, 204, 102);
    layer->lightBlade(blade);
    EXPECT_EQ(Color::ColorARGB(128, 255, 120, 30), blade.litColour);

    // Where the ground never has a colour the search ends and takes its grey.
    ground.colourFrom = 1e30f;
    // Counts only the queries of the next lightBlade call. They must stop at 33, or a ground
    // without colour would keep the search going for ever.
    ground.colourQueries = 0;
    layer->groundColourFactor = 1.0f;
    layer->lightBlade(blade);
    // The grey is 127 with full alpha: 200 x 127/255 is 99.6, cut to 99, and 100 and 50 give 49
    // and 24 in the same way.
    EXPECT_EQ(Color::ColorARGB(255, 99, 49, 24), blade.litColour);
    EXPECT_EQ(33, ground.colourQueries);
}

// Follows one patch of 600 blades through the ring buffer: how it is split into batches, where
// each lock lands and which lock flag it carries, including the step from the end of the ring back
// to its start.
TEST_F(MeadowTest, AStreamedPatchFillsRingBatchesBelow1024Vertices)
{
    Layer* layer = oneCellLayer(1, 600);
    ASSERT_NE(nullptr, layer);
    look(vec3d(5.0f, 3.0f, -25.0f), vec3d(0.0f, 0.0f, 1.0f));
    // The first frame bakes (the patch's light watch fires once); away from the full-size
    // distance and not yet steady, the second streams.
    frame();
    ASSERT_EQ(1, patchCount(*layer));
    // The reference stays good for the whole test because the cell remains within the radius of
    // 60, even from the second camera position.
    const Patch& patch = *layer->patches.getHead()->element;
    ASSERT_EQ(600, patch.count);
    EXPECT_EQ(Layer::stateBaked, patch.state);
    // Baking does not go through the ring, so the streamed frame below still begins at offset 0.
    EXPECT_EQ(0, meadow->ringOffset);

    // Created after the first frame so that only the locks and draws of streamed frames are
    // recorded.
    RingRecorder recorder(device, meadow->vertexBuffer);
    ASSERT_TRUE(recorder.isActive());
    frame();
    EXPECT_EQ(Layer::stateStreamed, patch.state);
    EXPECT_EQ(600, patch.visibleBlades);
    // 255 blades (1020 vertices) per batch: 255, 255 and 90.
    ASSERT_EQ(3u, recorder.locks.size());
    ASSERT_EQ(3u, recorder.draws.size());
    // Two triangles for each blade: 255 blades make 510 and the remaining 90 make 180.
    const UINT triangles[3] = {510, 510, 180};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Each batch takes a whole slot of 1024 vertices of 24 bytes, however few it fills, so the
        // locks start at 0, 24576 and 49152.
        EXPECT_EQ(static_cast<UINT>(i) * 1024 * 24, recorder.locks[i].offset);
        // Discarding at the start of the ring hands out fresh memory while the GPU may still read
        // the old. The later locks promise not to touch what was already written, so they need not
        // wait.
        EXPECT_EQ(i == 0 ? static_cast<DWORD>(D3DLOCK_DISCARD) : static_cast<DWORD>(D3DLOCK_NOOVERWRITE),
                  recorder.locks[i].flags);
        EXPECT_EQ(triangles[i], recorder.draws[i].triangles);
        EXPECT_LT(recorder.draws[i].triangles * 2, 1024u);
    }
    EXPECT_EQ(3072, meadow->ringOffset);

    // Moving on, the patch keeps streaming; the ring wraps and only the batch at 0 discards.
    recorder.clear();
    // Moving the camera keeps the patch from counting as steady; at rest it would soon be baked
    // and the ring left unused.
    look(vec3d(5.0f, 3.0f, -35.0f), vec3d(0.0f, 0.0f, 1.0f));
    frame();
    EXPECT_EQ(Layer::stateStreamed, patch.state);
    ASSERT_EQ(3u, recorder.locks.size());
    // The fourth and last slot of the ring. The next batch wraps to 0 and discards, and the third
    // carries on behind it without discarding.
    EXPECT_EQ(3072u * 24, recorder.locks[0].offset);
    EXPECT_EQ(static_cast<DWORD>(D3DLOCK_NOOVERWRITE), recorder.locks[0].flags);
    EXPECT_EQ(0u, recorder.locks[1].offset);
    EXPECT_EQ(static_cast<DWORD>(D3DLOCK_DISCARD), recorder.locks[1].flags);
    EXPECT_EQ(static_cast<DWORD>(D3DLOCK_NOOVERWRITE), recorder.locks[2].flags);
}

// Takes a patch through its states: baked on the first frame, streamed on the next two, baked
// again on the fourth once the camera has rested, then stripped of its range while out of view.
TEST_F(MeadowTest, ARestingCameraBakesThePatchAndALeavingPatchLosesItsRange)
{
    Layer* layer = oneCellLayer(1, 600);
    ASSERT_NE(nullptr, layer);
    look(vec3d(5.0f, 3.0f, -25.0f), vec3d(0.0f, 0.0f, 1.0f));
    frame();
    frame();
    frame();
    const Patch& patch = *layer->patches.getHead()->element;
    EXPECT_EQ(Layer::stateStreamed, patch.state);

    RingRecorder recorder(device, meadow->vertexBuffer);
    ASSERT_TRUE(recorder.isActive());
    frame();
    EXPECT_EQ(Layer::stateBaked, patch.state);
    ASSERT_NE(nullptr, patch.staticRange);
    // The baked vertices lie in their own range, so the ring is not locked. One draw covers the
    // whole patch, 600 x 4 vertices and 600 x 2 triangles, without the ring's batch limit.
    EXPECT_TRUE(recorder.locks.empty());
    ASSERT_EQ(1u, recorder.draws.size());
    EXPECT_EQ(2400u, recorder.draws[0].vertices);
    EXPECT_EQ(1200u, recorder.draws[0].triangles);

    // Baked: later frames draw the same range without refilling it.
    const BufferPool::Range* range = patch.staticRange;
    recorder.clear();
    frame();
    EXPECT_EQ(range, patch.staticRange);
    EXPECT_EQ(1u, recorder.draws.size());

    // Out of view the patch keeps its blades but not its range; back in view it bakes again.
    look(vec3d(5.0f, 3.0f, -25.0f), vec3d(0.0f, 0.0f, -1.0f));
    recorder.clear();
    frame();
    EXPECT_EQ(nullptr, patch.staticRange);
    EXPECT_EQ(0, patch.visible);
    EXPECT_EQ(600, patch.count);
    EXPECT_TRUE(recorder.draws.empty());
    look(vec3d(5.0f, 3.0f, -25.0f), vec3d(0.0f, 0.0f, 1.0f));
    frame();
    EXPECT_EQ(Layer::stateBaked, patch.state);
    EXPECT_NE(nullptr, patch.staticRange);
    // The recorder was cleared before the frame that looked away, and that one drew nothing, so
    // this single draw comes from the frame that baked the patch again.
    EXPECT_EQ(1u, recorder.draws.size());
}

// A ball hangs in the grass until the blades under it have bent, then it is removed and they get
// time to rise. Blades well clear of it must not move at all.
TEST_F(MeadowTest, AnObstacleBendsBladesThatSpringBackAfterItLeaves)
{
    Layer* layer = oneCellLayer(1, 400);
    ASSERT_NE(nullptr, layer);
    Meadow::Obstacle* obstacle = new Meadow::Obstacle();
    obstacle->strength = 20.0f;
    // The radius is stored together with its square, 1.2 and 1.44; the two have to be changed
    // together.
    Meadow::Sphere* ball = new Meadow::Sphere{vec3d(5.0f, 2.5f, 5.0f), 1.2f, 1.44f};
    obstacle->spheres.append(ball);
    // The box has to enclose the spheres: here it is the ball's centre plus and minus 1.2 on each
    // axis.
    obstacle->box.min = vec3d(3.8f, 1.3f, 3.8f);
    obstacle->box.max = vec3d(6.2f, 3.7f, 6.2f);
    meadow->obstacles.append(obstacle);
    look(vec3d(5.0f, 3.0f, -25.0f), vec3d(0.0f, 0.0f, 1.0f));
    for (int i = 0; i < 30; ++i)
        frame();

    const Patch& patch = *layer->patches.getHead()->element;
    // The camera has been still for 30 frames, long enough for an untouched patch to be baked. The
    // bending blades keep this one streaming.
    EXPECT_EQ(Layer::stateStreamed, patch.state);
    int bent = 0;
    for (int i = 0; i < patch.count; ++i) {
        const Meadow::Blade& blade = patch.blades[i];
        const float dx = blade.base.x - 5.0f;
        const float dz = blade.base.z - 5.0f;
        // Blades this close run into the ball below their (shrunk) tips.
        if (dx * dx + dz * dz < 0.36f) {
            // Up to 0.6 from the axis the ball's underside is at most at 2.5 - sqrt(1.44 - 0.36),
            // about 1.46, which is below the full blade height of 2.
            SCOPED_TRACE(testing::Message() << blade.base.x << ", " << blade.base.z);
            // Away from the ball: the bend and the blade's lean point outwards.
            EXPECT_GT(blade.bend.x * dx + blade.bend.y * dz, 0.0f);
            EXPECT_GT(blade.currentDirection.x * dx + blade.currentDirection.z * dz, 0.0f);
            ++bent;
        } else if (dx * dx + dz * dz > 4.0f) {
            // More than 2 units away the bend must be exactly zero. Blades between 0.6 and 2 units
            // are left unchecked, since they may or may not touch the ball.
            EXPECT_EQ(0.0f, blade.bend.x);
            EXPECT_EQ(0.0f, blade.bend.y);
        }
    }
    // Without this the test would pass even if no blade stood under the ball.
    ASSERT_GT(bent, 0);

    meadow->obstacles.deleteAll();
    for (int i = 0; i < 600; ++i)
        frame();
    for (int i = 0; i < patch.count; ++i) {
        const Meadow::Blade& blade = patch.blades[i];
        SCOPED_TRACE(testing::Message() << blade.base.x << ", " << blade.base.z);
        // The spring nears its rest position step by step, so after 600 frames the bend is
        // compared with a small limit and not with zero.
        EXPECT_LT(std::fabs(blade.bend.x) + std::fabs(blade.bend.y), 0.01f);
        EXPECT_GT(blade.currentDirection.y, 0.9999f);
    }
    // Settled, the patch is no longer touched and bakes.
    EXPECT_EQ(0, patch.touched);
    EXPECT_EQ(Layer::stateBaked, patch.state);
}

TEST_F(MeadowTest, CapturedFrameShowsTheGrass)
{
    Layer* layer = loadGrassLayer(*meadow, 2, 4.0f, 20.0f, 30.0f, 100);
    ASSERT_NE(nullptr, layer);
    // The grass begins 6 units in front of the camera. The eye at 0.8 is lower than the shortest
    // blade, so the middle of the picture looks into the grass.
    layer->rectangles.append(new Layer::Rectangle{-30.0f, 0.0f, 30.0f, 30.0f});
    layer->smallestHeight = 1.0f;
    layer->largestHeight = 1.5f;
    view->light.setDefaults();
    view->light.direction = vec3d(0.0f, 1.0f, 0.0f);
    look(vec3d(0.0f, 0.8f, -6.0f), vec3d(0.0f, -0.05f, 1.0f));
    // This pixel is ignored: the first frame creates the patches, and the second, with the patches
    // in place, is the one judged.
    frameAndPixel(0.5f, 0.5f);
    const uint32_t grass = frameAndPixel(0.5f, 0.5f);
    SCOPED_TRACE(testing::Message() << std::hex << grass);
    // The pixel is red, green, blue from the high byte down. Wide limits on green and red accept
    // any grassy shade without depending on exact blending.
    EXPECT_GT((grass >> 8) & 0xFF, 150u);
    EXPECT_LT((grass >> 16) & 0xFF, 100u);

    // In the sky above the grass nothing is drawn.
    EXPECT_EQ(0u, frameAndPixel(0.5f, 0.02f));
}

// Counts the projections a layer gathers and the extra draws they cause, for one patch and one
// spot projection whose distance, switch, direction and render mask change from case to case.
TEST_F(MeadowTest, ProjectionsReachPatchesWithinTheirDistanceAndFrustum)
{
    Layer* layer = oneCellLayer(1, 100);
    ASSERT_NE(nullptr, layer);
    layer->receivesProjections = 1;
    look(vec3d(5.0f, 3.0f, -25.0f), vec3d(0.0f, 0.0f, 1.0f));
    // The patch has to exist before projections are tried on it.
    frame();
    {
        TextureProj projection(nullptr, TextureProj::kindSpot);
        projection.frustum = view->camera.worldFrustum;
        projection.addReceiver(meadow);
        projection.attachToReceivers();
        ASSERT_EQ(projection.receiverCount(), 2);
        ViewFrustrum behind;
        look(vec3d(5.0f, 3.0f, -25.0f), vec3d(0.0f, 0.0f, -1.0f));
        // The camera is turned only to copy the frustum it has when facing away, then turned back,
        // so each case draws from the same view.
        behind = view->camera.worldFrustum;
        look(vec3d(5.0f, 3.0f, -25.0f), vec3d(0.0f, 0.0f, 1.0f));

        struct Case {
            const char* name;
            float distance;
            int disabled;
            bool facing;
            int mask;
            int entries;
            // The grass itself is one draw, since 100 blades fit into a single batch, and a
            // projection that reaches the patch adds a second.
            size_t draws;
        };
        // The patch lies about 30 units away.
        const Case cases[] = {
            {"within reach", 100.0f, 0, true, 0, 1, 2},
            {"beyond its distance", 20.0f, 0, true, 0, 0, 1},
            {"switched off", 100.0f, 1, true, 0, 0, 1},
            {"facing away", 100.0f, 0, false, 0, 0, 1},
            {"in a masked pass", 100.0f, 0, true, 1, 1, 1},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            layer->projectionDistance = c.distance;
            projection.disabled = c.disabled;
            projection.frustum = c.facing ? view->camera.worldFrustum : behind;
            D3D::getDevice()->renderMask = c.mask;
            // A new recorder for each case starts with an empty list, so the draws of earlier
            // cases do not add up.
            RingRecorder recorder(device, meadow->vertexBuffer);
            ASSERT_TRUE(recorder.isActive());
            frame();
            EXPECT_EQ(c.entries, layer->projectionCount);
            EXPECT_EQ(c.draws, recorder.draws.size());
        }
        D3D::getDevice()->renderMask = 0;
    }
    // A projection that goes takes itself and its entries out of the meadow.
    EXPECT_EQ(nullptr, meadow->projections.getHead());
    EXPECT_EQ(0, layer->projectionCount);
}

TEST(MeadowProjection, GreyFadesTowardsTheDistanceAndStaysOneByte)
{
    struct Case {
        float distanceSquared;
        int grey;
    };
    // A patch that moved away since the entries were gathered passes the distance.
    const Case cases[] = {{0.0f, 102}, {50.0f, 178}, {99.0f, 253}, {120.0f, 255}, {400.0f, 255}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distanceSquared);
        EXPECT_EQ(c.grey, Meadow::projectionGrey(c.distanceSquared, 100.0f));
    }
}

// Uses the real terrain and road code in place of the test ground. Two layers with the same
// measures differ in their road flag and sink, and each blade is checked against the road query
// and the terrain height.
TEST_F(MeadowTest, BladesStandOnTheTestTerrainOnAndOffItsRoads)
{
    TestTerrain::Options options;
    // The height depends on the row alone, so the ground rises steadily one way and a blade placed
    // at a wrong spot along it gets a wrong height.
    ASSERT_TRUE(TestTerrain::load([](int row, int) { return static_cast<uint16_t>(row * 300); }, options));
    Way::Style style;
    TestTerrain::addStraightRoad(style, -40.0f, 40.0f, 5.0f, 5.0f, Color(), Color());
    meadow->ground = &Meadow::landscape();
    Layer* onRoad = loadGrassLayer(*meadow, 1, 10.0f, 30.0f, 40.0f, 20);
    Layer* offRoad = loadGrassLayer(*meadow, 1, 10.0f, 30.0f, 40.0f, 20);
    ASSERT_NE(nullptr, onRoad);
    ASSERT_NE(nullptr, offRoad);
    onRoad->onRoad = 1;
    offRoad->sink = 0.5f;
    look(vec3d(0.0f, 20.0f, -10.0f), vec3d(0.0f, -0.5f, 1.0f));
    meadow->update();

    int on = 0, off = 0;
    for (Layer* layer : {onRoad, offRoad})
        for (SCList<Patch>::Node* node = layer->patches.getHead(); node; node = node->next)
            for (int i = 0; i < node->element->count; ++i) {
                const Meadow::Blade& blade = node->element->blades[i];
                SCOPED_TRACE(testing::Message() << blade.base.x << ", " << blade.base.z);
                // Checks both directions at once: blades of the first layer must be on the road,
                // those of the second must not.
                EXPECT_EQ(layer == onRoad, Way::instance().isOnRoad(blade.base.x, blade.base.z) != 0);
                EXPECT_FLOAT_EQ(Terrain::instance().getHeight(blade.base.x, blade.base.z, 2) - layer->sink,
                                blade.base.y);
                // The conditional yields the counter itself and not a copy, so the increment
                // reaches on or off.
                ++(layer == onRoad ? on : off);
            }
    EXPECT_GT(on, 0);
    // The road is a narrow strip of the area around the camera, so the layer kept off it finds
    // room for more blades.
    EXPECT_GT(off, on);
    // The layers go before the terrain they stand on is unloaded; TearDown would remove them only
    // afterwards.
    meadow->layers.deleteAll();
    TestTerrain::unload();
}
