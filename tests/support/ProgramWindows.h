// The program's windows for a test program: its singletons over the desktop stand-in with two
// supplied monitors, a room and a window on each, and the device started by the window manager.
#pragma once

#include "StandInProcess.h"
#include "SuppliedMonitors.h"

#include <gtest/gtest.h>

#include <windows.h>

class Window;

// The program windows made by the environment, on the first and the second monitor; null
// without a window manager.
Window* firstWindow();
Window* secondWindow();

// A clock the test sets; the windows' and the dialogs' measurements read it.
struct TestClock
{
    static DWORD now;
    static DWORD read() { return now; }
};

// A message box's answer during the tests: the text on the error output, then OK.
int WINAPI answerOk(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);

// A test program's environment: SetUp makes the stand-in, the program object, the global
// settings, the window manager and the room manager, supplies the monitors, makes a room on
// each and starts the window manager; TearDown ends them in the program's order. A test
// program adds its own steps through the hooks.
class ProgramWindowsEnvironment : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

protected:
    // Before the program object is made.
    virtual void beforeProgram() {}
    // After the program object, before the global settings.
    virtual void afterProgram() {}
    // After the global settings, before the window manager.
    virtual void afterSettings() {}
    // After the monitors are supplied, before the rooms are made.
    virtual void afterMonitors() {}
    // Before the rooms and windows go.
    virtual void beforeShutdown() {}
    // After the global settings are deleted, before the program object.
    virtual void beforeProgramDeleted() {}
    // After the singletons are deleted.
    virtual void afterShutdown() {}

private:
    StandInProcess standIn;
};
