// Test tool: the engine's real device made for a hidden test window, with a view interface that
// records its callbacks, and a second window for a further view.
#pragma once

#include "render/SwapChain.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace WinShell {
class Window;
}

// Records every callback by name; optional actions run inside the render and pick callbacks.
class RecordingInterface : public D3D::Device::SwapChain::Interface
{
public:
    std::vector<std::string> calls;
    std::function<void()> onRenderBegin;
    std::function<void()> onPickPass;

    void renderBegin() override;
    void renderAfterSprites() override { calls.push_back("renderAfterSprites"); }
    void renderForOverlay() override { calls.push_back("renderForOverlay"); }
    void renderBeforeUi() override { calls.push_back("renderBeforeUi"); }
    void renderAfterUi() override { calls.push_back("renderAfterUi"); }
    void renderPickPass() override;
    void reservedHook() override { calls.push_back("reservedHook"); }
    void onDeviceLost() override { calls.push_back("onDeviceLost"); }
    void onDeviceRestored() override { calls.push_back("onDeviceRestored"); }
    void whileDeviceLost() override { calls.push_back("whileDeviceLost"); }
    void afterReset() override { calls.push_back("afterReset"); }
};

class RenderViewFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The main view looking from the origin along +z, made current.
    static void lookAlongZ(D3D::Device::SwapChain* view);
    // An untransformed, unlit quad of the colour in the plane z, from (x0, y0) to (x1, y1).
    static void drawQuad(float x0, float y0, float x1, float y1, float z, uint32_t colour);
    // The view's back-buffer pixel (x, y) as 0x00RRGGBB through the capture; ~0u when it fails.
    static uint32_t capturedPixel(D3D::Device::SwapChain* view, int x, int y);

    static IDirect3DDevice9* device;
    static D3D::Device::SwapChain* view;
    static RecordingInterface recorder;
    static HWND window;
    static WinShell::Window* windowWrapper;
};
