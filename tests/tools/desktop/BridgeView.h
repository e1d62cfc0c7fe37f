// A render view in a child window of the stand-in's view, as a desktop program makes it: the
// engine's device for the window, a frame of four coloured quadrants, and the snapshot repaint
// on WM_PAINT.
#pragma once

#include "render/StructTexture.h"
#include "render/SwapChain.h"

#include <windows.h>

#include <cstdint>

namespace WinShell {
class Window;
}

class BridgeView
{
public:
    // Top left red, top right green, bottom left blue, bottom right yellow (0xRRGGBB).
    static const uint32_t kQuadrants[4];

    BridgeView() = default;
    BridgeView(const BridgeView&) = delete;
    BridgeView& operator=(const BridgeView&) = delete;
    // Releases the device and destroys the window.
    ~BridgeView();

    // A visible child window of parent at the rectangle (parent's client coordinates) and the
    // engine's device for it; false when either cannot be made.
    bool open(HWND parent, int x, int y, int width, int height);
    // Clears the back buffer to the four quadrants and presents it.
    void presentQuadrants();
    // Clears the back buffer to one colour (0xRRGGBB) and presents it.
    void presentSolid(uint32_t colour);

    HWND window() const { return hWnd; }
    D3D::Device::SwapChain* view() const;
    // WM_PAINT messages the window received.
    int paints() const { return paintCount; }

private:
    static LRESULT CALLBACK windowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND hWnd = nullptr;
    WinShell::Window* wrapper = nullptr;
    StructTexture snapshot;
    int paintCount = 0;
};

