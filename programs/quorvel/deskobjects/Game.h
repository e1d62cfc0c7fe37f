// The mini games in their least form: none runs.
#pragma once

#include <windows.h>

class Game
{
public:
    // A game runs that is not over.
    static bool isRunning() { return false; }
    static void stop() {}
    // The records of all games set to 0 under the program's key.
    static void resetRecords(HKEY key);
};
