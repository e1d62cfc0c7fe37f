// The main loop: empties the message queue, then runs one frame of every per-frame
// service in a fixed order until a quit is asked for.
#pragma once

#include "render/FrameCapture.h"

#include <windows.h>

class Processing
{
public:
    Processing() : reserved(0) {}

    // Frames until WM_QUIT or the main object's quit flag.
    void mainLoop();
    // Removes and dispatches every pending message. An exception raised while a message is
    // dispatched ends the pumping for this frame and is otherwise ignored. False when WM_QUIT
    // was the last message seen.
    bool pumpMessages();
    // The global hot key opens the room-manager popup; a modeless dialog's message goes
    // through IsDialogMessage; the others through TranslateMessage and DispatchMessageW.
    // False exactly for WM_QUIT.
    bool dispatch(MSG& message);
    // Messages dispatched by any pump since the start: a resting window's answers hold while
    // it stays the same.
    static unsigned getDispatchedCount() { return dispatchedCount; }
    // One frame's steps after the pump.
    void runFrame();

private:
    static unsigned dispatchedCount;
    int reserved;
    // Test hook: the frame written on request.
    FrameCapture frameCapture;
};

extern Processing* processing;
