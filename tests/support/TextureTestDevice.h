// Test tool: a hidden window and a real Direct3D device installed as the engine's device, and
// the helpers the texture tests share.
#pragma once

#include "core/Color.h"

#include <d3d9.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

class StructTexture;

class TextureTestDevice : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

public:
    // The device, or null when none could be made (the test is then skipped).
    static IDirect3DDevice9* device;
    // A fresh folder of this test run, ending in a backslash.
    static std::wstring folder;

    // Records in the global texture list.
    static int recordCount();
    // A managed A8R8G8B8 texture of the pixels (rows top first) saved with D3DX in the file
    // format; false when it could not be written.
    static bool writePicture(const std::wstring& path, int format, int width, int height,
                             const std::vector<uint32_t>& pixels);
    // Level 0 of a lockable texture as A8R8G8B8 words, rows top first; empty when unreadable.
    static std::vector<uint32_t> readPixels(IDirect3DTexture9* texture, UINT level = 0);

private:
    static HWND window;
};
