// The room's moving operations: tiling, pinning onto a wall, piling, stray objects.
#include "PlacedFixture.h"

#include "core/Timer.h"
#include "decorations/DecoListeners.h"
#include "decorations/FunctionManager.h"
#include "items/Raster.h"
#include "rooms/RoomSettings.h"
#include "scene/PhysicsManager.h"
#include "scene/Physics.h"

#include <cmath>
#include <vector>

namespace {

// Lets the tasks of every object run to their end.
void finishTasks(Room* room)
{
    // A task needs about 41 updates, 40 steps of 0.025 and a final one, so 60 finish it. Physics
    // is not stepped here. The cast relies on the list holding nothing but decorations.
    for (int frame = 0; frame < 60; ++frame)
        for (SCList<BaseEntity>::Node* n = room->getEntityManager()->getEntities().getHead(); n; n = n->next)
            static_cast<Decoration*>(n->element)->getFunctions().update();
}

} // namespace

// tileOnFloor only hands out tasks; the objects move when finishTasks runs them. So the targets
// are read from the tasks first, and the resting height is checked after the move.
TEST_F(PlacedTest, TilingMovesTheSelectedObjectsIntoDistinctFreeCellsNearTheHit)
{
    // The camera comes first: how many floor cells the raster offers depends on what the view
    // shows.
    lookAlongZ(view);
    room->createRaster();
    Raster* raster = room->getRaster();
    ASSERT_NE(nullptr, raster);
    raster->update(true, false, Raster::kAllSurfaces);
    if (raster->freeCellCount(4) < 3)
        GTEST_SKIP() << "the view shows fewer than three floor cells";
    DecoManager::Package* file = package(L"DefFile", DecoManager::categorySysFile);
    std::vector<Decoration*> objects;
    BaseEntityData stored;
    stored.matrix.m43 = 4.0f;
    for (int i = 0; i < 3; ++i) {
        stored.matrix.m41 = -6.0f + float(i);
        Decoration* d = place(file, 4, &stored);
        ASSERT_NE(nullptr, d);
        d->setSelected(true);
        objects.push_back(d);
    }
    // stored still holds the x of the last object, -4, so this one starts exactly where the third
    // does and differs only in not being selected.
    Decoration* unselected = place(file, 4, &stored);
    room->getEntityManager()->tileOnFloor(0, true, centre, vec3d(0.0f, 0.0f, 1.0f), nullptr);
    EXPECT_EQ(nullptr, unselected->getFunctions().getTask());
    std::vector<vec3d> targets;
    for (Decoration* d : objects) {
        ASSERT_NE(nullptr, d->getFunctions().getTask());
        targets.push_back(d->getFunctions().getTask()->getTargetPose().getRow(4));
    }
    // Starting j at i + 1 compares each pair once. A distance above 0.1 shows that no two objects
    // were sent to the same cell.
    for (size_t i = 0; i < targets.size(); ++i) {
        EXPECT_LT(std::fabs(targets[i].x), roomBox().max.x) << i;
        for (size_t j = i + 1; j < targets.size(); ++j)
            EXPECT_GT(vec3d::distance(targets[i], targets[j]), 0.1f) << i << " " << j;
    }
    finishTasks(room);
    for (Decoration* d : objects)
        EXPECT_GT(d->worldMatrix.m43, 7.0f) << "on the floor";
}

// The object flies there by a task and gets its pin only when the task ends, so the tasks have to
// be finished before the pin is asked for. The second object shares the package and its Pin flag
// and is left out only because it is not selected.
TEST_F(PlacedTest, PinningToAWallFliesTheSelectedPinnableObjectThereAndPinsIt)
{
    DecoManager::Package* file = package(L"DefFile", DecoManager::categorySysFile);
    ASSERT_NE(nullptr, file);
    StructTexture empty;
    file->load(view, &empty, 0);
    // Set after load, so that nothing load reads can replace it. The flag belongs to the package,
    // not to one object, which is why it goes back to 0 at the end.
    file->getFunctions().Pin = 1;
    Decoration* d = place(file, 5);
    ASSERT_NE(nullptr, d);
    d->setSelected(true);
    Decoration* unselected = place(file, 5);
    // The direction (1, 0, 0) points at the wall at +x, which is side 0.
    room->getEntityManager()->pinToWall(0, centre, vec3d(1.0f, 0.0f, 0.0f), nullptr);
    ASSERT_NE(nullptr, d->getFunctions().getTask());
    EXPECT_EQ(nullptr, unselected->getFunctions().getTask());
    finishTasks(room);
    FunctionManager::PinListener* pin = d->getFunctions().getPin();
    ASSERT_NE(nullptr, pin) << "pinned at the end of the move";
    EXPECT_EQ(0, pin->getSide());
    EXPECT_GT(d->worldMatrix.m41, roomBox().max.x - 1.0f);
    file->getFunctions().Pin = 0;
}

// A pile asked for exactly on an object's centre has no sideways direction to be pushed in, so x
// has to serve as one. The second case takes the room for that push away and checks that the pile
// still ends inside.
TEST_F(PlacedTest, APileOnAnObjectsCentreIsPushedAlongXAndStaysInside)
{
    DecoManager::Package* file = package(L"DefFile", DecoManager::categorySysFile);
    DecoManager::Package* pile = package(L"DefPile", DecoManager::categorySysPile);
    ASSERT_NE(nullptr, pile);
    StructTexture empty;
    pile->load(view, &empty, 0);
    struct Case {
        float x;
    };
    // In the middle of the floor, and against the wall at +x, where the push would leave the
    // room.
    for (const Case c : {Case{0.0f}, Case{roomBox().max.x - 0.2f}}) {
        BaseEntityData stored;
        stored.matrix.m41 = c.x;
        stored.matrix.m42 = 1.0f;
        stored.matrix.m43 = roomBox().max.z - 0.05f;
        Decoration* object = place(file, 4, &stored, false);
        ASSERT_NE(nullptr, object);
        // x and y are the object's own centre, so the sideways distance between the two is exactly
        // zero.
        Decoration* made = room->getEntityManager()->createPile(
            pile, vec3d(object->worldOrientedBox.center.x, object->worldOrientedBox.center.y, centre.z),
            vec3d(0.0f, 0.0f, 1.0f));
        ASSERT_NE(nullptr, made) << c.x;
        const vec3d p = made->worldMatrix.getRow(4);
        // NaN is not equal to itself, so each comparison fails for a coordinate lost by
        // normalising a vector of length zero.
        EXPECT_TRUE(p.x == p.x && p.y == p.y && p.z == p.z) << "no NaN pose";
        EXPECT_NEAR(object->worldOrientedBox.center.y, p.y, 1e-3f) << c.x;
        // Only the pile in the middle has to show the push along +x; by the wall, staying inside
        // comes first.
        if (c.x == 0.0f) {
            EXPECT_GT(p.x, object->worldOrientedBox.center.x + 0.1f);
        }
        EXPECT_LE(made->worldBox.max.x, roomBox().max.x + 0.02f) << c.x;
    }
}

// One stray object goes through the three modes in turn: 0 puts its body to rest where it is, 1
// wakes it there, and 2 brings it back into the room. The order matters, because after mode 2
// there is no stray left to test.
TEST_F(PlacedTest, StrayObjectsRestWakeOrComeBackByMode)
{
    Decoration* d = place(package(L"DefFile", DecoManager::categorySysFile), 5);
    ASSERT_NE(nullptr, d);
    matrix3d m;
    d->getBody()->getTransform(m);
    m.m41 = roomBox().max.x + 3.0f;
    d->getBody()->setTransform(m);
    // Forces the body's new transform over to the decoration without a physics step, so that
    // isOutsideRoom judges the new place.
    d->getBody()->forceSync = 1;
    d->getBody()->syncFromBody();
    ASSERT_TRUE(d->isOutsideRoom());
    room->getEntityManager()->recoverStrayEntities(0);
    EXPECT_FALSE(d->getBody()->getKitBody()->isActive());
    room->getEntityManager()->recoverStrayEntities(1);
    EXPECT_TRUE(d->getBody()->getKitBody()->isActive());
    EXPECT_TRUE(d->isOutsideRoom()) << "mode 1 only wakes";
    room->getEntityManager()->recoverStrayEntities(2);
    EXPECT_FALSE(d->isOutsideRoom());
}

// An object pushed past a side wall or fallen through the floor: the window's pause after a
// resize (mode 0, then 2) brings it back, and so does the 16th-frame check of a room that was
// never paused; an object outside the room never stays there.
TEST_F(PlacedTest, ObjectsThatLeftTheRoomComeBack)
{
    // dx and dz tell how far beyond the wall at +x or below the floor the object is put; zero
    // means it does not leave that way.
    struct Case {
        const char* how;
        float dx, dz;
        bool paused;
    } cases[] = {
        {"past the side wall, paused", 3.0f, 0.0f, true},
        {"through the floor, paused", 0.0f, 3.0f, true},
        {"past the side wall, never paused", 3.0f, 0.0f, false},
        {"through the floor, never paused", 0.0f, 3.0f, false},
    };
    Room::EntityManager* list = room->getEntityManager();
    for (const Case& c : cases) {
        Decoration* d = place(package(L"DefFile", DecoManager::categorySysFile), 5);
        ASSERT_NE(nullptr, d) << c.how;
        matrix3d m;
        d->getBody()->getTransform(m);
        // Without a dx the object is centred between the side walls, and without a dz it keeps its
        // height, so each case leaves the room through one face only.
        m.m41 = c.dx ? roomBox().max.x + c.dx : 0.5f * (roomBox().min.x + roomBox().max.x);
        m.m43 = c.dz ? roomBox().max.z + c.dz : m.m43;
        d->getBody()->setTransform(m);
        d->getBody()->forceSync = 1;
        d->getBody()->syncFromBody();
        ASSERT_TRUE(list->isStray(d)) << c.how;
        if (c.paused) {
            // The pause only puts the body to rest and leaves the object outside; it is mode 2
            // that fetches it.
            list->setPhysicsMode(0);
            EXPECT_FALSE(d->getBody()->getKitBody()->isActive()) << c.how;
            EXPECT_TRUE(list->isStray(d)) << "resting until the pause ends: " << c.how;
            list->setPhysicsMode(2);
        } else {
            // Counted from 0, 15 is the 16th frame, so this one frameUpdate does the check for
            // strays.
            Timer::frameCounter = 15;
            list->frameUpdate();
        }
        EXPECT_TRUE(d->getBody()->getKitBody()->isActive()) << c.how;
        EXPECT_FALSE(list->isStray(d)) << c.how;
        EXPECT_FALSE(d->isOutsideRoom()) << c.how;
        // A little over a second of falling, to show that the place it was brought back to does
        // not let it leave again.
        run(40);
        EXPECT_FALSE(list->isStray(d)) << "still inside after falling: " << c.how;
        // The newest object is at the tail; it is removed so that the next case starts without it.
        list->removeNode(list->getEntities().getTail());
    }
    // The counter is shared by the whole program, so it is put back for the tests that follow.
    Timer::frameCounter = 0;
}

// Objects placed by the first free floor cell beyond the cells the floor has lie on top of its
// cells, a layer per round, and come to rest apart instead of starting inside each other at
// the room's origin.
TEST_F(PlacedTest, ObjectsBeyondAFullFloorStackOnItsCellsAndComeToRest)
{
    const int cells = floorCellsWithBodies();
    if (cells < 2)
        GTEST_SKIP() << "the view shows fewer than two floor cells";
    DecoManager::Package* file = package(L"DefFile", DecoManager::categorySysFile);
    std::vector<Decoration*> objects;
    // The first round puts one object on each cell and the two extra ones begin the second layer.
    // With 6 cells, objects 6 and 7 lie on objects 0 and 1, which is why the checks below pair i
    // with cells + i.
    for (int i = 0; i < cells + 2; ++i) {
        Decoration* d = place(file, 0);
        ASSERT_NE(nullptr, d) << i;
        objects.push_back(d);
    }
    // Six seconds at 35 steps each, for the upper layer to drop and all bodies to fall asleep.
    run(35 * 6);
    const float floor = roomBox().max.z;
    for (int i = 0; i < 2; ++i) {
        const bbox3d& below = objects[size_t(i)]->worldBox;
        const bbox3d& above = objects[size_t(cells + i)]->worldBox;
        // min + max is twice the centre, so the limit of 0.4 lets the two centres differ by 0.2.
        EXPECT_NEAR(below.min.x + below.max.x, above.min.x + above.max.x, 0.4f) << i;
        EXPECT_NEAR(below.min.y + below.max.y, above.min.y + above.max.y, 0.4f) << i;
        // With z pointing down, max.z is an object's underside and min.z its top: the lower card's
        // underside meets the floor, and the upper card's underside meets the lower card's top.
        EXPECT_NEAR(floor, below.max.z, 0.02f) << i;
        EXPECT_NEAR(below.min.z, above.max.z, 0.02f) << "lying on the card below " << i;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        EXPECT_TRUE(objects[i]->getBody()->getKitBody()->isSleeping()) << i;
        EXPECT_LT(objects[i]->worldBox.max.x, roomBox().max.x) << i;
        EXPECT_GT(objects[i]->worldBox.min.x, roomBox().min.x) << i;
    }
}

// Two objects more than there are cells are selected. Each cell is given out once, in the order
// the objects were placed, so the last two get no task and stay where they are, rather than
// sharing a cell.
TEST_F(PlacedTest, TilingMoreSelectedObjectsThanFreeCellsMovesOnlyAsManyAsThereAreCells)
{
    const int cells = floorCellsWithBodies();
    if (cells < 2)
        GTEST_SKIP() << "the view shows fewer than two floor cells";
    DecoManager::Package* file = package(L"DefFile", DecoManager::categorySysFile);
    std::vector<Decoration*> objects;
    BaseEntityData stored;
    stored.matrix.m43 = 4.0f;
    for (int i = 0; i < cells + 2; ++i) {
        stored.matrix.m41 = -0.1f * float(i);
        Decoration* d = place(file, 4, &stored);
        ASSERT_NE(nullptr, d) << i;
        d->setSelected(true);
        objects.push_back(d);
    }
    room->getEntityManager()->tileOnFloor(0, true, centre, vec3d(0.0f, 0.0f, 1.0f), nullptr);
    std::vector<vec3d> targets;
    for (Decoration* d : objects)
        if (FunctionManager::TaskListener* task = d->getFunctions().getTask())
            targets.push_back(task->getTargetPose().getRow(4));
    // The exact count rules out both a cell left unused and one used twice.
    EXPECT_EQ(size_t(cells), targets.size());
    for (size_t i = 0; i < targets.size(); ++i)
        for (size_t j = i + 1; j < targets.size(); ++j)
            EXPECT_GT(vec3d::distance(targets[i], targets[j]), 0.1f) << i << " " << j;
    for (int i = cells; i < cells + 2; ++i)
        EXPECT_EQ(nullptr, objects[size_t(i)]->getFunctions().getTask()) << "beyond the cells " << i;
}

// A copy of a default package gives its category a second style: a lamp's new style changes
// every lamp of the room, a pile's only that pile (the room's pile package changes too).
TEST_F(PlacedTest, ANewStyleChangesTheWholeCategoryButOnlyTheChosenPile)
{
    // changed says how many of the two objects of the category have to take the new style: both
    // lamps, but only the chosen pile.
    struct Case {
        const wchar_t* original;
        const wchar_t* copy;
        int category;
        int changed;
    } cases[] = {{L"ModernLamp", L"Lamp2", DecoManager::categoryRoomLight, 2},
                 {L"DefPile", L"Pile2", DecoManager::categorySysPile, 1}};
    for (const Case& c : cases) {
        // The original is asked for first, so that there is a file to copy. TRUE makes CopyFileW
        // fail rather than write over an existing copy.
        ASSERT_NE(nullptr, package(c.original, c.category));
        ASSERT_TRUE(CopyFileW(manager->getPath(String(c.original)).getText(), manager->getPath(String(c.copy)).getText(),
                              TRUE));
    }
    // The copies were made behind the manager's back, so it has to read its packages again before
    // it can list them.
    manager->rescan();
    Room::EntityManager* list = room->getEntityManager();
    for (const Case& c : cases) {
        DynArray<DecoManager::Package*> candidates(8);
        int count = 0;
        manager->getPackagesOfCategory(candidates, count, c.category);
        int index = -1;
        // changeDecoPackage takes a position among the packages of the category, so the copy is
        // looked up by name in that same list.
        for (int i = 0; i < count; ++i)
            if (stringsEqual((*candidates.at(i))->getName(), String(c.copy)))
                index = i;
        ASSERT_GE(index, 0) << c.category;
        BaseEntityData stored;
        stored.matrix.m43 = 6.0f;
        // Two objects of the category and one picture of another are placed: the second shows
        // whether the change spreads, and the picture has to keep its package in both cases.
        Decoration* chosen = place(package(c.original, c.category), 4, &stored);
        stored.matrix.m41 = 2.0f;
        ASSERT_NE(nullptr, place(package(c.original, c.category), 4, &stored));
        ASSERT_NE(nullptr, place(package(L"DefFile", DecoManager::categorySysFile), 4, &stored));
        list->changeDecoPackage(chosen, index);
        int copies = 0, originals = 0, files = 0;
        for (SCList<BaseEntity>::Node* n = list->getEntities().getHead(); n; n = n->next) {
            const String& name = static_cast<Decoration*>(n->element)->getDecoPackage()->getName();
            copies += stringsEqual(name, String(c.copy));
            originals += stringsEqual(name, String(c.original));
            files += stringsEqual(name, String(L"DefFile"));
        }
        EXPECT_EQ(c.changed, copies) << c.category;
        // What did not change keeps the original: 2 - 2 = 0 lamps, 2 - 1 = 1 pile.
        EXPECT_EQ(2 - c.changed, originals) << c.category;
        EXPECT_EQ(1, files) << c.category;
        // Empties the room, so that the counts of the next case start from nothing. The head is
        // fetched anew each time, because removeNode takes the node out of the list.
        while (SCList<BaseEntity>::Node* n = list->getEntities().getHead())
            list->removeNode(n);
    }
    // The pile's package name is kept in slot 3 of the settings and follows the new style,
    // although only one pile changed.
    EXPECT_TRUE(stringsEqual(String(L"Pile2"), room->getSettings()->itemPackages[3]));
}
