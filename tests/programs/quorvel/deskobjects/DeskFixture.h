// A headless room for the desk objects: a physics scene with gravity towards +z, a floor at
// floorZ and a wall at wallX, the room's box, the grab state reset, a test key for the records,
// and a host that records the cursor, presses and menus.
#pragma once

#include "deskobjects/Decoration.h"
#include "deskobjects/DeskHost.h"

#include "PhysicsScene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

struct RecordingDeskHost : DeskHost
{
    void setCursor(int kind) override { cursors.push_back(kind); }
    void pressed(Decoration* object) override { presses.push_back(object); }
    void showMenu(DialogMenu& menu) override;
    bool isGameBall(Decoration* object) override { return object == gameBall; }
    bool controlDown() override { return control; }
    bool shiftDown() override { return shift; }
    void selectOnly(Decoration* object) override { selectedAlone.push_back(object); }
    void gone(Decoration* object) override { goneObjects.push_back(object); }
    bool control = false;
    bool shift = false;
    std::vector<Decoration*> selectedAlone;
    std::vector<Decoration*> goneObjects;
    std::vector<int> cursors;
    std::vector<Decoration*> presses;
    // Each menu shown: its entries as "text:command", submenus as "text>", separators "-".
    std::vector<std::vector<std::wstring>> menus;
    Decoration* gameBall = nullptr;
};

class DeskFixture : public ::testing::Test
{
protected:
    static const float floorZ;
    static const float wallX;

    void SetUp() override;
    void TearDown() override;

    // The object's position and its body's velocity.
    static vec3d position(const QVEntity& object);
    static vec3d velocity(const QVEntity& object);
    // Frames of 1/35 s, each followed by the objects' own frame.
    void run(int frames);
    // A pick event of the code along the ray from origin towards target, at the distance where
    // the ray meets the object's centre.
    void pick(QVEntity& object, int code, const vec3d& origin, const vec3d& target);
    // The stored record "DC%03i" of the index against its fields in JSON, byte-exact, by the
    // independent reader decoration_record.py.
    bool storedRecordMatches(int index, const std::string& label, const std::string& json);
    // A record of the kind and variant at the position, written as index.
    void storeRecord(int index, const wchar_t* name, int kind, int variant, const vec3d& at);

    PhysicsScene physics{128, 16};
    RecordingDeskHost host;
    HKEY key = nullptr;
};
