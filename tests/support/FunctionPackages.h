// Test tool: decoration packages with the sticky note, portal, camera focus, TicTacToe, label,
// web link and translate box functions, built in code and written through the program's package
// writer.
#pragma once

#include "core/String.h"
#include "decorations/DecoManager.h"

#include <stdint.h>

namespace FunctionPackages
{
    // "TestNote" (a board carrying the note), "TestPortal" (a door), "TestFocus" (a box with
    // camera focus, tilt 0 and distance 0), "TestFocusFar" (tilt -90, distance 5) and
    // "TestTicTacToe" (a board with the game's field).
    extern const wchar_t* const names[5];
    // "TestLabel" (a plate carrying a label), "TestLink" (a board carrying a web link's frame)
    // and "TestTranslate" (a long block whose left half is a translate box).
    extern const wchar_t* const deskNames[3];

    // Builds the package of that name and writes it to path; false for another name or
    // when it could not be written.
    bool writeFile(const String& name, const String& path);
    // Every package of names into folder (ending with a backslash) as "<name>.dec".
    bool writeAll(const String& folder);

    // "TestSnow", "TestFire" (one default source), "TestButterflies", "TestBear" (a box with
    // a three-bone skeleton and the clips "TakenIn", "BeginCrawl" and "Crawl") and "TestTree"
    // (a generated tree with three ball templates).
    extern const wchar_t* const ambienceNames[5];
    // The ambience package of that name built into package; false for another name.
    bool buildAmbiencePackage(DecoManager::Package& package, const String& name);
    // Every package of ambienceNames into folder as "<name>.dec".
    bool writeAmbience(const String& folder);
    // "TestWallpaper": a board carrying a picture frame; writeFile builds it too.
    extern const wchar_t* const wallpaperName;
    // "TestMorris" (a board of 1.8 x 1.8, 0.3 thick along y, carrying the morris game, lifting what
    // is carried over it) and its stones "MorrisStoneWhite" and "MorrisStoneBlack" (flat boxes,
    // 0.08 thick along y, without a function); writeFile builds each of them.
    extern const wchar_t* const morrisName;
    extern const wchar_t* const morrisNames[3];
    // The ball games: "TestGoalWall" (a wall 3 x 1.2 x 0.3 carrying DazeZoda), its ball
    // "Soccerball", "TestBasket" (a board and a ring as its second part, carrying Basketball),
    // its ball "Basketball", and "TestBlock" (a magenta cube of 0.5 without a function);
    // writeFile builds each of them.
    extern const wchar_t* const ballGameNames[5];
    // "TestPlainBox": a box without a function and without a category; writeFile builds it.
    extern const wchar_t* const plainName;
    // "TestPictureBoard": a board carrying the picture board's frame; writeFile builds it.
    extern const wchar_t* const pictureBoardName;
}
