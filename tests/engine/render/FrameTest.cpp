// The render view's frame: callbacks in their fixed order, presenting, and capturing the frame.
#include "RenderViewFixture.h"

#include <string>
#include <utility>
#include <vector>

TEST_F(RenderViewFixture, FrameCallsTheInterfaceInItsFixedOrder)
{
    bool insideScene = false;
    // The refused inner BeginScene leaves the frame's own scene open, so the probe does not
    // disturb the rest of the render.
    recorder.onRenderBegin = [&insideScene]() {
        // BeginScene ran: a second BeginScene is refused.
        insideScene = device->BeginScene() == D3DERR_INVALIDCALL;
    };
    // The order used here is update, makeCurrent, render and then present, which ends the frame.
    view->update(true);
    view->makeCurrent();
    view->render(1, true, true, 0, 1, true, true, true, true);
    EXPECT_EQ((std::vector<std::string>{"renderBegin", "renderAfterSprites", "renderBeforeUi", "renderAfterUi"}),
              recorder.calls);
    EXPECT_TRUE(insideScene);
    // EndScene ran: a new scene can begin.
    ASSERT_EQ(D3D_OK, device->BeginScene());
    // Closes the scene opened for the check, so that present is not called inside a scene.
    device->EndScene();
    view->present();
}

TEST_F(RenderViewFixture, FrameWithoutUiSkipsTheUiCallbacks)
{
    view->render(1, false, false, 0, 1, false, false, false, false);
    EXPECT_EQ((std::vector<std::string>{"renderBegin", "renderAfterSprites"}), recorder.calls);
    view->present();
}

TEST_F(RenderViewFixture, ViewWithoutInterfaceRendersAFrame)
{
    view->setInterface(nullptr);
    view->update(true);
    view->makeCurrent();
    // No interface draws anything, so the green of this clear must survive the render. The
    // captured pixel comes without its alpha byte: 0xFF00FF00 is read as 0x00FF00.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF00FF00u, 1.0f, 0);
    view->render(1, true, true, 0, 1, true, true, true, true);
    EXPECT_EQ(0x00FF00u, capturedPixel(view, 0, 0));
    view->present();
    EXPECT_EQ(nullptr, view->currentTarget().colour);
}

TEST_F(RenderViewFixture, CaptureReturnsTheClearedColour)
{
    // Black and white are the extremes; 0xFF01FE7F has red 1, green 254 and blue 127, so channels
    // in the wrong order would show.
    const uint32_t colours[] = {0xFF336699u, 0xFFFFFFFFu, 0xFF000000u, 0xFF01FE7Fu};
    for (uint32_t colour : colours) {
        SCOPED_TRACE(colour);
        view->makeCurrent();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, 1.0f, 0);
        surface2d<Color24> image;
        // A size of -1 by -1 asks for the view's own size, which the next two checks compare with
        // the back buffer.
        ASSERT_TRUE(view->captureImage(image, -1, -1, false));
        EXPECT_EQ(static_cast<int>(view->presentParameters().BackBufferWidth), image.width);
        EXPECT_EQ(static_cast<int>(view->presentParameters().BackBufferHeight), image.height);
        // Both far corners and an inner point: a wrong row pitch or a short copy would miss at
        // least the last pixel.
        const int probes[][2] = {{0, 0}, {image.width - 1, image.height - 1}, {image.width / 2, image.height / 3}};
        for (const auto& p : probes) {
            const Color24& c = image.pixel(p[0], p[1]);
            EXPECT_EQ((colour >> 16) & 0xFF, c.r);
            EXPECT_EQ((colour >> 8) & 0xFF, c.g);
            EXPECT_EQ(colour & 0xFF, c.b);
        }
        EXPECT_FALSE(view->isCapturePending());
    }
    view->present();
}

// Top half red, bottom half blue, drawn from the frame's first callback.
class SplitFrame : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        // The callback takes its size from the current target, not from the view's parameters, so
        // it splits whichever target the pass is drawing to. It runs in each render, including the
        // one captureImage starts itself.
        recorder.onRenderBegin = []() {
            const D3D::Device::SwapChain::RenderTarget& target = D3D::Device::currentView->currentTarget();
            D3DRECT top = {0, 0, target.width, target.height / 2};
            D3DRECT bottom = {0, target.height / 2, target.width, target.height};
            device->Clear(1, &top, D3DCLEAR_TARGET, 0xFFFF0000u, 1.0f, 0);
            device->Clear(1, &bottom, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0);
        };
    }
};

TEST_F(SplitFrame, CaptureWithFlipGivesRowsBottomUp)
{
    view->makeCurrent();
    view->render(1, true, true, 0, 1, true, true, true, true);
    surface2d<Color24> image;
    ASSERT_TRUE(view->captureImage(image, -1, -1, false));
    EXPECT_EQ(Color24(255, 0, 0), image.pixel(3, 0));
    EXPECT_EQ(Color24(0, 0, 255), image.pixel(3, image.height - 1));
    // The same frame is captured a second time, before present, with the flip as the one
    // difference: row 0 now holds the bottom of the picture.
    ASSERT_TRUE(view->captureImage(image, -1, -1, true));
    EXPECT_EQ(Color24(0, 0, 255), image.pixel(3, 0));
    EXPECT_EQ(Color24(255, 0, 0), image.pixel(3, image.height - 1));
    view->present();
}

TEST_F(SplitFrame, CaptureOfAnotherSizeRendersTheViewOffScreen)
{
    // This test never calls render, so the four callbacks expected below must come from the pass
    // inside captureImage.
    recorder.calls.clear();
    surface2d<Color24> image;
    ASSERT_TRUE(view->captureImage(image, 64, 48, false));
    EXPECT_EQ(64, image.width);
    EXPECT_EQ(48, image.height);
    // The halves meet at row 24 of 48; rows 2 and 45 lie far from that edge, where shrinking could
    // mix the colours.
    EXPECT_EQ(Color24(255, 0, 0), image.pixel(10, 2));
    EXPECT_EQ(Color24(0, 0, 255), image.pixel(10, 45));
    EXPECT_EQ((std::vector<std::string>{"renderBegin", "renderAfterSprites", "renderBeforeUi", "renderAfterUi"}),
              recorder.calls);
    // The pass ends on the view's own back buffer again.
    EXPECT_EQ(1, view->getTargetDepth());
    view->present();
}

// The copy of another size is drawn at the view's own size and shrunk: what lays itself out by
// the target's size (a bar along the bottom edge) has the view's layout in it and after it.
TEST_F(SplitFrame, AnotherSizeIsDrawnAtTheViewsOwnSize)
{
    // Copied before the handler is replaced, so the new one can record the target's size and still
    // draw the two halves.
    const auto split = recorder.onRenderBegin;
    std::vector<std::pair<int, int>> seen;
    recorder.onRenderBegin = [&]() {
        const D3D::Device::SwapChain::RenderTarget& target = D3D::Device::currentView->currentTarget();
        seen.emplace_back(target.width, target.height);
        split();
    };
    const D3DPRESENT_PARAMETERS& parameters = view->presentParameters();
    const std::pair<int, int> own(int(parameters.BackBufferWidth), int(parameters.BackBufferHeight));
    const struct
    {
        int width, height;
    } sizes[] = {{64, 48}, {32, 32}, {17, 5}};
    // The sizes also leave the view's proportions: 32 by 32 is square, and 17 by 5 has its middle
    // inside row 2, so just the first and last rows are compared.
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        seen.clear();
        surface2d<Color24> image;
        ASSERT_TRUE(view->captureImage(image, size.width, size.height, false));
        ASSERT_EQ(size.width, image.width);
        ASSERT_EQ(size.height, image.height);
        // Exactly one entry: each capture draws the scene once, on a target of the view's size,
        // not of the copy's.
        EXPECT_EQ((std::vector<std::pair<int, int>>{own}), seen);
        EXPECT_EQ(Color24(255, 0, 0), image.pixel(size.width / 2, 0));
        EXPECT_EQ(Color24(0, 0, 255), image.pixel(size.width / 2, size.height - 1));
        EXPECT_EQ(1, view->getTargetDepth());
    }
    // The recording handler refers to this test's local variables, so the fixture's handler is put
    // back before they go out of scope.
    recorder.onRenderBegin = split;
    view->present();
}

TEST_F(RenderViewFixture, PresentReleasesTheBackBufferReference)
{
    view->makeCurrent();
    ASSERT_NE(nullptr, view->currentTarget().colour);
    // The reference taken on the back buffer is flagged, and present must clear the flag together
    // with the pointer.
    EXPECT_EQ(1, view->currentTarget().holdsReference);
    view->present();
    EXPECT_EQ(nullptr, view->currentTarget().colour);
    EXPECT_EQ(0, view->currentTarget().holdsReference);
    // The back buffer is fetched anew for the next frame, so the view is usable again after a
    // present.
    view->makeCurrent();
    EXPECT_NE(nullptr, view->currentTarget().colour);
}
