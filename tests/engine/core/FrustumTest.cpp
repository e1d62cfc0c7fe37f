// View frustum: extraction, box tests, transforms, fitting, tightening and plane sections.
#include "core/BoundingBox.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/Polygon3d.h"
#include "core/ViewFrustrum.h"

#include "MathTestSupport.h"

#include <gtest/gtest.h>

namespace {

// x and y within -1..1, z within 0..1.
ViewFrustrum identityFrustum()
{
    ViewFrustrum f;
    // A default matrix3d is the identity, so the extracted planes bound clip space itself.
    ViewFrustrum::extractFromMatrix(matrix3d(), f);
    return f;
}

// Apex at the origin looking along +z, 90 degrees, near 1, far 10: x and y within -z..z.
ViewFrustrum perspectiveFrustum()
{
    matrix3d projection;
    // Half of 90 degrees is 45, whose tangent is 1, so the half-width at depth z is z itself. The
    // expected numbers in the tests below rely on this.
    projection.setPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    ViewFrustrum f;
    ViewFrustrum::extractFromMatrix(projection, f);
    return f;
}

// The plane normals point into the volume, so a point is inside when no plane has it on the
// negative side. The small tolerance keeps points on a face inside despite rounding. With no
// planes the answer is true, so check count first where a frustum may be empty.
bool contains(const ViewFrustrum& f, const vec3d& p)
{
    for (int i = 0; i < f.count; ++i) {
        if (f.planes[i].distanceTo(p) < -1e-4f)
            return false;
    }
    return true;
}

}

TEST(ViewFrustrum, IdentityMatrixGivesTheUnitClipVolume)
{
    ViewFrustrum f = identityFrustum();
    ASSERT_EQ(6, f.count);
    // The order is part of the contract: near, far, left, top, right, bottom. Other tests here
    // index planes by it. A plane's distance is the dot product of its normal with any point on
    // it, so the right side, with normal (-1, 0, 0) and distance -1, means -x + 1 >= 0, which is x
    // <= 1.
    struct Case { vec3d normal; float distance; } planes[] = {
        { vec3d(0, 0, 1), 0.0f },   // z >= 0
        { vec3d(0, 0, -1), -1.0f }, // z <= 1
        { vec3d(1, 0, 0), -1.0f },  // x >= -1
        { vec3d(0, -1, 0), -1.0f }, // y <= 1
        { vec3d(-1, 0, 0), -1.0f }, // x <= 1
        { vec3d(0, 1, 0), -1.0f },  // y >= -1
    };
    for (int i = 0; i < 6; ++i) {
        expectVecNear(planes[i].normal, f.planes[i].normal, 1e-6f);
        EXPECT_NEAR(planes[i].distance, f.planes[i].distance, 1e-6f) << i;
        // The stored reference point has to lie on its plane, so that point and distance describe
        // the same plane.
        EXPECT_NEAR(0.0f, f.planes[i].distanceTo(f.planes[i].point), 1e-6f) << i;
    }
}

TEST(ViewFrustrum, PerspectivePlanesAreNormalised)
{
    ViewFrustrum f = perspectiveFrustum();
    // Distances are real lengths only with unit normals, and the box tests compare them with box
    // extents.
    for (int i = 0; i < f.count; ++i)
        EXPECT_NEAR(1.0f, f.planes[i].normal.length(), 1e-4f) << i;
    EXPECT_NEAR(1.0f, f.planes[0].distance, 1e-4f);    // near: z >= 1
    EXPECT_NEAR(-10.0f, f.planes[1].distance, 1e-3f);  // far: z <= 10
    // At z = 5 the half-width is 5, so 4.9 is inside and 5.1 is outside. The third point fails on
    // the near plane at z = 1.
    EXPECT_TRUE(contains(f, vec3d(4.9f, -4.9f, 5.0f)));
    EXPECT_FALSE(contains(f, vec3d(5.1f, 0.0f, 5.0f)));
    EXPECT_FALSE(contains(f, vec3d(0.0f, 0.0f, 0.5f)));
}

TEST(ViewFrustrum, BoxClassificationCountsTouchingAsCrossing)
{
    const ViewFrustrum f = identityFrustum();
    // Inside requires clear space to every plane, so a box that just touches a plane from either
    // side is Crossing. A box that encloses the whole volume has corners on both sides of the
    // planes and is Crossing as well, not Outside.
    struct Case { vec3d min, max; Relation expected; } cases[] = {
        { vec3d(-0.5f, -0.5f, 0.2f), vec3d(0.5f, 0.5f, 0.8f), Relation::Inside },
        { vec3d(0.0f, -0.5f, 0.2f), vec3d(1.0f, 0.5f, 0.8f), Relation::Crossing },  // touches x = 1 from inside
        { vec3d(1.0f, -0.5f, 0.2f), vec3d(2.0f, 0.5f, 0.8f), Relation::Crossing },  // touches x = 1 from outside
        { vec3d(0.5f, -0.5f, 0.2f), vec3d(1.5f, 0.5f, 0.8f), Relation::Crossing },
        { vec3d(1.5f, -0.5f, 0.2f), vec3d(2.5f, 0.5f, 0.8f), Relation::Outside },
        { vec3d(-0.5f, -0.5f, 1.5f), vec3d(0.5f, 0.5f, 2.0f), Relation::Outside },   // beyond far
        { vec3d(-5.0f, -5.0f, -5.0f), vec3d(5.0f, 5.0f, 5.0f), Relation::Crossing }, // encloses the frustum
    };
    for (const Case& c : cases) {
        bbox3d box = boxOf(c.min, c.max);
        EXPECT_EQ(c.expected, ViewFrustrum::testBox(box, f)) << c.min.x << " " << c.min.z;
        // An oriented box built from the same bounds must get the same answer, which ties the two
        // tests to each other.
        OrientedBox obb;
        obb.setFromBBox(box);
        EXPECT_EQ(c.expected, ViewFrustrum::testOBB(obb, f)) << c.min.x << " " << c.min.z;
    }
}

TEST(ViewFrustrum, TurnedOrientedBoxAgainstPerspectiveFrustum)
{
    const ViewFrustrum f = perspectiveFrustum();
    OrientedBox box;
    matrix3d turn;
    // After 45 degrees about y, two faces of the cube are parallel to each slanted side plane, so
    // its reach towards the plane x = z is exactly 1. With the centre at (7, 0, 5) the distance is
    // 2 / 1.414 = 1.41, which is more than 1, hence Outside. Left unturned, the cube would reach
    // 1.41 and touch the plane.
    turn.setRotationY(45.0f);
    box.axis1 = turn.getRow(1);
    box.axis2 = turn.getRow(2);
    box.axis3 = turn.getRow(3);
    box.half1 = box.half2 = box.half3 = 1.0f;
    struct Case { vec3d center; Relation expected; } cases[] = {
        { vec3d(0, 0, 5), Relation::Inside },
        { vec3d(5, 0, 5), Relation::Crossing },
        { vec3d(7, 0, 5), Relation::Outside },   // 1.41 beyond x = z, the box reaches 1 towards it
        { vec3d(0, 0, -3), Relation::Outside },
    };
    for (const Case& c : cases) {
        box.center = c.center;
        EXPECT_EQ(c.expected, ViewFrustrum::testOBB(box, f)) << c.center.x << " " << c.center.z;
    }
}

TEST(ViewFrustrum, FewerThanThreePlanesIsEmpty)
{
    ViewFrustrum f = identityFrustum();
    // Lowering the count leaves the plane data in place, so it is the count that decides. The box
    // lies between the near and far planes that remain and would otherwise pass as Inside.
    f.count = 2;
    bbox3d box = boxOf(vec3d(-0.1f, -0.1f, 0.4f), vec3d(0.1f, 0.1f, 0.6f));
    OrientedBox obb;
    obb.setFromBBox(box);
    EXPECT_EQ(Relation::Outside, ViewFrustrum::testBox(box, f));
    EXPECT_EQ(Relation::Outside, ViewFrustrum::testOBB(obb, f));
    EXPECT_EQ(Relation::Outside, ViewFrustrum::testBox(box, ViewFrustrum()));
}

TEST(ViewFrustrum, TransformMovesThePlanesWithTheMatrix)
{
    ViewFrustrum f = perspectiveFrustum();
    matrix3d m;
    m.setRotationDegrees(30.0f, 20.0f, 0.0f);
    // The translation sits in the fourth row, the row-vector convention that the other matrices in
    // these tests follow too.
    m.m41 = 4.0f; m.m42 = -2.0f; m.m43 = 6.0f;
    ViewFrustrum::transform(m, f);
    // The points are given in the space before the move. Planes and points then go through the
    // same matrix, so the verdicts must stay the same: the first three are inside, and the others
    // fail at the right side (5.2 over 5), the near plane and the far plane.
    const vec3d local[] = { vec3d(0, 0, 5), vec3d(4.9f, 4.9f, 5), vec3d(0, 0, 9.9f), vec3d(5.2f, 0, 5),
                            vec3d(0, 0, 0.9f), vec3d(0, 0, 10.2f) };
    const bool inside[] = { true, true, true, false, false, false };
    for (int i = 0; i < 6; ++i) {
        vec3d world;
        vec3d::transform(world, local[i], m);
        EXPECT_EQ(inside[i], contains(f, world)) << i;
    }
}

TEST(ViewFrustrum, ParallelOnlyForOrthographicProjections)
{
    matrix3d ortho;
    // Opposite sides of an orthographic volume are parallel, while those of a perspective one
    // converge on the apex.
    ortho.setOrthographic(4.0f, 2.0f, 0.1f, 100.0f);
    ViewFrustrum f;
    ViewFrustrum::extractFromMatrix(ortho, f);
    EXPECT_TRUE(ViewFrustrum::isParallel(f));
    EXPECT_FALSE(ViewFrustrum::isParallel(perspectiveFrustum()));
}

TEST(ViewFrustrum, FitToAspectWidensOrHeightensTheFarRectangle)
{
    matrix3d ortho;
    ortho.setOrthographic(4.0f, 2.0f, 0.1f, 100.0f);  // x within -2..2, y within -1..1
    ViewFrustrum f;
    ViewFrustrum::extractFromMatrix(ortho, f);

    // The current ratio leaves every plane where it is.
    ViewFrustrum same(f);
    // The ratio is height over width: the volume is 4 wide and 2 high, so 2 / 4 = 0.5 is what it
    // has already. The function works in place, which is why every case starts from its own copy
    // of f.
    ViewFrustrum::fitToAspect(same, 0.5f);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(f.planes[i].distance, same.planes[i].distance, 1e-4f) << i;

    ViewFrustrum taller(f);
    // A ratio of 1 could also be met by narrowing the width to 2. The checks pin that the volume
    // grows instead: the height goes from 2 to 4 and x still ends at 2.
    ViewFrustrum::fitToAspect(taller, 1.0f);  // height 4: y within -2..2
    EXPECT_TRUE(contains(taller, vec3d(1.9f, 1.9f, 50.0f)));
    EXPECT_FALSE(contains(taller, vec3d(0.0f, 2.1f, 50.0f)));
    EXPECT_FALSE(contains(taller, vec3d(2.1f, 0.0f, 50.0f)));

    ViewFrustrum wider(f);
    // A ratio of 0.25 widens x to 2 / 0.25 = 8 and leaves the height at 2, so y = 1.1 stays
    // outside.
    ViewFrustrum::fitToAspect(wider, 0.25f);  // width 8: x within -4..4
    EXPECT_TRUE(contains(wider, vec3d(3.9f, 0.9f, 50.0f)));
    EXPECT_FALSE(contains(wider, vec3d(4.1f, 0.0f, 50.0f)));
    EXPECT_FALSE(contains(wider, vec3d(0.0f, 1.1f, 50.0f)));
}

TEST(ViewFrustrum, ViewRectangleAndOutlineOfAParallelFrustum)
{
    matrix3d ortho, shift;
    ortho.setOrthographic(4.0f, 2.0f, 0.1f, 100.0f);
    ViewFrustrum f;
    ViewFrustrum::extractFromMatrix(ortho, f);
    // A default matrix is the identity, so setting m41 alone makes a pure shift of 5 along x.
    shift.m41 = 5.0f;
    ViewFrustrum::transform(shift, f);

    matrix3d rect;
    ViewFrustrum::getViewRectangle(f, rect, 0);
    // The diagonal holds the reciprocals of the rectangle's sides: 1 / 4 for the width and 1 / 2
    // for the height.
    EXPECT_NEAR(0.25f, rect.m11, 1e-5f);
    EXPECT_NEAR(0.5f, rect.m22, 1e-5f);
    expectVecNear(vec3d(5.0f, 0.0f, 1.0f), rect.getRow(4), 1e-4f);  // middle of the near rectangle (z = 1)

    matrix3d view;
    vec3d point, size;
    ViewFrustrum::fitViewToOutline(point, view, &size, f, 0);
    expectVecNear(vec3d(5.0f, 0.0f, 1.0f), point, 1e-4f);
    expectVecNear(vec3d(4.0f, 2.0f, 1.0f), size, 1e-4f);
    vec3d mapped;
    // The view matrix has to carry the reported point to the origin, which ties the two outputs of
    // fitViewToOutline together.
    expectVecNear(vec3d(), vec3d::transform(mapped, point, view), 1e-4f);
}

TEST(ViewFrustrum, ViewRectangleOfAPerspectiveFrustumIsAnchoredAtTheApex)
{
    matrix3d projection, view, viewProjection;
    projection.setPerspective(60.0f, 0.75f, 1.0f, 50.0f);
    view.setViewPosition(vec3d(1.0f, 2.0f, 3.0f));
    // With row vectors the left factor applies first: world to view, then view to clip space.
    // Swapping the factors would give planes that are not in world space.
    viewProjection.multiply(view, projection);
    ViewFrustrum f;
    ViewFrustrum::extractFromMatrix(viewProjection, f);
    for (int choice = 0; choice < 2; ++choice) {
        matrix3d rect;
        ViewFrustrum::getViewRectangle(f, rect, choice);
        expectVecNear(vec3d(1.0f, 2.0f, 3.0f), rect.getRow(4), 2e-3f);
        EXPECT_GT(rect.m11, 0.0f);
        // As in the parallel case, a smaller diagonal entry stands for a longer side; the
        // projection's ratio of 0.75 is height over width.
        EXPECT_LT(rect.m11, rect.m22);  // wider than tall
    }
}

TEST(ViewFrustrum, TightenToPointsLeansSidePlanesOnThePoints)
{
    const ViewFrustrum source = perspectiveFrustum();
    const vec3d eye(0, 0, 0);
    const vec3d u(1, 0, 0), v(0, 1, 0);

    ViewFrustrum target;
    const vec3d two[] = { vec3d(0, 0, 5), vec3d(1, 1, 5) };
    // Fewer than three points, or a source without planes, gives a target with no planes. Callers
    // must check count, because contains() above would accept every point for such a target.
    ViewFrustrum::tightenToPoints(u, v, source, target, two, 2, eye);
    EXPECT_EQ(0, target.count);
    ViewFrustrum::tightenToPoints(u, v, ViewFrustrum(), target, two, 2, eye);
    EXPECT_EQ(0, target.count);

    const vec3d points[] = { vec3d(-1, -1, 5), vec3d(1, -1, 5), vec3d(1, 1, 5), vec3d(-1, 1, 5), vec3d(0, 0, 5) };
    ViewFrustrum::tightenToPoints(u, v, source, target, points, 5, eye);
    ASSERT_EQ(6, target.count);
    // Compared exactly: the far plane is taken over from the source and not recomputed.
    EXPECT_EQ(source.planes[1].distance, target.planes[1].distance);
    for (const vec3d& p : points)
        EXPECT_TRUE(contains(target, p)) << p.x << " " << p.y;
    // Each side plane stays on its own side (left, top, right, bottom) and keeps its neighbours.
    for (int i = 2; i < 6; ++i)
        EXPECT_GT(vec3d::dot(source.planes[i].normal, target.planes[i].normal), 0.5f) << i;
    // The side planes now run through the eye and the outermost points: x within -z/5..z/5.
    EXPECT_TRUE(contains(target, vec3d(1.9f, 0.0f, 10.0f)));
    // The outermost points are at x = 1 for z = 5, so at z = 10 the half-width is 2. The point at
    // 2.5 is cut off, although the source volume reaches 10 there.
    EXPECT_FALSE(contains(target, vec3d(2.5f, 0.0f, 10.0f)));
    EXPECT_FALSE(contains(target, vec3d(0.0f, -2.5f, 10.0f)));

    // A point outside a source side plane keeps that plane.
    const vec3d wide[] = { vec3d(-1, -1, 5), vec3d(6, -1, 5), vec3d(1, 1, 5) };
    // The point (6, -1, 5) lies beyond the right source plane, which is at x = 5 for z = 5.
    // Leaning plane 4 on it would widen the volume, so the source plane is kept bit for bit.
    ViewFrustrum::tightenToPoints(u, v, source, target, wide, 3, eye);
    EXPECT_EQ(source.planes[4].distance, target.planes[4].distance);
    expectVecNear(source.planes[4].normal, target.planes[4].normal, 0.0f);
}

TEST(ViewFrustrum, FloorPlaneCutsTheLowerEdgesAndTheFarPlane)
{
    const ViewFrustrum f = perspectiveFrustum();
    plane3d floor;
    // The floor is one unit below the eye. The lower side edges have y = -z and meet it at z = 1,
    // on the near plane, while on the far plane it spans x from -10 to 10. The section is a
    // trapezoid, and the order of its corners is checked as well.
    floor.setNormalPoint(vec3d(0, 1, 0), vec3d(0, -1, 0));
    polygon3d polygon;
    ASSERT_TRUE(ViewFrustrum::intersectPlane(f, floor, polygon, false));
    ASSERT_EQ(4, polygon.count);
    const vec3d expected[] = { vec3d(1, -1, 1), vec3d(-1, -1, 1), vec3d(-10, -1, 10), vec3d(10, -1, 10) };
    for (int i = 0; i < 4; ++i)
        expectVecNear(expected[i], *polygon.points.at(i), 1e-3f);

    // Above the camera only the far edges remain; the upper side edges meet it behind the near plane.
    plane3d ceiling;
    // The volume is at most 10 high, at its far end, so a plane at y = 20 misses it and the
    // polygon must stay without points.
    ceiling.setNormalPoint(vec3d(0, -1, 0), vec3d(0, 20, 0));
    polygon3d none;
    EXPECT_FALSE(ViewFrustrum::intersectPlane(f, ceiling, none, false));
    EXPECT_EQ(0, none.count);

    ViewFrustrum empty;
    EXPECT_FALSE(ViewFrustrum::intersectPlane(empty, floor, polygon, true));
}

TEST(ViewFrustrum, PlaneParallelToSideEdgesSkipsThemInsteadOfAddingNonPoints)
{
    // The side edges of the unit clip volume run along z; a horizontal plane never meets them.
    const ViewFrustrum f = identityFrustum();
    // A default plane is y = 0 with its normal up. Meeting an edge that runs parallel to it would
    // mean dividing by zero, so such edges must add nothing. The two points left are where the
    // plane crosses the upright edges of the far face at z = 1.
    plane3d ground;
    polygon3d polygon;
    ASSERT_TRUE(ViewFrustrum::intersectPlane(f, ground, polygon, true));
    ASSERT_EQ(2, polygon.count);
    expectVecNear(vec3d(-1, 0, 1), *polygon.points.at(0), 1e-5f);
    expectVecNear(vec3d(1, 0, 1), *polygon.points.at(1), 1e-5f);
}
