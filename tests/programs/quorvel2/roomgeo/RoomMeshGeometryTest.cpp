// The room box's geometry without a device: size, slabs, planes, rays, placement frames and
// keeping boxes inside.
#include "rooms/RoomMesh.h"

#include <gtest/gtest.h>

namespace {

// The boxes checked below reach 5 units from this centre in y and z, so z runs from -1.9 at the
// ceiling to 8.1 at the floor. Larger z is lower in the room, and moving this point shifts nearly
// every expected number in the tests below.
const vec3d kCentre(0.0f, 0.0f, 3.1f);

// The checks are non-fatal, so one call can report all three components. A failure is reported at
// the lines in here, not at the caller's, which is why the table-driven tests set SCOPED_TRACE
// before calling it.
void expectVec(const vec3d& expected, const vec3d& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

bbox3d boxAround(const vec3d& centre, const vec3d& size)
{
    bbox3d box;
    box.setCenterSize(centre, size);
    return box;
}

class RoomMeshGeometry : public ::testing::Test
{
protected:
    // The null view keeps the test free of a device. Aspect 1.6 gives a half width of 5 x 1.6 = 8.
    // Each test gets a fresh mesh, so a setAspect in one does not reach the next.
    void SetUp() override { mesh.create(nullptr, kCentre, 1.6f); }

    Room::Mesh mesh{nullptr};
};

} // namespace

TEST_F(RoomMeshGeometry, AspectGivesTheWidthAroundTheCentre)
{
    const bbox3d& box = mesh.getBoundingBox();
    expectVec(vec3d(-8.0f, -5.0f, -1.9f), box.min);
    expectVec(vec3d(8.0f, 5.0f, 8.1f), box.max);
    expectVec(kCentre, box.center);

    // Only x follows the aspect: the half width drops from 8 to 5 x 1.0 = 5 while y keeps its 5.
    mesh.setAspect(1.0f);
    EXPECT_FLOAT_EQ(-5.0f, mesh.getBoundingBox().min.x);
    EXPECT_FLOAT_EQ(5.0f, mesh.getBoundingBox().max.x);
    EXPECT_FLOAT_EQ(-5.0f, mesh.getBoundingBox().min.y);
}

TEST_F(RoomMeshGeometry, SlabsStandOneSkinInsideTheWallsAndTouchFloorAndCeiling)
{
    struct Case
    {
        int face;
        vec3d position, size;
    };
    // Each slab is 1 thick, so its centre lies half a unit behind its inner face. A side wall's
    // face is pulled in by the 0.03 skin: 8 + 0.5 - 0.03 = 8.47. Floor and ceiling have no skin:
    // 8.1 + 0.5 = 8.6 and -1.9 - 0.5 = -2.4.
    const Case cases[] = {
        {0, vec3d(8.47f, 0.0f, 3.1f), vec3d(1.0f, 12.0f, 12.0f)},
        {1, vec3d(-8.47f, 0.0f, 3.1f), vec3d(1.0f, 12.0f, 12.0f)},
        {2, vec3d(0.0f, 5.47f, 3.1f), vec3d(100.0f, 1.0f, 12.0f)},
        {3, vec3d(0.0f, -5.47f, 3.1f), vec3d(100.0f, 1.0f, 12.0f)},
        {4, vec3d(0.0f, 0.0f, 8.6f), vec3d(16.0f, 12.0f, 1.0f)},
        {5, vec3d(0.0f, 0.0f, -2.4f), vec3d(100.0f, 12.0f, 1.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        const auto* slab = mesh.getSlab(c.face);
        ASSERT_NE(nullptr, slab);
        EXPECT_EQ(0, slab->kind());
        expectVec(c.position, slab->position);
        expectVec(c.size, slab->size);
    }
    // A new width moves the side walls and the floor, not the slabs at +y and -y.
    mesh.setAspect(1.0f);
    // The wall is now at x = 5, so the slab's centre is 5 + 0.5 - 0.03.
    EXPECT_NEAR(5.47f, mesh.getSlab(0)->position.x, 1e-4f);
    EXPECT_NEAR(10.0f, mesh.getSlab(4)->size.x, 1e-4f);
    EXPECT_NEAR(100.0f, mesh.getSlab(2)->size.x, 1e-4f);
}

TEST_F(RoomMeshGeometry, PlaneSetsAreInSurfaceOrder)
{
    // Surface 2 is the wall at -y, surface 3 the wall at +y.
    expectVec(vec3d(0.0f, 1.0f, 0.0f), mesh.getInwardPlane(2).normal);
    // The inward normal at y = -5 points to +y, which tells surface 2 apart from box face 2 on the
    // opposite side. Mixing up the two orders swaps these two walls.
    EXPECT_NEAR(-5.0f, mesh.getInwardPlane(2).point.y, 1e-4f);
    expectVec(vec3d(0.0f, -1.0f, 0.0f), mesh.getInwardPlane(3).normal);
    expectVec(vec3d(0.0f, 1.0f, 0.0f), mesh.getOutwardPlane(3).normal);
    expectVec(vec3d(0.0f, 0.0f, -1.0f), mesh.getInwardPlane(4).normal);
    expectVec(vec3d(-1.0f, 0.0f, 0.0f), mesh.getInwardPlane(0).normal);
    // Grabbing asks box-face order: face 2 is the wall at +y.
    expectVec(vec3d(0.0f, 1.0f, 0.0f), mesh.getWallPlane(2).normal);
}

TEST_F(RoomMeshGeometry, RaysFromTheCentreHitTheFacingWall)
{
    // Here faces are in box order: +x, -x, +y, -y, floor, ceiling. The expected normal points back
    // against the ray, into the room.
    struct Case
    {
        vec3d direction;
        int face;
        vec3d normal, up;
        float distance;
    };
    const vec3d wallUp(0.0f, 0.0f, -1.0f), flatUp(0.0f, 1.0f, 0.0f);
    const Case cases[] = {
        {vec3d(1, 0, 0), 0, vec3d(-1, 0, 0), wallUp, 8.0f},  {vec3d(-1, 0, 0), 1, vec3d(1, 0, 0), wallUp, 8.0f},
        {vec3d(0, 1, 0), 2, vec3d(0, -1, 0), wallUp, 5.0f},  {vec3d(0, -1, 0), 3, vec3d(0, 1, 0), wallUp, 5.0f},
        {vec3d(0, 0, 1), 4, vec3d(0, 0, -1), flatUp, 5.0f},  {vec3d(0, 0, -1), 5, vec3d(0, 0, 1), flatUp, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        vec3d point, normal, up;
        int face = -1;
        // Face and distance start with values no row expects, so a result that was never written
        // fails the checks.
        float distance = 0.0f;
        ASSERT_EQ(1, mesh.intersectRay(kCentre, c.direction, &point, &normal, &up, &face, &distance));
        EXPECT_EQ(c.face, face);
        expectVec(c.normal, normal);
        expectVec(c.up, up);
        EXPECT_NEAR(c.distance, distance, 1e-4f);
        vec3d expected;
        // The chained call relies on scaled handing back the vector it has just written, so that
        // expected ends up as centre + direction x distance.
        vec3d::scaled(expected, c.direction, c.distance).addAssign(kCentre);
        expectVec(expected, point);
    }
}

TEST_F(RoomMeshGeometry, RaysIgnoreFacesTheyStartOutsideOfOrRunAlong)
{
    // From beyond the +x wall towards -x: only the far wall counts.
    int face = -1;
    float distance = 0.0f;
    ASSERT_EQ(1, mesh.intersectRay(vec3d(10.0f, 0.0f, 3.1f), vec3d(-1.0f, 0.0f, 0.0f), nullptr, nullptr, nullptr,
                                   &face, &distance));
    EXPECT_EQ(1, face);
    // The +x wall at 8 is skipped because the ray starts outside it, which leaves 10 - (-8) = 18
    // to the wall at -8.
    EXPECT_NEAR(18.0f, distance, 1e-4f);
    // Outside and pointing away: nothing ahead.
    EXPECT_EQ(0, mesh.intersectRay(vec3d(10.0f, 0.0f, 3.1f), vec3d(1.0f, 0.0f, 0.0f), nullptr, nullptr, nullptr,
                                   nullptr, nullptr));
    // Along the floor plane's direction: the walls decide, not the floor.
    ASSERT_EQ(1, mesh.intersectRay(vec3d(0.0f, 0.0f, 8.0f), vec3d(0.0f, 1.0f, 0.0f), nullptr, nullptr, nullptr, &face,
                                   nullptr));
    // The start is only 0.1 above the floor at 8.1, but the ray runs parallel to it and never gets
    // closer, so the +y wall is hit.
    EXPECT_EQ(2, face);
    // Diagonally: the nearer wall wins.
    vec3d diagonal(1.0f, 1.0f, 0.0f);
    // Along the diagonal y = 5 is reached after 5 x 1.414 = 7.07 units and x = 8 only after 11.31,
    // so the +y wall comes first.
    ASSERT_EQ(1, mesh.intersectRay(kCentre, diagonal.normalize(), nullptr, nullptr, nullptr, &face, nullptr));
    EXPECT_EQ(2, face);
}

TEST_F(RoomMeshGeometry, PlacementFramesStartAtTheCeilingEdgeOneSkinInside)
{
    struct Case
    {
        int face;
        vec3d origin, axes;
        vec2d size;
    };
    // Origins are in the wall's own order, not world x, y, z. For the side walls that is the
    // position along the wall, then z, then depth: face 0 starts at y = 5, z = -1.9, x = 8 - 0.03
    // = 7.97. The axes hold the sign of travel from that corner, so -1 runs from y = 5 to -5.
    // Floor and ceiling keep their exact plane, without a skin. Faces 6 and -1 show that an index
    // out of range gives default vectors.
    const Case cases[] = {
        {0, vec3d(5.0f, -1.9f, 7.97f), vec3d(-1, 1, -1), vec2d(10.0f, 10.0f)},
        {1, vec3d(-5.0f, -1.9f, -7.97f), vec3d(1, 1, 1), vec2d(10.0f, 10.0f)},
        {2, vec3d(-8.0f, -1.9f, 4.97f), vec3d(1, 1, -1), vec2d(16.0f, 10.0f)},
        {3, vec3d(8.0f, -1.9f, -4.97f), vec3d(-1, 1, 1), vec2d(16.0f, 10.0f)},
        {4, vec3d(-8.0f, 5.0f, 8.1f), vec3d(1, -1, -1), vec2d(16.0f, 10.0f)},
        {5, vec3d(8.0f, -5.0f, -1.9f), vec3d(-1, 1, 1), vec2d(16.0f, 10.0f)},
        {6, vec3d(), vec3d(), vec2d()},
        {-1, vec3d(), vec3d(), vec2d()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        expectVec(c.origin, mesh.getWallOrigin(c.face));
        expectVec(c.axes, mesh.getWallAxes(c.face));
        EXPECT_NEAR(c.size.x, mesh.getWallSize(c.face).x, 1e-4f);
        EXPECT_NEAR(c.size.y, mesh.getWallSize(c.face).y, 1e-4f);
    }
}

TEST_F(RoomMeshGeometry, KeepInsidePushesOffFloorAndWallsButNeverOffTheCeiling)
{
    // 0.5 through the floor: up by 0.5 and the skin.
    const bbox3d sunk = boxAround(vec3d(0.0f, 0.0f, 8.1f), vec3d(1.0f, 1.0f, 1.0f));
    // The box's bottom is at 8.1 + 0.5 = 8.6, so its centre moves to 8.1 - 0.5 - 0.03 = 7.57.
    expectVec(vec3d(0.0f, 0.0f, 7.57f), mesh.keepInside(sunk, 0, false));
    // Through the ceiling: left alone.
    const bbox3d high = boxAround(vec3d(0.0f, 0.0f, -1.9f), vec3d(1.0f, 1.0f, 1.0f));
    expectVec(vec3d(0.0f, 0.0f, -1.9f), mesh.keepInside(high, 0, false));
    // Into the +x and -y walls at once.
    const bbox3d corner = boxAround(vec3d(8.0f, -5.0f, 3.0f), vec3d(2.0f, 2.0f, 2.0f));
    // The box reaches x = 9 and y = -6, one unit past each wall. Both corrections of 1.03 apply
    // together: 8 - 1.03 = 6.97 and -5 + 1.03 = -3.97. The face number 0 has no effect while the
    // last argument is false; with true, the +x push is dropped.
    expectVec(vec3d(6.97f, -3.97f, 3.0f), mesh.keepInside(corner, 0, false));
    // The skipped face does not push.
    expectVec(vec3d(8.0f, -3.97f, 3.0f), mesh.keepInside(corner, 0, true));
    // Inside already: unchanged.
    const bbox3d inside = boxAround(vec3d(1.0f, 2.0f, 3.0f), vec3d(1.0f, 1.0f, 1.0f));
    expectVec(vec3d(1.0f, 2.0f, 3.0f), mesh.keepInside(inside, 4, false));
}

TEST_F(RoomMeshGeometry, InnerBoxIsOneSkinSmaller)
{
    // Unlike the slabs, this box takes the skin off floor and ceiling too: -1.9 + 0.03 = -1.87 and
    // 8.1 - 0.03 = 8.07.
    const bbox3d inner = mesh.getInnerBox();
    expectVec(vec3d(-7.97f, -4.97f, -1.87f), inner.min);
    expectVec(vec3d(7.97f, 4.97f, 8.07f), inner.max);
}

TEST(RoomMeshDesign, PresetModeTable)
{
    Room::Mesh::DesignSurfaces design;
    const int modes[] = {-1, 0, 7, 8, 9, 10, 11};
    // Entries pair with modes by index, so both arrays must grow together. The values around 8, 9
    // and 10 matter because the accepted modes are not one unbroken range.
    const bool preset[] = {false, true, true, false, false, true, false};
    for (size_t i = 0; i < sizeof(modes) / sizeof(modes[0]); ++i) {
        design.mode = modes[i];
        EXPECT_EQ(preset[i], design.usesPresetMode()) << modes[i];
    }
}

TEST(RoomMeshDesign, ReleaseForgetsSlabsAndProjectionsAndCreateMayRunAgain)
{
    Room::Mesh mesh(nullptr);
    mesh.create(nullptr, kCentre, 1.0f);
    TextureProj projection(nullptr, TextureProj::kindSpot);
    mesh.addTexProj(&projection);
    // Adding the same projection twice gives two entries, and one removal takes off just one of
    // them. The other is still listed when release runs, so the later count of 0 comes from
    // release itself.
    mesh.addTexProj(&projection);
    EXPECT_EQ(2, mesh.projectionCount());
    mesh.removeTexProj(&projection);
    EXPECT_EQ(1, mesh.projectionCount());
    mesh.release();
    EXPECT_EQ(0, mesh.projectionCount());
    EXPECT_EQ(nullptr, mesh.getSlab(0));
    mesh.create(nullptr, kCentre, 2.0f);
    ASSERT_NE(nullptr, mesh.getSlab(5));
    // Exactly six geometries after the second create show that the slabs of the first were not
    // left in the body.
    EXPECT_EQ(6, *mesh.getCollisionBody().geometries.getCountRef());
    EXPECT_FLOAT_EQ(10.0f, mesh.getBoundingBox().max.x);
}
