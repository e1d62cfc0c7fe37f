// A stand-in for the ATL host library: its init registers a plain "AtlAxWin" window class for
// this program, and its get-control hands out the control a test chose.
#pragma once

#include "FakeControls.h"
#include "platform/MediaPlayer.h"

#include <windows.h>

namespace FakeHost {

// The control handed out by getControl (with a new reference); null makes it fail.
extern IUnknown* hostedControl;
extern int initCalls;
extern int getControlCalls;

BOOL WINAPI init();
HRESULT WINAPI getControl(HWND window, IUnknown** control);

// Resets the fake log and the host, sets the program's instance handle.
void reset();

} // namespace FakeHost
