// The placement raster over a 16 x 10 x 10 room with a fake view and fake objects.
#include "items/Raster.h"
#include "rooms/RoomMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The room, a view that shows |x| <= halfWidth and |y| <= halfDepth of the floor (everything
// else off screen), one style package of 1 x 1 and the objects' boxes.
class FakeRoom : public Raster::Interface
{
public:
    FakeRoom() { mesh.create(nullptr, vec3d(0.0f, 0.0f, 3.1f), 1.6f); }

    vec3d getWallAxes(int surface) override { return mesh.getWallAxes(surface); }
    vec3d getWallOrigin(int surface) override { return mesh.getWallOrigin(surface); }
    vec2d getWallSize(int surface) override { return mesh.getWallSize(surface); }
    const matrix3d* getViewProjection() override
    {
        if (!hasView)
            return nullptr;
        // Clip x = x / halfWidth, clip y = -y / halfDepth, w = 1: screen x 0..1, y 0..1.
        viewProjection.set(1.0f / halfWidth, 0, 0, 0, 0, -1.0f / halfDepth, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
        return &viewProjection;
    }
    bool getStyleBounds(bbox3d& file, bbox3d& folder) override
    {
        if (!hasPackages)
            return false;
        file.setCenterSize(vec3d(), vec3d(1.0f, 1.0f, 0.2f));
        folder.setCenterSize(vec3d(), vec3d(0.8f, 0.9f, 0.2f));
        return true;
    }
    void collectBounds(bool skipSelected, bool, DynArray<bbox3d>& out, int& count) override
    {
        count = 0;
        for (const Object& o : objects)
            if (!(skipSelected && o.selected))
                *out.at(count++) = o.box;
    }

    struct Object
    {
        bbox3d box;
        bool selected;
    };
    // A box lying on the floor (floor at z = 8.1) from (x0, y0) to (x1, y1), height 0.5.
    void addOnFloor(float x0, float y0, float x1, float y1, bool selected = false, float lift = 0.0f)
    {
        Object o;
        o.box.min = vec3d(x0, y0, 7.6f - lift);
        o.box.max = vec3d(x1, y1, 8.1f - lift);
        o.box.updateCenter();
        o.selected = selected;
        objects.push_back(o);
    }

    Room::Mesh mesh{nullptr};
    matrix3d viewProjection;
    float halfWidth = 100.0f, halfDepth = 100.0f;
    bool hasView = true;
    bool hasPackages = true;
    std::vector<Object> objects;
};

class RasterTest : public ::testing::Test
{
protected:
    FakeRoom room;
    Raster raster{&room};
};

} // namespace

TEST_F(RasterTest, CellsFillEachSurfaceExactly)
{
    raster.rebuild();
    // 1 x 1.5475 wide, 1 x 1.5475 + 0.2 deep.
    EXPECT_NEAR(1.5475f, raster.getCellSize().x, 1e-5f);
    EXPECT_NEAR(1.7475f, raster.getCellSize().y, 1e-5f);
    const Raster::Surface& floor = raster.getSurface(4);
    EXPECT_EQ(10, floor.countU);
    EXPECT_EQ(5, floor.countV);
    EXPECT_FLOAT_EQ(1.6f, floor.cellU);
    EXPECT_FLOAT_EQ(2.0f, floor.cellV);
    EXPECT_EQ(50, raster.freeCellCount(4));
    // The first free cell is the floor's corner cell at -x, +y.
    vec3d point;
    ASSERT_EQ(1, raster.firstFreeCell(4, point, true));
    EXPECT_NEAR(-7.2f, point.x, 1e-4f);
    EXPECT_NEAR(4.0f, point.y, 1e-4f);
    EXPECT_NEAR(8.1f, point.z, 1e-4f);
    EXPECT_EQ(49, raster.freeCellCount(4));
    // A wall: cells run from the ceiling edge down, one skin off the wall.
    ASSERT_EQ(1, raster.firstFreeCell(0, point, false));
    EXPECT_NEAR(7.97f, point.x, 1e-4f);
    EXPECT_GT(point.y, 0.0f);
    EXPECT_LT(point.z, 3.1f);
}

TEST_F(RasterTest, MissingStylePackagesLeaveNoCellsAndEveryQueryFindsNone)
{
    room.hasPackages = false;
    raster.rebuild();
    DynArray<vec3d> points(8);
    vec3d point;
    for (int surface = 0; surface < 5; ++surface) {
        SCOPED_TRACE(surface);
        EXPECT_EQ(0, raster.getSurface(surface).countU);
        EXPECT_EQ(0, raster.freeCellCount(surface));
        EXPECT_EQ(0, raster.firstFreeCell(surface, point, true));
        EXPECT_EQ(0, raster.nearestFreeCell(surface, vec3d(), point, true));
        EXPECT_EQ(0, raster.nearestFreeCells(surface, vec3d(), 5, points));
        int layer = 0;
        EXPECT_EQ(0, raster.nextStackedCell(surface, point, layer));
    }
    raster.update();
    EXPECT_EQ(0, raster.freeCellCount(4));
}

TEST_F(RasterTest, WithoutAViewRebuildChangesNothing)
{
    room.hasView = false;
    raster.rebuild();
    EXPECT_EQ(0, raster.getSurface(4).countU);
    EXPECT_FLOAT_EQ(0.0f, raster.getCellSize().x);
}

TEST_F(RasterTest, CellsOutOfViewAreTakenUntilTheViewMoves)
{
    room.halfWidth = 4.5f;
    raster.rebuild();
    // Columns at x = -4, -2.4, -0.8, 0.8, 2.4, 4 are in view: 6 x 5.
    EXPECT_EQ(30, raster.freeCellCount(4));
    vec3d point;
    ASSERT_EQ(1, raster.firstFreeCell(4, point, false));
    EXPECT_NEAR(-4.0f, point.x, 1e-4f);
    room.halfWidth = 100.0f;
    raster.update();
    EXPECT_EQ(50, raster.freeCellCount(4));
}

TEST_F(RasterTest, FootprintIsTheBoxShrunkByFifteenHundredthsOnEachSide)
{
    raster.rebuild();
    struct Case
    {
        vec3d min, max;
        intvec2d first, last;
    };
    const Case cases[] = {
        // One cell (-4.8..-3.2, 3..5) grown by 0.1 on every side still covers that cell alone.
        {vec3d(-4.9f, 2.9f, 7.6f), vec3d(-3.1f, 5.1f, 8.1f), intvec2d(2, 0), intvec2d(2, 0)},
        // Grown by 0.2 it reaches into the neighbours.
        {vec3d(-5.0f, 2.8f, 7.6f), vec3d(-3.0f, 5.1f, 8.1f), intvec2d(1, 0), intvec2d(3, 1)},
    };
    for (const Case& c : cases) {
        bbox3d box;
        box.min = c.min;
        box.max = c.max;
        intvec2d first, last;
        ASSERT_EQ(1, raster.getFootprint(4, box, first, last));
        EXPECT_EQ(c.first.x, first.x);
        EXPECT_EQ(c.first.y, first.y);
        EXPECT_EQ(c.last.x, last.x);
        EXPECT_EQ(c.last.y, last.y);
    }
}

TEST_F(RasterTest, ObjectsCoverCellsUnlessTheyFloatOrAreSkipped)
{
    room.addOnFloor(-4.9f, 2.9f, -3.1f, 5.1f);
    room.addOnFloor(-0.9f, -1.1f, 0.9f, 1.1f, true);
    room.addOnFloor(4.0f, -4.9f, 7.0f, -1.1f, false, 0.15f);
    raster.rebuild();
    EXPECT_EQ(50 - 1 - 2, raster.freeCellCount(4));
    // The object 0.15 above the floor covers nothing; the one on it covers its cell.
    intvec2d first, last;
    bbox3d floating;
    floating.min = vec3d(4.0f, -4.9f, 7.45f);
    floating.max = vec3d(7.0f, -1.1f, 7.95f);
    EXPECT_EQ(0, raster.getFootprint(4, floating, first, last));
    // Moving the selected object: its cells count as free.
    raster.update(true, false, 4);
    EXPECT_EQ(49, raster.freeCellCount(4));
    // Nothing rests on a wall; a box against the +x wall covers wall cells.
    EXPECT_EQ(raster.getSurface(0).countU * raster.getSurface(0).countV, raster.freeCellCount(0));
    room.addOnFloor(6.0f, -1.0f, 7.95f, 1.0f);
    raster.update();
    EXPECT_LT(raster.freeCellCount(0), raster.getSurface(0).countU * raster.getSurface(0).countV);
}

TEST_F(RasterTest, NearestFreeCellsStopAtTheFreeOnesInReadingOrder)
{
    // Only the row at y = 0 is seen, columns -2.4 .. 2.4; one of them is covered.
    room.halfWidth = 2.5f;
    room.halfDepth = 1.0f;
    room.addOnFloor(1.7f, -0.9f, 3.1f, 0.9f);
    raster.rebuild();
    EXPECT_EQ(3, raster.freeCellCount(4));
    DynArray<vec3d> points(8);
    ASSERT_EQ(3, raster.nearestFreeCells(4, vec3d(3.0f, 0.0f, 8.1f), 5, points));
    const float xs[3] = {-2.4f, -0.8f, 0.8f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(xs[i], points.getData()[i].x, 1e-4f);
        EXPECT_NEAR(0.0f, points.getData()[i].y, 1e-4f);
    }
    // The ceiling has no cells.
    EXPECT_EQ(0, raster.nearestFreeCells(5, vec3d(), 5, points));
}

TEST_F(RasterTest, FourNearestCellsComeRowByRow)
{
    raster.rebuild();
    DynArray<vec3d> points(8);
    // The corner shared by cells (4, 1), (5, 1), (4, 2), (5, 2), slightly nearer (5, 2).
    ASSERT_EQ(4, raster.nearestFreeCells(4, vec3d(0.05f, 0.95f, 8.1f), 4, points));
    // Row j = 1 (y = 2) first, then j = 2 (y = 0); along u (x) within a row.
    const float expected[4][2] = {{-0.8f, 2.0f}, {0.8f, 2.0f}, {-0.8f, 0.0f}, {0.8f, 0.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(expected[i][0], points.getData()[i].x, 1e-4f) << i;
        EXPECT_NEAR(expected[i][1], points.getData()[i].y, 1e-4f) << i;
    }
    // The cells are not taken.
    EXPECT_EQ(50, raster.freeCellCount(4));
}

TEST_F(RasterTest, NearestFreeCellTakesTheClosestAndThenItsNeighbour)
{
    raster.rebuild();
    vec3d out;
    ASSERT_EQ(1, raster.nearestFreeCell(4, vec3d(2.3f, -2.1f, 0.0f), out, true));
    EXPECT_NEAR(2.4f, out.x, 1e-4f);
    EXPECT_NEAR(-2.0f, out.y, 1e-4f);
    EXPECT_NEAR(8.1f, out.z, 1e-4f);
    ASSERT_EQ(1, raster.nearestFreeCell(4, vec3d(2.3f, -2.1f, 0.0f), out, true));
    EXPECT_NEAR(0.8f, out.x, 1e-4f);
    EXPECT_NEAR(-2.0f, out.y, 1e-4f);
    EXPECT_EQ(48, raster.freeCellCount(4));
}

TEST_F(RasterTest, StackedCellsRunThroughTheCellsAgainOneLayerHigherEachRound)
{
    raster.rebuild();
    vec3d point;
    int layer = 0;
    struct Step
    {
        int call;
        float x, y;
        int layer;
    };
    // 50 cells: the 1st and 51st calls give cell 0 (-7.2, 4), the 2nd cell 1 (-7.2, 2), the
    // 50th cell 49 (7.2, -4).
    const Step steps[] = {{1, -7.2f, 4.0f, 1}, {2, -7.2f, 2.0f, 1}, {50, 7.2f, -4.0f, 1}, {51, -7.2f, 4.0f, 2}};
    int call = 0;
    for (const Step& step : steps) {
        while (call < step.call) {
            ASSERT_EQ(1, raster.nextStackedCell(4, point, layer));
            ++call;
        }
        EXPECT_NEAR(step.x, point.x, 1e-4f) << call;
        EXPECT_NEAR(step.y, point.y, 1e-4f) << call;
        EXPECT_NEAR(8.1f, point.z, 1e-4f) << call;
        EXPECT_EQ(step.layer, layer) << call;
    }
    // Stacking takes no cell; a new layout starts again at the first layer.
    EXPECT_EQ(50, raster.freeCellCount(4));
    raster.rebuild();
    ASSERT_EQ(1, raster.nextStackedCell(4, point, layer));
    EXPECT_EQ(1, layer);
    EXPECT_NEAR(-7.2f, point.x, 1e-4f);
    EXPECT_EQ(0, raster.nextStackedCell(5, point, layer));
}

// A stack goes only where its top bears the object's centre: the floor, or a highest object
// holding the cell's centre. An object reaching over a part of a cell would tip it over.
TEST_F(RasterTest, StacksPassCellsWhoseTopReachesOnlyOverAPartOfThem)
{
    raster.rebuild();
    // Cell 0 (-7.2, 4) and cell 5 (-5.6, 4): one box of height 0.5 holds cell 5's centre and
    // reaches over cell 0's side only.
    room.addOnFloor(-6.9f, 3.2f, -5.0f, 4.8f);
    // Cell 1 (-7.2, 2): a low box holds its centre, a taller one beside it reaches over a corner.
    room.addOnFloor(-7.9f, 1.1f, -6.5f, 2.9f);
    FakeRoom::Object tall;
    tall.box.min = vec3d(-6.8f, 2.5f, 7.1f);
    tall.box.max = vec3d(-6.45f, 2.9f, 8.1f);
    tall.box.updateCenter();
    tall.selected = false;
    room.objects.push_back(tall);
    struct Case
    {
        float x, y;
        float top;
        bool supported;
    };
    const Case cases[] = {{-7.2f, 4.0f, 7.6f, false}, {-5.6f, 4.0f, 7.6f, true}, {-7.2f, 2.0f, 7.1f, false},
                          {-7.2f, 0.0f, 8.1f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        bool supported = !c.supported;
        EXPECT_NEAR(c.top, raster.floorStackTop(vec3d(c.x, c.y, 8.1f), &supported), 1e-4f);
        EXPECT_EQ(c.supported, supported);
    }

    // Cells 0 and 1 are passed in every round; cell 5 takes its object on the box.
    vec3d point;
    float top = 0.0f;
    std::vector<int> order;
    for (int call = 0; call < 96; ++call) {
        ASSERT_EQ(1, raster.nextFloorStack(point, top));
        EXPECT_NEAR(8.1f, point.z, 1e-4f);
        const int cell = int(std::lround((point.x + 7.2f) / 1.6f)) * 5 + int(std::lround((4.0f - point.y) / 2.0f));
        order.push_back(cell);
        EXPECT_NEAR(cell == 5 ? 7.6f : 8.1f, top, 1e-4f) << cell;
    }
    EXPECT_EQ(2, order[0]);
    EXPECT_EQ(5, order[3]);
    EXPECT_EQ(49, order[47]);
    EXPECT_EQ(2, order[48]);
    for (int cell : order)
        EXPECT_TRUE(cell != 0 && cell != 1) << cell;

    // A floor where every cell's top reaches only over a part of it (boxes ending short of
    // each column's centres): the next cell anyway, on its top, rather than none.
    room.objects.clear();
    for (int column = 0; column < 10; ++column) {
        const float centre = -7.2f + 1.6f * float(column);
        room.addOnFloor(centre - 0.8f, -5.0f, centre - 0.05f, 5.0f);
    }
    raster.rebuild();
    ASSERT_EQ(1, raster.nextFloorStack(point, top));
    EXPECT_NEAR(-7.2f, point.x, 1e-4f);
    EXPECT_NEAR(4.0f, point.y, 1e-4f);
    EXPECT_NEAR(7.6f, top, 1e-4f);
    ASSERT_EQ(1, raster.nextFloorStack(point, top));
    EXPECT_NEAR(2.0f, point.y, 1e-4f) << "the round goes on from the cell after the last tried";
}
