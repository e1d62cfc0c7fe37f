// Bough generation: ring vertex counts, fans, single boughs, roots, bounds and determinism.
#include "TreeFixture.h"

#include "core/FileArray.h"

#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>

namespace {

// Boughs are generated here without a device and compared with counts and positions that can be
// worked out by hand. Most tests run the same chain: genBones makes the skeleton, generateRoots
// adds roots, generateNodes lays rings of vertices along it and fills the bounding box, and
// generateMesh joins the rings into triangles. Where exact numbers matter, a straight bough of two
// bones replaces the random skeleton. The random steps draw from rand, so a test that depends on
// them calls srand first.
typedef Tree::Bough Bough;

// A straight bough of two bones along y with the radius at both.
void straightBough(Bough& bough, float radius)
{
    bough.clear();
    bough.bones.resize(2);
    *bough.bones.at(0) = Tree::Bone{vec3d(0, 0, 0), vec3d(0, 1, 0), 0.0f, radius, 0};
    *bough.bones.at(1) = Tree::Bone{vec3d(0, 10, 0), vec3d(0, 1, 0), 10.0f, radius, 0};
    // The count and the end are kept apart from the array and have to agree with it: two bones,
    // the last one at distance 10.
    bough.boneCount = 2;
    bough.end = 10.0f;
}

TreeFixture::Bytes boughBytes(Bough& bough)
{
    // The written record stands for the whole skeleton, children included, so two boughs can be
    // compared with one comparison of bytes.
    FileArray file(4096);
    bough.write(file);
    return TreeFixture::Bytes(file.data(), file.data() + file.size());
}

int countBoughs(Bough& bough)
{
    // Counts the bough itself too: a trunk with two childless children gives 3.
    int n = 1;
    for (int i = 0; i < bough.childCount; ++i)
        n += countBoughs(bough.child(i));
    return n;
}

} // namespace

TEST(TreeGeneration, RoundSendsHalvesDown)
{
    // The two halves tell the rule from the usual ones: rounding halves up would give 3 for 2.5,
    // and rounding them to even would give 4 for 3.5.
    const struct {
        float value;
        int rounded;
    } cases[] = {{2.5f, 2}, {2.51f, 3}, {3.5f, 3}, {0.49f, 0}, {6.0f, 6}};
    for (const auto& c : cases)
        EXPECT_EQ(c.rounded, TreeRecord::roundHalfDown(c.value)) << c.value;
}

TEST(TreeGeneration, RingsOfHalfRadiusAndOfZeroRadius)
{
    TreeBoughParam param;
    // Lets the bough run out to radius 0, so its last ring shrinks to a point.
    param.bone.minRadius = 0.0f;
    Bough bough;
    straightBough(bough, 0.65f);
    bbox3d box;
    Bough::generateNodes(bough, param, box);
    // round(0.5 x 12) + 2 at the first ring; the end ring of radius 0 is one vertex.
    ASSERT_EQ(2, bough.nodeCount);
    EXPECT_EQ(8, bough.node(0).vertexCount);
    EXPECT_EQ(1, bough.node(1).vertexCount);
    Tree::SourceMesh wood(String(L"Wood"));
    Bough::generateMesh(bough, &wood, nullptr, nullptr, nullptr, param);
    // Eight vertices of the first ring and the single one at the end.
    EXPECT_EQ(9, wood.vertexCount());
    // A fan of seven triangles, all ending at the single vertex.
    ASSERT_EQ(21, wood.indexCount());
    // Walks the third corner of each triangle, at 2, 5 and on to 20. The ring has vertices 0 to 7,
    // so the single end vertex is number 8.
    for (int i = 2; i < 21; i += 3)
        EXPECT_EQ(8, *wood.getIndex(i));
    // The top of the box is the end of the bough. On the x side seven steps to the turn leave no
    // vertex exactly opposite the first; the nearest ones are at 3/7 and 4/7 of a turn, which
    // gives -0.65 x cos(pi / 7), about -0.586.
    EXPECT_NEAR(10.0f, box.max.y, 1e-4f);
    // The unjittered first ring: eight vertices a seventh of a turn apart, at radius 0.65.
    EXPECT_NEAR(-0.65f * cosf(3.14159265f / 7.0f), box.min.x, 1e-4f);
}

TEST(TreeGeneration, RingJoinGivesBothCountsMinusTwoTriangles)
{
    TreeBoughParam param;
    // A minimum above the bones' 0.65 keeps the end from closing, so the last ring is a full one
    // of 12 + 2 vertices.
    param.bone.minRadius = 1.3f;
    param.mesh.radiusJitter = 0.0f;
    Bough bough;
    straightBough(bough, 0.65f);
    bbox3d box;
    Bough::generateNodes(bough, param, box);
    ASSERT_EQ(2, bough.nodeCount);
    const int nA = bough.node(0).vertexCount, nB = bough.node(1).vertexCount;
    EXPECT_EQ(14, nB);
    Tree::SourceMesh wood(String(L"Wood"));
    Bough::generateMesh(bough, &wood, nullptr, nullptr, nullptr, param);
    // A ring of n vertices has n - 1 edges, as its last vertex repeats the first, and each edge of
    // either ring gives one triangle. Rings of 8 and 14 would give 7 + 13 = 20 triangles, or 60
    // indices.
    EXPECT_EQ(3 * (nA + nB - 2), wood.indexCount());

    param.bone.levels[0].capEnd = 1;
    // Generates into the same mesh again, so the expected count also requires that the earlier
    // triangles are replaced. The cap adds nB - 2 triangles, here 12, or 36 indices.
    Bough::generateMesh(bough, &wood, nullptr, nullptr, nullptr, param);
    EXPECT_EQ(3 * (nA + nB - 2) + 3 * (nB - 2), wood.indexCount());
}

TEST(TreeGeneration, NoChildShareGivesASingleBough)
{
    TreeBoughParam param;
    // Zero on each level, so no child can appear whatever numbers rand gives.
    for (TreeLevelParam& level : param.bone.levels)
        level.childShare = 0.0f;
    Bough trunk;
    srand(5);
    Bough::genBones(trunk, param);
    EXPECT_EQ(0, trunk.childCount);
    EXPECT_GT(trunk.boneCount, 10);
    EXPECT_FLOAT_EQ(20.0f, trunk.bones.at(trunk.boneCount - 1)->distance);

    TreeBoughParam branching;
    // The same seed as before, so the difference in the result comes from the parameters. The used
    // trunk is passed in again, and genBones has to replace its old bones.
    srand(5);
    Bough::genBones(trunk, branching);
    // The trunk counts as one, so more than 3 means at least three boughs grew from it or its
    // children.
    EXPECT_GT(countBoughs(trunk), 3);
    int forks = 0;
    for (int i = 0; i < trunk.boneCount; ++i)
        forks += trunk.bones.at(i)->fork;
    EXPECT_GT(forks, 0);
}

TEST(TreeGeneration, RootsOnlyWithACount)
{
    TreeBoughParam param;
    Bough trunk;
    srand(6);
    Bough::genBones(trunk, param);
    // With the default count this call has to leave the trunk without roots and not merely without
    // drawn ones.
    Bough::generateRoots(param, trunk);
    EXPECT_EQ(0, trunk.rootCount);
    EXPECT_EQ(0, trunk.rootBoneCount);

    param.root.count = 3;
    srand(6);
    Bough::genBones(trunk, param);
    Bough::generateRoots(param, trunk);
    ASSERT_EQ(3, trunk.rootCount);
    // rootBoneCount is how many bones at the foot of the trunk the roots run along; each root has
    // one point for each of them.
    ASSERT_GT(trunk.rootBoneCount, 1);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(trunk.rootBoneCount, trunk.root(r).getCount());
    // Leading bones fill consecutive slots up to the zone (20 x 0.2).
    for (int i = 0; i < trunk.rootBoneCount; ++i)
        EXPECT_LT(trunk.bones.at(i)->distance, 4.0f);
    bbox3d box;
    // Rings are made after the roots, since the ring at the ground takes its vertex count from
    // them.
    Bough::generateNodes(trunk, param, box);
    // The ground ring has sidesAtGround vertices.
    EXPECT_EQ(100, trunk.node(0).vertexCount);
}

TEST(TreeGeneration, SameSeedSameSkeleton)
{
    TreeBoughParam param;
    param.root.count = 2;
    Bough a, b;
    srand(11);
    Bough::genBones(a, param);
    Bough::generateRoots(param, a);
    // Reseeded before the second run. Both runs make the same calls in the same order, as the
    // result depends on how many random numbers were drawn before.
    srand(11);
    Bough::genBones(b, param);
    Bough::generateRoots(param, b);
    EXPECT_TRUE(boughBytes(a) == boughBytes(b));
    // Another seed has to give another skeleton, or the equality above would prove nothing.
    srand(12);
    Bough::genBones(b, param);
    Bough::generateRoots(param, b);
    EXPECT_FALSE(boughBytes(a) == boughBytes(b));
}

TEST(TreeGeneration, BoundsHoldForHostileParameters)
{
    TreeBoughParam param;
    // Parameters as a broken file could hold them. Each stage has a limit of its own for bones,
    // rings, vertices in a ring and vertices in the mesh, and is checked right after it ran.
    param.bone.levels[0].segments = 1000;
    param.bone.levels[0].boneShare = 1.0f;
    param.mesh.sides = 1000000;
    param.mesh.ringDensity = 1000.0f;
    Bough trunk;
    srand(7);
    Bough::genBones(trunk, param);
    EXPECT_LE(trunk.boneCount, Bough::maxBones);
    bbox3d box;
    Bough::generateNodes(trunk, param, box);
    EXPECT_LE(trunk.nodeCount, Bough::maxRings);
    for (int i = 0; i < trunk.nodeCount; ++i)
        EXPECT_LE(trunk.node(i).vertexCount, Bough::maxRingVertices);
    Tree::SourceMesh wood(String(L"Wood"));
    Bough::generateMesh(trunk, &wood, nullptr, nullptr, nullptr, param);
    // Up to this count each vertex number fits into a 16-bit index.
    EXPECT_LE(wood.vertexCount(), 65535);

    // More requested than free slots: every free slot once, then it stops.
    DynArray<float> slots(16);
    // 100 are asked for and 10 slots exist, so 10 come back, at 1, 2 and on to 10. Without the
    // stop, a search for a free slot would go on for ever.
    ASSERT_EQ(10, Bough::distributeSlots(0, 100, 10, 1.0f, 10.0f, 0.0f, 10.0f, false, slots));
    for (int i = 0; i < 10; ++i)
        EXPECT_FLOAT_EQ(float(i + 1), *slots.at(i));
    // No slots at all: nothing is handed out, although 5 were asked for.
    EXPECT_EQ(0, Bough::distributeSlots(0, 5, 0, 1.0f, 10.0f, 0.0f, 10.0f, false, slots));
}

TEST(TreeGeneration, OnePlacementPerPlaceWithoutRandomSides)
{
    // A straight bough of end 10: places from 3.5 to 10 in 50 slots, round(33 / 50 x 35) = 23.
    TreeBoughParam param;
    Bough bough;
    straightBough(bough, 0.65f);
    bbox3d box;
    Bough::generateNodes(bough, param, box);
    TreeObjectParam objects;
    objects.randomSides = 0;
    // Even a variant count of zero has to give usable placements, all of variant 0.
    objects.variantCount = 0;
    DynArray<Tree::Bough::ObjectInfo> placed(16);
    srand(8);
    // 33 / 50 x 35 is 23.1, which rounds to 23.
    ASSERT_EQ(23, Bough::placeObjects(bough, placed, objects, box));
    for (int i = 0; i < 23; ++i) {
        // The position is in m41, m42 and m43. The bough stands on the y axis, so the distance in
        // x and z is the bark radius: the objects sit on the surface, and none below the start of
        // the zone.
        const matrix3d& m = placed.at(i)->transform;
        EXPECT_EQ(0, placed.at(i)->variant);
        EXPECT_NEAR(0.65f, sqrtf(m.m41 * m.m41 + m.m43 * m.m43), 1e-3f);
        EXPECT_GE(m.m42, 3.5f - 1e-3f);
    }
    // A place may now carry an object on one side or on both, so the 23 places give at most 46;
    // this seed gives more than one for some of them.
    objects.randomSides = 1;
    objects.variantCount = 4;
    srand(8);
    const int both = Bough::placeObjects(bough, placed, objects, box);
    EXPECT_GT(both, 23);
    EXPECT_LE(both, 46);
    for (int i = 0; i < both; ++i)
        EXPECT_LT(placed.at(i)->variant, 4);
}
