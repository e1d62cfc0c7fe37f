// Planes, segments, axis-aligned and oriented boxes, screen boxes and free-rectangle lists.
#include "core/BoundingBox.h"
#include "core/BoundingBox2d.h"
#include "core/Camera.h"
#include "core/FastSqrt.h"
#include "core/LineSegment.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/Plane.h"
#include "core/RectList.h"
#include "core/Resolution.h"

#include "MathTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The bbox3d ray and distance tests take their origin from a camera, and the position is all these
// tests set on it.
Camera cameraAt(const vec3d& position)
{
    Camera camera;
    camera.position = position;
    return camera;
}

// Copies the rectangles by value in list order, so the result does not depend on later changes to
// the list.
std::vector<IntRect> rectsOf(const RectList& list)
{
    std::vector<IntRect> out;
    for (RectList::Node* node = list.getHead(); node; node = node->next)
        out.push_back(*node->element);
    return out;
}

void expectRects(const std::vector<IntRect>& expected, const RectList& list)
{
    std::vector<IntRect> actual = rectsOf(list);
    // A failed ASSERT leaves just this helper, which keeps the loop from indexing past the shorter
    // vector; the calling test carries on. The order of the rectangles is part of what is
    // compared.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].x1, actual[i].x1) << i;
        EXPECT_EQ(expected[i].y1, actual[i].y1) << i;
        EXPECT_EQ(expected[i].x2, actual[i].x2) << i;
        EXPECT_EQ(expected[i].y2, actual[i].y2) << i;
    }
}

}

TEST(Plane, ClassifyPointAgainstTheTolerance)
{
    plane3d plane; // y = 0, normal up
    // The tolerance is inclusive on both sides: exactly 0.001 above or below still counts as
    // OnPlane, and 0.002 does not.
    struct Case { float y; Relation expected; } cases[] = {
        { 0.0005f, Relation::OnPlane }, { 0.002f, Relation::InFront }, { -0.002f, Relation::Behind },
        { 0.001f, Relation::OnPlane },  { -0.001f, Relation::OnPlane }, { 0.0f, Relation::OnPlane },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, plane.classifyPoint(vec3d(3.0f, c.y, -2.0f), kPlaneTolerance)) << c.y;
    // Pins the numeric values of the enumeration, so reordering its members fails here.
    EXPECT_EQ(0, static_cast<int>(Relation::Behind));
    EXPECT_EQ(1, static_cast<int>(Relation::InFront));
    EXPECT_EQ(5, static_cast<int>(Relation::Crossing));
}

TEST(Plane, SettersKeepDistanceAndReferencePointTogether)
{
    plane3d plane;
    // The reference point becomes normal times distance, here (0, 0, 4).
    plane.setNormalDistance(vec3d(0.0f, 0.0f, 1.0f), 4.0f);
    expectVecNear(vec3d(0, 0, 4), plane.point, 0.0f);
    EXPECT_FLOAT_EQ(1.0f, plane.distanceTo(vec3d(7.0f, 7.0f, 5.0f)));
    // Moving the reference point keeps the normal and recomputes the distance as their dot
    // product, which is -3. Changing the point field directly would leave the old distance behind.
    plane.setPoint(vec3d(1.0f, 2.0f, -3.0f));
    EXPECT_EQ(-3.0f, plane.distance);
    plane.setNormalPoint(vec3d(1.0f, 0.0f, 0.0f), vec3d(2.0f, 5.0f, 5.0f));
    EXPECT_EQ(2.0f, plane.distance);

    // Normal and distance are negated together while the reference point stays, so the same plane
    // faces the other way. The origin was 2 behind it and is now 2 in front.
    plane3d back = plane.flipped();
    expectVecNear(vec3d(-1, 0, 0), back.normal, 0.0f);
    EXPECT_EQ(-2.0f, back.distance);
    expectVecNear(plane.point, back.point, 0.0f);
    EXPECT_EQ(Relation::InFront, back.classifyPoint(vec3d(0, 0, 0), kPlaneTolerance));
}

TEST(Plane, IntersectRayGivesTheNegatedRayParameter)
{
    plane3d ground;
    plane3d high;
    high.setNormalPoint(vec3d(0, 1, 0), vec3d(0, 2, 0));
    // t is the signed distance of the origin divided by the dot product of normal and direction.
    // From height 5 going down at 0.5 that is 5 / -0.5 = -10, so t is counted in direction
    // lengths. The hit point is origin - t * direction. The box ray tests use the opposite sign,
    // positive ahead, so values from the two must not be mixed.
    struct Case { const plane3d* plane; vec3d origin, direction; bool hit; float t; } cases[] = {
        { &ground, vec3d(0, 5, 0), vec3d(0, -1, 0), true, -5.0f },  // ahead: t < 0
        { &high, vec3d(0, -3, 0), vec3d(0, 1, 0), true, -5.0f },
        { &ground, vec3d(0, 5, 0), vec3d(0, 1, 0), true, 5.0f },    // behind the origin
        { &ground, vec3d(0, 5, 0), vec3d(0, -0.5f, 0), true, -10.0f },
        { &ground, vec3d(0, 5, 0), vec3d(1, 0, 0), false, 0.0f },   // parallel
    };
    for (const Case& c : cases) {
        // A marker value: for a parallel ray the call returns false and must leave t as it was.
        float t = 123.0f;
        EXPECT_EQ(c.hit, c.plane->intersectRay(c.origin, c.direction, t));
        EXPECT_FLOAT_EQ(c.hit ? c.t : 123.0f, t);
        if (c.hit) {
            vec3d hitPoint(c.origin.x - t * c.direction.x, c.origin.y - t * c.direction.y, c.origin.z - t * c.direction.z);
            EXPECT_NEAR(0.0f, c.plane->distanceTo(hitPoint), 1e-5f);
        }
    }
}

TEST(Plane, SegmentIntersectionIncludesBothEnds)
{
    plane3d ground;
    // t is the fraction of the way from a to b, and both ends count as hits. There is no
    // tolerance: a segment that stops 0.0001 above the plane misses it.
    struct Case { vec3d a, b; bool hit; float t; } cases[] = {
        { vec3d(0, 1, 0), vec3d(0, 0, 0), true, 1.0f },
        { vec3d(0, 0, 0), vec3d(0, 1, 0), true, 0.0f },
        { vec3d(0, 1, 0), vec3d(0, -1, 0), true, 0.5f },
        { vec3d(0, 1, 0), vec3d(0, 0.0001f, 0), false, 0.0f },
        { vec3d(0, 1, 0), vec3d(5, 1, 0), false, 0.0f },  // parallel
    };
    for (const Case& c : cases) {
        // Marker values again; on a miss neither the point nor t may be written.
        vec3d p(9, 9, 9);
        float t = -1.0f;
        EXPECT_EQ(c.hit, vec3d::intersectSegmentPlane(p, c.a, c.b, ground, &t));
        if (c.hit) {
            EXPECT_FLOAT_EQ(c.t, t);
            EXPECT_NEAR(0.0f, p.y, 1e-6f);
        } else {
            expectVecNear(vec3d(9, 9, 9), p, 0.0f);
            EXPECT_EQ(-1.0f, t);
        }
    }
    vec3d p;
    // The argument for t can be left out when just the point is wanted.
    EXPECT_TRUE(vec3d::intersectSegmentPlane(p, vec3d(2, 2, 2), vec3d(2, -2, 2), ground));
    expectVecNear(vec3d(2, 0, 2), p, 0.0f);

    LineSegment segment;
    segment.set(vec3d(1, 2, 3), vec3d(4, 5, 6));
    expectVecNear(vec3d(4, 5, 6), segment.end, 0.0f);
}

TEST(Plane, ThreePlanesMeetInOnePoint)
{
    plane3d x, y, z, y2;
    x.setNormalDistance(vec3d(1, 0, 0), 1.0f);
    y.setNormalDistance(vec3d(0, 1, 0), 2.0f);
    z.setNormalDistance(vec3d(0, 0, 1), 3.0f);
    y2.setNormalDistance(vec3d(0, 1, 0), 5.0f);
    vec3d p;
    EXPECT_TRUE(intersectThreePlanes(p, x, y, z));
    expectVecNear(vec3d(1, 2, 3), p, 1e-6f);

    // Parallel planes: no point; p holds the cross product of the last two normals.
    EXPECT_FALSE(intersectThreePlanes(p, y, y2, x));
    // The cross product of (0, 1, 0) and (1, 0, 0) is (0, 0, -1). The output is overwritten even
    // on failure, so p must not be read before the result has been checked.
    expectVecNear(vec3d(0, 0, -1), p, 0.0f);
}

TEST(BoundingBox, CenterSizeRadiusAndMerge)
{
    bbox3d box;
    box.setCenterSize(vec3d(0, 0, 0), vec3d(2, 4, 6));
    expectVecNear(vec3d(-1, -2, -3), box.min, 0.0f);
    expectVecNear(vec3d(1, 2, 3), box.max, 0.0f);
    // Setting the bounds does not compute a radius. It stays 0 until updateRadius() is called,
    // which takes the squared half-diagonal 1 + 4 + 9 = 14.
    EXPECT_EQ(0.0f, box.radius);
    box.updateRadius();
    // Compared with fastSqrt rather than a library square root, so exact equality holds whatever
    // precision fastSqrt has.
    EXPECT_EQ(fastSqrt(14.0f), box.radius);
    EXPECT_EQ(14.0f, box.radiusSquared);
    EXPECT_EQ(2.0f, box.getSizeX());
    EXPECT_EQ(6.0f, box.getSizeZ());

    // Merging into a fresh (empty) box copies corners and centre but keeps radius 1.
    bbox3d fresh;
    EXPECT_TRUE(fresh.isEmpty());
    fresh.merge(box);
    expectVecNear(box.min, fresh.min, 0.0f);
    expectVecNear(box.max, fresh.max, 0.0f);
    EXPECT_EQ(1.0f, fresh.radius);

    // The union spans -1 to 5 in x, which puts the centre at 2. The radius is still 1: merge()
    // moves the bounds without updating it.
    fresh.merge(boxOf(vec3d(0, 0, 0), vec3d(5, 1, 1)));
    expectVecNear(vec3d(-1, -2, -3), fresh.min, 0.0f);
    expectVecNear(vec3d(5, 2, 3), fresh.max, 0.0f);
    expectVecNear(vec3d(2, 0, 0), fresh.center, 0.0f);
    EXPECT_EQ(1.0f, fresh.radius);

    // A box reset to a single point counts as empty again, the state in which the first merge
    // above copied the other box.
    fresh.resetToPoint(vec3d(1, 1, 1));
    EXPECT_TRUE(fresh.isEmpty());
    EXPECT_EQ(1.0f, fresh.radius);
}

TEST(BoundingBox, CornersAlternateXFastestMaxFirst)
{
    bbox3d box = boxOf(vec3d(-1, -2, -3), vec3d(1, 2, 3));
    vec3d corners[8];
    box.getCorners(corners);
    // The bits of the corner number choose the side: bit 0 takes min x, bit 1 min y and bit 2 min
    // z. Corner 5, binary 101, is therefore (-1, 2, -3). OrientedBox::getCorner numbers its
    // corners the same way.
    const vec3d expected[8] = { vec3d(1, 2, 3), vec3d(-1, 2, 3), vec3d(1, -2, 3), vec3d(-1, -2, 3),
                                vec3d(1, 2, -3), vec3d(-1, 2, -3), vec3d(1, -2, -3), vec3d(-1, -2, -3) };
    for (int k = 0; k < 8; ++k)
        expectVecNear(expected[k], corners[k], 0.0f);
}

TEST(BoundingBox, FacePlanesPointOutOrIn)
{
    bbox3d box = boxOf(vec3d(-1, -2, -3), vec3d(1, 2, 3));
    plane3d out[6], in[6];
    box.getPlanes(out, false);
    box.getPlanes(in, true);
    const vec3d inside(0.5f, 0.5f, 0.5f);
    for (int i = 0; i < 6; ++i) {
        // An inner point is behind every outward plane and in front of every inward one.
        // getFacePlane() must match the outward set.
        EXPECT_LT(out[i].distanceTo(inside), 0.0f) << i;
        EXPECT_GT(in[i].distanceTo(inside), 0.0f) << i;
        EXPECT_NEAR(0.0f, out[i].distanceTo(out[i].point), 1e-6f) << i;
        plane3d face = box.getFacePlane(i);
        expectVecNear(out[i].normal, face.normal, 0.0f);
        EXPECT_EQ(out[i].distance, face.distance);
    }
    expectVecNear(vec3d(-1, 0, 0), out[1].normal, 0.0f);
    // Face 1 is the -x side. Its distance is the dot product of (-1, 0, 0) with a point at x = -1,
    // which gives +1.
    EXPECT_EQ(1.0f, out[1].distance);

    // Face numbers outside 0..5 give the default plane.
    plane3d other = box.getFacePlane(6);
    expectVecNear(vec3d(0, 1, 0), other.normal, 0.0f);
    EXPECT_EQ(0.0f, other.distance);
}

TEST(BoundingBox, RayFromCamera)
{
    const bbox3d box = boxOf(vec3d(-1, -1, -1), vec3d(1, 1, 1));
    // t is counted in direction lengths: from y = 10 to the face at 1 is 9 units, and with a
    // direction of length 2 that gives 4.5. In the last row the ray reaches z = -1 at t = 9, where
    // x is already 4, so it passes the box. A hit behind the origin still returns true, so callers
    // that look ahead must check the sign.
    struct Case { vec3d origin, direction; bool hit; float t; } cases[] = {
        { vec3d(0, 0, 0), vec3d(0, 0, 1), true, 0.0f },      // inside
        { vec3d(0, 0, -10), vec3d(0, 0, 1), true, 9.0f },
        { vec3d(10, 0, 0), vec3d(-1, 0, 0), true, 9.0f },
        { vec3d(0, 10, 0), vec3d(0, -2, 0), true, 4.5f },
        { vec3d(1, 1, -10), vec3d(0, 0, 1), true, 9.0f },     // along an edge: bounds are inclusive
        { vec3d(1.01f, 0, -10), vec3d(0, 0, 1), false, 0.0f },
        { vec3d(0, 10, -10), vec3d(0, 0, 1), false, 0.0f },   // the z face is missed
        { vec3d(0, 0, 10), vec3d(0, 0, 1), true, -9.0f },     // behind the origin: negative t
        { vec3d(-5, 0, -5), vec3d(1, 0, 1), true, 4.0f },     // enters through the -z face
        { vec3d(-5, 0, -10), vec3d(1, 0, 1), false, 0.0f },
    };
    for (const Case& c : cases) {
        // Unlike the plane test, a miss here overwrites t with 0. That is also the answer from
        // inside the box, so the return value is needed to tell them apart.
        float t = 77.0f;
        EXPECT_EQ(c.hit, box.intersectRay(c.direction, cameraAt(c.origin), t))
            << c.origin.x << " " << c.origin.y << " " << c.origin.z;
        EXPECT_FLOAT_EQ(c.t, t) << c.origin.x << " " << c.origin.y << " " << c.origin.z;
    }
}

TEST(BoundingBox, HorizontalDistanceIgnoresHeight)
{
    const bbox3d box = boxOf(vec3d(0, 0, 0), vec3d(2, 2, 2));
    // Just x and z count. The corner case adds both overhangs: x is 2 too large and z is 1 too
    // small, so 4 + 1 = 5.
    struct Case { vec3d p; float d2; } cases[] = {
        { vec3d(1, 50, 1), 0.0f },   // above the box
        { vec3d(1, 0, 5), 9.0f },    // beside along z
        { vec3d(-3, 0, 1), 9.0f },   // beside along x
        { vec3d(4, 0, -1), 5.0f },   // beyond a corner
        { vec3d(2, 0, 1), 0.0f },    // on the face: not strictly inside x, distance 0
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.d2, box.horizontalDistanceSquaredFromCamera(cameraAt(c.p)))
            << c.p.x << " " << c.p.y << " " << c.p.z;
}

TEST(BoundingBox2d, CornersAreTakenAsGiven)
{
    bbox2d box;
    EXPECT_EQ(1.0f, box.radius);
    // Corners are not sorted: min stays (5, 5) and max (1, 1), so callers must pass them in order.
    // The radius drops from its default of 1 to 0.
    box.setCorners(5, 5, 1, 1);
    EXPECT_EQ(5.0f, box.min.x);
    EXPECT_EQ(1.0f, box.max.y);
    EXPECT_EQ(3.0f, box.center.x);
    EXPECT_EQ(0.0f, box.radius);
}

TEST(BoundingBox2d, DistanceAndRay)
{
    bbox2d box;
    box.setCorners(0, 0, 4, 2);
    EXPECT_EQ(0.0f, box.distanceSquaredToPoint(vec2d(1, 1)));
    EXPECT_EQ(4.0f, box.distanceSquaredToPoint(vec2d(1, 4)));
    EXPECT_EQ(9.0f, box.distanceSquaredToPoint(vec2d(-3, 1)));
    // The point is 1 beyond the box on both axes, so the squared distance is 1 + 1 = 2.
    EXPECT_EQ(2.0f, box.distanceSquaredToPoint(vec2d(5, 3)));

    // In the last row the ray reaches the line of the top side at t = 3 but passes beside it. The
    // result is false, yet t keeps that 3, so t means something only together with a true result.
    struct Case { vec2d origin, direction; bool hit; float t; } cases[] = {
        { vec2d(1, 1), vec2d(1, 0), true, 0.0f },      // inside
        { vec2d(1, 5), vec2d(0, -1), true, 3.0f },     // top side
        { vec2d(-2, 1), vec2d(2, 0), true, 1.0f },     // left side
        { vec2d(6, 5), vec2d(0, -1), false, 3.0f },    // beside
    };
    for (const Case& c : cases) {
        float t = -9.0f;
        EXPECT_EQ(c.hit, box.intersectRay(c.direction, c.origin, t)) << c.origin.x << " " << c.origin.y;
        EXPECT_FLOAT_EQ(c.t, t) << c.origin.x << " " << c.origin.y;
    }
}

TEST(OrientedBox, FromAxisAlignedBoxAndBack)
{
    bbox3d box = boxOf(vec3d(-1, 0, -3), vec3d(1, 2, 3));
    box.setRadiusToPoint(box.max);
    OrientedBox obb;
    obb.setFromBBox(box);
    expectVecNear(vec3d(0, 1, 0), obb.center, 0.0f);
    EXPECT_EQ(1.0f, obb.half1);
    EXPECT_EQ(1.0f, obb.half2);
    EXPECT_EQ(3.0f, obb.half3);
    // The conversion takes over the squared radius, 1 + 1 + 9 = 11 here, while radius itself stays
    // at 1.
    EXPECT_EQ(1.0f, obb.radius);
    EXPECT_EQ(box.radiusSquared, obb.radiusSquared);

    bbox3d back;
    back.setFromOBB(obb);
    expectVecNear(box.min, back.min, 0.0f);
    expectVecNear(box.max, back.max, 0.0f);

    vec3d corner;
    expectVecNear(vec3d(1, 2, 3), obb.getCorner(corner, 0), 0.0f);
    expectVecNear(vec3d(-1, 2, 3), obb.getCorner(corner, 1), 0.0f);
    expectVecNear(vec3d(1, 0, 3), obb.getCorner(corner, 2), 0.0f);
    expectVecNear(vec3d(-1, 0, -3), obb.getCorner(corner, 7), 0.0f);
    // Corner numbers outside 0 to 7 give the zero vector, not an out-of-range read.
    expectVecNear(vec3d(0, 0, 0), obb.getCorner(corner, 8), 0.0f);
    expectVecNear(vec3d(0, 0, 0), obb.getCorner(corner, -1), 0.0f);
}

TEST(OrientedBox, TransformTurnsAxesAndScalesHalfExtents)
{
    OrientedBox box;
    box.half1 = 1.0f; box.half2 = 2.0f; box.half3 = 3.0f;
    box.center.set(1, 0, 0);

    matrix3d turn;
    turn.setRotationY(90.0f);
    turn.m43 = 5.0f;
    OrientedBox turned;
    box.transform(turned, turn);
    // The turn takes (1, 0, 0) to (0, 0, -1), and the shift of 5 along z is added after it, giving
    // z = 4.
    expectVecNear(vec3d(0, 0, 4), turned.center, 1e-5f);
    expectVecNear(vec3d(0, 0, -1), turned.axis1, 1e-5f);
    EXPECT_NEAR(1.0f, turned.half1, 1e-4f);
    EXPECT_NEAR(3.0f, turned.half3, 1e-4f);

    matrix3d scale;
    scale.setScaled3x3(matrix3d(), 2.0f);
    OrientedBox grown;
    box.transform(grown, scale);
    // The axes stay unit length and the scale moves into the half extents: 1 becomes 2 and 3
    // becomes 6. The full size along x is then 2 * 2 = 4, while the radius is not scaled.
    expectVecNear(vec3d(1, 0, 0), grown.axis1, 0.0f);
    EXPECT_EQ(2.0f, grown.half1);
    EXPECT_EQ(6.0f, grown.half3);
    EXPECT_EQ(4.0f, grown.getSizeX());
    EXPECT_EQ(1.0f, grown.radius);

    // setFromCorners keeps M's rows as axes, so a scale shows in the axes.
    OrientedBox fromCorners;
    // The half extents come from the untransformed corners, so half1 is 1 and the factor 2 sits in
    // the axis. getSizeX() still gives 2 * 1 * 2 = 4. Code that assumes unit axes would misread a
    // box built this way.
    fromCorners.setFromCorners(scale, vec3d(0, 0, 0), vec3d(2, 2, 2));
    expectVecNear(vec3d(2, 2, 2), fromCorners.center, 0.0f);
    expectVecNear(vec3d(2, 0, 0), fromCorners.axis1, 0.0f);
    EXPECT_EQ(1.0f, fromCorners.half1);
    EXPECT_EQ(4.0f, fromCorners.getSizeX());
}

TEST(OrientedBox, HalfSizesRadiusAndSupportPlane)
{
    OrientedBox box;
    matrix3d turn;
    turn.setRotationZ(45.0f);
    box.axis1 = turn.getRow(1);
    box.axis2 = turn.getRow(2);
    box.half1 = 1.0f; box.half2 = 1.0f; box.half3 = 2.0f;
    // The extent along world x adds the shares of both turned axes: 0.707 + 0.707 = 1.414.
    EXPECT_NEAR(1.4142135f, box.getHalfSizeX(), 1e-5f);
    EXPECT_NEAR(2.0f, box.getHalfSizeZ(), 1e-6f);
    box.updateRadius();
    EXPECT_NEAR(6.0f, box.radiusSquared, 1e-5f);

    plane3d plane;
    // The plane has the given normal and touches the box at its lowest point along it, at -1.414.
    // Every corner must then lie on it or in front.
    box.supportPlane(plane, vec3d(0, 1, 0));
    EXPECT_NEAR(-1.4142135f, plane.distance, 1e-5f);
    vec3d corners[8];
    box.getCorners(corners);
    for (const vec3d& c : corners)
        EXPECT_NE(Relation::Behind, plane.classifyPoint(c, kPlaneTolerance));

    plane3d ground;
    EXPECT_EQ(0.0f, box.centerDistanceToPlane(ground));
    box.center.set(0, 3, 0);
    // The sign is reversed compared with plane3d::distanceTo: a centre 3 above the ground gives
    // -3.
    EXPECT_EQ(-3.0f, box.centerDistanceToPlane(ground));
}

TEST(OrientedBox, RayEntersThroughTheNearestFace)
{
    OrientedBox cube;
    cube.half1 = cube.half2 = cube.half3 = 1.0f;
    // The result is the number of the face that is hit: 0 is +x, 3 is -y, 4 is +z and 5 is -z. In
    // the last row the ray points away from the cube and still reports face 4 with t = -9, so
    // callers must check the sign of t.
    struct Case { vec3d origin, direction; int face; float t; vec3d normal; } cases[] = {
        { vec3d(0, 0, -10), vec3d(0, 0, 1), 5, 9.0f, vec3d(0, 0, -1) },
        { vec3d(0, 0, 10), vec3d(0, 0, -1), 4, 9.0f, vec3d(0, 0, 1) },
        { vec3d(5, 0.5f, 0), vec3d(-1, 0, 0), 0, 4.0f, vec3d(1, 0, 0) },
        { vec3d(0, -3, 0), vec3d(0, 1, 0), 3, 2.0f, vec3d(0, -1, 0) },
        { vec3d(0, 0, 10), vec3d(0, 0, 1), 4, -9.0f, vec3d(0, 0, 1) },  // behind: negative t
    };
    for (const Case& c : cases) {
        float t = 55.0f;
        EXPECT_EQ(c.face, OrientedBox::intersectRay(t, cube, c.direction, c.origin));
        EXPECT_FLOAT_EQ(c.t, t);
        // The normal is kept in a static member shared by all boxes, so it has to be read before
        // the next call to intersectRay.
        expectVecNear(c.normal, OrientedBox::lastHitNormal, 0.0f);
    }

    float t = 55.0f;
    // 6 means that the origin is inside and 7 that the ray misses. Both set t to 0, so only the
    // return value separates them from each other and from a real face.
    EXPECT_EQ(6, OrientedBox::intersectRay(t, cube, vec3d(0, 0, 1), vec3d(0, 0, 0)));  // inside
    EXPECT_EQ(0.0f, t);
    t = 55.0f;
    EXPECT_EQ(7, OrientedBox::intersectRay(t, cube, vec3d(0, 0, 1), vec3d(3, 0, -10)));  // beside
    EXPECT_EQ(0.0f, t);
    t = 55.0f;
    // A ray along an edge misses here, while bbox3d::intersectRay counts the same kind of ray as a
    // hit.
    EXPECT_EQ(7, OrientedBox::intersectRay(t, cube, vec3d(0, 0, 1), vec3d(1, 0, -10)));  // along an edge
    EXPECT_EQ(0.0f, t);
}

TEST(OrientedBox, OverlapBySeparatingAxes)
{
    OrientedBox a, b;
    a.half1 = a.half2 = a.half3 = 1.0f;
    b.half1 = b.half2 = b.half3 = 1.0f;

    // The half extents add up to 2, so at a distance of 2 the boxes just touch, and touching
    // counts as overlapping. At 2.001 there is a gap.
    b.center.set(2.0f, 0.0f, 0.0f);  // touching along a face
    EXPECT_TRUE(OrientedBox::intersects(a, b));
    b.center.set(2.001f, 0.0f, 0.0f);
    EXPECT_FALSE(OrientedBox::intersects(a, b));
    b.center.set(0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(OrientedBox::intersects(a, b));

    // b turned 45 degrees about y, x and z, with unequal extents: from 2.2 to 2.46 along (1, 0, -1)
    // only an edge-edge axis separates the boxes.
    a.half1 = 1.5f; a.half2 = 1.0f; a.half3 = 0.5f;
    b.half1 = 1.0f; b.half2 = 0.5f; b.half3 = 2.0f;
    matrix3d turn;
    turn.setRotationDegrees(45.0f, 45.0f, 45.0f);
    b.axis1 = turn.getRow(1);
    b.axis2 = turn.getRow(2);
    b.axis3 = turn.getRow(3);
    // The centre distance is 1.65 * 1.414 = 2.33, within the range where face axes alone would
    // report an overlap. At 1.4 it is 1.98 and the boxes do meet. Both argument orders are tried
    // because the answer must be symmetric.
    b.center.set(1.65f, 0.0f, -1.65f);
    EXPECT_FALSE(OrientedBox::intersects(a, b));
    EXPECT_FALSE(OrientedBox::intersects(b, a));
    b.center.set(1.4f, 0.0f, -1.4f);
    EXPECT_TRUE(OrientedBox::intersects(a, b));
    EXPECT_TRUE(OrientedBox::intersects(b, a));

    // Same orientation, turned: parallel axes must not separate overlapping boxes through rounding.
    turn.setRotationDegrees(30.0f, 20.0f, 10.0f);
    for (OrientedBox* box : { &a, &b }) {
        box->axis1 = turn.getRow(1);
        box->axis2 = turn.getRow(2);
        box->axis3 = turn.getRow(3);
    }
    a.half1 = 10.0f; a.half2 = a.half3 = 1.0f;
    b.half1 = b.half2 = b.half3 = 1.0f;
    a.center.setZero();
    // Along the shared first axis the extents reach 10 + 1 = 11 and the centres are 10.5 apart, an
    // overlap of 0.5. Cross products of parallel axes are close to zero, so rounding alone could
    // make them look like separating axes.
    vec3d::scaled(b.center, turn.getRow(1), 10.5f);
    EXPECT_TRUE(OrientedBox::intersects(a, b));
}

TEST(OrientedBox, GrowAndExtendOnlyMoveFacesOutwards)
{
    OrientedBox target;
    target.half1 = 2.0f; target.half2 = 2.0f; target.half3 = 2.0f;
    OrientedBox inner;
    inner.half1 = inner.half2 = inner.half3 = 1.0f;
    // The second argument is the one that changes. A source that already lies inside leaves it as
    // it is.
    OrientedBox::growToEnclose(inner, target);
    expectVecNear(vec3d(), target.center, 1e-5f);
    EXPECT_NEAR(2.0f, target.half1, 1e-5f);
    EXPECT_NEAR(2.0f, target.half3, 1e-5f);

    // A source reaching out along +x to 5: the +x face moves, the -x face stays at -2.
    OrientedBox outer;
    outer.center.set(4.0f, 0.0f, 0.0f);
    outer.half1 = outer.half2 = outer.half3 = 1.0f;
    // The span in x becomes -2 to 5, so the centre moves to 1.5 and the half extent grows to 3.5.
    // The target keeps its own axes.
    OrientedBox::growToEnclose(outer, target);
    expectVecNear(vec3d(1.5f, 0, 0), target.center, 1e-5f);
    EXPECT_NEAR(3.5f, target.half1, 1e-5f);
    EXPECT_NEAR(2.0f, target.half2, 1e-5f);
    expectVecNear(vec3d(1, 0, 0), target.axis1, 0.0f);

    OrientedBox box;
    box.half1 = box.half2 = box.half3 = 1.0f;
    box.extendToPoint(vec3d(0.5f, -0.5f, 0.0f));
    EXPECT_EQ(1.0f, box.half1);
    // Growth here is symmetric about the centre: reaching x = -3 sets the half extent to 3, so the
    // +x face moves out too. growToEnclose() shifts the centre instead. Axes that already cover
    // the point keep their extent.
    box.extendToPoint(vec3d(-3.0f, 0.5f, 2.0f));
    EXPECT_EQ(3.0f, box.half1);
    EXPECT_EQ(1.0f, box.half2);
    EXPECT_EQ(2.0f, box.half3);
}

TEST(OrientedBox, ScreenRectangleOfProjectedCorners)
{
    matrix3d projection;
    projection.setPerspective(90.0f, 1.0f, 0.1f, 100.0f);
    OrientedBox box;
    box.center.set(0, 0, 10);
    box.half1 = box.half2 = 5.0f;
    // No depth, so all eight corners lie at z = 10, where the half-width of the view is 10. An
    // extent of 5 is half of that, which gives 400 - 200 to 400 + 200 in x and 300 - 150 to 300 +
    // 150 in y.
    box.half3 = 0.0f;
    bbox2d rect;
    box.projectToScreenRect(Resolution(800, 600), projection, rect);
    EXPECT_NEAR(200.0f, rect.min.x, 1e-3f);
    EXPECT_NEAR(600.0f, rect.max.x, 1e-3f);
    EXPECT_NEAR(150.0f, rect.min.y, 1e-3f);
    EXPECT_NEAR(450.0f, rect.max.y, 1e-3f);
    EXPECT_NEAR(400.0f, rect.center.x, 1e-3f);
    EXPECT_EQ(1.0f, rect.radius);
}

TEST(RectList, SubtractAtTheTopLeftCornerLeavesTwoRectangles)
{
    RectList list;
    list.append(IntRect().fromPositionSize(0, 0, 64, 64));
    list.subtract(IntRect(0, 0, 10, 10));
    // What remains is split into the full-width band below the cut and the strip to the right of
    // it, in that order.
    expectRects({ IntRect(0, 10, 64, 64), IntRect(10, 0, 64, 10) }, list);
    EXPECT_EQ(2, *list.getCountRef());

    // This cut shares just the border y = 10 with the large band, which stays whole. Only the
    // strip shrinks, from x = 10 to x = 30.
    list.subtract(IntRect(10, 0, 30, 10));
    expectRects({ IntRect(0, 10, 64, 64), IntRect(30, 0, 64, 10) }, list);
}

TEST(RectList, RectanglesAboveOrBesideAreKeptOrCutIntoBands)
{
    RectList list;
    list.append(IntRect(0, 0, 64, 64));
    list.subtract(IntRect(0, 100, 10, 110));  // entirely below
    expectRects({ IntRect(0, 0, 64, 64) }, list);

    // The cut lies outside in x, but its rows 10 to 20 still divide the rectangle into three
    // bands. No area is lost: 640 + 2816 + 640 = 4096 = 64 * 64. Callers cannot rely on an
    // untouched rectangle staying in one piece.
    list.subtract(IntRect(100, 10, 110, 20));  // beside: rows only
    expectRects({ IntRect(0, 0, 64, 10), IntRect(0, 20, 64, 64), IntRect(0, 10, 64, 20) }, list);

    // After destroy() the list object can still be queried and reports no elements and no head.
    list.destroy();
    EXPECT_EQ(0, *list.getCountRef());
    EXPECT_EQ(nullptr, list.getHead());
}
