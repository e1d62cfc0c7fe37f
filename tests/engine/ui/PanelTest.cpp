// Panels: the drawn rectangle, cropping, the opacity test for the mouse, following a parent,
// and the screen line.
#include "UiDeviceFixture.h"

#include "render/UserInterfacePanel.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

typedef UserInterface::Panel Panel;

TEST(PanelRectangle, AnchorCropAndHalfPixelRounding)
{
    struct Case
    {
        float width, height;
        vec2d anchor;
        float cropLeft, cropRight;
        int left, top, right, bottom;
    };
    // The left edge is the position minus anchor times size: 100 - 0.5 * 64 = 68. Cropping takes
    // its fractions off the width, so 0.25 + 0.25 leaves 32, and 0.75 + 0.5 is more than the whole
    // and gives 0, not a negative width. With 63 the edge would be 68.5 and is rounded down to 68,
    // keeping the width at 63.
    const Case cases[] = {
        {64, 32, vec2d(0.5f, 0.5f), 0, 0, 68, 84, 132, 116},
        {64, 32, vec2d(0, 0), 0, 0, 100, 100, 164, 132},
        {64, 32, vec2d(1, 1), 0, 0, 36, 68, 100, 100},
        {64, 32, vec2d(0, 0), 0.25f, 0.25f, 100, 100, 132, 132},
        {64, 32, vec2d(0, 0), 0.75f, 0.5f, 100, 100, 100, 132},
        {63, 31, vec2d(0.5f, 0.5f), 0, 0, 68, 84, 131, 115},
    };
    D3D::Device::SwapChain view(D3D::Device::SwapChain::featureUserInterface, nullptr, nullptr, nullptr);
    for (const Case& c : cases) {
        Panel panel(&view, nullptr, 1, 1.0f, 1.0f);
        panel.setSize(c.width, c.height);
        panel.anchor = c.anchor;
        panel.crop = {c.cropLeft, c.cropRight, 0.0f, 0.0f};
        panel.position = intvec2d(100, 100);
        // Draw computes the rectangle even without a device; getRect and getSize then return it.
        panel.draw();
        UserInterface::Widget::Rect r = panel.getRect();
        EXPECT_EQ(r.left, c.left) << c.width << " anchor " << c.anchor.x << " crop " << c.cropLeft;
        EXPECT_EQ(r.top, c.top);
        EXPECT_EQ(r.right, c.right);
        EXPECT_EQ(r.bottom, c.bottom);
        // The size reported is the cropped one, not the one passed to setSize.
        EXPECT_EQ(panel.getSize().x, c.right - c.left);
    }
}

TEST(PanelRectangle, FollowsItsParentsOriginAlphaAndVisibility)
{
    D3D::Device::SwapChain view(D3D::Device::SwapChain::featureUserInterface, nullptr, nullptr, nullptr);
    Panel parent(&view, nullptr, 1, 1.0f, 1.0f);
    parent.setSize(100, 100);
    parent.position = intvec2d(50, 60);
    // The parent is drawn before the child because its placed rectangle is the child's origin.
    parent.draw();
    parent.colour.a = 77;
    parent.show();
    Panel child(&view, nullptr, 2, 1.0f, 1.0f);
    child.setSize(10, 10);
    child.parent = &parent;
    child.position = intvec2d(5, 5);
    child.draw();
    UserInterface::Widget::Rect r = child.getRect();
    EXPECT_EQ(r.left, 55);
    EXPECT_EQ(r.top, 65);
    // The parent's origin is added while drawing and not stored in position; otherwise the child
    // would drift further with each frame.
    EXPECT_EQ(child.position.x, 5) << "own position kept";
    EXPECT_EQ(child.colour.a, 77);
    // The child was never shown itself; drawing took over the parent's visibility along with its
    // alpha of 77.
    EXPECT_TRUE(child.isVisible());
}

class PanelDrawing : public UiDeviceFixture
{
protected:
    // A 4 x 4 A8R8G8B8 texture: columns red, green, blue, white; texel (1, 1) fully transparent.
    void SetUp() override
    {
        UiDeviceFixture::SetUp();
        // A skip in the base class returns only from its own SetUp, so it has to be checked here
        // before the texture is made.
        if (IsSkipped())
            return;
        shader.textures[0].create(String(L"PanelTestTexture"), 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
        IDirect3DTexture9* texture = shader.textures[0].getD3DTexture();
        D3DLOCKED_RECT locked;
        ASSERT_TRUE(texture && SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0)));
        const uint32_t columns[4] = {0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff};
        for (int y = 0; y < 4; ++y) {
            // Rows are found through Pitch in bytes, because a locked row may be longer than its 4
            // texels.
            uint32_t* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < 4; ++x)
                row[x] = columns[x];
        }
        // Keeps green in its colour bits and has only the alpha at 0, so a test of the colour
        // alone would take it for a visible texel.
        reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + locked.Pitch)[1] = 0x0000ff00;
        texture->UnlockRect(0);
        // Point sampling keeps the edges between the columns sharp, so a pixel has exactly one
        // texel's colour.
        shader.filter = D3DTEXF_POINT;
    }

    // Draws one panel in a complete frame and returns the target's pixels. The layer's beginRender
    // and endRender have to lie inside beginFrame and endFrame, with the panel drawn between them.
    std::vector<uint32_t> drawFrame(Panel& panel)
    {
        beginFrame();
        view->userInterface->beginRender();
        panel.draw();
        view->userInterface->endRender();
        endFrame();
        return readTarget();
    }

    Panel::Shader shader;
};

TEST_F(PanelDrawing, SizeComesFromTheTextureAndTheTextureFillsTheRectangle)
{
    Panel panel(view, &shader, 1, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(panel.width, 4.0f);
    EXPECT_FLOAT_EQ(panel.height, 4.0f);
    panel.setSize(64, 16);
    panel.position = intvec2d(20, 20);
    panel.show();
    std::vector<uint32_t> pixels = drawFrame(panel);
    ASSERT_FALSE(pixels.empty());
    // Stretched to 64 pixels, each texture column covers 16: red from 20, green from 36, blue from
    // 52, white from 68. x = 84 is the first pixel to the right and y = 36 the first below.
    EXPECT_EQ(pixel(pixels, 27, 27), 0xff0000u);
    EXPECT_EQ(pixel(pixels, 43, 30), 0x00ff00u);
    EXPECT_EQ(pixel(pixels, 59, 30), 0x0000ffu);
    EXPECT_EQ(pixel(pixels, 75, 30), 0xffffffu);
    EXPECT_EQ(pixel(pixels, 84, 30), 0u) << "right of the panel";
    EXPECT_EQ(pixel(pixels, 30, 36), 0u) << "below the panel";
}

TEST_F(PanelDrawing, CropShowsTheMiddleOfTheTextureOverHalfTheWidth)
{
    Panel panel(view, &shader, 1, 1.0f, 1.0f);
    panel.setSize(64, 16);
    panel.crop = {0.25f, 0.25f, 0.0f, 0.0f};
    panel.position = intvec2d(20, 20);
    panel.show();
    std::vector<uint32_t> pixels = drawFrame(panel);
    // A quarter off each side removes red and white. Green and blue keep their 16 pixels each, so
    // the picture is cut and not squeezed, and it ends at 20 + 32 = 52.
    EXPECT_EQ(pixel(pixels, 27, 30), 0x00ff00u);
    EXPECT_EQ(pixel(pixels, 45, 30), 0x0000ffu);
    EXPECT_EQ(pixel(pixels, 55, 30), 0u) << "32 pixels wide";
}

TEST_F(PanelDrawing, MousePassesThroughTransparentTexelsAndOutsideTheRectangle)
{
    Panel panel(view, &shader, 1, 1.0f, 1.0f);
    panel.position = intvec2d(10, 10);
    panel.show();
    // The panel must be drawn once before the tests below, since drawing places the rectangle they
    // use.
    drawFrame(panel);
    struct Case
    {
        int x, y;
        bool opaque;
    };
    // The panel covers 4 x 4 pixels from (10, 10), so (11, 11) falls on the transparent texel.
    // (14, 14) still counts as inside because the right and lower edges are included; 15 is
    // outside.
    const Case cases[] = {{10, 10, true}, {11, 11, false}, {12, 11, true}, {14, 14, true},
                          {15, 10, false}, {9, 12, false}};
    for (const Case& c : cases) {
        // The row comes before the column in isOpaqueAt, unlike the x, y order used elsewhere in
        // this test.
        EXPECT_EQ(panel.isOpaqueAt(c.y, c.x), c.opaque) << c.x << "," << c.y;
        view->userInterface->mouse = intvec2d(c.x, c.y);
        EXPECT_EQ(panel.isMouseThrough(), !c.opaque) << c.x << "," << c.y;
    }
}

TEST_F(PanelDrawing, ScreenLineDrawsInItsColour)
{
    beginFrame();
    drawScreenLine(ScreenLine(vec2d(10.5f, 40.5f), vec2d(60.5f, 40.5f)), Color::ColorARGB(255, 0, 255, 0));
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    // The line is 50 pixels long; asking for more than 40 leaves room for how the device treats
    // its ends.
    EXPECT_GT(litPixels(pixels, 10, 39, 61, 42), 40);
    EXPECT_EQ(litPixels(pixels, 0, 0, width, 38), 0);
    EXPECT_EQ(pixel(pixels, 30, 40) & 0xff00ffu, 0u) << "green";
}

TEST_F(PanelDrawing, SetTextureTakesTheTopLevelsSizeAndNullChangesNothing)
{
    Panel panel(view, nullptr, 1, 1.0f, 1.0f);
    panel.setSize(30, 20);
    // A panel made without a shader still has one to hand out, and its texture must survive the
    // null call.
    IDirect3DTexture9* shown = panel.getShader()->textures[0].getD3DTexture();
    panel.setTexture(nullptr);
    EXPECT_FLOAT_EQ(panel.width, 30.0f);
    EXPECT_FLOAT_EQ(panel.height, 20.0f);
    EXPECT_EQ(shown, panel.getShader()->textures[0].getD3DTexture());

    StructTexture wide;
    // Level count 0 asks Direct3D for the full chain, so there are smaller levels whose size could
    // be taken by mistake.
    wide.create(String(L"PanelWideTexture"), 16, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_NE(nullptr, wide.getD3DTexture());
    panel.setTexture(&wide);
    EXPECT_FLOAT_EQ(panel.width, 16.0f) << "level 0, not a smaller level";
    EXPECT_FLOAT_EQ(panel.height, 8.0f);
    EXPECT_EQ(wide.getD3DTexture(), panel.getShader()->textures[0].getD3DTexture());
}

TEST_F(PanelDrawing, AChildDrawsAtItsPositionPlusTheParentsWithTheParentsOpacityAndVisibility)
{
    Panel parent(view, &shader, 1, 1.0f, 1.0f);
    parent.setSize(40, 40);
    parent.position = intvec2d(10, 10);
    parent.show();
    Panel child(view, &shader, 2, 1.0f, 1.0f);
    child.setParent(&parent);
    child.setSize(8, 8);
    // Placed outside the 40 x 40 parent, so that pixels at the child's position cannot come from
    // the parent.
    child.position = intvec2d(50, 0);
    child.show();
    beginFrame();
    view->userInterface->beginRender();
    parent.draw();
    child.draw();
    view->userInterface->endRender();
    endFrame();
    std::vector<uint32_t> pixels = readTarget();
    ASSERT_FALSE(pixels.empty());
    // 10 + 50 = 60 across and 10 + 0 = 10 down, so (63, 13) lies in the child, while (53, 3) would
    // be lit only if the parent's position were ignored.
    EXPECT_NE(pixel(pixels, 63, 13), 0u) << "at (60, 10)";
    EXPECT_EQ(pixel(pixels, 53, 3), 0u) << "not at its own position";

    parent.colour.a = 0;
    parent.hide();
    // The child takes the parent's alpha and visibility when it is drawn, so this call is needed
    // before the checks. It was shown itself, yet a hidden parent makes it invisible.
    child.draw();
    EXPECT_EQ(0, child.getAlpha());
    EXPECT_FALSE(child.isVisible());
}

} // namespace
