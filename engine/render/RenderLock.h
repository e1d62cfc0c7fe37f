// The device's render lock: exclusive use of the Direct3D device for off-screen drawing.
#pragma once

#include <atomic>

namespace D3D {

// Says that the device is wanted, waits in 10 ms sleeps while renderingBusy is set, then
// counts one more use (nesting allowed).
void lockRendering();
// Counts one use fewer; the wish ends when none is left. Nothing while no use is counted.
void unlockRendering();

// Set by a part that holds the device busy from another thread.
extern std::atomic<int> renderingBusy;
// Set while an off-screen use is wanted or running.
extern std::atomic<int> renderingWanted;
// Uses begun and not yet ended.
extern std::atomic<int> renderingNesting;

} // namespace D3D
