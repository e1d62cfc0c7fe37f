// The placed-decoration tests' room, physics and packages.
#include "PlacedFixture.h"

#include "core/Timer.h"
#include "items/Raster.h"
#include "scene/PhysicsManager.h"

#include <new>

const vec3d PlacedTest::centre(0.0f, 0.0f, 3.1f);

void PlacedTest::SetUp()
{
    RenderViewFixture::SetUp();
    // The base skips the test when there is no device. TearDown still runs then, with room and
    // manager null, and deleting null does nothing.
    if (IsSkipped())
        return;
    EntityManager::PhysicsManager* physics = view->entities->physics;
    // The view is shared by the whole suite, so a simulator left by an earlier test is used again.
    // Gravity points along +z, towards the floor.
    if (!physics->getSimulator()) {
        physics->init(128, 16, 128, false);
        physics->setGravity(vec3d(0.0f, 0.0f, 9.81f));
    }
    Timer::frameFactor = 1.0f;
    manager = new DecoManager(String((folder.getPath() + L"\\").c_str()));
    manager->loadAll();
    room = new Room(String(L"PlacedTest"), 1);
    room->getMesh()->create(view, centre, aspect);
    room->getEntityManager()->setDefaultView(view);
}

void PlacedTest::TearDown()
{
    // The room goes before the manager, because its decorations were built from the manager's
    // packages.
    delete room;
    room = nullptr;
    delete manager;
    manager = nullptr;
    RenderViewFixture::TearDown();
}

DecoManager::Package* PlacedTest::package(const wchar_t* name, int category)
{
    return manager->getPackage(String(name), category);
}

Decoration* PlacedTest::place(DecoManager::Package* source, int mode, BaseEntityData* data, bool withPhysics)
{
    Decoration* made = new (std::nothrow) Decoration(view, room, source, nullptr, data, mode, withPhysics, true, nullptr);
    if (!made)
        return nullptr;
    // Once appended, the decoration is left to the room's list. One that marked itself for
    // removal, or that the list refuses, is still owned here and is deleted.
    if (made->isMarkedForRemoval() || !room->getEntityManager()->getEntities().append(made)) {
        delete made;
        return nullptr;
    }
    return made;
}

void PlacedTest::run(int frames)
{
    for (int i = 0; i < frames; ++i) {
        view->entities->physics->stepBy(1.0f / 35.0f);
        room->getEntityManager()->frameUpdate();
    }
}

int PlacedTest::floorCellsWithBodies()
{
    lookAlongZ(view);
    room->createRaster();
    Raster* raster = room->getRaster();
    if (!raster)
        return 0;
    raster->update(true, false, Raster::kAllSurfaces);
    const int cells = raster->freeCellCount(4);
    // Both the bodies left and the capacity grow, so the number in use stays the same: 40 free
    // cells add 42 to each. Every call adds again.
    view->entities->physics->rigidBodiesLeft += cells + 2;
    view->entities->physics->rigidCapacity += cells + 2;
    return cells;
}
