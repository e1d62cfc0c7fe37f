// Test hook: with the environment variable QUORVEL_FRAME_CAPTURE naming a file, the program
// saves its rooms and writes the primary window's last frame there whenever the file is absent.
#pragma once

#include "core/String.h"

class WindowManager;

class FrameCapture
{
public:
    // Reads QUORVEL_FRAME_CAPTURE once; without it serve does nothing.
    FrameCapture();

    // After the frame is drawn: when asked (the file absent) and the primary window has
    // presented a frame, saves every shown room, writes "<file>.camera" (int32 width, int32
    // height, the 16 floats of the view's view-projection matrix, row by row, little-endian),
    // then the frame as a 24-bit BMP file, each through a temporary file.
    void serve(WindowManager& windows);

private:
    String path;
};
