// The room's geometry without a device: width by aspect, the pick ray, keeping boxes inside,
// the free spot, the face camera and the shadow strength.
#include "workspace/Surface.h"

#include "core/Resolution.h"

#include <gtest/gtest.h>

#include <math.h>

#include <vector>

namespace {

// A camera like the room's user camera: above the near wall, looking at the floor's middle.
Camera roomCamera(int width, int height)
{
    Camera camera;
    camera.position = vec3d(0.0f, -4.0f, 0.6f);
    camera.fieldOfView = 60.0f;
    camera.nearPlane = 0.5f;
    camera.viewDistance = 50.0f;
    // Position plus direction is (0, -4 + 4, 0.6 + 7.5) = (0, 0, 8.1), the middle of the floor.
    vec3d direction(0.0f, 4.0f, 7.5f);
    direction.normalize();
    // Up is -z, because z grows from the ceiling at -1.9 down to the floor at 8.1.
    camera.setOrientation(&direction, vec3d(0.0f, 0.0f, -1.0f));
    camera.update();
    camera.updateProjection(Resolution(width, height));
    return camera;
}

// Clip-space x and y of p through view x projection.
vec3d project(const vec3d& p, const matrix3d& m)
{
    // The point is a row vector, so each coordinate uses one column of the matrix and the fourth
    // row adds the translation.
    const float x = p.x * m.m11 + p.y * m.m21 + p.z * m.m31 + m.m41;
    const float y = p.x * m.m12 + p.y * m.m22 + p.z * m.m32 + m.m42;
    const float w = p.x * m.m14 + p.y * m.m24 + p.z * m.m34 + m.m44;
    // The third component carries w instead of a depth. Callers check that it is positive, since a
    // point behind the camera can also divide into the range from -1 to 1.
    return vec3d(x / w, y / w, w);
}

struct ListedObjects : Workspace::Surface::Objects
{
    std::vector<vec3d> places;
    std::vector<bool> pinned;
    int rebuilds = 0;

    int objectCount() override { return int(places.size()); }
    vec3d objectPosition(int index) override { return places[size_t(index)]; }
    bool isObjectPinned(int index) override { return pinned[size_t(index)]; }
    void afterRoomRebuilt(Workspace::Surface&) override { ++rebuilds; }
};

class SurfaceGeometry : public ::testing::Test
{
protected:
    // The null target means no device. The size alone gives the 16:9 room, 17.78 wide, that the
    // tests start from.
    void SetUp() override { surface.createFor(nullptr, 1920, 1080); }

    Workspace::Surface surface;
};

TEST_F(SurfaceGeometry, TheRoomIsAsWideAsTheTargetsAspect)
{
    // The width is 10 times the aspect: 10 * 1024 / 768 = 13.33. The inner box reaches half of
    // that to each side, and the outer box lies 0.5 further out.
    const struct
    {
        int width, height;
        float roomWidth;
    } cases[] = {{1920, 1080, 17.78f}, {1024, 768, 13.33f}, {1000, 1000, 10.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        // One surface is resized again and again, so a dimension left over from the previous size
        // would show in the next case.
        surface.rebuildFor(c.width, c.height);
        EXPECT_NEAR(c.roomWidth, surface.getSize().x, 0.005f);
        EXPECT_NEAR(-c.roomWidth / 2, surface.getInnerBox().min.x, 0.005f);
        EXPECT_NEAR(c.roomWidth / 2 + 0.5f, surface.getOuterBox().max.x, 0.005f);
        // Depth and height stay 10; the floor is the plane z = 8.1.
        EXPECT_FLOAT_EQ(8.1f, surface.getInnerBox().max.z);
        // From -1.9 to 8.1 is a height of 10, and y runs from -5 to 5. Neither changes with the
        // aspect.
        EXPECT_FLOAT_EQ(-1.9f, surface.getInnerBox().min.z);
        EXPECT_FLOAT_EQ(5.0f, surface.getInnerBox().max.y);
    }
}

TEST_F(SurfaceGeometry, APickRayMeetsTheNearestSideAheadFromInside)
{
    const float w = 17.7777f / 2;
    // Midway between ceiling and floor, (8.1 - 1.9) / 2 = 3.1, so both are 5 away.
    const vec3d centre(0.0f, 0.0f, 3.1f);
    // The up vector depends on the kind of side: -z on the four walls, +y on the floor and the
    // ceiling, where -z would be parallel to the normal.
    const vec3d wallUp(0.0f, 0.0f, -1.0f), floorUp(0.0f, 1.0f, 0.0f);
    const struct
    {
        const char* name;
        vec3d start, direction;
        bool hits;
        int side;
        // Measured in multiples of the direction's length, which need not be 1. The normal
        // expected beside it points back into the room.
        float distance;
        vec3d normal, up;
    } cases[] = {
        {"+x wall", centre, vec3d(1, 0, 0), true, 0, w, vec3d(-1, 0, 0), wallUp},
        {"-x wall", centre, vec3d(-1, 0, 0), true, 1, w, vec3d(1, 0, 0), wallUp},
        {"+y wall", centre, vec3d(0, 1, 0), true, 2, 5.0f, vec3d(0, -1, 0), wallUp},
        {"-y wall", centre, vec3d(0, -1, 0), true, 3, 5.0f, vec3d(0, 1, 0), wallUp},
        {"floor", centre, vec3d(0, 0, 1), true, 4, 5.0f, vec3d(0, 0, -1), floorUp},
        {"ceiling", centre, vec3d(0, 0, -1), true, 5, 5.0f, vec3d(0, 0, 1), floorUp},
        // The floor lies 5 ahead, the +x wall 8.9: the nearer one wins.
        {"nearest of two", centre, vec3d(1, 0, 1), true, 4, 5.0f, vec3d(0, 0, -1), floorUp},
        // A start within 0.001 of the floor skips the floor.
        {"on the floor, down", vec3d(0, 0, 8.1f - 0.0005f), vec3d(0, 0, 1), false, -1, 0, vec3d(), vec3d()},
        {"on the floor, slanted", vec3d(0, 0, 8.1f - 0.0005f), vec3d(1, 0, 1), true, 0, w, vec3d(-1, 0, 0), wallUp},
        // A start outside a side skips it and meets the opposite one.
        {"outside +x", vec3d(10.0f, 0, 3.1f), vec3d(-1, 0, 0), true, 1, 10.0f + w, vec3d(1, 0, 0), wallUp},
        // Parallel to the floor just above it: the floor never hits.
        {"parallel", vec3d(0, 0, 8.0f), vec3d(0, 1, 0), true, 2, 5.0f, vec3d(0, -1, 0), wallUp},
        {"behind every side", vec3d(0, 0, 3.1f), vec3d(0, 0, 0), false, -1, 0, vec3d(), vec3d()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vec3d hit, normal, up;
        int side = -1;
        float distance = 0.0f;
        ASSERT_EQ(c.hits, surface.hitTest(c.start, c.direction, &hit, &normal, &up, &side, &distance));
        // On a miss only the return value is checked, so the rows that miss carry fillers for the
        // rest.
        if (!c.hits)
            continue;
        EXPECT_EQ(c.side, side);
        EXPECT_NEAR(c.distance, distance, 0.002f);
        EXPECT_FLOAT_EQ(c.normal.x, normal.x);
        EXPECT_FLOAT_EQ(c.normal.y, normal.y);
        EXPECT_FLOAT_EQ(c.normal.z, normal.z);
        EXPECT_FLOAT_EQ(c.up.x, up.x);
        EXPECT_FLOAT_EQ(c.up.y, up.y);
        EXPECT_FLOAT_EQ(c.up.z, up.z);
        // The hit point lies on the side's plane, distance along the ray.
        EXPECT_NEAR(0.0f, surface.getFacePlane(side).distanceTo(hit), 0.002f);
        vec3d along;
        vec3d::minus(along, hit, c.start);
        // For the direction (1, 0, 1) a distance of 5 means 5 * 1.414 = 7.07 units between start
        // and hit.
        EXPECT_NEAR(c.distance * c.direction.length(), along.length(), 0.002f);
    }
    // Every output may be left out.
    EXPECT_TRUE(surface.hitTest(centre, vec3d(1, 0, 0), nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(SurfaceGeometry, KeepInsidePushesBackFromWallsAndFloorButNeverFromTheCeiling)
{
    // A box of edge 1 around the centre. The centre is stored beside the corners, so all three
    // have to be set together.
    auto box = [](const vec3d& centre) {
        bbox3d b;
        b.center = centre;
        b.min = vec3d(centre.x - 0.5f, centre.y - 0.5f, centre.z - 0.5f);
        b.max = vec3d(centre.x + 0.5f, centre.y + 0.5f, centre.z + 0.5f);
        return b;
    };
    const float w = 17.7777f / 2;
    const struct
    {
        const char* name;
        // A box that sticks out is moved until its face touches the side. At -x the centre is
        // -9.889 and the box reaches -10.389, so it moves to -8.889 + 0.5 = -8.389. Several axes
        // can move in one call, as the corner row shows.
        vec3d centre, expected;
    } cases[] = {
        {"+x", vec3d(w, 0, 3), vec3d(w - 0.5f, 0, 3)},
        {"-x", vec3d(-w - 1.0f, 0, 3), vec3d(-w + 0.5f, 0, 3)},
        {"+y", vec3d(0, 5.2f, 3), vec3d(0, 4.5f, 3)},
        {"-y", vec3d(0, -5.0f, 3), vec3d(0, -4.5f, 3)},
        {"floor", vec3d(0, 0, 8.3f), vec3d(0, 0, 7.6f)},
        {"ceiling", vec3d(0, 0, -2.5f), vec3d(0, 0, -2.5f)},
        {"corner", vec3d(w, 5.0f, 8.1f), vec3d(w - 0.5f, 4.5f, 7.6f)},
        {"inside", vec3d(1, 1, 3), vec3d(1, 1, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vec3d moved = surface.keepInside(box(c.centre), 0, 0);
        EXPECT_NEAR(c.expected.x, moved.x, 0.001f);
        EXPECT_NEAR(c.expected.y, moved.y, 0.001f);
        EXPECT_NEAR(c.expected.z, moved.z, 0.001f);
    }
    // A skipped side leaves its axis alone, and only when skipping is asked for.
    const vec3d skipped = surface.keepInside(box(vec3d(w, 0, 8.3f)), 0, 1);
    // Side 0 is the +x wall, so x stays at 8.889 although the box sticks out, while the floor
    // still lifts it from 8.3 to 8.1 - 0.5 = 7.6.
    EXPECT_NEAR(w, skipped.x, 0.001f);
    EXPECT_NEAR(7.6f, skipped.z, 0.001f);
    // Side 4, the floor, is named here, but the last argument is 0, so the floor pushes all the
    // same.
    const vec3d notSkipped = surface.keepInside(box(vec3d(w, 0, 8.3f)), 4, 0);
    EXPECT_NEAR(7.6f, notSkipped.z, 0.001f);
}

TEST_F(SurfaceGeometry, AFreeSpotKeepsItsDistanceFromEveryObjectAndShowsOnScreen)
{
    ListedObjects objects;
    objects.places = {vec3d(0, 0, 8.1f), vec3d(3, 2, 8.1f), vec3d(-4, -1, 8.1f), vec3d(6, -3, 8.1f)};
    objects.pinned = {false, false, false, false};
    surface.objects = &objects;
    const Camera camera = roomCamera(1920, 1080);
    // The surface is handed addresses only, so the list and the camera have to live through the
    // searches below.
    surface.camera = &camera;
    const vec3d nearPoint(1.0f, 0.0f, 8.1f);
    // Compared with squared distances: 1.3 means about 1.14 units. The near point itself is too
    // close to the object at the origin, 1 squared being below 1.3, so the search has to move
    // away.
    const float minDistance = 1.3f;
    const vec3d spot = surface.findFreeSpot(nearPoint, 0, 1.5f, minDistance, 0.0f);
    // A failed search returns the near point, so getting it back would mean that no spot was
    // found.
    ASSERT_FALSE(spot.x == nearPoint.x && spot.y == nearPoint.y) << "a spot qualifies";
    for (const vec3d& place : objects.places)
        EXPECT_GT(vec3d::distanceSquared(spot, place), minDistance);
    const vec3d screen = project(spot, camera.viewProjection);
    EXPECT_GT(screen.z, 0.0f);
    EXPECT_LE(fabsf(screen.x), 1.0001f);
    EXPECT_LE(fabsf(screen.y), 1.0001f);
    // It is a point of the floor's grid.
    EXPECT_FLOAT_EQ(8.1f, spot.z);
    // The grid has 32 steps across the width, 17.78 / 32 = 0.556 each. Dividing the spot's offset
    // from the left wall by the step must give a whole number.
    const float step = surface.getSize().x / 32.0f;
    const float column = (spot.x - surface.getInnerBox().min.x) / step;
    EXPECT_NEAR(roundf(column), column, 0.01f);

    // Nothing far enough from the objects: the near point itself.
    const vec3d none = surface.findFreeSpot(nearPoint, 0, 1.5f, 1000.0f, 0.0f);
    // A squared distance of 1000 is about 31.6 units, more than the floor measures from corner to
    // corner, so no grid point can qualify.
    EXPECT_FLOAT_EQ(nearPoint.x, none.x);
    EXPECT_FLOAT_EQ(nearPoint.y, none.y);
    EXPECT_FLOAT_EQ(nearPoint.z, none.z);

    // On the walls only pinned objects count; the grid runs up the walls from the floor.
    objects.pinned = {true, false, false, false};
    const vec3d onWall = surface.findFreeSpot(vec3d(0, 5.0f, 3.0f), 1, 1.5f, 1.3f, 0.5f);
    EXPECT_GT(vec3d::distanceSquared(onWall, objects.places[0]), 1.3f);
    // The last argument keeps the spot clear of the floor: 8.1 - 0.5 = 7.6 is the lowest place on
    // a wall. Only the first object is pinned, so only its distance is checked.
    EXPECT_LE(onWall.z, 8.1f - 0.5f + 0.001f);
}

TEST_F(SurfaceGeometry, TheFaceCameraJustHoldsTheSidesFourCorners)
{
    Camera camera = roomCamera(1920, 1080);
    surface.camera = &camera;
    // The four walls and the ceiling. Side 4, the floor, is left out.
    for (int side : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(side);
        surface.focusFace(side, 0, vec3d());
        const matrix3d placement = surface.getFaceCamera();
        matrix3d view;
        // The face camera is a placement in the room. Its inverse turns room coordinates into the
        // camera's own, which the projection needs.
        view.setRigidInverse(placement);
        matrix3d projection;
        // The same angle and planes as roomCamera. The aspect is height by width here, 0.5625.
        projection.setPerspective(60.0f, 1080.0f / 1920.0f, 0.5f, 50.0f);
        matrix3d viewProjection;
        viewProjection.multiply(view, projection);
        // The view looks outwards through the side, tilted towards the floor.
        const plane3d plane = surface.getFacePlane(side);
        // Row 3 is the viewing direction. The plane's normal points out of the room, unlike the
        // one hitTest returns. A value above 0.9 allows a tilt of up to about 26 degrees.
        EXPECT_GT(vec3d::dot(placement.getRow(3), plane.normal), 0.9f);
        vec3d corners[8];
        surface.getInnerBox().getCorners(corners);
        float widest = 0.0f;
        int onSide = 0;
        for (const vec3d& corner : corners) {
            // The box has eight corners, four of them on the side being viewed; the others are
            // passed over.
            if (fabsf(plane.distanceTo(corner)) > 0.001f)
                continue;
            ++onSide;
            const vec3d p = project(corner, viewProjection);
            EXPECT_GT(p.z, 0.0f);
            EXPECT_LE(fabsf(p.x), 1.001f);
            EXPECT_LE(fabsf(p.y), 1.001f);
            // Keeps the largest offset from the middle of the view. No corner may lie beyond 1,
            // and the outermost must reach 1: a camera too far back fails the second check, one
            // too close the first.
            widest = fmaxf(widest, fmaxf(fabsf(p.x), fabsf(p.y)));
        }
        EXPECT_EQ(4, onSide);
        EXPECT_NEAR(1.0f, widest, 0.002f) << "the side fills the view";
    }
    // Towards a point: the position moves 60 % of the way to it.
    surface.focusFace(0, 0, vec3d());
    // The placement without a point is the starting position for the mix: 0.4 of it plus 0.6 of
    // the point, on each axis.
    const vec3d plain = surface.getFaceCamera().getRow(4);
    const vec3d point(2.0f, 1.0f, 5.0f);
    surface.focusFace(0, 1, point);
    const vec3d towards = surface.getFaceCamera().getRow(4);
    EXPECT_NEAR(plain.x * 0.4f + point.x * 0.6f, towards.x, 0.001f);
    EXPECT_NEAR(plain.y * 0.4f + point.y * 0.6f, towards.y, 0.001f);
    EXPECT_NEAR(plain.z * 0.4f + point.z * 0.6f, towards.z, 0.001f);
}

// The values are kept as given, even 7, which is none of the six sides, and a later call replaces
// both.
TEST_F(SurfaceGeometry, FocusFaceStoresItsValues)
{
    surface.focusFace(7, 1, vec3d(1, 2, 3));
    EXPECT_EQ(7, surface.getFocusedFace());
    EXPECT_EQ(1, surface.getFocusTowardsPoint());
    surface.focusFace(2, 0, vec3d());
    EXPECT_EQ(2, surface.getFocusedFace());
    EXPECT_EQ(0, surface.getFocusTowardsPoint());
}

TEST(SurfaceShadow, StrengthFollowsTheLightsHeightAndLuminance)
{
    // The strength is the height part times the light's luminance times the setting. The low row
    // shows the height part: (0.1 - 0.001) * 3 = 0.297, taken from z as it stands, without
    // normalizing. The colour weights 0.3, 0.59 and 0.11 add up to 1, so white keeps the full
    // strength.
    const struct
    {
        const char* name;
        vec3d direction;
        float red, green, blue;
        // A multiplier, with the result held at 1: setting 2 gives no more than setting 1. The
        // height part is limited before the colour counts; otherwise grey light from above would
        // give 2.997 * 0.5, held at 1, and not 0.5.
        int value;
        float strength;
    } cases[] = {
        {"from above, white", vec3d(0, 0, -1), 1, 1, 1, 1, 1.0f},
        {"from below", vec3d(0, 0, 0.5f), 1, 1, 1, 1, 0.0f},
        {"level", vec3d(1, 0, 0), 1, 1, 1, 1, 0.0f},
        {"low", vec3d(0, 0.99f, -0.1f), 1, 1, 1, 1, (0.1f - 0.001f) * 3},
        {"grey light", vec3d(0, 0, -1), 0.5f, 0.5f, 0.5f, 1, 0.5f},
        {"red light", vec3d(0, 0, -1), 1, 0, 0, 1, 0.3f},
        {"green light", vec3d(0, 0, -1), 0, 1, 0, 1, 0.59f},
        {"blue light", vec3d(0, 0, -1), 0, 0, 1, 1, 0.11f},
        {"setting off", vec3d(0, 0, -1), 1, 1, 1, 0, 0.0f},
        {"setting 2 clamps", vec3d(0, 0, -1), 1, 1, 1, 2, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.strength,
                    Workspace::Surface::shadowStrength(c.direction, c.red, c.green, c.blue, c.value), 0.0001f);
    }
}

TEST_F(SurfaceGeometry, ARebuildLetsTheObjectsFollowAndKeepsTheLightsWithoutADevice)
{
    ListedObjects objects;
    // Set after the fixture has built the room, so the counter sees only the rebuild below.
    surface.objects = &objects;
    surface.rebuildFor(1024, 768);
    EXPECT_EQ(1, objects.rebuilds);
    // Four corner lights and the taken-in light as the fifth, 3 units outside each edge.
    ASSERT_EQ(5, *surface.getLights().getCountRef());
    const auto* node = surface.getLights().getHead();
    const vec3d first = node->element->projector.getPosition();
    // The room is 13.333 wide at 1024 x 768, so the first light stands at x = -6.667 - 3 = -9.667
    // and y = -5 - 3 = -8.
    EXPECT_NEAR(-3.0f - 13.333f / 2, first.x, 0.01f);
    EXPECT_NEAR(-3.0f - 5.0f, first.y, 0.01f);
    EXPECT_NEAR(-1.0f, first.z, 0.01f);
    EXPECT_FLOAT_EQ(69.0f, node->element->fieldOfView);
    // Four steps from the head lead to the fifth light. The list's order counts here: the corner
    // lights come first and the taken-in light last.
    for (int i = 0; i < 4; ++i)
        node = node->next;
    EXPECT_EQ(surface.getTakenInLight(), node->element);
    EXPECT_FLOAT_EQ(38.0f, node->element->fieldOfView);
}

TEST_F(SurfaceGeometry, TheTakenInPointLightSwitchesOnlyTheFifthLight)
{
    // All four corner lights are switched on first, so one turned off by mistake would be missing
    // from the count of four.
    surface.setCornerLighting(100, 0);
    surface.setTakenInPointLight(0);
    ASSERT_NE(nullptr, surface.getTakenInLight());
    EXPECT_EQ(1, surface.getTakenInLight()->off);
    int cornersOn = 0;
    for (auto* node = surface.getLights().getHead(); node; node = node->next)
        if (node->element != surface.getTakenInLight())
            cornersOn += node->element->off == 0;
    EXPECT_EQ(4, cornersOn);
    surface.setTakenInPointLight(1);
    EXPECT_EQ(0, surface.getTakenInLight()->off);

    // A surface without lights: nothing happens.
    Workspace::Surface bare;
    // This surface was not created, so its list of lights is empty and there is no fifth light.
    // Both calls must cope with that and add none.
    bare.setTakenInPointLight(0);
    bare.setTakenInLight(0);
    EXPECT_EQ(nullptr, bare.getTakenInLight());
    EXPECT_EQ(0, *bare.getLights().getCountRef());
}

TEST_F(SurfaceGeometry, CornerLightingSetsTheFourCornerLightsOnly)
{
    surface.setTakenInLight(1);
    surface.setCornerLighting(0, 0);
    for (auto* node = surface.getLights().getHead(); node; node = node->next) {
        const bool corner = node->element != surface.getTakenInLight();
        // The corner lights go off with intensity 0, while the taken-in light switched on above
        // stays on. At 100 the corners reach intensity 1 and the taken-in light keeps its 0.8.
        EXPECT_EQ(corner ? 1 : 0, node->element->off);
        if (corner) {
            EXPECT_FLOAT_EQ(0.0f, node->element->intensity);
        }
    }
    surface.setCornerLighting(100, 0);
    for (auto* node = surface.getLights().getHead(); node; node = node->next)
        if (node->element != surface.getTakenInLight()) {
            EXPECT_EQ(0, node->element->off);
            EXPECT_FLOAT_EQ(1.0f, node->element->intensity);
        } else {
            EXPECT_FLOAT_EQ(0.8f, node->element->intensity);
        }
}

} // namespace

namespace {

// Points of a projection's parts: on one of the five receiving sides and inside the room.
void expectOnTheRoom(const Workspace::Surface& surface, const Workspace::Surface::Projection& record)
{
    const bbox3d& inner = surface.getInnerBox();
    for (int i = 0; i < record.parts.polygon.count; ++i) {
        const vec3d& p = record.parts.polygon.points.getData()[i];
        // The distance to the nearest of sides 0 to 4; the ceiling, side 5, receives nothing. A
        // side's plane runs on beyond the room, so the box limits below are needed as well.
        float nearest = 1e9f;
        for (int side = 0; side < 5; ++side)
            nearest = fminf(nearest, fabsf(surface.getFacePlane(side).distanceTo(p)));
        EXPECT_LT(nearest, 0.002f) << "point " << i << " lies on a wall or the floor";
        EXPECT_GE(p.x, inner.min.x - 0.002f);
        EXPECT_LE(p.x, inner.max.x + 0.002f);
        EXPECT_GE(p.y, inner.min.y - 0.002f);
        EXPECT_LE(p.y, inner.max.y + 0.002f);
        EXPECT_GE(p.z, inner.min.z - 0.002f);
        EXPECT_LE(p.z, inner.max.z + 0.002f);
    }
    // Each index has to name an existing point of the polygon, or drawing the triangles would read
    // past its end.
    for (int i = 0; i < record.parts.count; ++i)
        EXPECT_LT(int(record.parts.indices.getData()[i]), record.parts.polygon.count);
}

TEST_F(SurfaceGeometry, AProjectionIsClippedToTheFacesItReaches)
{
    // Straight down onto the middle of the floor: one square on the floor only.
    Workspace::Surface::Light spot(surface);
    spot.place(vec3d(0.0f, 0.0f, 3.0f), vec3d(0.0f, 0.0f, 1.0f), 38.0f, 0.8f);
    Workspace::Surface::Projection down(&spot.projector);
    down.update(surface);
    ASSERT_EQ(4, down.parts.polygon.count);
    // Four points shared by two triangles of three indices each.
    EXPECT_EQ(6, down.parts.count);
    expectOnTheRoom(surface, down);
    // The light is 8.1 - 3 = 5.1 above the floor and opens 38 degrees, 19 to each side of its
    // axis: 5.1 * 0.344 gives 1.76. Each corner of the square lies that far out in x or y.
    const float reach = 5.1f * tanf(19.0f * 3.14159265f / 180.0f);
    for (int i = 0; i < 4; ++i) {
        const vec3d& p = down.parts.polygon.points.getData()[i];
        EXPECT_NEAR(8.1f, p.z, 0.002f);
        EXPECT_NEAR(reach, fmaxf(fabsf(p.x), fabsf(p.y)), 0.01f);
    }

    // A corner light shines into the room diagonally: parts on two walls and the floor, cut
    // where the faces meet.
    const Workspace::Surface::Light* corner = surface.getLights().getHead()->element;
    Workspace::Surface::Projection diagonal(const_cast<TextureProj*>(&corner->projector));
    diagonal.update(surface);
    // A triangle on each of two walls and the floor already takes nine indices; cut faces need
    // more.
    EXPECT_GE(diagonal.parts.count, 9) << "at least three faces";
    expectOnTheRoom(surface, diagonal);

    // Through the receiver interface: one record per projection, the first removed.
    surface.addTexProj(&spot.projector);
    // The same projection added twice makes two records, and each removal takes out just one. A
    // caller therefore has to remove it as often as it was added.
    surface.addTexProj(&spot.projector);
    EXPECT_EQ(2, *surface.getProjections().getCountRef());
    surface.removeTexProj(&spot.projector);
    EXPECT_EQ(1, *surface.getProjections().getCountRef());
    surface.removeTexProj(&spot.projector);
    EXPECT_EQ(0, *surface.getProjections().getCountRef());
}

} // namespace
