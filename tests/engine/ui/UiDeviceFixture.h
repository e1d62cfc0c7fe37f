// Test tool: the engine's device on a hidden window whose view has the user-interface layer,
// with the font system set up and the back buffer read back.
#pragma once

#include "render/SwapChain.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

namespace WinShell {
class Window;
}

class UiDeviceFixture : public ::testing::Test
{
public:
    // The font system and the device, once every test has run.
    static void closeAll();

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Clears to black and begins the scene with the layer's states.
    static void beginFrame();
    static void endFrame();
    // The current render target as A8R8G8B8 words, rows top first; empty when unreadable.
    static std::vector<uint32_t> readTarget();
    static uint32_t pixel(const std::vector<uint32_t>& pixels, int x, int y)
    {
        return pixels[size_t(y) * width + x] & 0xffffff;
    }
    // Pixels with any colour inside [left, right) x [top, bottom).
    static int litPixels(const std::vector<uint32_t>& pixels, int left, int top, int right, int bottom);

    static IDirect3DDevice9* device;
    static D3D::Device::SwapChain* view;
    static int width;
    static int height;
    static HWND window;
    static WinShell::Window* windowWrapper;
};
