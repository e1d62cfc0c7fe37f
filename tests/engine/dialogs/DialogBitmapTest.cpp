// Dialog bitmaps: size and format, pictures shown the right way up, clipped pastes.
#include "core/Paint.h"
#include "core/Surface.h"
#include "platform/DialogBitmap.h"

#include <gtest/gtest.h>

namespace {

// Bitmaps are created for a small hidden window, filled from pictures or paints, and checked both
// in their pixel buffer and as GDI draws them. The window supplies the client size, and the screen
// depth read in SetUp decides which tests can run: those that look at single pixels need 32 bits.
// The buffer runs from the bottom row up while drawn counts from the top, so the same pixel has
// different rows in the two views.
class DialogBitmapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A popup without a border has a client area as large as the window, which gives the 30 by
        // 20 expected from the client size.
        window = CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 30, 20, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        HDC dc = GetDC(window);
        depth = GetDeviceCaps(dc, BITSPIXEL);
        ReleaseDC(window, dc);
    }
    void TearDown() override { DestroyWindow(window); }

    // The bitmap's pixel at (x, y), top row 0, as GDI draws it.
    COLORREF drawn(DialogTools::Bitmap& bitmap, int x, int y)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap.bitmap);
        const COLORREF colour = GetPixel(dc, x, y);
        // The bitmap has to be out of the device context before that is deleted, and GDI lets a
        // bitmap be selected into just one context at a time.
        SelectObject(dc, old);
        DeleteDC(dc);
        return colour;
    }

    HWND window = nullptr;
    int depth = 0;
};

TEST_F(DialogBitmapTest, CreatesAScreenDepthBitmapOfTheAskedOrClientSize)
{
    if (depth != 32 && depth != 16)
        GTEST_SKIP() << "the screen has " << depth << " bits per pixel";
    DialogTools::Bitmap bitmap;
    ASSERT_TRUE(bitmap.create(window, false, 8, 4));
    EXPECT_EQ(bitmap.format, depth == 32 ? 21 : 25);
    EXPECT_EQ(bitmap.info.biSize, 40u);
    EXPECT_EQ(bitmap.info.biWidth, 8);
    EXPECT_EQ(bitmap.info.biHeight, 4);
    EXPECT_EQ(bitmap.info.biPlanes, 1);
    EXPECT_EQ(bitmap.info.biBitCount, depth);
    EXPECT_EQ(bitmap.info.biXPelsPerMeter, 6000);
    // 128 bytes at 32 bits and 64 at 16 bits. Rows of 8 pixels need no padding at either depth.
    EXPECT_EQ(bitmap.pixelBuffer.getCount(), 8 * 4 * depth / 8);
    EXPECT_NE(bitmap.bitmap, nullptr);

    // The same object is created again without a release in between; the zero sizes do not count
    // when the client size is asked for.
    ASSERT_TRUE(bitmap.create(window, true, 0, 0));
    EXPECT_EQ(bitmap.getWidth(), 30);
    EXPECT_EQ(bitmap.getHeight(), 20);

    // A zero width is refused, and the bitmap from the call before is gone as well, not kept. The
    // release that follows must cope with the empty object.
    EXPECT_FALSE(bitmap.create(window, false, 0, 5));
    EXPECT_EQ(bitmap.bitmap, nullptr);
    EXPECT_EQ(bitmap.pixels, nullptr);
    bitmap.release();
}

TEST_F(DialogBitmapTest, ShowsAPictureTheRightWayUp)
{
    if (depth != 32)
        GTEST_SKIP() << "needs a 32-bit screen";
    surface2d<Color24> picture(4, 4);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            picture.pixel(x, y) = y < 2 ? Color24(255, 0, 0) : Color24(0, 0, 255);
    DialogTools::Bitmap bitmap;
    ASSERT_TRUE(bitmap.create(window, false, 4, 4));
    bitmap.copy(picture);
    EXPECT_EQ(drawn(bitmap, 1, 0), RGB(255, 0, 0));
    EXPECT_EQ(drawn(bitmap, 1, 3), RGB(0, 0, 255));
    // The buffer holds opaque pixels, bottom row first.
    const Color* buffer = reinterpret_cast<const Color*>(bitmap.pixels);
    // Index 0 is the left end of the bottom row, which is blue. Index 15 = 3 * 4 + 3 is the right
    // end of the top row, which is red.
    EXPECT_EQ(buffer[0], Color::ColorARGB(255, 0, 0, 255));
    EXPECT_EQ(buffer[15], Color::ColorARGB(255, 255, 0, 0));
}

TEST_F(DialogBitmapTest, PasteIsClippedAndSkipsTransparentPixels)
{
    if (depth != 32)
        GTEST_SKIP() << "needs a 32-bit screen";
    DialogTools::Bitmap bitmap;
    ASSERT_TRUE(bitmap.create(window, false, 4, 4));
    Paint paint(3, 3);
    paint.fill(Color::ColorARGB(255, 0, 200, 0));
    // Transparent but white, so it would show up against the black ground if the paste copied it.
    paint.pixel(1, 1) = Color::ColorARGB(0, 255, 255, 255);
    // Hangs over the top and the right edge.
    bitmap.pastePaint(paint, -1, 2);
    bitmap.upload();
    const COLORREF green = RGB(0, 200, 0), black = RGB(0, 0, 0);
    // The paste position is row -1, column 2. Paint rows 1 and 2 land on rows 0 and 1, and paint
    // columns 0 and 1 on columns 2 and 3. The transparent centre falls on row 0, column 3, which
    // stays black.
    const COLORREF expected[4][4] = {
        {black, black, green, black},
        {black, black, green, green},
        {black, black, black, black},
        {black, black, black, black},
    };
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(drawn(bitmap, x, y), expected[y][x]) << x << "," << y;
    // Entirely outside: nothing.
    bitmap.pastePaint(paint, 10, -10);
}

TEST_F(DialogBitmapTest, DrawsAtThePositionInThirtyTwoBitUnits)
{
    if (depth != 32)
        GTEST_SKIP() << "needs a 32-bit screen";
    DialogTools::Bitmap bitmap;
    EXPECT_EQ(bitmap.pixelAt(), nullptr);
    ASSERT_TRUE(bitmap.create(window, false, 5, 3));
    bitmap.x = 2;
    bitmap.y = 1;
    // y * width + x = 1 * 5 + 2 = 7, counted in whole 32-bit pixels from the start of the buffer.
    EXPECT_EQ(bitmap.pixelAt(), reinterpret_cast<Color*>(bitmap.pixels) + 7);
    const ImagePreviewBitmap preview = bitmap.preview();
    EXPECT_EQ(preview.width, 5);
    EXPECT_EQ(preview.height, 3);
    EXPECT_EQ(preview.format, 21);
    // The preview points into the bitmap's own buffer and holds no copy, so it is usable only as
    // long as that buffer exists.
    EXPECT_EQ(preview.pixels, bitmap.pixels);
}

} // namespace
