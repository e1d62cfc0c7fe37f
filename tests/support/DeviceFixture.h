// Test tool: the engine's device made through the real start-up for a hidden test window, with
// a camera looking along +z and read-back of the back buffer.
#pragma once

#include "render/Device.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <vector>

namespace WinShell {
class Window;
}

class DeviceFixture : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // The main view looking from the origin along +z, made current.
    static void lookAlongZ();
    // BeginScene after clearing the target and depth to the colour.
    static void beginFrame(uint32_t clearColour);
    static void endFrame();
    // The current render target as A8R8G8B8 words, rows top first; empty when unreadable.
    static std::vector<uint32_t> readTarget();
    static uint32_t pixel(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * width + x]; }
    // Pixels whose colour (alpha ignored) is not black.
    static int litPixels(const std::vector<uint32_t>& pixels);

    static IDirect3DDevice9* device;
    static D3D::Device::SwapChain* view;
    static int width;
    static int height;
    static HWND window;
    static WinShell::Window* windowWrapper;
};
