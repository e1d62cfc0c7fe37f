// The loading fade panel on the real device: it covers the render target with the grey picture
// at alpha 127 and fades; without a view there is no panel.
#include "DeviceFixture.h"
#include "DeviceWindow.h"
#include "interface/LoadingFade.h"
#include "render/SwapChain.h"
#include "render/UserInterface.h"

#include <gtest/gtest.h>

namespace {

// The device fixture's window, its main view with an interface layer.
class FadePanel : public DeviceFixture
{
protected:
    static void SetUpTestSuite()
    {
        if (!openDeviceWindow(L"QuorvelFadeTest", L"Fade", WS_POPUP, 160, 120, nullptr,
                              D3D::Device::SwapChain::featureUserInterface, window, windowWrapper))
            return;
        device = D3D::Device::device;
        view = D3D::getDevice()->getMainSwapChain();
        width = static_cast<int>(view->presentParameters().BackBufferWidth);
        height = static_cast<int>(view->presentParameters().BackBufferHeight);
    }
};


} // namespace

TEST(FadePanelWithoutView, MakesNoPanel)
{
    surface1d<unsigned char> picture(8, 8);
    LoadingFade fade(nullptr, &picture);
    EXPECT_FALSE(fade.createFadePanel());
    EXPECT_EQ(fade.fadePanel, nullptr);
    EXPECT_FALSE(fade.update());
}

TEST_F(FadePanel, CoversTheTargetAtHalfAlphaAndFades)
{
    ASSERT_NE(view->userInterface, nullptr);
    surface1d<unsigned char> picture(32, 16);
    for (int i = 0; i < 32 * 16; i++)
        picture.pixels[i] = 200;
    LoadingFade fade(view, &picture);
    ASSERT_TRUE(fade.createFadePanel());
    ASSERT_NE(fade.fadePanel, nullptr);
    EXPECT_EQ(fade.fadePanel->getAlpha(), 127);
    EXPECT_EQ(fade.fadePanel->fadeState, UserInterface::Widget::fadeOutState);
    const D3DSURFACE_DESC desc = fade.fadePanel->ownShader.textures[0].getLevelDesc(0);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);

    beginFrame(0xff000000);
    view->userInterface->render(false);
    endFrame();
    const std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    // About half of grey 200 over black, in every corner and the middle.
    for (const POINT p : {POINT{0, 0}, POINT{width - 1, 0}, POINT{0, height - 1}, POINT{width - 1, height - 1},
                          POINT{width / 2, height / 2}}) {
        const uint32_t red = (pixel(pixels, p.x, p.y) >> 16) & 0xff;
        EXPECT_NEAR(static_cast<int>(red), 100, 6) << p.x << "," << p.y;
    }
    // Faded out: hidden, then deleted by update.
    fade.fadePanel->colour.a = 0;
    fade.fadePanel->fadeOut();
    fade.fadePanel->draw();
    EXPECT_FALSE(fade.update());
    EXPECT_EQ(fade.fadePanel, nullptr);
}
