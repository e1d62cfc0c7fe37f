// What the game window asks of a ball game: its kind, whether its ball is there, its playing
// area and ball package, and the game's answers to the buttons and the left mouse button.
#pragma once

#include "core/BoundingBox.h"

class BasePackage;

class GameInterface
{
public:
    enum Kind { basketball = 0, dazeZoda = 1 };

    virtual ~GameInterface() = default;
    // "StartGame" was pressed.
    virtual void start() {}
    // Nonzero while the game's ball exists.
    virtual int isReady() = 0;
    virtual int getKind() = 0;
    virtual bbox3d getArea() = 0;
    // The package whose decorations the clearing of the area leaves alone (the ball's).
    virtual BasePackage* getPackage() = 0;
    // The left mouse button in the game's program window.
    virtual void onMouseUp() {}
    virtual void onMouseDown() {}
    // "Exit" was pressed.
    virtual void exit() = 0;
};
