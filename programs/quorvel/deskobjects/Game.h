// The mini games in their least form: none runs.
#pragma once

class Game
{
public:
    // A game runs that is not over.
    static bool isRunning() { return false; }
    static void stop() {}
};
