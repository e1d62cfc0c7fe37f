// The room's placement helpers and the timing of the design rotation, as tables.
#include "rooms/Room.h"

#include <gtest/gtest.h>

namespace {

bbox3d roomBox()
{
    bbox3d box;
    box.min.set(-8.0f, -5.0f, 0.0f);
    box.max.set(8.0f, 5.0f, 10.0f);
    box.updateCenter();
    return box;
}

void expectVector(const vec3d& expected, const vec3d& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

} // namespace

TEST(RoomPlacement, TopPositionsStandOnTheFloor)
{
    struct Case
    {
        int32_t kind;
        vec3d expected;
    };
    const Case cases[] = {
        {0, vec3d(0.0f, 0.0f, 10.0f)},  {1, vec3d(-7.0f, 0.0f, 10.0f)}, {2, vec3d(7.0f, 0.0f, 10.0f)},
        {3, vec3d(0.0f, -4.0f, 10.0f)}, {4, vec3d(0.0f, 4.0f, 10.0f)},  {5, vec3d(7.0f, -4.0f, 10.0f)},
        {6, vec3d(0.0f, 0.0f, 0.0f)},   {-1, vec3d(0.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        vec3d position(9.0f, 9.0f, 9.0f);
        Room::topPositionIn(roomBox(), position, c.kind, 1.0f);
        expectVector(c.expected, position, std::to_string(c.kind).c_str());
    }
}

TEST(RoomPlacement, CornerPosesFaceIntoTheRoom)
{
    struct Case
    {
        int32_t corner;
        vec3d xAxis;
        vec3d position;
    };
    // Every pose stands upright (its y axis along -z, the room's up); x turns with the corner.
    const Case cases[] = {
        {0, vec3d(1.0f, 0.0f, 0.0f), vec3d(-8.0f, 5.0f, 5.5f)},
        {1, vec3d(0.0f, -1.0f, 0.0f), vec3d(8.0f, 5.0f, 5.5f)},
        {2, vec3d(0.0f, 1.0f, 0.0f), vec3d(-8.0f, -5.0f, 5.5f)},
        {3, vec3d(-1.0f, 0.0f, 0.0f), vec3d(8.0f, -5.0f, 5.5f)},
        {4, vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, 5.5f)},
    };
    for (const Case& c : cases) {
        matrix3d pose;
        Room::cornerMatrixIn(roomBox(), c.corner, pose);
        std::string what = "corner " + std::to_string(c.corner);
        expectVector(c.xAxis, pose.getRow(1), what.c_str());
        expectVector(vec3d(0.0f, 0.0f, -1.0f), pose.getRow(2), what.c_str());
        expectVector(c.position, pose.getRow(4), what.c_str());
    }
}

TEST(RoomPlacement, FreePlaceSearch)
{
    bbox3d box;
    box.min.set(-5.0f, -5.0f, 0.0f);
    box.max.set(5.0f, 5.0f, 10.0f);
    box.updateCenter();
    const vec3d corner(-5.0f, 5.0f, 10.0f);
    const vec3d origin(1.0f, 2.0f, 3.0f);
    vec3d out;

    // Blend 0 keeps the origin.
    Room::findFreePlaceAmong(out, box, &corner, 1, origin, nullptr, false, 0.0f, 0.0f, 0.0f, nullptr);
    expectVector(origin, out, "blend 0");
    // Nothing around: every point is equally free, the first grid point wins.
    Room::findFreePlaceAmong(out, box, nullptr, 0, origin, nullptr, false, 1.0f, 1.8f, 1.5f, nullptr);
    expectVector(vec3d(-3.5f, 3.5f, 10.0f), out, "empty floor");
    Room::findFreePlaceAmong(out, box, nullptr, 0, origin, nullptr, true, 1.0f, 1.8f, 1.0f, nullptr);
    expectVector(vec3d(-5.0f, 5.0f, 9.0f), out, "empty wall");
    // An object at the first grid point, also the origin: every point gains 0, so the first
    // one farther than the minimum free distance (1) wins, seven steps of 10/64 along x.
    Room::findFreePlaceAmong(out, box, &corner, 1, corner, nullptr, false, 1.0f, 1.0f, 0.0f, nullptr);
    expectVector(vec3d(-5.0f + 7.0f * 10.0f / 64.0f, 5.0f, 10.0f), out, "one object");
    // The extra point counts like an object; half a blend meets the origin half way.
    Room::findFreePlaceAmong(out, box, nullptr, 0, corner, &corner, false, 0.5f, 1.0f, 0.0f, nullptr);
    expectVector(vec3d(-5.0f + 3.5f * 10.0f / 64.0f, 5.0f, 10.0f), out, "extra point, blend 0.5");
    // No point is free enough: the zero vector, blended.
    Room::findFreePlaceAmong(out, box, &corner, 1, origin, nullptr, false, 1.0f, 100.0f, 0.0f, nullptr);
    expectVector(vec3d(0.0f, 0.0f, 0.0f), out, "nothing free");
}

TEST(RoomPlacement, FreePlaceOnScreenOnly)
{
    bbox3d box;
    box.min.set(-5.0f, -5.0f, 0.0f);
    box.max.set(5.0f, 5.0f, 10.0f);
    box.updateCenter();
    // x from -5 to 5 lands on pixels 0 to 100 of a back buffer 50 wide: only x <= 0 shows.
    Room::Screen screen;
    screen.viewProjection.set(0.4f, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0.01f, 0, 1.0f, 0, 0, 1);
    screen.width = 50;
    screen.height = 100;
    const vec3d object(-5.0f, 0.0f, 10.0f);
    const vec3d origin(5.0f, 0.0f, 10.0f);
    vec3d out;
    // A new best point must beat both the best gain and the best free distance so far: along
    // the first row both grow up to the far corner, which no later point beats in both...
    Room::findFreePlaceAmong(out, box, &object, 1, origin, nullptr, false, 1.0f, 0.0f, 0.0f, nullptr);
    expectVector(vec3d(5.0f, 5.0f, 10.0f), out, "anywhere");
    // ...while on the screen the first row ends at x = 0.
    Room::findFreePlaceAmong(out, box, &object, 1, origin, nullptr, false, 1.0f, 0.0f, 0.0f, &screen);
    expectVector(vec3d(0.0f, 5.0f, 10.0f), out, "on screen");
}

TEST(RoomPlacement, DesignChangesOfThreeWindowsSpreadOverTheInterval)
{
    const uint32_t now = 1000000;
    const uint32_t expected[] = {60000, 80000, 100000};
    for (int32_t index = 0; index < 3; ++index)
        EXPECT_EQ(now + expected[index], Room::firstDesignChange(60, now, index, 3)) << index;

    struct Case
    {
        uint32_t now;
        uint32_t next;
        bool due;
    };
    // Across the wrap of the millisecond clock the order still holds.
    const Case cases[] = {{1001, 1000, true}, {1000, 1000, false}, {999, 1000, false},
                          {0x10, 0xFFFFFFF0u, true}, {0xFFFFFFF0u, 0x10, false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.due, Room::isDue(c.now, c.next)) << c.now << " " << c.next;
}
