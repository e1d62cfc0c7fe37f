// The GDI copy of a sleeping window's last frame: making it, painting from it, refreshing and
// releasing it; and the device's capture of its current view.
#include "DeviceWindow.h"
#include "RenderViewFixture.h"

#include "render/StructTexture.h"

#include <mmsystem.h>

#include <type_traits>
#include <vector>

static_assert(std::is_same<D3D::Device::OccludePos, D3D::OccludePos>::value, "the device names the point record");

namespace {

// The bitmap's pixel (x, y) as 0x00RRGGBB; ~0u when it cannot be read.
uint32_t bitmapPixel(HBITMAP bitmap, int x, int y)
{
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    std::vector<uint32_t> pixels = readDcArea(memory, x, y, 1, 1);
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels.empty() ? ~0u : pixels[0];
}

} // namespace

class SleepCopy : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        if (IsSkipped())
            return;
        width = static_cast<int>(view->presentParameters().BackBufferWidth);
        height = static_cast<int>(view->presentParameters().BackBufferHeight);
    }

    void TearDown() override
    {
        if (view) {
            view->releaseGdiCopy(copy);
            view->present();
            if (IsWindowVisible(window))
                ShowWindow(window, SW_HIDE);
        }
        RenderViewFixture::TearDown();
    }

    // The view's back buffer filled with the colour (A8R8G8B8).
    static void fillFrame(uint32_t colour)
    {
        view->makeCurrent();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
    }

    // The window's client pixels of the area; empty when the window's DC cannot be read.
    static std::vector<uint32_t> windowPixels(int x, int y, int w, int h)
    {
        HDC dc = GetDC(window);
        std::vector<uint32_t> pixels = readDcArea(dc, x, y, w, h);
        ReleaseDC(window, dc);
        return pixels;
    }

    // The window's client area painted in the colour through GDI.
    static void paintWindow(COLORREF colour)
    {
        HDC dc = GetDC(window);
        HBRUSH brush = CreateSolidBrush(colour);
        RECT all = {0, 0, 4096, 4096};
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        ReleaseDC(window, dc);
    }

    // Handles what the display sent (exposes, activation) and drops the update region.
    static void settle(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&message);
            Sleep(5);
        }
        ValidateRect(window, nullptr);
    }

    // True while the window's client DC reads back what GDI paints into it (left painted in
    // RGB(1, 2, 3)). Once Wine's GL drawable takes over the window, which a loaded display can
    // do at any time, the DC reads the GL surface instead and never goes back.
    static bool keepsGdiPixels()
    {
        paintWindow(RGB(1, 2, 3));
        std::vector<uint32_t> pixels = windowPixels(0, 0, 1, 1);
        return !pixels.empty() && pixels[0] == 0x010203u;
    }

    // The window's top left w x h pixels after painting from the copy into the window painted
    // in RGB(1, 2, 3), with `invalid` (if any) as the update region. False when the display
    // stopped keeping GDI pixels, so that nothing read can be trusted.
    bool paintAndRead(const RECT* invalid, int w, int h, std::vector<uint32_t>& pixels)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (keepsGdiPixels()) {
                ValidateRect(window, nullptr);
                if (invalid)
                    InvalidateRect(window, invalid, FALSE);
                view->paintFromCopy(copy);
                ValidateRect(window, nullptr);
                pixels = windowPixels(0, 0, w, h);
                if (keepsGdiPixels())
                    return pixels.size() == size_t(w) * h;
            }
            settle(10);
        }
        return false;
    }

    // A shown window whose client DC keeps what GDI paints into it; false when this display
    // cannot give one.
    static bool showReadableWindow()
    {
        ShowWindow(window, SW_SHOWNOACTIVATE);
        // Let the display map the window before painting into it.
        settle(10);
        return keepsGdiPixels();
    }

    StructTexture copy;
    int width = 0;
    int height = 0;
};

TEST_F(SleepCopy, CopyHoldsTheCapturedFrame)
{
    const uint32_t colours[] = {0xFF336699u, 0xFFFFFFFFu, 0xFF000000u, 0xFF01FE7Fu};
    for (uint32_t colour : colours) {
        SCOPED_TRACE(colour);
        fillFrame(colour);
        const uint32_t captured = capturedPixel(view, 0, 0);
        ASSERT_EQ(colour & 0xFFFFFFu, captured);
        view->prepareGdiCopy(copy);
        ASSERT_NE(nullptr, view->getGdiBitmap());
        EXPECT_EQ(width, view->getGdiBitmapSize().x);
        EXPECT_EQ(height, view->getGdiBitmapSize().y);
        EXPECT_FALSE(copy.isEmpty());
        EXPECT_FALSE(view->isCapturePending());
        const int probes[][2] = {{0, 0}, {width - 1, height - 1}, {width / 2, height / 3}};
        for (const auto& p : probes)
            EXPECT_EQ(captured, bitmapPixel(view->getGdiBitmap(), p[0], p[1])) << p[0] << "," << p[1];
        view->releaseGdiCopy(copy);
    }
}

TEST_F(SleepCopy, SecondPrepareKeepsTheFirstCopy)
{
    fillFrame(0xFF102030u);
    view->prepareGdiCopy(copy);
    HBITMAP first = view->getGdiBitmap();
    ASSERT_NE(nullptr, first);
    fillFrame(0xFF405060u);
    view->prepareGdiCopy(copy);
    EXPECT_EQ(first, view->getGdiBitmap());
    EXPECT_EQ(0x102030u, bitmapPixel(first, 1, 1));
}

TEST_F(SleepCopy, CopyToTextureRefreshesTheBitmapOnlyWhenACaptureIsPending)
{
    fillFrame(0xFFAA0000u);
    view->prepareGdiCopy(copy);
    ASSERT_NE(nullptr, view->getGdiBitmap());

    fillFrame(0xFF00BB00u);
    view->copyToTexture(copy, true);
    EXPECT_EQ(0xAA0000u, bitmapPixel(view->getGdiBitmap(), 2, 2));

    view->requestCapture();
    view->copyToTexture(copy, true);
    EXPECT_FALSE(view->isCapturePending());
    EXPECT_EQ(0x00BB00u, bitmapPixel(view->getGdiBitmap(), 2, 2));
    EXPECT_EQ(0x00BB00u, bitmapPixel(view->getGdiBitmap(), width - 1, height - 1));

    // The texture stays locked for the next refresh, which is seen as well.
    fillFrame(0xFF0000CCu);
    view->requestCapture();
    view->copyToTexture(copy, true);
    EXPECT_EQ(0x0000CCu, bitmapPixel(view->getGdiBitmap(), 2, 2));
}

TEST_F(SleepCopy, CopyToTextureWithBitmapButNoCopyFillsTheTextureUnlocked)
{
    StructTexture texture;
    fillFrame(0xFF123456u);
    view->copyBackBuffer(texture, -1, -1);
    ASSERT_FALSE(texture.isEmpty());
    fillFrame(0xFF654321u);
    view->requestCapture();
    view->copyToTexture(texture, true);
    EXPECT_EQ(nullptr, view->getGdiBitmap());
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, texture.getD3DTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY));
    EXPECT_EQ(0x654321u, *static_cast<const uint32_t*>(locked.pBits) & 0xFFFFFFu);
    texture.getD3DTexture()->UnlockRect(0);
}

TEST_F(SleepCopy, ReleaseDeletesTheBitmapAndReleasesTheTexture)
{
    fillFrame(0xFF808080u);
    view->prepareGdiCopy(copy);
    HBITMAP bitmap = view->getGdiBitmap();
    ASSERT_NE(nullptr, bitmap);
    view->releaseGdiCopy(copy);
    EXPECT_EQ(nullptr, view->getGdiBitmap());
    EXPECT_EQ(0, view->getGdiBitmapSize().x);
    EXPECT_EQ(0, view->getGdiBitmapSize().y);
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_EQ(0u, GetObjectType(bitmap));
    // A second release finds nothing to do; a new copy can be made.
    view->releaseGdiCopy(copy);
    view->prepareGdiCopy(copy);
    EXPECT_NE(nullptr, view->getGdiBitmap());
}

TEST_F(SleepCopy, ReleaseAfterTimeWaitsForTheTimeSinceTheLastPaint)
{
    fillFrame(0xFF224466u);
    view->paintFromCopy(copy);
    ASSERT_NE(nullptr, view->getGdiBitmap());
    EXPECT_LE(static_cast<int32_t>(timeGetTime() - view->getLastBlitTime()), 1000);

    view->releaseGdiCopyAfter(copy, 60000);
    EXPECT_NE(nullptr, view->getGdiBitmap());
    Sleep(80);
    view->releaseGdiCopyAfter(copy, 60000);
    EXPECT_NE(nullptr, view->getGdiBitmap());
    view->releaseGdiCopyAfter(copy, 40);
    EXPECT_EQ(nullptr, view->getGdiBitmap());
    EXPECT_TRUE(copy.isEmpty());
}

TEST_F(SleepCopy, PaintFillsTheWindowFromTheCopy)
{
    const char* unreadable = "this display keeps no GDI pixels of the window";
    if (!showReadableWindow())
        GTEST_SKIP() << unreadable;
    fillFrame(0xFF3060A0u);
    view->paintFromCopy(copy);
    ASSERT_NE(nullptr, view->getGdiBitmap());
    EXPECT_EQ(0x3060A0u, bitmapPixel(view->getGdiBitmap(), 0, 0));
    // No update region: the grown empty rectangle covers the corner up to 40 pixels.
    std::vector<uint32_t> pixels;
    if (!paintAndRead(nullptr, 41, 41, pixels))
        GTEST_SKIP() << unreadable;
    EXPECT_EQ(0x3060A0u, pixels[0]);
    EXPECT_EQ(0x3060A0u, pixels[39 * 41 + 39]);
    EXPECT_EQ(0x010203u, pixels[40 * 41 + 40]);

    // A pending capture brings the newer frame into the next paint: into the copy first, and
    // from there into the window.
    fillFrame(0xFFC0FFEEu);
    view->requestCapture();
    view->paintFromCopy(copy);
    EXPECT_FALSE(view->isCapturePending());
    EXPECT_EQ(0xC0FFEEu, bitmapPixel(view->getGdiBitmap(), 0, 0));
    if (!paintAndRead(nullptr, 1, 1, pixels))
        GTEST_SKIP() << unreadable;
    EXPECT_EQ(0xC0FFEEu, pixels[0]);
}

TEST_F(SleepCopy, PaintCoversTheUpdateRectangleGrownAndClampedToTheBitmap)
{
    const char* unreadable = "this display keeps no GDI pixels of the window";
    if (!showReadableWindow())
        GTEST_SKIP() << unreadable;
    fillFrame(0xFF00FF00u);
    view->prepareGdiCopy(copy);
    ASSERT_NE(nullptr, view->getGdiBitmap());

    struct Case {
        RECT update;
        RECT painted;
    };
    const Case cases[] = {
        // Near the top left corner: the grown rectangle is clamped at 0.
        {{10, 20, 30, 40}, {0, 0, 70, 80}},
        // Inside: grown by 40 on every side.
        {{100, 90, 110, 100}, {60, 50, 150, 140}},
        // Near the bottom right corner: clamped to the bitmap.
        {{width - 10, height - 5, width, height}, {width - 50, height - 45, width, height}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.update.left);
        std::vector<uint32_t> pixels;
        if (!paintAndRead(&c.update, width, height, pixels))
            GTEST_SKIP() << unreadable;
        auto at = [&](int x, int y) { return pixels[size_t(y) * width + x]; };
        const RECT& p = c.painted;
        EXPECT_EQ(0x00FF00u, at(p.left, p.top));
        EXPECT_EQ(0x00FF00u, at(p.right - 1, p.bottom - 1));
        if (p.left > 0) {
            EXPECT_EQ(0x010203u, at(p.left - 1, p.top));
        }
        if (p.top > 0) {
            EXPECT_EQ(0x010203u, at(p.left, p.top - 1));
        }
        if (p.right < width) {
            EXPECT_EQ(0x010203u, at(p.right, p.bottom - 1));
        }
        if (p.bottom < height) {
            EXPECT_EQ(0x010203u, at(p.right - 1, p.bottom));
        }
    }
}

TEST_F(SleepCopy, ViewDestroyedWithACopyDeletesTheBitmap)
{
    // A window of its own: two swap chains on one window upset Wine's GL contexts.
    HWND secondWindow = CreateWindowExW(0, L"QuorvelRenderViewTest", L"Second view", WS_POPUP, 0, 0, width, height,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, secondWindow);
    D3DPRESENT_PARAMETERS parameters = view->presentParameters();
    parameters.hDeviceWindow = secondWindow;
    D3D::Device::SwapChain* second = new D3D::Device::SwapChain(0, device, nullptr, &parameters);
    StructTexture texture;
    second->makeCurrent();
    device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF445566u, 1.0f, 0);
    second->prepareGdiCopy(texture);
    HBITMAP bitmap = second->getGdiBitmap();
    ASSERT_NE(nullptr, bitmap);
    delete second;
    EXPECT_EQ(0u, GetObjectType(bitmap));
    DestroyWindow(secondWindow);
    view->makeCurrent();
}

TEST_F(SleepCopy, DeviceCaptureIsTheViewsCapture)
{
    D3D::Device* graphicsDevice = D3D::getDevice();
    // The frame also for the off-screen render of a capture of another size.
    recorder.onRenderBegin = []() {
        D3DRECT top = {0, 0, 4096, 10};
        device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF5A6B7Cu, 1.0f, 0);
        device->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
    };
    view->makeCurrent();
    view->render(1, false, false, 0, 1, false, false, false, false);
    ASSERT_EQ(view, graphicsDevice->currentSwapChain);
    const int sizes[][2] = {{-1, -1}, {64, 48}};
    for (const auto& size : sizes) {
        for (bool flip : {false, true}) {
            SCOPED_TRACE(size[0]);
            SCOPED_TRACE(flip);
            surface2d<Color24> fromView;
            surface2d<Color24> fromDevice;
            ASSERT_TRUE(view->captureImage(fromView, size[0], size[1], flip));
            ASSERT_TRUE(graphicsDevice->captureImage(view, fromDevice, size[0], size[1], flip));
            ASSERT_EQ(fromView.width, fromDevice.width);
            ASSERT_EQ(fromView.height, fromDevice.height);
            int differing = 0;
            for (int y = 0; y < fromView.height; ++y)
                for (int x = 0; x < fromView.width; ++x)
                    differing += !(fromView.pixel(x, y) == fromDevice.pixel(x, y));
            EXPECT_EQ(0, differing);
        }
    }

    surface2d<Color24> image;
    EXPECT_FALSE(graphicsDevice->captureImage(nullptr, image, -1, -1, false));
}
