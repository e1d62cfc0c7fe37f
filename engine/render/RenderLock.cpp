// The device's render lock for off-screen drawing.
#include "render/RenderLock.h"

#include <windows.h>

namespace D3D {

// Counts nested off-screen uses of the device and keeps the wish raised from before the wait until
// the last use ends.
std::atomic<int> renderingBusy(0);
std::atomic<int> renderingWanted(0);
std::atomic<int> renderingNesting(0);

void lockRendering()
{
    renderingWanted.store(1);
    while (renderingBusy.load())
        Sleep(10);
    renderingNesting.fetch_add(1);
}

void unlockRendering()
{
    int count = renderingNesting.load();
    // A failed exchange reloads count, so this loop never takes the nesting below 0.
    while (count > 0 && !renderingNesting.compare_exchange_weak(count, count - 1)) {
    }
    if (count == 1)
        renderingWanted.store(0);
}

} // namespace D3D
