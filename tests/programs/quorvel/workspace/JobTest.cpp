// Jobs, fixations and stands under the scene's physics: the eased flight of 40 steps into a
// folder with one batch for several objects, the pin to a wall that holds and fails where the
// object would stick out, and the stand that engages only for an upright object on the floor.
#include "WidgetFixture.h"

#include "workspace/Job.h"
#include "workspace/TakenInPoint.h"

#include "scene/PhysicsKit.h"

#include <math.h>

namespace {

struct RecordingBatch : Job::Batch
{
    bool moveItemsToFolder(const std::vector<QVEntity*>& objects, const String& folder) override
    {
        moves.push_back(objects);
        folders.push_back(folder);
        return succeed;
    }
    bool joinsBatch(QVEntity*) override { return true; }

    bool succeed = true;
    std::vector<std::vector<QVEntity*>> moves;
    std::vector<String> folders;
};

class Jobs : public WidgetFixture
{
protected:
    void intoFolder(Tile& tile, const vec3d& destination)
    {
        tile.job.start(nullptr, destination, vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f), 0, 0, nullptr, 7,
                       vec3d(), 1, 0.0001f, 0, 1, String(L"C:\\Folder"));
    }

    RecordingBatch batch;
};

TEST_F(Jobs, AFlightTakesFortyStepsOverTheLiftAndEndsScaledAtTheDestination)
{
    Tile& tile = add(vec3d(-2.0f, 0.0f, floorZ - 0.1f));
    const vec3d destination(3.0f, 2.0f, 4.5f);
    intoFolder(tile, destination);
    EXPECT_FALSE(tile.physics->getKitBody()->isActive());
    EXPECT_TRUE(tile.isBusy());
    float highest = 10.0f;
    for (int i = 0; i < 40; ++i) {
        tile.job.frame();
        highest = fminf(highest, position(tile).z);
    }
    EXPECT_TRUE(tile.job.isRunning());
    // The curve bends up by 0.3 of the distance on its way.
    EXPECT_LT(highest, floorZ - 0.5f - 0.3f);
    tile.job.frame();
    EXPECT_FALSE(tile.job.isRunning());
    EXPECT_NEAR(position(tile).x, destination.x, 1e-4f);
    EXPECT_NEAR(position(tile).y, destination.y, 1e-4f);
    EXPECT_NEAR(position(tile).z, destination.z, 1e-4f);
    EXPECT_NEAR(tile.scale, 0.0001f, 1e-6f);
    EXPECT_EQ(Job::runningCount, 1);
    // The completion follows in the next frame.
    tile.job.frame();
    EXPECT_EQ(Job::runningCount, 0);
    EXPECT_TRUE(tile.physics->getKitBody()->isActive());
}

TEST_F(Jobs, ThreeObjectsIntoOneFolderMoveInOneBatchAfterTheLastArrives)
{
    Job::batch = &batch;
    Tile& a = add(vec3d(-3.0f, 0.0f, floorZ - 0.1f));
    Tile& b = add(vec3d(-1.0f, 0.0f, floorZ - 0.1f));
    Tile& c = add(vec3d(1.0f, 0.0f, floorZ - 0.1f));
    intoFolder(a, vec3d(4.0f, 0.0f, floorZ - 0.1f));
    intoFolder(b, vec3d(4.0f, 0.0f, floorZ - 0.1f));
    run(10);
    intoFolder(c, vec3d(4.0f, 0.0f, floorZ - 0.1f));
    EXPECT_EQ(Job::runningCount, 3);
    // a and b arrive ten frames before c.
    run(40);
    EXPECT_EQ(Job::runningCount, 1);
    EXPECT_TRUE(batch.moves.empty());
    run(5);
    EXPECT_EQ(Job::runningCount, 0);
    ASSERT_EQ(batch.moves.size(), 1u);
    EXPECT_EQ(batch.moves[0], (std::vector<QVEntity*>{&a, &b, &c}));
    EXPECT_STREQ(batch.folders[0].getText(), L"C:\\Folder");
    EXPECT_TRUE(Job::arrived.empty());
    EXPECT_EQ(Job::refreshRequested, 1);
    // Moved: the icons stay tiny until the shell removes them.
    EXPECT_LT(a.scale, 0.001f);
}

TEST_F(Jobs, AnAbortedMoveBringsEveryObjectBackAtTheTakenInPointAtItsNormalSize)
{
    Job::batch = &batch;
    batch.succeed = false;
    Tile& a = add(vec3d(-3.0f, 0.0f, floorZ - 0.1f));
    Tile& b = add(vec3d(-1.0f, 0.0f, floorZ - 0.1f));
    a.captionShown = b.captionShown = false;
    intoFolder(a, vec3d(4.0f, 4.0f, floorZ - 0.1f));
    intoFolder(b, vec3d(4.0f, 4.0f, floorZ - 0.1f));
    run(45);
    ASSERT_EQ(batch.moves.size(), 1u);
    const vec3d& point = TakenInPoint::instance().point;
    for (Tile* tile : {&a, &b}) {
        EXPECT_NEAR(tile->scale, 0.85f, 1e-6f);
        EXPECT_TRUE(tile->captionShown);
        EXPECT_TRUE(tile->physics->getKitBody()->isActive());
        EXPECT_LT(fabsf(position(*tile).x - point.x), 0.6f);
        EXPECT_LT(fabsf(position(*tile).y - point.y), 0.6f);
    }
    // The first one back sits exactly at the point (the stack restarted).
    EXPECT_NEAR(position(a).x, point.x, 0.05f);
}

TEST_F(Jobs, CancellingAFlyingOrFinishingJobFreesTheCountAndTheBody)
{
    // Frames before the cancel: in flight, and finishing (arrived, completion pending).
    for (int frames : {10, 41}) {
        SCOPED_TRACE(frames);
        Tile& tile = add(vec3d(-2.0f, 0.0f, floorZ - 0.1f));
        tile.job.start(nullptr, vec3d(2.0f, 0.0f, floorZ - 1.0f), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f), 0, 0,
                       nullptr, 7, vec3d(), 0, 1.0f, 0, 0, String());
        for (int i = 0; i < frames; ++i)
            tile.job.frame();
        tile.job.cancel();
        EXPECT_EQ(Job::runningCount, 0);
        EXPECT_FALSE(tile.job.isRunning());
        EXPECT_TRUE(tile.physics->getKitBody()->isActive());
    }
}

class Fixations : public WidgetFixture
{
protected:
    // The spring's point on the body, in the world.
    static vec3d attachPoint(const Tile& tile)
    {
        vec3d world;
        vec3d::transform(world, tile.fixation.spring->attachPoint, tile.physics->getKitBody()->getTransform());
        return world;
    }
};

TEST_F(Fixations, PinnedToAWallTheObjectHangsStillUnderItsAnchor)
{
    Tile& tile = add(vec3d(8.0f, 1.0f, floorZ - 3.0f));
    tile.fixation.set(true, 0, vec3d());
    ASSERT_TRUE(tile.fixation.isPinned());
    EXPECT_EQ(tile.pinnedSide, 0);
    const vec3d anchor(tile.fixation.anchorFrame.m41, tile.fixation.anchorFrame.m42, tile.fixation.anchorFrame.m43);
    // The anchor lies on the wall, moved off it by the tile's half thickness.
    EXPECT_NEAR(anchor.x, 10.0f - 0.06f * 0.85f, 0.02f);
    run(3 * 35);
    EXPECT_EQ(tile.putBacks, 0);
    const vec3d settled = attachPoint(tile);
    float drift = 0.0f;
    for (int i = 0; i < 5 * 35; ++i) {
        run(1);
        drift = fmaxf(drift, sqrtf(vec3d::distanceSquared(attachPoint(tile), settled)));
    }
    EXPECT_LT(drift, 0.05f);
    const vec3d at = attachPoint(tile);
    EXPECT_LT(fabsf(at.x - anchor.x), 0.05f);
    EXPECT_LT(fabsf(at.y - anchor.y), 0.05f);
    // The spring (mass x 22) holds it against gravity: it hangs less than half a unit low.
    EXPECT_GT(at.z, anchor.z - 0.5f);
    EXPECT_LT(position(tile).z, floorZ - 1.0f);
    // Unpinned, it falls to the floor.
    tile.fixation.set(false, 7, vec3d());
    EXPECT_EQ(tile.pinnedSide, -1);
    run(3 * 35);
    EXPECT_GT(tile.worldBox.max.z, floorZ - 0.05f);
}

TEST_F(Fixations, ASideWallPinWhereTheObjectWouldStickOutFails)
{
    struct Case {
        int side;
        float x;
        bool pinned;
    };
    const Case cases[] = {{2, 0.0f, true}, {2, 9.8f, false}, {3, -9.8f, false}, {3, 9.0f, true}, {7, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "side " << c.side << " x " << c.x);
        Tile& tile = add(vec3d(c.x, 0.0f, floorZ - 3.0f));
        tile.fixation.set(true, c.side, vec3d());
        EXPECT_EQ(tile.fixation.isPinned(), c.pinned);
        EXPECT_EQ(tile.isPinned(), c.pinned);
    }
}

TEST_F(Fixations, APinnedObjectFollowsItsWallWhenTheRoomChangesAspect)
{
    Tile& tile = add(vec3d(8.0f, 1.0f, floorZ - 3.0f));
    tile.fixation.set(true, 0, vec3d());
    run(35);
    setRoom(13.0f);
    tile.fixation.realign();
    run(2 * 35);
    EXPECT_NEAR(tile.fixation.anchorFrame.m41, 13.0f - 0.06f * 0.85f, 0.02f);
    EXPECT_NEAR(position(tile).x, 13.0f - 0.06f * 0.85f, 0.05f);
}

class Stands : public WidgetFixture
{
};

TEST_F(Stands, EngageOnlyForAnUprightObjectOnTheFloor)
{
    // Tilt about x (degrees) and the gap between the lowest point and the floor.
    struct Case {
        const char* what;
        float tilt;
        float gap;
        bool engaged;
    };
    const float tiltFor099 = acosf(0.99f) * 57.29578f;
    const Case cases[] = {{"upright on the floor", 0.0f, 0.0f, true},
                          {"upright within 0.01", 0.0f, 0.008f, true},
                          {"0.02 above", 0.0f, 0.02f, false},
                          {"up axis z 0.99", tiltFor099 + 0.01f, 0.0f, false},
                          {"on its side", 90.0f, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tile& tile = add(vec3d(0.0f, 0.0f, floorZ - 3.0f), vec3d(c.tilt, 0.0f, 0.0f));
        // Down until the lowest point is gap above the floor.
        moveTo(tile, vec3d(0.0f, 0.0f, floorZ - 3.0f + (floorZ - c.gap - tile.worldBox.max.z)), vec3d(c.tilt, 0.0f, 0.0f));
        tile.stand.set(true);
        EXPECT_EQ(tile.stand.isEngaged(), c.engaged);
        EXPECT_EQ(tile.stand.wanted != 0, c.engaged);
    }
}

TEST_F(Stands, AnEngagedStandHoldsAPushedObjectUprightAndReleasesItsDamping)
{
    Tile& tile = add(vec3d(0.0f, 0.0f, floorZ - 3.0f));
    run(3 * 35);
    tile.stand.set(true);
    ASSERT_TRUE(tile.stand.isEngaged());
    EXPECT_NEAR(tile.physics->getAngularDamping(), 0.1f, 1e-6f);
    tile.physics->getKitBody()->setAngularMomentum(vec3d(0.4f, 0.0f, 0.0f));
    run(3 * 35);
    EXPECT_TRUE(tile.stand.isStandingUpright());
    tile.stand.release();
    EXPECT_FALSE(tile.stand.isEngaged());
    EXPECT_NEAR(tile.physics->getAngularDamping(), 0.01f, 1e-6f);
}

} // namespace
