// The glow overlay over a captured frame, and switching it off.
#include "RenderViewFixture.h"

#include "render/BlurOverlay.h"
#include "render/GpuSmooth.h"
#include "render/RenderTexture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Renders frames with the glow overlay and reads pixels back from the captured image. The view
// calls renderForOverlay on its interface, and the fixture's hook draws a white square on black
// there. The frame itself is cleared to black, so light in the picture comes from the overlay. The
// overlay belongs to the shared device: create sets its size, brightness and strength, and size 0
// turns it off.
class OverlayInterface : public RecordingInterface
{
public:
    std::function<void()> onOverlay;
    void renderForOverlay() override
    {
        calls.push_back("renderForOverlay");
        if (onOverlay)
            onOverlay();
    }
};

} // namespace

class BlurOverlayFrame : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        if (IsSkipped())
            return;
        face.onOverlay = [] {
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
            drawQuad(-0.3f, -0.3f, 0.3f, 0.3f, 2.0f, 0xFFFFFFFFu);
        };
        // face is a member of the fixture, so it still exists while the base TearDown runs.
        view->setInterface(&face);
    }
    void TearDown() override
    {
        // The device's overlay outlives the test, so it is switched off here to keep it out of
        // later ones.
        D3D::getDevice()->getBlurOverlay().create(0, 215, 255);
        RenderViewFixture::TearDown();
    }

    // One frame of the view on black with the overlay switch; the centre and a corner pixel.
    void renderFrame(bool overlay, uint32_t& centre, uint32_t& corner)
    {
        lookAlongZ(view);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        view->render(1, false, overlay, 0, 1, false, false, false, false);
        const D3DPRESENT_PARAMETERS& p = view->presentParameters();
        centre = capturedPixel(view, static_cast<int>(p.BackBufferWidth) / 2, static_cast<int>(p.BackBufferHeight) / 2);
        corner = capturedPixel(view, 3, 3);
    }

    OverlayInterface face;
};

TEST_F(BlurOverlayFrame, AddsTheDarkenedBlurredOverlayPass)
{
    // The second row takes 255 - 170 = 85 off 253, leaving 168, and 168 * 100 / 255 gives 65.
    // Strength 0 removes the overlay whatever its brightness.
    struct Case {
        int brightness;
        int strength;
        int centre;
    };
    // The overlay pass is white in the middle: blurred to 254/255 twice, less 255 - brightness,
    // weighted strength / 255.
    const Case cases[] = {{255, 255, 253}, {170, 100, (253 - 85) * 100 / 255}, {215, 0, 0}};
    for (const Case& c : cases) {
        BlurOverlay& overlay = D3D::getDevice()->getBlurOverlay();
        overlay.create(64, c.brightness, c.strength);
        ASSERT_TRUE(overlay.isReady());
        uint32_t centre = 0, corner = 0;
        renderFrame(true, centre, corner);
        EXPECT_NEAR(static_cast<int>(centre & 0xFF), c.centre, 6) << c.brightness << " " << c.strength;
        // The overlay is white, so darkening and weighting must change the channels alike.
        EXPECT_EQ(centre & 0xFF, (centre >> 8) & 0xFF);
        EXPECT_EQ(corner, 0u);
        overlay.create(0, 0, 0);
    }
}

TEST_F(BlurOverlayFrame, GlowSpreadsBeyondTheBrightShape)
{
    BlurOverlay& overlay = D3D::getDevice()->getBlurOverlay();
    overlay.create(64, 255, 255);
    ASSERT_TRUE(overlay.isReady());
    lookAlongZ(view);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    view->render(1, false, true, 0, 1, false, false, false, false);
    surface2d<Color24> image;
    ASSERT_TRUE(view->captureImage(image, -1, -1, false));
    // Along the middle row: full inside, a falling edge of several steps, then black.
    int y = image.height / 2;
    int partial = 0;
    // Walks from the centre to the right edge and counts the pixels that are neither nearly black
    // nor nearly white. A hard edge would not give three of them.
    for (int x = image.width / 2; x < image.width; ++x) {
        int v = image.pixel(x, y).g;
        partial += v > 10 && v < 240;
    }
    EXPECT_GE(partial, 3);
    EXPECT_EQ(image.pixel(image.width - 1, y).g, 0);
}

TEST_F(BlurOverlayFrame, OffSwitchOrSizeZeroDrawsNoOverlay)
{
    BlurOverlay& overlay = D3D::getDevice()->getBlurOverlay();
    overlay.create(64, 255, 255);
    uint32_t centre = 0, corner = 0;
    renderFrame(false, centre, corner);
    // The overlay is ready here, so the black centre is due to the switch alone.
    EXPECT_EQ(centre, 0u);
    // The empty check comes first because back() must not be called on an empty list.
    EXPECT_TRUE(face.calls.empty() || face.calls.back() != "renderForOverlay");

    // Kept only to compare addresses, since create with size 0 sets the member to null.
    RenderTexture* texture = overlay.renderTexture;
    overlay.create(0, 255, 255);
    EXPECT_EQ(overlay.blur, nullptr);
    EXPECT_EQ(overlay.renderTexture, nullptr);
    EXPECT_FALSE(overlay.isReady());
    bool stillShared = false;
    for (RenderTexture::List::Node* node = RenderTexture::getList().getHead(); node; node = node->next)
        stillShared |= node->element == texture;
    // Switching the overlay off drops its pointer to the texture but leaves the texture in the
    // shared list.
    EXPECT_TRUE(stillShared);
    // Removes the calls of the first frame, so the loop below sees only those of the second, where
    // the switch is on but the size is 0.
    face.calls.clear();
    renderFrame(true, centre, corner);
    EXPECT_EQ(centre, 0u);
    for (const std::string& call : face.calls)
        EXPECT_NE(call, "renderForOverlay");
}
