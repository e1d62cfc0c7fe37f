// Polygon clipping, fan triangulation and the 2-D convex hull.
#include "core/Matrix.h"
#include "core/Plane.h"
#include "core/Polygon2d.h"
#include "core/Polygon3d.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// ASSERT_TRUE needs a function returning void, and a failure leaves this helper but not the
// calling test.
void fill(polygon3d& polygon, const std::vector<vec3d>& points)
{
    polygon.count = 0;
    for (const vec3d& p : points)
        ASSERT_TRUE(polygon.append(p));
}

void expectPoints(const std::vector<vec3d>& expected, polygon3d& polygon)
{
    // The counts are compared first, so that the loop does not read past the polygon's points.
    ASSERT_EQ(static_cast<int>(expected.size()), polygon.count);
    for (size_t i = 0; i < expected.size(); ++i) {
        const vec3d& p = *polygon.points.at(static_cast<int>(i));
        // Crossing points are computed in floats, hence the tolerance; the index is printed to
        // show which point differs.
        EXPECT_NEAR(expected[i].x, p.x, 1e-6f) << i;
        EXPECT_NEAR(expected[i].y, p.y, 1e-6f) << i;
        EXPECT_NEAR(expected[i].z, p.z, 1e-6f) << i;
    }
}

void fill(polygon2d& polygon, const std::vector<vec2d>& points)
{
    polygon.count = 0;
    // Each point is written at the index one past those present, so at() must supply room there;
    // count moves on in the same expression.
    for (const vec2d& p : points)
        *polygon.points.at(polygon.count++) = p;
}

std::vector<vec2d> pointsOf(polygon2d& polygon)
{
    std::vector<vec2d> out;
    // The polygon ends at count, whatever the array still holds behind it.
    for (int i = 0; i < polygon.count; ++i)
        out.push_back(*polygon.points.at(i));
    return out;
}

// The normal points to the side that clipByPlane removes.
plane3d planeOf(const vec3d& normal, const vec3d& point)
{
    plane3d plane;
    plane.setNormalPoint(normal, point);
    return plane;
}

// The corners lie in the plane y = 0 and are listed around the outline, so neighbours in the list
// share an edge.
const std::vector<vec3d> square = { vec3d(-1, 0, -1), vec3d(1, 0, -1), vec3d(1, 0, 1), vec3d(-1, 0, 1) };

}

// The expected order follows the edges from the first point on: each edge adds its crossing point,
// if it has one, and then its end point if that is kept. For the plane x = 0, edge 0-1 gives (0,
// 0, -1), edge 1-2 nothing, edge 2-3 gives (0, 0, 1) and (-1, 0, 1), and the closing edge (-1, 0,
// -1). In the last case two corners lie on the plane and appear once each, without a crossing
// point beside them.
TEST(Polygon3d, ClipKeepsThePartBehindThePlane)
{
    struct Case { plane3d plane; std::vector<vec3d> expected; } cases[] = {
        { planeOf(vec3d(1, 0, 0), vec3d(0, 0, 0)),
          { vec3d(0, 0, -1), vec3d(0, 0, 1), vec3d(-1, 0, 1), vec3d(-1, 0, -1) } },
        // Entirely behind: the points stay, starting from the second.
        { planeOf(vec3d(1, 0, 0), vec3d(5, 0, 0)),
          { vec3d(1, 0, -1), vec3d(1, 0, 1), vec3d(-1, 0, 1), vec3d(-1, 0, -1) } },
        // Entirely in front: nothing stays.
        { planeOf(vec3d(1, 0, 0), vec3d(-5, 0, 0)), {} },
        // A corner within 0.001 of the plane is kept without a crossing point.
        { planeOf(vec3d(0.70710677f, 0, 0.70710677f), vec3d(1.0005f, 0, 1)),
          { vec3d(1, 0, -1), vec3d(1, 0, 1), vec3d(-1, 0, 1), vec3d(-1, 0, -1) } },
        { planeOf(vec3d(0.70710677f, 0, 0.70710677f), vec3d(0, 0, 0)),
          { vec3d(1, 0, -1), vec3d(-1, 0, 1), vec3d(-1, 0, -1) } },
    };
    for (Case& c : cases) {
        polygon3d polygon;
        fill(polygon, square);
        polygon.clipByPlane(c.plane, 0);
        expectPoints(c.expected, polygon);
    }
}

TEST(Polygon3d, ClipWorksOnTheRangeFromFirst)
{
    polygon3d polygon;
    std::vector<vec3d> points = { vec3d(7, 7, 7), vec3d(8, 8, 8) };
    points.insert(points.end(), square.begin(), square.end());
    fill(polygon, points);
    // Points 0 and 1 lie in front of this plane and would be cut if they belonged to the range.
    // With first = 2 they stay, and the square behind them is clipped as a closed outline of its
    // own.
    polygon.clipByPlane(planeOf(vec3d(1, 0, 0), vec3d(0, 0, 0)), 2);
    expectPoints({ vec3d(7, 7, 7), vec3d(8, 8, 8), vec3d(0, 0, -1), vec3d(0, 0, 1), vec3d(-1, 0, 1), vec3d(-1, 0, -1) },
                 polygon);

    // A range that starts at count is empty, so nothing changes. The negative start below is
    // ignored in the same way.
    polygon.clipByPlane(planeOf(vec3d(1, 0, 0), vec3d(0, 0, 0)), polygon.count);
    EXPECT_EQ(6, polygon.count);
    polygon.clipByPlane(planeOf(vec3d(1, 0, 0), vec3d(0, 0, 0)), 9);  // beyond the points
    EXPECT_EQ(6, polygon.count);
    polygon.clipByPlane(planeOf(vec3d(1, 0, 0), vec3d(0, 0, 0)), -1);
    EXPECT_EQ(6, polygon.count);
}

TEST(Polygon3d, ClipAddsBothCrossingPoints)
{
    // A triangle cut near one corner becomes a quadrilateral.
    polygon3d polygon;
    fill(polygon, { vec3d(0, 0, 0), vec3d(4, 0, 0), vec3d(0, 0, 4) });
    // The plane x = 1 cuts off the corner (4, 0, 0). Edge 0-1 is crossed after a quarter of its
    // length, at (1, 0, 0), and edge 1-2 after three quarters, where z = 3.
    polygon.clipByPlane(planeOf(vec3d(1, 0, 0), vec3d(1, 0, 0)), 0);
    expectPoints({ vec3d(1, 0, 0), vec3d(1, 0, 3), vec3d(0, 0, 4), vec3d(0, 0, 0) }, polygon);
}

TEST(Polygon3d, FromOutlineTransformsIntoTheGroundPlane)
{
    polygon2d outline;
    fill(outline, { vec2d(1, 2), vec2d(3, 4) });
    matrix3d m;
    // Only the y translation is set. An outline point (x, y) becomes (x, 0, y) before the matrix
    // applies, so (1, 2) ends at (1, 10, 2).
    m.m42 = 10.0f;
    polygon3d polygon;
    polygon.setFromOutline(outline, m);
    expectPoints({ vec3d(1, 10, 2), vec3d(3, 10, 4) }, polygon);
}

TEST(Polygon3d, FanAppendsTrianglesAroundTheBaseVertex)
{
    DynArray<uint16_t> indices(8);
    int position = 0;
    // A fan of n vertices has n - 2 triangles, so two vertices write nothing and leave position
    // alone.
    buildFan(position, indices, 2, 0);
    EXPECT_EQ(0, position);
    buildFan(position, indices, 3, 0);
    EXPECT_EQ(3, position);
    // Position carries on from the previous call: 3 + 3 x (5 - 2) = 12. Each triangle is base,
    // base + i, base + i + 1, here from base 10.
    buildFan(position, indices, 5, 10);
    ASSERT_EQ(12, position);
    const uint16_t expected[] = { 0, 1, 2, 10, 11, 12, 10, 12, 13, 10, 13, 14 };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(expected[i], *indices.at(i)) << i;
}

// Clockwise is meant with y pointing up: the first square runs top right, bottom right, bottom
// left, top left. In the recursive case (11, 8) belongs to the hull by a small margin, since the
// line from (10, 10) to (12, 5) passes x = 10.8 at y = 8.
TEST(Polygon2d, HullStartsAtTheTopAndRunsClockwise)
{
    struct Case { std::vector<vec2d> in, hull; } cases[] = {
        // Square corners and the centre.
        { { vec2d(0, 0), vec2d(2, 0), vec2d(1, 1), vec2d(2, 2), vec2d(0, 2) },
          { vec2d(2, 2), vec2d(2, 0), vec2d(0, 0), vec2d(0, 2) } },
        // Three points or fewer stay as they are.
        { { vec2d(0, 0), vec2d(5, 5), vec2d(1, 0) }, { vec2d(0, 0), vec2d(5, 5), vec2d(1, 0) } },
        { {}, {} },
        // Two share the largest y: the first starts the hull; a point on an edge is dropped.
        { { vec2d(0, 0), vec2d(4, 4), vec2d(0, 4), vec2d(4, 0), vec2d(2, 0) },
          { vec2d(4, 4), vec2d(4, 0), vec2d(0, 0), vec2d(0, 4) } },
        { { vec2d(0, 4), vec2d(4, 4), vec2d(2, -1), vec2d(2, 2) },
          { vec2d(0, 4), vec2d(4, 4), vec2d(2, -1) } },
        // Points outside the extremes' quadrilateral are found recursively.
        { { vec2d(0, 0), vec2d(10, 0), vec2d(10, 10), vec2d(0, 10), vec2d(12, 5), vec2d(5, 12), vec2d(5, 5),
            vec2d(11, 8) },
          { vec2d(5, 12), vec2d(10, 10), vec2d(11, 8), vec2d(12, 5), vec2d(10, 0), vec2d(0, 0), vec2d(0, 10) } },
        // Duplicates of hull points appear once.
        { { vec2d(0, 0), vec2d(2, 0), vec2d(2, 2), vec2d(2, 2), vec2d(0, 2), vec2d(0, 0), vec2d(1, 3), vec2d(1, 3) },
          { vec2d(1, 3), vec2d(2, 2), vec2d(2, 0), vec2d(0, 0), vec2d(0, 2) } },
    };
    for (Case& c : cases) {
        polygon2d polygon;
        fill(polygon, c.in);
        // The hull replaces the points and the count of the polygon itself, so the result is read
        // back from the same object.
        polygon.convexHull();
        std::vector<vec2d> hull = pointsOf(polygon);
        ASSERT_EQ(c.hull.size(), hull.size());
        for (size_t i = 0; i < hull.size(); ++i) {
            // Hull points are picked from the input and not computed, so exact comparison is right
            // here.
            EXPECT_EQ(c.hull[i].x, hull[i].x) << i;
            EXPECT_EQ(c.hull[i].y, hull[i].y) << i;
        }
    }
}

// Each input has at least four points, because three or fewer are returned unchanged. On a
// horizontal line all points share the largest y, and input order no longer picks the start: (1,
// 0) comes first in the list, yet the hull begins with (3, 0).
TEST(Polygon2d, DegenerateHulls)
{
    struct Case { std::vector<vec2d> in, hull; } cases[] = {
        // All points equal: empty.
        { { vec2d(3, 3), vec2d(3, 3), vec2d(3, 3), vec2d(3, 3), vec2d(3, 3) }, {} },
        // On one line: the two end points, the top end first.
        { { vec2d(1, 1), vec2d(3, 3), vec2d(0, 0), vec2d(2, 2) }, { vec2d(3, 3), vec2d(0, 0) } },
        { { vec2d(1, 2), vec2d(0, 3), vec2d(3, 0), vec2d(2, 1), vec2d(2, 1) }, { vec2d(0, 3), vec2d(3, 0) } },
        { { vec2d(5, 1), vec2d(5, 4), vec2d(5, -2), vec2d(5, 0) }, { vec2d(5, 4), vec2d(5, -2) } },
        // A horizontal line from its right end to its left end.
        { { vec2d(1, 0), vec2d(0, 0), vec2d(3, 0), vec2d(2, 0) }, { vec2d(3, 0), vec2d(0, 0) } },
        // Equal points and one other.
        { { vec2d(1, 1), vec2d(1, 1), vec2d(4, 1), vec2d(1, 1) }, { vec2d(4, 1), vec2d(1, 1) } },
    };
    for (Case& c : cases) {
        polygon2d polygon;
        fill(polygon, c.in);
        polygon.convexHull();
        std::vector<vec2d> hull = pointsOf(polygon);
        ASSERT_EQ(c.hull.size(), hull.size());
        for (size_t i = 0; i < hull.size(); ++i) {
            EXPECT_EQ(c.hull[i].x, hull[i].x) << i;
            EXPECT_EQ(c.hull[i].y, hull[i].y) << i;
        }
    }
}
