// The one place that fixes the order in which the engine's process-wide objects are made:
// the core's square-root tables first, then the objects of every subsystem in the order
// listed in EngineGlobals.cpp. Runs from a static initialiser of priority 102, right after
// the core's (101) and before every initialiser of default priority, in each program that
// links this file (a program makes sure of that by calling start, which does nothing when
// the objects exist).
#pragma once

namespace EngineGlobals
{
    // Makes the objects in their fixed order; once until shutdown.
    void start();
    // Deletes the objects that are deleted explicitly (the language store) and disconnects
    // the context menus' clipboard; the next start makes them again.
    void shutdown();
    bool isStarted();
}
