// Copying textures into dialog bitmaps.
#include "TextureOpsHelpers.h"

#include "platform/DialogBitmap.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

class TextureBitmap : public TextureTestDevice
{
protected:
    void SetUp() override
    {
        TextureTestDevice::SetUp();
        window = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 16, 16, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        bitmap.release();
        DestroyWindow(window);
        TextureTestDevice::TearDown();
    }
    // Top half red, bottom half blue, opaque.
    static std::vector<uint32_t> redOverBlue(int width, int height)
    {
        std::vector<uint32_t> pixels(size_t(width) * height, 0xFF0000FF);
        std::fill(pixels.begin(), pixels.begin() + size_t(width) * (height / 2), 0xFFFF0000);
        return pixels;
    }
    // Whether the 0xRRGGBB value is within 2 of the colour (resampling may round down).
    static bool closeTo(uint32_t value, uint32_t colour)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((value >> shift) & 255) - int((colour >> shift) & 255)) > 2)
                return false;
        return true;
    }
    // The GDI bitmap's pixel as 0xRRGGBB, read through a memory DC.
    uint32_t shown(int x, int y)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap.bitmap);
        COLORREF colour = GetPixel(dc, x, y);
        SelectObject(dc, old);
        DeleteDC(dc);
        return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
    }

    HWND window = nullptr;
    DialogTools::Bitmap bitmap;
};

TEST_F(TextureBitmap, CopiesUprightIntoBufferAndBitmap)
{
    // Both the 32-bit path and the converted path give the same picture.
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        SCOPED_TRACE(int(format));
        StructTexture texture;
        ASSERT_TRUE(makeTexture(texture, 8, 8, 1, redOverBlue(8, 8), format));
        ASSERT_TRUE(bitmap.create(window, false, 4, 4));
        ASSERT_TRUE(texture.copyToBitmap(bitmap));
        if (bitmap.format == DialogTools::Bitmap::formatA8R8G8B8) {
            // The buffer is bottom-up: its first row is the picture's last.
            const uint32_t* words = reinterpret_cast<const uint32_t*>(bitmap.pixels);
            EXPECT_TRUE(closeTo(words[0] & 0xFFFFFF, 0x0000FF)) << std::hex << words[0];
            EXPECT_TRUE(closeTo(words[15] & 0xFFFFFF, 0xFF0000)) << std::hex << words[15];
        }
        EXPECT_TRUE(closeTo(shown(0, 0), 0xFF0000)) << std::hex << shown(0, 0);
        EXPECT_TRUE(closeTo(shown(3, 3), 0x0000FF)) << std::hex << shown(3, 3);
        bitmap.release();
    }
}

TEST_F(TextureBitmap, EmptyTextureOrBitmapCopiesNothing)
{
    StructTexture empty, texture;
    ASSERT_TRUE(makeTexture(texture, 4, 4, 1, redOverBlue(4, 4)));
    EXPECT_FALSE(texture.copyToBitmap(bitmap)) << "no bitmap yet";
    ASSERT_TRUE(bitmap.create(window, false, 4, 4));
    EXPECT_FALSE(empty.copyToBitmap(bitmap));
    EXPECT_EQ(shown(0, 0), 0u);
}
