// Shared set-up of the placed-decoration tests: a room built around the real device's view
// with the window's physics, and a decoration manager on a folder of its own holding the
// default packages.
#pragma once

#include "FileTestFolder.h"
#include "RenderViewFixture.h"

#include "decorations/BaseEntityData.h"
#include "decorations/DecoManager.h"
#include "decorations/DecoPackage.h"
#include "decorations/Decoration.h"
#include "rooms/Room.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomMesh.h"

#include <gtest/gtest.h>

class PlacedTest : public RenderViewFixture
{
protected:
    // The room's centre and the width-to-height factor of its box (the floor at z 8.1).
    static const vec3d centre;
    static constexpr float aspect = 1.6f;

    void SetUp() override;
    void TearDown() override;

    // The package of that name (the default packages are written on first use).
    DecoManager::Package* package(const wchar_t* name, int category);
    // A decoration of the package built in the room by mode, appended to the room's list;
    // null when it was not made.
    Decoration* place(DecoManager::Package* source, int mode, BaseEntityData* data = nullptr,
                      bool withPhysics = true);
    // Physics frames of 1/35 s, each followed by the objects' frame steps.
    void run(int frames);
    const bbox3d& roomBox() const { return room->getRoomBox(); }
    // The view looking along z at the floor, the room's raster made and updated: the free
    // floor cells, with a body for each and two more (as the icon manager grows the budget).
    int floorCellsWithBodies();

    FileTestFolder folder;
    DecoManager* manager = nullptr;
    Room* room = nullptr;
};
