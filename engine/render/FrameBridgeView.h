// A render view's side of the frame bridge (platform/FrameBridge.h): where the desktop owning the
// window's top-level window offers it, each presented frame is read back once and copied once
// into the shared section, and the desktop paints it. Views use it by themselves in present and
// in the repaint from the last frame; nobody else needs to call it.
//
// The read-back never waits for the GPU on the caller's thread: a frame is copied into one of a
// ring of system-memory surfaces and handed over one or two frames later, once its event query
// says the copy is done. A frame still in the ring when the view stops presenting is handed over
// by a thread timer, so the last frame before rest always reaches the desktop.
#pragma once

#include "platform/FrameBridge.h"

#include <d3d9.h>
#include <windows.h>

namespace D3D {

class FrameBridgeView
{
public:
    // Frames in flight at most; a present that finds the ring full waits for the oldest.
    static constexpr int kRingSize = 3;

    FrameBridgeView() = default;
    FrameBridgeView(const FrameBridgeView&) = delete;
    FrameBridgeView& operator=(const FrameBridgeView&) = delete;
    ~FrameBridgeView() { releaseDevice(); }

    // True when the window's desktop offers the bridge.
    static bool offered(HWND window) { return FrameBridge::hostOf(window) != nullptr; }

    // Starts handing the swap chain's back buffer to the desktop of the window, and hands over
    // the earlier frames whose read-back has finished. S_FALSE when the bridge is not offered
    // (the view then presents plainly); the read-back's failure (a lost device among them)
    // otherwise.
    HRESULT present(IDirect3DDevice9* device, IDirect3DSwapChain9* swapChain, HWND window);
    // Hands over the frames whose read-back has finished (with wait, all of them, waiting for
    // the GPU). True when frames are left in the ring.
    bool deliver(bool wait);
    // Frames in the ring, not yet handed over.
    int framesInFlight() const { return inFlight; }
    // Asks the desktop to paint the window from the last frame handed over (the ring emptied
    // first); false when the bridge is not offered or no frame was handed over yet.
    bool repaint(HWND window);
    // Releases the device objects (frames in the ring handed over first); they are made again at
    // the next present.
    void releaseDevice();

private:
    struct Slot
    {
        // System-memory copy of a back buffer.
        IDirect3DSurface9* surface = nullptr;
        // Signalled once the copy is done; null where the device has no event queries.
        IDirect3DQuery9* done = nullptr;
        // The window and size of the frame in the slot.
        HWND window = nullptr;
        UINT width = 0;
        UINT height = 0;
    };

    // True when the slot's copy can be read without waiting.
    bool finished(Slot& slot);
    // Copies the oldest frame of the ring into the section (unless skip) and drops it.
    void handOver(bool skip);
    void armTimer();
    void disarmTimer();
    static void CALLBACK onTimer(HWND, UINT, UINT_PTR id, DWORD);

    FrameBridge::Sender sender;
    Slot ring[kRingSize];
    // Ring position of the oldest frame in flight, and their count.
    int oldest = 0;
    int inFlight = 0;
    // Resolved copy of a multisampled back buffer.
    IDirect3DSurface9* resolved = nullptr;
    // Thread timer that hands over frames left in the ring; ticks since it was armed.
    UINT_PTR timer = 0;
    int timerTicks = 0;
};

} // namespace D3D
