// Per-frame drawing statistics of the device: every draw adds its triangles, each view's frame
// starts the count again.
#pragma once

#include <stdint.h>

namespace D3D {

struct FrameStatistics
{
    static inline int32_t triangles = 0;

    static void add(int32_t count) { triangles += count; }
    static void startFrame() { triangles = 0; }
};

} // namespace D3D
