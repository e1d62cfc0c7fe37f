// Test hook: with the environment variable QUORVEL_FRAME_CAPTURE naming a file, a program
// writes its view's last frame there whenever the file is absent.
#pragma once

#include "core/String.h"
#include "render/Device.h"

class FrameCapture
{
public:
    // Reads QUORVEL_FRAME_CAPTURE once; without it serve does nothing.
    FrameCapture();

    // After the program's frame: when asked (the file absent) and view is given (the caller
    // passes null until its view has presented a frame), calls prepare(user) first (the
    // program saves its state), then writes "<file>.camera" (int32 width, int32 height, the
    // 16 floats of the view's view-projection matrix, row by row, little-endian), then the
    // frame as a 24-bit BMP file, each through a temporary file. True when both were written.
    bool serve(D3D::Device::SwapChain* view, void (*prepare)(void* user), void* user);

private:
    String path;
};
