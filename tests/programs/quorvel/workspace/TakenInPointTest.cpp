// Where new objects enter the room: the floor grid filled column by column, the taken-in point
// from its percentages, the stack above it, and the one-shot drop under the context point.
#include "workspace/TakenInPoint.h"

#include "workspace/Surface.h"

#include <gtest/gtest.h>

#include <stdlib.h>

namespace {

bbox3d box(const vec3d& min, const vec3d& max)
{
    bbox3d b;
    b.min = min;
    b.max = max;
    b.updateCenter();
    return b;
}

// The room of a real surface, with a context ray the test sets.
struct SurfaceRoom : TakenInPoint::Room
{
    explicit SurfaceRoom(const Workspace::Surface& room) : surface(room) {}
    bool contextRay(vec3d& o, vec3d& d) override
    {
        o = origin;
        d = direction;
        return true;
    }
    bool hitSide(const vec3d& o, const vec3d& d, vec3d& hit, int& side) override
    {
        return surface.hitTest(o, d, &hit, nullptr, nullptr, &side, nullptr);
    }
    vec3d keepInside(const bbox3d& b) override { return surface.keepInside(b, 0, 0); }

    const Workspace::Surface& surface;
    vec3d origin;
    vec3d direction{0.0f, 0.0f, 1.0f};
};

TEST(TakenInPoint, TheGridFillsColumnByColumnFromTheLargestYAndTheLastCellTakesTheRest)
{
    TakenInPoint point;
    point.setRoomBox(box(vec3d(0.0f, 0.0f, 1.6f), vec3d(10.5f, 7.2f, 8.1f)));
    point.setCellSize(1.0f, 1.0f);
    EXPECT_EQ(point.columns, 10);
    EXPECT_EQ(point.rows, 7);
    EXPECT_NEAR(point.actualCell[0], 1.05f, 1e-5f);
    EXPECT_NEAR(point.actualCell[1], 7.2f / 7.0f, 1e-5f);

    // Object number (from 1) and the cell it lands in.
    struct Case {
        int object, column, row;
    };
    const Case cases[] = {{1, 0, 0}, {2, 0, 1}, {7, 0, 6}, {8, 1, 0}, {69, 9, 5}, {70, 9, 6}, {71, 9, 6}, {90, 9, 6}};
    std::vector<vec3d> placed;
    for (int i = 0; i < 90; ++i)
        placed.push_back(point.nextGridPosition());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.object);
        const vec3d& p = placed[size_t(c.object - 1)];
        EXPECT_NEAR(p.x, 1.05f * float(c.column) + 0.525f, 1e-4f);
        EXPECT_NEAR(p.y, 7.2f - (7.2f / 7.0f) * (float(c.row) + 0.5f), 1e-4f);
        EXPECT_FLOAT_EQ(p.z, 8.1f);
    }
    // A restart begins at the first cell again.
    point.restartGrid();
    EXPECT_NEAR(point.nextGridPosition().y, placed[0].y, 1e-6f);
}

TEST(TakenInPoint, ThePointLiesHalfAUnitInsideTheFloorAtItsPercentages)
{
    TakenInPoint point;
    point.setRoomBox(box(vec3d(-5.0f, -3.0f, 1.6f), vec3d(5.0f, 3.0f, 8.1f)));
    struct Case {
        int px, py;
        float x, y;
    };
    const Case cases[] = {{0, 0, -4.5f, -2.5f}, {100, 100, 4.5f, 2.5f}, {50, 25, 0.0f, -1.25f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.px);
        point.setPoint(c.px, c.py);
        EXPECT_NEAR(point.point.x, c.x, 1e-5f);
        EXPECT_NEAR(point.point.y, c.y, 1e-5f);
        EXPECT_FLOAT_EQ(point.point.z, 6.5f);
    }
    // A new room keeps the percentages.
    point.setRoomBox(box(vec3d(-8.0f, -3.0f, 1.6f), vec3d(8.0f, 3.0f, 8.1f)));
    EXPECT_NEAR(point.point.x, 0.0f, 1e-5f);
    EXPECT_NEAR(point.point.y, -1.25f, 1e-5f);
}

TEST(TakenInPoint, StacksRiseBy022WithSeededOffsetsFromTheSecondObjectOn)
{
    TakenInPoint point;
    point.setRoomBox(box(vec3d(-5.0f, -3.0f, 1.6f), vec3d(5.0f, 3.0f, 8.1f)));
    point.setPoint(70, 65);
    const vec3d base = point.point;
    srand(7);
    const vec3d first = point.nextDropPosition(true);
    EXPECT_EQ(first.x, base.x);
    EXPECT_EQ(first.y, base.y);
    EXPECT_EQ(first.z, base.z);
    // The same draws again: x first, then y.
    srand(7);
    const float rx = float(rand()) / 32767.0f - 0.5f, ry = float(rand()) / 32767.0f - 0.5f;
    srand(7);
    const vec3d second = point.nextDropPosition(true);
    EXPECT_FLOAT_EQ(second.x, base.x - rx);
    EXPECT_FLOAT_EQ(second.y, base.y - ry);
    EXPECT_NEAR(second.z, base.z - 0.22f, 1e-5f);
    EXPECT_LE(fabsf(second.x - base.x), 0.5f);
    EXPECT_NEAR(point.nextDropPosition(false).z, base.z - 0.44f, 1e-5f);
    // A restart begins the stack at the base again.
    point.restartStack();
    EXPECT_EQ(point.nextDropPosition(true).z, base.z);
}

class TakenInPointDrop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface.createFor(nullptr, 1920, 1080);
        point.setRoomBox(surface.getInnerBox());
        point.setRoom(&room);
    }

    Workspace::Surface surface;
    SurfaceRoom room{surface};
    TakenInPoint point;
};

TEST_F(TakenInPointDrop, PlacementBaseGivesTheDropPointOnceThenTheRegularPoint)
{
    const bbox3d& inner = surface.getInnerBox();
    room.origin = vec3d(inner.center.x + 1.0f, inner.center.y - 0.5f, inner.min.z + 0.5f);
    // Without a request nothing is computed.
    point.computeDropPoint(vec3d(0.5f, 0.5f, 0.1f));
    EXPECT_EQ(point.placementBase().x, point.point.x);
    point.requestDrop();
    point.computeDropPoint(vec3d(0.5f, 0.5f, 0.1f));
    const vec3d dropped = point.placementBase();
    EXPECT_NEAR(dropped.x, inner.center.x + 1.0f, 1e-4f);
    EXPECT_NEAR(dropped.y, inner.center.y - 0.5f, 1e-4f);
    EXPECT_NEAR(dropped.z, inner.max.z - 2.0f, 1e-4f);
    EXPECT_FALSE(point.isDropRequested());
    const vec3d after = point.placementBase();
    EXPECT_EQ(after.x, point.point.x);
    EXPECT_EQ(after.z, point.point.z);
}

TEST_F(TakenInPointDrop, ADropNearAWallIsKeptInsideAndTheNextObjectStacksAboveIt)
{
    const bbox3d& inner = surface.getInnerBox();
    // The ray meets the floor 0.1 from the +x wall: the box of half-width 0.5 moves in.
    room.origin = vec3d(inner.max.x - 0.1f, inner.center.y, inner.min.z + 0.5f);
    point.requestDrop();
    point.computeDropPoint(vec3d(0.5f, 0.5f, 0.1f));
    srand(3);
    const vec3d first = point.nextDropPosition(true);
    EXPECT_NEAR(first.x, inner.max.x - 0.5f, 1e-4f);
    EXPECT_NEAR(first.z, inner.max.z - 2.0f, 1e-4f);
    // A ray that meets a wall before the floor leaves the regular point.
    room.origin = inner.center;
    room.direction = vec3d(1.0f, 0.0f, 0.0f);
    point.restartStack();
    point.requestDrop();
    point.computeDropPoint(vec3d(0.5f, 0.5f, 0.1f));
    const vec3d second = point.nextDropPosition(true);
    EXPECT_EQ(second.x, point.point.x);
    EXPECT_EQ(second.z, point.point.z);
}

} // namespace
