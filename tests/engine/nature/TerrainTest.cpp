// Terrain queries on small test terrains: heights against analytic planes, rays against a
// brute-force walk over the cell triangles, physics triangles and their cache, the level pass.
#include "OffscreenTarget.h"
#include "RenderViewFixture.h"
#include "TestTerrain.h"
#include "PhysicsScene.h"

#include "nature/Terrain.h"
#include "nature/Way.h"
#include "scene/EntityManager.h"
#include "scene/TriangleCollision.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <set>

namespace {

// Compares the terrain's answers with values worked out independently: analytic planes for
// heights, a walk over the cell triangles for rays, and small tables for the level rules. The
// terrain is a single shared instance, so a fixture test sets its options, loads a terrain from a
// height function, and relies on TearDown to unload it for the next test. Query tests then ask for
// heights, rays, colours or collision triangles. Level and drawing tests place the camera, run
// updateLod, which picks levels and details from that camera, and only then draw.
Terrain& terrain()
{
    return Terrain::instance();
}

// Gives only the number of triangles the terrain source returns for the box, for tests that do not
// look at the geometry.
int queryCount(const vec3d& min, const vec3d& max)
{
    const vec3d* vertices = nullptr;
    const PhysicsKit::Triangle* triangles = nullptr;
    return TriangleCollision::query(nullptr, min, max, &vertices, &triangles);
}

// Ray against triangle, both sides: the parameter, or -1.
float rayHit(const vec3d& o, const vec3d& d, const vec3d& a, const vec3d& b, const vec3d& c)
{
    // Solves for the barycentric coordinates u and v and the parameter t together. The direction
    // is the whole segment and not a unit vector, so t runs from 0 at the origin to 1 at the
    // target: from height 100 down to -100, ground at 0 gives 0.5.
    vec3d e1, e2, p, s, q;
    vec3d::minus(e1, b, a);
    vec3d::minus(e2, c, a);
    vec3d::cross(p, d, e2);
    const float det = vec3d::dot(e1, p);
    // A determinant near zero means that the ray runs parallel to the triangle or the triangle has
    // no area; dividing by it would give useless values. Its sign is not tested, which is why both
    // sides count.
    if (std::fabs(det) < 1e-9f)
        return -1.0f;
    vec3d::minus(s, o, a);
    const float u = vec3d::dot(s, p) / det;
    vec3d::cross(q, s, e1);
    const float v = vec3d::dot(d, q) / det;
    const float t = vec3d::dot(e2, q) / det;
    return (u < 0 || v < 0 || u + v > 1 || t < 0 || t > 1) ? -1.0f : t;
}

// Gives each test the terrain as collision source and fresh options, and afterwards puts back the
// state that tests change globally.
class TerrainTest : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        TriangleCollision::terrainSource = Terrain::collisionSource;
    }

    void TearDown() override
    {
        // The terrain and the clock are static and outlive the fixture, so both are reset here,
        // before the base class tears down its own part.
        TestTerrain::unload();
        Terrain::clock = savedClock;
        RenderViewFixture::TearDown();
    }

    // Camera at position looking down, with the view distance.
    void lookDown(const vec3d& position, float viewDistance)
    {
        // The view direction is the y axis itself, so z has to serve as the up vector.
        TestTerrain::place(view, position, vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f), viewDistance);
    }

    // Gives the patches that lack one a detail grid, without a camera or a level pass. Patches
    // that already have a detail are skipped, so theirs is not replaced.
    void makeAllDetails()
    {
        for (int a = 0; a < terrain().patchCount; ++a)
            if (!terrain().patches[a].detail)
                terrain().initPatchDetail(terrain().patches[a]);
    }

    int detailCount() const
    {
        int count = 0;
        for (int a = 0; a < Terrain::instance().patchCount; ++a)
            count += Terrain::instance().patches[a].detail != nullptr;
        return count;
    }

    // Read when the fixture object is built, which is before the test body can replace the clock.
    DWORD (*savedClock)() = Terrain::clock;
    TestTerrain::Options options;
};

TEST(TerrainEmpty, EveryQueryGivesItsEmptyValue)
{
    Terrain& t = Terrain::instance();
    // Depends on earlier tests having unloaded their terrain, so it is asserted before the empty
    // answers are checked.
    ASSERT_FALSE(t.hasPatches());
    EXPECT_EQ(t.getHeight(0.0f, 0.0f, 0), -FLT_MAX);
    EXPECT_EQ(t.getHeight(10.0f, -5.0f, 3), -FLT_MAX);
    vec3d end(0.0f, -100.0f, 0.0f);
    // 7 is a marker: a ray that hits nothing must leave both the end point and the distance as the
    // caller set them.
    float distance = 7.0f;
    EXPECT_EQ(t.intersectRay(vec3d(0.0f, 100.0f, 0.0f), end, &distance, 0), 0);
    EXPECT_EQ(end.y, -100.0f);
    EXPECT_EQ(distance, 7.0f);
    // Starts at 1 so that the check below proves the query wrote 0.
    int found = 1;
    Color c = t.getColor(0.0f, 0.0f, &found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(c.a, 255);
    EXPECT_EQ(c.r, 127);
    EXPECT_EQ(c.g, 127);
    EXPECT_EQ(c.b, 127);
    EXPECT_EQ(queryCount(vec3d(-1e4f, -1e4f, -1e4f), vec3d(1e4f, 1e4f, 1e4f)), 0);
    EXPECT_EQ(Way::instance().isOnRoad(0.0f, 0.0f), 0);
    EXPECT_EQ(Way::instance().lowerHeight(0.0f, 0.0f, 5.0f), 5.0f);
}

TEST_F(TerrainTest, LoaderRefusesInconsistentContent)
{
    ASSERT_TRUE(TestTerrain::load([](int, int) { return uint16_t(0); }, options));
    // Each fault is undone before the next is made, so every refusal has a single cause. The last
    // check shows that the repaired content passes again.
    terrain().patches[3].index = 4;
    EXPECT_FALSE(terrain().checkContent());
    terrain().patches[3].index = 3;
    // The vertex count is one past the last valid index, the smallest value that must be refused.
    // The repair writes 0, which is valid though it need not be the old value.
    terrain().levelTables[40].triangles[5] = static_cast<uint16_t>(terrain().levelTables[40].vertexCount);
    EXPECT_FALSE(terrain().checkContent());
    terrain().levelTables[40].triangles[5] = 0;
    // A side needs four cells per patch plus a closing sample, so 4 patches need 17 samples and 16
    // is refused.
    terrain().heightMapSize = 4 * terrain().patchesPerSide;
    EXPECT_FALSE(terrain().checkContent());
    terrain().heightMapSize = 4 * terrain().patchesPerSide + 1;
    EXPECT_TRUE(terrain().checkContent());
}

TEST_F(TerrainTest, HeightsOnFlatAndSlopedTerrainsFollowThePlaneOnEveryPath)
{
    struct Case {
        const char* name;
        TestTerrain::Heights heights;
        // Expected world height at (x, z) before the vertical scale.
        std::function<float(float, float)> plane;
        // Points this close to the z edges are left out (the height map clamps there).
        float zMargin;
    };
    // Has to be set before the loads below. The planes leave the scale out, so the comparison
    // multiplies them by 0.5.
    options.verticalScale = 0.5f;
    const float cell = options.width / (4.0f * options.patchesPerSide);
    const int s = 4 * options.patchesPerSide + 1;
    // Rows grow with x, but columns run backwards along z, as s - (z + half) / cell. With 17
    // samples, z = 0 lies at column 17 - 8 = 9, and z = -half would be column 17, one past the
    // last. Clamping there bends the z slope, so its margin leaves out two cells, 16 units for a
    // width of 128 with 16 cells across.
    const Case cases[] = {
        {"flat", [](int, int) { return uint16_t(20000); }, [](float, float) { return 20000 * Terrain::kSampleUnit; },
         0.0f},
        {"slope in x", [](int r, int) { return uint16_t(1000 + 900 * r); },
         [&](float x, float) { return (1000 + 900 * (x + options.width / 2) / cell) * Terrain::kSampleUnit; }, 0.0f},
        {"slope in z", [](int, int c) { return uint16_t(3000 + 700 * c); },
         [&](float, float z) { return (3000 + 700 * (s - (z + options.width / 2) / cell)) * Terrain::kSampleUnit; },
         2.0f * 128.0f / 16.0f},
    };
    const float half = options.width / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TestTerrain::load(c.heights, options));
        // Mixes points inside cells with points exactly on the edges and one on a corner, all of
        // which still belong to the terrain.
        const float points[][2] = {{0.0f, 0.0f}, {13.3f, -7.9f}, {-40.2f, 21.7f}, {half, 0.0f},
                                   {-half, 5.0f}, {3.0f, half}, {9.0f, -half}, {half, half}};
        for (int pass = 0; pass < 2; ++pass) {
            // Pass 0 evaluates the curved surface, pass 1 reads the patches' refined grids.
            if (pass == 1)
                makeAllDetails();
            for (int level = 0; level <= 3; ++level)
                for (const auto& p : points) {
                    if (std::fabs(p[1]) > half - c.zMargin)
                        continue;
                    const float h = terrain().getHeight(p[0], p[1], level);
                    EXPECT_NEAR(h, c.plane(p[0], p[1]) * 0.5f, 0.02f)
                        << "pass " << pass << " level " << level << " at " << p[0] << ", " << p[1];
                }
        }
        // Just beyond an edge is outside.
        EXPECT_EQ(terrain().getHeight(half + 0.01f, 0.0f, 0), -FLT_MAX);
        EXPECT_EQ(terrain().getHeight(0.0f, -half - 0.01f, 2), -FLT_MAX);
    }
}

TEST_F(TerrainTest, HeightSetsTheUpwardNormalOfTheSlope)
{
    ASSERT_TRUE(TestTerrain::load([](int r, int) { return uint16_t(1000 + 900 * r); }, options));
    // The height itself is not needed; the call is made for the normal it leaves in
    // EntityManager::lastHitNormal.
    terrain().getHeight(5.0f, 5.0f, 0);
    vec3d n = EntityManager::lastHitNormal.normalized();
    const float cell = options.width / 16.0f;
    // Rise per world unit along x.
    const float rise = 900 * Terrain::kSampleUnit / cell;
    // A plane rising by rise along x has the normal (-rise, 1, 0) divided by its length. A rise of
    // 0.75 has length 1.25 and gives x = -0.6.
    EXPECT_NEAR(n.x, -rise / std::sqrt(1 + rise * rise), 1e-4f);
    EXPECT_NEAR(n.z, 0.0f, 1e-5f);
    EXPECT_GT(n.y, 0.0f);
}

TEST_F(TerrainTest, RaysAgreeWithABruteForceTestOfTheCellTriangles)
{
    // A hill: a raised bump in the middle of a tilted plane.
    auto hill = [](int r, int c) {
        const float dr = r - 8.0f, dc = c - 8.0f;
        // The sum stays below 5000 + 300 * 16 + 30000 = 39800 for 17 rows, so it fits the 16-bit
        // sample.
        return uint16_t(5000 + 300 * r + 30000 * std::exp(-(dr * dr + dc * dc) / 10.0f));
    };
    ASSERT_TRUE(TestTerrain::load(hill, options));
    const int s = terrain().heightMapSize;
    const float half = options.width / 2;
    // A fixed seed repeats the same rays on each run, so a failing ray number can be found again.
    srand(11);
    auto random = [](float low, float high) { return low + (high - low) * float(rand()) / RAND_MAX; };
    for (int level : {0, 2}) {
        // Each level doubles the cells along a patch side: with 4 patches, level 0 has 16 cells
        // across and level 2 has 64.
        const int n = terrain().patchesPerSide * (4 << level);
        const float cell = options.width / n;
        // Corner heights: raw samples at level 0, the height query at exact corners at level 2.
        auto corner = [&](int i, int k) {
            // The same backward column order as in the height test: k = 0 asks for column s, which
            // is clamped to s - 1.
            if (level == 0)
                return terrain().heights[std::min(i, s - 1) * s + std::min(s - k, s - 1)] * Terrain::kSampleUnit;
            return terrain().getHeight(-half + i * cell, -half + k * cell, level);
        };
        // One more corner than cells in each direction. Storing the heights first saves a height
        // query per triangle corner for each of the 60 rays.
        std::vector<float> heights((n + 1) * (n + 1));
        for (int i = 0; i <= n; ++i)
            for (int k = 0; k <= n; ++k)
                heights[i * (n + 1) + k] = corner(i, k);
        int hits = 0;
        for (int ray = 0; ray < 60; ++ray) {
            const vec3d origin(random(-half, half), random(200.0f, 260.0f), random(-half, half));
            const vec3d target(random(-half, half), random(-10.0f, 40.0f), random(-half, half));
            vec3d direction;
            vec3d::minus(direction, target, origin);
            // 2 stands for no hit, since a real parameter is at most 1.
            float best = 2.0f;
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < n; ++k) {
                    auto at = [&](int a, int b) {
                        return vec3d(-half + a * cell, heights[a * (n + 1) + b], -half + b * cell);
                    };
                    const vec3d A = at(i, k), B = at(i + 1, k), C = at(i, k + 1), D = at(i + 1, k + 1);
                    // The cell is split along the diagonal from B to C. Splitting it the other way
                    // would give a different surface wherever the four corners are not in one
                    // plane, and the rays would disagree.
                    for (float t : {rayHit(origin, direction, B, A, C), rayHit(origin, direction, B, C, D)})
                        if (t >= 0.0f && t < best)
                            best = t;
                }
            // intersectRay takes the target in end and overwrites it with the hit point, so target
            // itself is kept apart.
            vec3d end = target;
            float distance = 0.0f;
            const int hit = terrain().intersectRay(origin, end, &distance, static_cast<unsigned>(level));
            SCOPED_TRACE(testing::Message() << "level " << level << " ray " << ray);
            ASSERT_EQ(hit, best <= 1.0f ? 1 : 0);
            if (!hit)
                continue;
            ++hits;
            EXPECT_NEAR(end.x, origin.x + direction.x * best, 1e-2f);
            EXPECT_NEAR(end.y, origin.y + direction.y * best, 1e-2f);
            EXPECT_NEAR(end.z, origin.z + direction.z * best, 1e-2f);
            EXPECT_NEAR(distance, vec3d::distance(origin, end), 1e-2f);
            EXPECT_NEAR(EntityManager::lastHitNormal.length(), 1.0f, 1e-4f);
            EXPECT_GT(EntityManager::lastHitNormal.y, 0.0f);
        }
        // Targets can lie above the ground and miss, so this makes sure that enough rays hit for
        // the comparison to mean something.
        EXPECT_GT(hits, 20);
    }
}

TEST_F(TerrainTest, RaysBeyondOneSideOrMissingTheTerrainAreNotWalked)
{
    ASSERT_TRUE(TestTerrain::load([](int, int) { return uint16_t(20000); }, options));
    const float half = options.width / 2;
    struct Case {
        vec3d origin, end;
        int expected;
    };
    // The first two rays lie wholly beyond one side. The third has no such side: it starts beyond
    // x and ends beyond z, and crosses z = -half at x = half + 5, still outside.
    const Case cases[] = {
        {vec3d(half + 1, 100, 0), vec3d(half + 5, -100, 3), 0},
        {vec3d(-10, 100, -half - 2), vec3d(10, -100, -half - 1), 0},
        // Crossing a corner outside the rectangle.
        {vec3d(half + 10, 50, -half + 5), vec3d(half - 5, -50, -half - 10), 0},
        // From outside into the terrain: hits, measured from the caller's origin.
        {vec3d(-half - 20, 300, 0), vec3d(0, -100, 0), 1},
    };
    for (const Case& c : cases) {
        vec3d end = c.end;
        float distance = -1.0f;
        EXPECT_EQ(terrain().intersectRay(c.origin, end, &distance, 1), c.expected);
        if (c.expected) {
            EXPECT_NEAR(end.y, 20000 * Terrain::kSampleUnit, 1e-3f);
            EXPECT_NEAR(distance, vec3d::distance(c.origin, end), 1e-3f);
        } else {
            // A miss must not move the caller's end point.
            EXPECT_EQ(end.x, c.end.x);
            EXPECT_EQ(end.y, c.end.y);
        }
    }
}

TEST_F(TerrainTest, RayLevelsAboveThreeActAsThree)
{
    // Uneven steps between 8000 and 16000, so that a different level would be likely to give a
    // different hit.
    auto hill = [](int r, int c) { return uint16_t(8000 + 2000 * ((r * 7 + c * 3) % 5)); };
    ASSERT_TRUE(TestTerrain::load(hill, options));
    for (unsigned level : {4u, 7u, 1000u}) {
        vec3d a(-30.0f, -20.0f, 40.0f), b = a;
        float da = 0.0f, db = 0.0f;
        const vec3d origin(20.0f, 200.0f, -35.0f);
        ASSERT_EQ(terrain().intersectRay(origin, a, &da, 3), 1);
        ASSERT_EQ(terrain().intersectRay(origin, b, &db, level), 1);
        // Exact equality is meant: a clamped level has to run the same computation as level 3.
        EXPECT_EQ(a.x, b.x);
        EXPECT_EQ(a.y, b.y);
        EXPECT_EQ(da, db);
    }
}

TEST_F(TerrainTest, ColourIsGreyOutsideLeavesAndOnTheirEdges)
{
    ASSERT_TRUE(TestTerrain::load([](int, int) { return uint16_t(0); }, options));
    makeAllDetails();
    for (int a = 0; a < terrain().patchCount; ++a) {
        terrain().computeColors(terrain().patches[a]);
        terrain().computeNormals(terrain().patches[a]);
    }
    DirectionalLight sun;
    sun.direction.set(0.0f, 1.0f, 0.0f);
    // The light is a pointer to a local variable, so it has to be put back before the test
    // returns.
    D3D::Device::currentLight = &sun;
    int found = 0;
    // Height 0: the low colour, pure red, lit from straight above.
    Color c = terrain().getColor(5.0f, 7.0f, &found);
    EXPECT_EQ(found, 1);
    EXPECT_EQ(c.r, 255);
    EXPECT_EQ(c.g, 0);
    EXPECT_EQ(c.a, 255);
    // A patch edge (x = 0 with four patches across) lies on a leaf box's edge.
    c = terrain().getColor(0.0f, 7.0f, &found);
    EXPECT_EQ(found, 0);
    EXPECT_EQ(c.r, 127);
    // The terrain ends at half the width, so this x is well outside.
    c = terrain().getColor(options.width, 0.0f, &found);
    EXPECT_EQ(found, 0);
    // Only EXPECT checks stand between setting the light and this line. An ASSERT among them could
    // return early and leave the pointer to a dead object.
    D3D::Device::currentLight = &view->light;
}

TEST_F(TerrainTest, CollisionTrianglesCoverTheQueryBoxAtTheSurface)
{
    ASSERT_TRUE(TestTerrain::load([](int r, int) { return uint16_t(1000 + 900 * r); }, options));
    const vec3d* vertices = nullptr;
    const PhysicsKit::Triangle* triangles = nullptr;
    // The triangles hold indices into the vertex array, and both arrays come from the query, so
    // they are read together.
    const int count = TriangleCollision::query(nullptr, vec3d(-3, -50, -3), vec3d(3, 50, 3), &vertices, &triangles);
    ASSERT_GT(count, 0);
    float minX = FLT_MAX, maxX = -FLT_MAX;
    for (int t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k) {
            const vec3d& v = vertices[triangles[t].indices[k]];
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            EXPECT_NEAR(v.y, terrain().getHeight(v.x, v.z, 0), 1e-3f);
        }
    // Triangles are whole, so they may reach past the box, but they must not stop short of it.
    EXPECT_LE(minX, -3.0f);
    EXPECT_GE(maxX, 3.0f);
    // A box wholly above the ground gets nothing, one wholly beside the terrain neither.
    EXPECT_EQ(queryCount(vec3d(-3, 200, -3), vec3d(3, 210, 3)), 0);
    EXPECT_EQ(queryCount(vec3d(100, -50, -3), vec3d(110, 50, 3)), 0);
}

TEST_F(TerrainTest, BoxDroppedOnTheHillComesToRestAtTheSurface)
{
    auto hill = [](int r, int c) {
        // The top at (0, 0).
        const float dr = r - 8.0f, dc = c - 9.0f;
        return uint16_t(2000 + 12000 * std::exp(-(dr * dr + dc * dc) / 40.0f));
    };
    ASSERT_TRUE(TestTerrain::load(hill, options));
    PhysicsScene s;
    // Set again once the scene exists, so the terrain is the source whatever the scene's
    // constructor left there.
    TriangleCollision::terrainSource = Terrain::collisionSource;
    const float ground = terrain().getHeight(0.0f, 0.0f, 0);
    PhysicsScene::Thing& box = s.add(0, vec3d(1, 1, 1), vec3d(0.0f, ground + 4.0f, 0.0f));
    int still = 0;
    for (int frames = 0; frames < 35 * 10 && still < 10; ++frames) {
        s.run(1);
        // Any frame in motion resets the count, so the box must rest for 10 frames in a row; a
        // short pause at the top of a bounce does not pass.
        still = box.physics->atRest ? still + 1 : 0;
    }
    ASSERT_EQ(still, 10) << "never came to rest";
    // On the hill's top the ground is level: the box's centre sits half its size above it.
    EXPECT_NEAR(box.position().y, ground + 0.5f, 0.08f);
    EXPECT_NEAR(box.position().x, 0.0f, 0.3f);
}

TEST_F(TerrainTest, FullCollisionCacheRefillsItsOldestEntry)
{
    // 18 by 18 gives 324 patches, more than the 257 entries the cache holds.
    options.patchesPerSide = 18;
    options.width = 18 * 8.0f;
    ASSERT_TRUE(TestTerrain::load([](int r, int c) { return uint16_t(100 * r + 50 * c); }, options));
    // Terrain::clock is a plain function pointer, so the lambda may capture nothing; a static can
    // be used without capture. It keeps its value between runs, hence the reset below.
    static DWORD now = 0;
    now = 1000;
    Terrain::clock = [] { return now; };
    const float size = 8.0f, half = options.width / 2;
    auto touch = [&](int column, int row) {
        // Advancing the clock gives each touch its own time, so the oldest entry is never in
        // doubt. The box spans 1 to 2 units inside an 8 unit patch and so touches just that patch.
        ++now;
        queryCount(vec3d(-half + column * size + 1, -100, -half + row * size + 1),
                   vec3d(-half + column * size + 2, 100, -half + row * size + 2));
    };
    auto cached = [&]() {
        std::set<int> indices;
        for (auto* node = terrain().collisionCache.getHead(); node; node = node->next)
            indices.insert(node->element->patchIndex);
        return indices;
    };
    // Fills the cache exactly: the last step, 256, is column 14, row 4, which makes (14, 5) the
    // next new patch.
    for (int i = 0; i < 257; ++i)
        touch(i / 18, i % 18);
    ASSERT_EQ(*terrain().collisionCache.getCountRef(), 257);
    // Patch numbers run backwards along a column's rows: 18 * (column + 1) - row - 1, so 17 for
    // row 0 and 16 for row 1.
    const int first = 18 * 1 - 0 - 1;  // column 0, row 0
    const int second = 18 * 1 - 1 - 1; // column 0, row 1
    ASSERT_EQ(cached().count(first), 1u);
    // Using the first again does not renew it: the next new patch still takes its place.
    touch(0, 0);
    touch(14, 5);
    EXPECT_EQ(*terrain().collisionCache.getCountRef(), 257);
    EXPECT_EQ(cached().count(first), 0u);
    EXPECT_EQ(cached().count(18 * 15 - 5 - 1), 1u);
    touch(14, 6);
    EXPECT_EQ(cached().count(second), 0u);
}

TEST(TerrainLevels, LevelChoiceByScaledSquaredDistance)
{
    // The level is the whole part of the square root, held between 0 and 5. The table takes the
    // values on both sides of each square, such as 8 and 9, and a negative one.
    const int table[][2] = {{0, 0},  {1, 1},  {2, 1},  {3, 1},  {4, 2},  {8, 2},     {9, 3},
                            {15, 3}, {16, 4}, {24, 4}, {25, 5}, {1000, 5}, {-3, 0}};
    for (const auto& row : table)
        EXPECT_EQ(Terrain::levelForDistance(row[0]), row[1]) << row[0];
}

TEST(TerrainLevels, StitchModeTowardANeighbour)
{
    struct Case {
        int own, neighbour, mode;
    };
    // The mode is 1 for an equal level or no neighbour (-1), 2 for a neighbour with a lower level
    // and 0 for one with a higher level.
    const Case cases[] = {{2, -1, 1}, {2, 2, 1}, {2, 1, 2}, {2, 0, 2}, {2, 3, 0}, {0, 5, 0}, {5, 4, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(Terrain::stitchMode(c.own, c.neighbour), c.mode) << c.own << " " << c.neighbour;
}

TEST_F(TerrainTest, SmallCameraMovesLeaveTheLevelsAlone)
{
    options.levelDistanceFactor = 0.01f;
    ASSERT_TRUE(TestTerrain::load([](int, int) { return uint16_t(0); }, options));
    lookDown(vec3d(-48.0f, 10.0f, -48.0f), 1000.0f);
    terrain().updateLod();
    std::vector<int> levels;
    for (int a = 0; a < terrain().patchCount; ++a)
        levels.push_back(terrain().patches[a].level);
    // With one level everywhere, the comparison below could not tell much, so the start has to be
    // mixed.
    ASSERT_NE(std::set<int>(levels.begin(), levels.end()).size(), 1u);
    // A move of 0.004 of the view distance: no level pass, whatever the factor says now.
    terrain().levelDistanceFactor = 0.0f;
    lookDown(vec3d(-48.0f, 14.0f, -48.0f), 1000.0f);
    terrain().updateLod();
    for (int a = 0; a < terrain().patchCount; ++a)
        EXPECT_EQ(terrain().patches[a].level, levels[a]);
    // Now 6 units from the camera of the last pass, 0.006 of the view distance, though only 2 from
    // the previous call. The pass runs, so moves add up until one does, and the factor of 0 brings
    // every patch to level 0.
    lookDown(vec3d(-48.0f, 16.0f, -48.0f), 1000.0f);
    terrain().updateLod();
    for (int a = 0; a < terrain().patchCount; ++a)
        EXPECT_EQ(terrain().patches[a].level, 0);
}

TEST_F(TerrainTest, NeighbourLevelsGiveTheStitchModes)
{
    options.levelDistanceFactor = 0.01f;
    ASSERT_TRUE(TestTerrain::load([](int, int) { return uint16_t(0); }, options));
    lookDown(vec3d(-48.0f, 10.0f, -48.0f), 1000.0f);
    terrain().updateLod();
    // A pass sees a neighbour's new level only when that neighbour came first; the second pass
    // sees them all.
    terrain().lastLevelCamera.set(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    terrain().updateLod();
    const int n = terrain().patchesPerSide;
    for (int a = 0; a < terrain().patchCount; ++a) {
        const Terrain::Patch& p = terrain().patches[a];
        // Only neighbours with lower numbers count, and -1 stands for none. With 4 patches per
        // side, patch 4 starts a row and has only patch 0 behind it, while patch 5 has 4 and 1.
        const int previous = a % n ? terrain().patches[a - 1].level : -1;
        const int row = a >= n ? terrain().patches[a - n].level : -1;
        EXPECT_EQ(p.stitchPrevious, Terrain::stitchMode(p.level, previous)) << a;
        EXPECT_EQ(p.stitchRow, Terrain::stitchMode(p.level, row)) << a;
    }
}

TEST_F(TerrainTest, CoarsestLevelOnlyDrawsEverythingThroughTheBatch)
{
    ASSERT_TRUE(TestTerrain::load([](int, int) { return uint16_t(0); }, options));
    // Equal limits pin the level, whatever the camera's distance.
    terrain().minLevel = terrain().maxLevel = 5;
    lookDown(vec3d(0.0f, 100.0f, 0.0f), 1000.0f);
    terrain().updateLod();
    device->BeginScene();
    terrain().draw(view, 1);
    device->EndScene();
    // Patches at the coarsest level take no pool space; a single batch draws them together.
    EXPECT_EQ(terrain().pools.getHead(), nullptr);
    EXPECT_EQ(terrain().batchDraws, 1);
    for (int a = 0; a < terrain().patchCount; ++a)
        EXPECT_EQ(terrain().patches[a].level, 5);
}

TEST_F(TerrainTest, BatchAroundTheWholeRingDrawsEveryPatch)
{
    // 1024 coarse patches of 4 vertices take three windows a frame, so the third frame goes
    // on from the ring's third window and wraps to the first.
    options.patchesPerSide = 32;
    ASSERT_TRUE(TestTerrain::load([](int, int) { return uint16_t(0); }, options));
    terrain().minLevel = terrain().maxLevel = 5;
    TestTerrain::place(view, vec3d(0.0f, 200.0f, 0.0f), vec3d(0.0f, -1.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f), 1000.0f,
                       64);
    terrain().updateLod();
    OffscreenTarget target(view, 64, 0xFF000000u);
    ASSERT_TRUE(target.ok());
    ASSERT_TRUE(target.draw([&] {
        terrain().draw(view, 1);
        terrain().draw(view, 1);
        // Wipes what the first two frames drew, so the pixels below come from the third frame
        // alone.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        terrain().draw(view, 1);
    }));
    EXPECT_EQ(terrain().batchDraws, 3);
    // The flat ground shows one colour everywhere, without holes.
    const uint32_t ground = target.pixelAt(vec3d(0.0f, 0.0f, 0.0f)) & 0xFFFFFFu;
    // Black is the clear colour, so ground that was black could not be told from a hole.
    ASSERT_NE(ground, 0u);
    for (float x = -60.0f; x <= 60.0f; x += 8.0f)
        for (float z = -60.0f; z <= 60.0f; z += 8.0f)
            EXPECT_EQ(target.pixelAt(vec3d(x, 0.0f, z)) & 0xFFFFFFu, ground) << x << ", " << z;
}

TEST_F(TerrainTest, FullPoolsGainAPool)
{
    // 36 patches at level 0 take 1089 vertices each; a pool holds 16 of them.
    options.patchesPerSide = 6;
    ASSERT_TRUE(TestTerrain::load([](int, int) { return uint16_t(0); }, options));
    lookDown(vec3d(0.0f, 400.0f, 0.0f), 1000.0f);
    terrain().updateLod();
    device->BeginScene();
    terrain().draw(view, 1);
    device->EndScene();
    // 16 patches fit in a pool, so 36 need three: 16, 16 and 4. The 1089 vertices are a grid of 33
    // by 33.
    EXPECT_EQ(*terrain().pools.getCountRef(), 3);
    for (int a = 0; a < terrain().patchCount; ++a)
        EXPECT_NE(terrain().patches[a].detail->range, nullptr) << a;
}

TEST_F(TerrainTest, NodeLeavingTheRangeFreesItsDetailsAndTiles)
{
    ASSERT_TRUE(TestTerrain::load([](int, int) { return uint16_t(0); }, options));
    lookDown(vec3d(0.0f, 100.0f, 0.0f), 1000.0f);
    terrain().updateLod();
    EXPECT_EQ(detailCount(), terrain().patchCount);
    EXPECT_FALSE(terrain().root->tiles->light.isEmpty());
    // Five view distances away, so the whole terrain is out of range and the pass has to give its
    // details and tiles back.
    lookDown(vec3d(5000.0f, 100.0f, 0.0f), 1000.0f);
    terrain().updateLod();
    EXPECT_EQ(detailCount(), 0);
    EXPECT_TRUE(terrain().root->tiles->light.isEmpty());
    EXPECT_TRUE(terrain().root->tiles->colour.isEmpty());
    // Returning must build them again, which shows that freeing left the nodes usable.
    lookDown(vec3d(0.0f, 100.0f, 0.0f), 1000.0f);
    terrain().updateLod();
    EXPECT_EQ(detailCount(), terrain().patchCount);
    EXPECT_FALSE(terrain().root->tiles->colour.isEmpty());
}

} // namespace
