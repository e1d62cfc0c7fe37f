// Widget entities and piles under the scene's physics: the eased turn upright, the return of an
// object pushed out of the room, and piles of three box bodies that move as one column, join
// or dissolve when a member leaves, skip a flying neighbour, share a name and pick the member
// that stands for them.
#include "WidgetFixture.h"

#include "workspace/PileLink.h"
#include "workspace/TakenInPoint.h"

#include "scene/PhysicsKit.h"

#include <math.h>

namespace {

class Widgets : public WidgetFixture
{
};

TEST_F(Widgets, ATurnUprightTakesAboutThirteenStepsThenTheBodyFallsAgain)
{
    Tile& tile = add(vec3d(0.0f, 0.0f, floorZ - 3.0f), vec3d(60.0f, 0.0f, 30.0f));
    tile.startTurnUpright();
    ASSERT_TRUE(tile.isTurning());
    EXPECT_TRUE(tile.isBusy());
    EXPECT_FALSE(tile.physics->getKitBody()->isActive());
    const float startZ = position(tile).z;
    int steps = 0;
    while (tile.isTurning() && steps < 30) {
        run(1);
        ++steps;
    }
    EXPECT_GE(steps, 13);
    EXPECT_LE(steps, 16);
    // Held in the air while turning, on the standard axes at the end.
    EXPECT_NEAR(position(tile).z, startZ, 1e-3f);
    const matrix3d m = tile.physics->getKitBody()->getTransform();
    EXPECT_NEAR(m.m11, 1.0f, 1e-3f);
    EXPECT_NEAR(m.m22, 1.0f, 1e-3f);
    EXPECT_NEAR(m.m33, 1.0f, 1e-3f);
    EXPECT_TRUE(tile.physics->getKitBody()->isActive());
    run(35);
    EXPECT_GT(position(tile).z, startZ + 1.0f);
}

TEST_F(Widgets, ASelectedIconInAPileIgnoresTheTurn)
{
    Tile& a = add(vec3d(0.0f, 0.0f, floorZ - 0.1f), vec3d(10.0f, 0.0f, 0.0f));
    Tile& b = add(vec3d(0.0f, 0.0f, floorZ - 0.3f), vec3d(10.0f, 0.0f, 0.0f));
    a.pileLink.set(1, nullptr, &b);
    b.pileLink.set(1, &a, nullptr);
    a.pileLink.rebuild();
    b.setSelected(true);
    b.startTurnUpright();
    EXPECT_FALSE(b.isTurning());
    EXPECT_TRUE(b.physics->getKitBody()->isActive());
}

TEST_F(Widgets, AnObjectPushedThroughAWallIsPutBackAtTheNextFrame)
{
    Tile& tile = add(vec3d(0.0f, 0.0f, floorZ - 0.1f));
    run(1);
    EXPECT_EQ(tile.putBacks, 0);
    moveTo(tile, vec3d(12.0f, 0.0f, floorZ - 0.1f));
    TakenInPoint::instance().nextDropPosition(false);
    run(1);
    EXPECT_EQ(tile.putBacks, 1);
    // The stack restarted: exactly at the taken-in point.
    const vec3d& point = TakenInPoint::instance().point;
    EXPECT_NEAR(position(tile).x, point.x, 0.05f);
    EXPECT_NEAR(position(tile).y, point.y, 0.05f);
    EXPECT_NEAR(position(tile).z, point.z, 0.05f);
}

class Piles : public WidgetFixture
{
protected:
    // Three tiles lying one on another on the floor, linked and rebuilt.
    void makePile()
    {
        const float h = 0.12f * 0.85f;
        bottom = &add(vec3d(0.0f, 0.0f, floorZ - h * 0.5f));
        middle = &add(vec3d(0.0f, 0.0f, floorZ - h * 1.5f));
        top = &add(vec3d(0.0f, 0.0f, floorZ - h * 2.5f));
        bottom->pileLink.set(1, nullptr, middle);
        middle->pileLink.set(1, bottom, top);
        top->pileLink.set(1, middle, nullptr);
        bottom->pileLink.rebuild();
    }

    static float boxHeight(const Tile& tile) { return tile.mainPiece->size.z; }

    Tile* bottom = nullptr;
    Tile* middle = nullptr;
    Tile* top = nullptr;
};

TEST_F(Piles, ARebuiltPileOfThreeIsJoinedAndShapedAsOneColumn)
{
    makePile();
    for (Tile* t : {bottom, middle, top}) {
        EXPECT_EQ(t->pileLink.bottom, bottom);
        EXPECT_EQ(t->pileLink.top, top);
    }
    EXPECT_TRUE(bottom->pileLink.hasJoint());
    EXPECT_TRUE(middle->pileLink.hasJoint());
    EXPECT_FALSE(top->pileLink.hasJoint());
    EXPECT_EQ(scene.manager.getJointCount(), 2);
    // 2h at the ends reaching into the neighbour (up is -z), 3h in the middle.
    EXPECT_NEAR(boxHeight(*bottom), 0.24f, 1e-6f);
    EXPECT_NEAR(bottom->mainPiece->position.z, -0.06f, 1e-6f);
    EXPECT_NEAR(boxHeight(*middle), 0.36f, 1e-6f);
    EXPECT_NEAR(middle->mainPiece->position.z, 0.0f, 1e-6f);
    EXPECT_NEAR(boxHeight(*top), 0.24f, 1e-6f);
    EXPECT_NEAR(top->mainPiece->position.z, 0.06f, 1e-6f);
    // Overlapping boxes do not push each other apart.
    run(35);
    EXPECT_LT(fabsf(position(*top).z - position(*bottom).z), 0.3f);
}

TEST_F(Piles, DraggingTheBottomMemberMovesAllThreeAsAColumn)
{
    makePile();
    run(10);
    for (int i = 0; i < 20; ++i) {
        bottom->physics->setVelocity(vec3d(4.0f, 0.0f, 0.0f));
        run(1);
    }
    EXPECT_GT(position(*bottom).x, 0.5f);
    for (Tile* t : {middle, top}) {
        EXPECT_NEAR(position(*t).x, position(*bottom).x, 0.1f);
        EXPECT_NEAR(position(*t).y, position(*bottom).y, 0.1f);
    }
    // Still stacked in order.
    EXPECT_LT(position(*middle).z, position(*bottom).z);
    EXPECT_LT(position(*top).z, position(*middle).z);
}

TEST_F(Piles, RemovingTheMiddleJoinsTheOtherTwoDirectly)
{
    makePile();
    middle->pileLink.leave();
    EXPECT_EQ(PileLink::inPile(middle), 0);
    EXPECT_NEAR(boxHeight(*middle), 0.12f, 1e-6f);
    EXPECT_NEAR(middle->mainPiece->position.z, 0.0f, 1e-6f);
    EXPECT_FALSE(middle->pileLink.hasJoint());
    EXPECT_EQ(bottom->pileLink.above, top);
    EXPECT_EQ(top->pileLink.below, bottom);
    for (Tile* t : {bottom, top}) {
        EXPECT_EQ(PileLink::inPile(t), 1);
        EXPECT_EQ(t->pileLink.bottom, bottom);
        EXPECT_EQ(t->pileLink.top, top);
        EXPECT_NEAR(boxHeight(*t), 0.24f, 1e-6f);
    }
    EXPECT_TRUE(bottom->pileLink.hasJoint());
    EXPECT_EQ(scene.manager.getJointCount(), 1);
}

TEST_F(Piles, RemovingOneOfTwoDissolvesThePileAndBothGetTheirOwnBoxes)
{
    makePile();
    top->pileLink.leave();
    ASSERT_EQ(scene.manager.getJointCount(), 1);
    bottom->pileLink.leave();
    for (Tile* t : {bottom, middle, top}) {
        EXPECT_EQ(PileLink::inPile(t), 0);
        EXPECT_EQ(t->pileLink.bottom, nullptr);
        EXPECT_EQ(t->pileLink.above, nullptr);
        EXPECT_NEAR(boxHeight(*t), 0.12f, 1e-6f);
        EXPECT_TRUE(t->captionShown);
    }
    EXPECT_EQ(scene.manager.getJointCount(), 0);
    // Apart again, the two collide: one dropped onto the other stays above it.
    moveTo(*middle, vec3d(0.0f, 0.0f, floorZ - 0.06f));
    moveTo(*bottom, vec3d(0.0f, 0.0f, floorZ - 0.5f));
    run(2 * 35);
    EXPECT_LT(position(*bottom).z, position(*middle).z - 0.08f);
}

TEST_F(Piles, ARebuildWhileANeighbourFliesLeavesThoseTwoWithoutAJoint)
{
    const float h = 0.12f * 0.85f;
    bottom = &add(vec3d(0.0f, 0.0f, floorZ - h * 0.5f));
    middle = &add(vec3d(0.0f, 0.0f, floorZ - h * 1.5f));
    top = &add(vec3d(0.0f, 0.0f, floorZ - h * 2.5f));
    bottom->pileLink.set(1, nullptr, middle);
    middle->pileLink.set(1, bottom, top);
    top->pileLink.set(1, middle, nullptr);
    top->job.start(nullptr, vec3d(3.0f, 0.0f, 5.0f), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f), 0, 0, nullptr,
                   7, vec3d(), 0, 1.0f, 0, 0, String());
    bottom->pileLink.rebuild();
    EXPECT_TRUE(bottom->pileLink.hasJoint());
    EXPECT_FALSE(middle->pileLink.hasJoint());
    EXPECT_EQ(scene.manager.getJointCount(), 1);
    top->job.cancel();
}

TEST_F(Piles, RenamingOneMemberNamesAllAndHidesTheShownCaption)
{
    makePile();
    middle->pileLink.setName(String(L"Stack"), false);
    for (Tile* t : {bottom, middle, top})
        EXPECT_STREQ(t->pileLink.name.getText(), L"Stack");
    // Upright, the top stands for the pile.
    EXPECT_FALSE(top->captionShown);
    EXPECT_TRUE(bottom->captionShown);
    // Only this one: the others keep the name; a rebuild then finds them differing and clears all.
    top->pileLink.setName(String(L"Other"), true);
    EXPECT_STREQ(bottom->pileLink.name.getText(), L"Stack");
    bottom->pileLink.rebuild();
    for (Tile* t : {bottom, middle, top})
        EXPECT_STREQ(t->pileLink.name.getText(), L"");
}

TEST_F(Piles, TheDisplayMemberIsTheHigherEndOrOnItsSideTheEndNearerTheAsker)
{
    makePile();
    // Upright: the top (smaller z) for every member.
    for (Tile* t : {bottom, middle, top})
        EXPECT_EQ(t->pileLink.displayMember(), top);
    // On its side: the ends' heights within 0.05.
    moveTo(*bottom, vec3d(-1.0f, 0.0f, floorZ - 0.52f), vec3d(0.0f, 90.0f, 0.0f));
    moveTo(*middle, vec3d(0.0f, 0.0f, floorZ - 0.5f), vec3d(0.0f, 90.0f, 0.0f));
    moveTo(*top, vec3d(1.0f, 0.0f, floorZ - 0.5f), vec3d(0.0f, 90.0f, 0.0f));
    struct Case {
        Tile* asker;
        Tile* shown;
    };
    const Case cases[] = {{bottom, bottom}, {top, top}, {middle, top}};
    for (const Case& c : cases)
        EXPECT_EQ(c.asker->pileLink.displayMember(), c.shown);
    // Outside a pile: itself.
    Tile& alone = add(vec3d(4.0f, 0.0f, floorZ - 0.1f));
    EXPECT_EQ(alone.pileLink.displayMember(), &alone);
}

} // namespace
