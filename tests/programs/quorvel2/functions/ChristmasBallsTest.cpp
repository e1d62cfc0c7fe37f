// Christmas balls on synthetic boughs: which points get a ball, how the balls share out over
// the three ball meshes, and where a ball mesh stops.
#include "decorations/DecoMesh.h"
#include "functions/ChristmasBalls.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <memory>
#include <vector>

namespace {

typedef DecoManager::Functions F;

// A bough whose points are the given positions.
Tree::Bough* bough(const std::vector<vec3d>& points)
{
    Tree::Bough* made = new Tree::Bough;
    made->bones.resize(int(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        *made->bones.at(int(i)) = Tree::Bone();
        made->bones.at(int(i))->position = points[i];
    }
    made->boneCount = int(points.size());
    return made;
}

void adopt(Tree::Bough& parent, const std::vector<Tree::Bough*>& children)
{
    parent.children.resize(int(children.size()));
    for (size_t i = 0; i < children.size(); ++i)
        *parent.children.at(int(i)) = children[i];
    parent.childCount = int(children.size());
}

// Points along x from x0, step apart, at height y.
std::vector<vec3d> row(int count, float step, float y = 0.0f, float x0 = 0.0f)
{
    std::vector<vec3d> points;
    for (int i = 0; i < count; ++i)
        points.push_back(vec3d(x0 + step * i, y, 0.0f));
    return points;
}

// A box template of boxes boxes (24 vertices each).
std::unique_ptr<DecoManager::Mesh> makeTemplate(int boxes)
{
    std::unique_ptr<DecoManager::Mesh> mesh(new DecoManager::Mesh(nullptr, String(L"Ball")));
    matrix3d placement;
    for (int i = 0; i < boxes; ++i)
        mesh->addBox(placement, vec3d(0.1f, 0.1f, 0.1f), false, vec3d());
    mesh->updateBounds();
    return mesh;
}

class BallPlacement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        srand(3);
        for (int k = 0; k < 3; ++k) {
            models.push_back(makeTemplate(1));
            balls.templates[k] = models.back().get();
        }
        boxVertices = models[0]->vertexCount();
        ASSERT_GT(boxVertices, 0);
    }
    void TearDown() override
    {
        for (auto*& t : balls.templates)
            t = nullptr;
    }
    int ballsIn(int k) { return balls.getBallMesh(k).vertexCount() / boxVertices; }

    class F::ChristmasBalls balls{nullptr};
    std::vector<std::unique_ptr<DecoManager::Mesh>> models;
    int boxVertices = 0;
    matrix3d identity;
};

} // namespace

TEST_F(BallPlacement, ATrunkAloneGetsNone)
{
    std::unique_ptr<Tree::Bough> trunk(bough(row(12, 1.0f)));
    EXPECT_EQ(0, balls.placeBalls(*trunk, identity));
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(0, balls.getBallMesh(k).vertexCount());
}

TEST_F(BallPlacement, PointsCloserThanTheSpacingShareOneBall)
{
    // The first point of every bough gets none; of the rest, 0.3 apart (0.09 squared) only
    // the first, 0.33 apart (0.1089) both.
    struct Case { float spacing; int expected; };
    for (const Case& c : {Case{0.3f, 1}, Case{0.33f, 2}}) {
        SCOPED_TRACE(c.spacing);
        std::unique_ptr<Tree::Bough> trunk(bough(row(2, 1.0f)));
        adopt(*trunk, {bough({vec3d(5.0f, 5.0f, 5.0f), vec3d(0.0f, 1.0f, 0.0f), vec3d(c.spacing, 1.0f, 0.0f)})});
        EXPECT_EQ(c.expected, balls.placeBalls(*trunk, identity));
    }
}

TEST_F(BallPlacement, SevenBallsSplitThreeTwoTwoAndTheTreeMatrixPlacesThem)
{
    std::unique_ptr<Tree::Bough> trunk(bough(row(2, 1.0f)));
    // Children from last to first, each before its own children.
    Tree::Bough* first = bough(row(4, 1.0f, 1.0f));
    adopt(*first, {bough(row(3, 1.0f, 2.0f))});
    adopt(*trunk, {first, bough(row(3, 1.0f, 3.0f))});
    matrix3d world;
    world.m41 = 10.0f;
    EXPECT_EQ(7, balls.placeBalls(*trunk, world));
    EXPECT_EQ(3, ballsIn(0));
    EXPECT_EQ(2, ballsIn(1));
    EXPECT_EQ(2, ballsIn(2));
    // Ball mesh 0 holds turns 0, 3 and 6: x 1, 2 and 2 moved by the tree's 10.
    const bbox3d& bounds = *balls.getBallMesh(0).getBounds();
    EXPECT_NEAR(11.0f, bounds.min.x, 0.1f);
    EXPECT_NEAR(12.0f, bounds.max.x, 0.1f);
}

TEST_F(BallPlacement, ABallMeshWithoutTemplateGetsNone)
{
    balls.templates[1] = nullptr;
    std::unique_ptr<Tree::Bough> trunk(bough(row(2, 1.0f)));
    adopt(*trunk, {bough(row(7, 1.0f, 1.0f))});
    EXPECT_EQ(4, balls.placeBalls(*trunk, identity)) << "turns 0, 2, 0, 2 of six";
    EXPECT_EQ(2, ballsIn(0));
    EXPECT_EQ(0, balls.getBallMesh(1).vertexCount());
    EXPECT_EQ(2, ballsIn(2));
}

TEST_F(BallPlacement, ABallMeshStopsBeforePassingTheIndexLimit)
{
    // About 10,000 vertices a ball: six fit into 65,536, the seventh would not.
    models[0] = makeTemplate(10000 / boxVertices + 1);
    balls.templates[0] = models[0].get();
    const int big = models[0]->vertexCount();
    std::unique_ptr<Tree::Bough> trunk(bough(row(2, 1.0f)));
    adopt(*trunk, {bough(row(31, 1.0f, 1.0f))});
    EXPECT_EQ(6 + 10 + 10, balls.placeBalls(*trunk, identity));
    EXPECT_EQ(6 * big, balls.getBallMesh(0).vertexCount());
    EXPECT_LE(balls.getBallMesh(0).vertexCount(), F::ChristmasBalls::maxBallVertices);
    EXPECT_EQ(10, ballsIn(1));

    // Laid out again, the ball meshes start empty.
    std::unique_ptr<Tree::Bough> small(bough(row(2, 1.0f)));
    adopt(*small, {bough(row(2, 1.0f, 1.0f))});
    EXPECT_EQ(1, balls.placeBalls(*small, identity));
    EXPECT_EQ(big, balls.getBallMesh(0).vertexCount());
    EXPECT_EQ(0, balls.getBallMesh(1).vertexCount());
}
