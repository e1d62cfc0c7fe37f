// A Direct3D light with the hardware light index it holds while it is switched on, and the
// process-wide pool of free light indices (index 0, the view's sun light, never enters it).
#pragma once

#include "core/ArrayHeap.h"

#include <d3d9.h>

struct DeviceLight
{
    D3DLIGHT9 light;
    // Hardware light index; 0 = none.
    int index;

    // A point light: every colour, position and direction 0, attenuation1 1, the rest 0.
    DeviceLight();

    // Takes a free index, sets the light there and enables it. False (nothing enabled) when the
    // light holds an index already or the pool is empty.
    bool takeIndex();
    // Disables the light and gives its index back; nothing without an index.
    void releaseIndex();
};

// The free light indices: a stack whose top is handed out first.
struct LightIndexPool
{
    // Fills the stack from the device's MaxActiveLights m with m - 1, m - 2, ..., 1 (top = 1);
    // empty when m < 2.
    static void init(int maxActiveLights);
    static void clear();
    // The top index; 0 when the pool is empty.
    static int pop();
    // Puts an index back; false when the stack is full or the index is not a pool index.
    static bool push(int index);
    static int available() { return count; }

    static ArrayHeap<int> stack;
    static int count;
};

namespace D3D {
// Frees the pool of hardware light indices.
void releaseLightIndices();
// Points the stage's texture coordinates at the camera-space reflection vector (3 coordinates).
void setReflectionTexCoords(DWORD stage);
} // namespace D3D
