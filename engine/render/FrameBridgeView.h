// A render view's side of the frame bridge (platform/FrameBridge.h): where the desktop owning the
// window's top-level window offers it, each presented frame is read back once and copied once
// into the shared section, and the desktop paints it. Views use it by themselves in present and
// in the repaint from the last frame; nobody else needs to call it.
#pragma once

#include "platform/FrameBridge.h"

#include <d3d9.h>
#include <windows.h>

namespace D3D {

class FrameBridgeView
{
public:
    FrameBridgeView() = default;
    FrameBridgeView(const FrameBridgeView&) = delete;
    FrameBridgeView& operator=(const FrameBridgeView&) = delete;
    ~FrameBridgeView() { releaseDevice(); }

    // True when the window's desktop offers the bridge.
    static bool offered(HWND window) { return FrameBridge::hostOf(window) != nullptr; }

    // Hands the swap chain's back buffer to the desktop of the window. S_FALSE when the bridge is
    // not offered (the view then presents plainly); the read-back's failure (a lost device among
    // them) otherwise.
    HRESULT present(IDirect3DDevice9* device, IDirect3DSwapChain9* swapChain, HWND window);
    // Asks the desktop to paint the window from the last frame handed over; false when the bridge
    // is not offered or no frame was handed over yet.
    bool repaint(HWND window);
    // Releases the device objects; they are made again at the next present.
    void releaseDevice();

private:
    FrameBridge::Sender sender;
    // System-memory copy of the back buffer.
    IDirect3DSurface9* readBack = nullptr;
    // Resolved copy of a multisampled back buffer.
    IDirect3DSurface9* resolved = nullptr;
};

} // namespace D3D
