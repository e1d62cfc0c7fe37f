// One running instance per installation: a named mutex that a second start of the
// program finds, and a probe for the mutexes of other programs.
#pragma once

#include <windows.h>

class String;

class SingleInstance
{
public:
    SingleInstance() : mutex(0) {}
    ~SingleInstance() { close(); }
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // The process-wide object; its mutex is closed at process exit.
    static SingleInstance& instance();

    // Creates the mutex named after the running program's file name (not its path). True
    // when another instance holds it (or it could not be created): the program then ends.
    // False when this process holds the mutex, also when it already did.
    bool acquire();
    // True when a mutex of that name exists already; leaves nothing behind.
    static bool isPresent(const String& name);
    // Closes the mutex when one is held.
    void close();

    HANDLE mutex;
};
