// Text on the screen: the glyphs reach the expected pixels, scale about the centre, batches per
// glyph layer, the view's frame draws the layer, and device loss and reset.
#include "UiDeviceFixture.h"

#include "render/TextWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Draws text widgets on a real Direct3D device, reads the render target back and judges the result
// by which pixels are lit. The fixture supplies a small face; a test builds a text with makeText,
// passes it through drawFrame and examines the returned pixels with litPixels or litBox. The
// view-frame test goes through the view's own render call instead. Texts use a face they do not
// own, so they have to be gone before that face is released.
typedef UserInterface::Text Text;

struct LitBox
{
    // left and top start huge and right and bottom at -1, so the first lit pixel replaces all
    // four. right and bottom are exclusive: a single pixel at x = 5 gives left 5, right 6, width
    // 1. With count 0 the edges mean nothing, so check count first.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};

class TextDrawing : public UiDeviceFixture
{
protected:
    void SetUp() override
    {
        UiDeviceFixture::SetUp();
        // GTEST_SKIP in the base SetUp returns only from that function. Without this check a face
        // would still be created on a machine that has no device.
        if (IsSkipped())
            return;
        face = UserInterface::UIFont::getShared().create(String(L"Tahoma"), 10, 400, 0, 0.0f, vec2d(), 0.3f, Color());
        ASSERT_GT(face->layerCount(), 0);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when face is still null.
        if (face)
            UserInterface::UIFont::getShared().release(face);
    }

    // Both zeros after the 1 switch off wrapping and the line limit, so the content stays on one
    // line. The caller owns the text and has to destroy it before releasing textFace.
    std::unique_ptr<Text> makeText(UserInterface::UIFont::Face* textFace, const wchar_t* content, int x, int y)
    {
        std::unique_ptr<Text> text(new Text(view, textFace, 1, 0, 0, 1.0f, 1.0f));
        text->setText(content);
        text->position = intvec2d(x, y);
        text->calc();
        text->show();
        return text;
    }

    // Draws the texts in one frame of the layer and reads the target back.
    std::vector<uint32_t> drawFrame(std::initializer_list<Text*> texts)
    {
        beginFrame();
        // The layer's begin and end calls enclose the draws and themselves lie inside the scene
        // that beginFrame opens, so the target is read only after both are closed.
        view->userInterface->beginRender();
        for (Text* t : texts)
            t->draw();
        view->userInterface->endRender();
        endFrame();
        return readTarget();
    }

    static LitBox litBox(const std::vector<uint32_t>& pixels)
    {
        LitBox box;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (pixel(pixels, x, y)) {
                    box.left = std::min(box.left, x);
                    box.right = std::max(box.right, x + 1);
                    box.top = std::min(box.top, y);
                    box.bottom = std::max(box.bottom, y + 1);
                    ++box.count;
                }
        return box;
    }

    // Sums the widths of single characters, the way the layout adds advances, so kerning between
    // pairs plays no part. The font height is negative to ask for character height: 10 points at
    // 96 dpi is 10 * 96 / 72, rounded to 13 pixels.
    static int gdiWidth(const wchar_t* text)
    {
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = CreateFontW(-MulDiv(10, 96, 72), 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                 OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH, L"Tahoma");
        HGDIOBJ old = SelectObject(dc, font);
        int sum = 0;
        for (const wchar_t* c = text; *c; ++c) {
            SIZE extent = {0, 0};
            GetTextExtentPoint32W(dc, c, 1, &extent);
            sum += extent.cx;
        }
        // GDI objects must not be deleted while selected, so the old font goes back first.
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        return sum;
    }

    UserInterface::UIFont::Face* face = nullptr;
};

TEST_F(TextDrawing, GlyphsLightTheLaidOutAreaAndNothingElse)
{
    std::unique_ptr<Text> text = makeText(face, L"Hello", 20, 30);
    // The area is one pixel wider than the sum of the advances.
    EXPECT_FLOAT_EQ(text->getWidth(), float(gdiWidth(L"Hello") + 1));
    std::vector<uint32_t> pixels = drawFrame({text.get()});
    ASSERT_FALSE(pixels.empty());
    const int left = int(text->area.min.x), top = int(text->area.min.y);
    const int right = int(text->area.max.x), bottom = int(text->area.max.y);
    const int all = litPixels(pixels, 0, 0, width, height);
    EXPECT_GT(all, 30);
    // The rectangle around the area is compared with the count for the whole target, so a single
    // stray pixel outside it fails the test. The margin of one or two pixels leaves room for soft
    // glyph edges.
    EXPECT_EQ(litPixels(pixels, left - 1, top - 2, right + 2, bottom + 2), all) << "every lit pixel is on the text";
    const int middle = (left + right) / 2;
    EXPECT_GT(litPixels(pixels, left, top, middle, bottom), 10) << "'He'";
    EXPECT_GT(litPixels(pixels, middle, top, right, bottom), 10) << "'llo'";
}

TEST_F(TextDrawing, TextColourAndAlphaComeFromTheWidgetColour)
{
    std::unique_ptr<Text> text = makeText(face, L"HHHH", 20, 30);
    text->colour = Color::ColorARGB(255, 255, 0, 0);
    std::vector<uint32_t> pixels = drawFrame({text.get()});
    LitBox box = litBox(pixels);
    ASSERT_GT(box.count, 0);
    // The mask keeps green and blue. Dark pixels inside the box pass too, which is why the count
    // is checked beforehand.
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x)
            EXPECT_EQ(pixel(pixels, x, y) & 0x00ffff, 0u) << "red only at " << x << "," << y;

    // Only the colour changes and calc is not called again, so the draw has to pick up the
    // widget's current colour.
    text->colour = Color::ColorARGB(0, 255, 255, 255);
    pixels = drawFrame({text.get()});
    EXPECT_EQ(litPixels(pixels, 0, 0, width, height), 0) << "alpha 0 draws nothing";
}

TEST_F(TextDrawing, ScaleTwoDoublesTheTextAboutTheAreaCentre)
{
    std::unique_ptr<Text> text = makeText(face, L"HH", 100, 50);
    LitBox normal = litBox(drawFrame({text.get()}));
    text->scale = 2.0f;
    LitBox doubled = litBox(drawFrame({text.get()}));
    ASSERT_GT(normal.count, 0);
    const int normalWidth = normal.right - normal.left, doubledWidth = doubled.right - doubled.left;
    // Filtering can light or lose a pixel at either edge, hence the tolerance.
    EXPECT_NEAR(doubledWidth, 2 * normalWidth, 3);
    EXPECT_NEAR(doubled.bottom - doubled.top, 2 * (normal.bottom - normal.top), 3);
    // left + right is twice the centre, which avoids halves: 100 to 120 and 90 to 130 both give
    // 220. A tolerance of 4 therefore allows the centre to move by 2 pixels.
    EXPECT_NEAR(doubled.left + doubled.right, normal.left + normal.right, 4) << "same horizontal centre";
    EXPECT_NEAR(doubled.top + doubled.bottom, normal.top + normal.bottom, 4) << "same vertical centre";
}

TEST_F(TextDrawing, GlyphsFromTwoLayersEachDrawWithTheirOwnTexture)
{
    // At size 40 the printable ASCII glyphs do not fit in one layer. '#' comes early in that range
    // and '~' last, so the two land in different layers, which the asserts below confirm.
    UserInterface::UIFont::Face* large =
        UserInterface::UIFont::getShared().create(String(L"Tahoma"), 40, 400, 0, 0.0f, vec2d(), 0.3f, Color());
    int layerA = -1, layerTilde = -1, advanceA = 0;
    large->lookup(L'#', &advanceA, &layerA);
    large->lookup(L'~', nullptr, &layerTilde);
    ASSERT_EQ(layerA, 0);
    ASSERT_GT(layerTilde, 0);

    std::unique_ptr<Text> both = makeText(large, L"#~", 10, 20);
    std::vector<uint32_t> together = drawFrame({both.get()});
    // Placed where '~' stands in the pair, after the advance of '#', so both frames should match
    // there pixel for pixel.
    std::unique_ptr<Text> alone = makeText(large, L"~", 10 + advanceA, 20);
    std::vector<uint32_t> separate = drawFrame({alone.get()});
    ASSERT_FALSE(together.empty());
    int compared = 0, lit = 0;
    // Starts one column past the join, because cells are wider than their advance and the '#' may
    // reach over it.
    for (int y = 0; y < height; ++y)
        for (int x = 10 + advanceA + 1; x < width; ++x) {
            EXPECT_EQ(pixel(together, x, y), pixel(separate, x, y)) << x << "," << y;
            // Two black frames would also be equal; this count shows that there was a glyph to
            // compare.
            lit += pixel(separate, x, y) != 0;
            ++compared;
        }
    EXPECT_GT(lit, 10);
    EXPECT_GT(litPixels(together, 10, 0, 10 + advanceA, height), 50) << "the '#' of layer 0";
    // The texts use this face, so they go first.
    both.reset();
    alone.reset();
    UserInterface::UIFont::getShared().release(large);
}

TEST_F(TextDrawing, TheViewFrameDrawsTheLayerOnlyWithItsUiSwitch)
{
    std::unique_ptr<Text> text = makeText(face, L"Frame", 20, 30);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    // No draw call is made on the text here: being shown in the view has to be enough for the
    // frame to find it. The second argument is the switch under test.
    view->render(0, false, false, 0, 0, false, false, false, false);
    const int without = litPixels(readTarget(), 0, 0, width, height);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    view->render(0, true, false, 0, 0, false, false, false, false);
    const int with = litPixels(readTarget(), 0, 0, width, height);
    EXPECT_EQ(without, 0);
    EXPECT_GT(with, 30);
    // Removes the text drawn just before, so that the zero below is the work of the filter
    // argument, now 1.
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    view->render(0, true, false, 1, 0, false, false, false, false);
    EXPECT_EQ(litPixels(readTarget(), 0, 0, width, height), 0) << "the filter keeps only texts in the scene";
}

TEST_F(TextDrawing, DrawsAgainAfterDeviceLossWithoutAddingGlyphs)
{
    std::unique_ptr<Text> text = makeText(face, L"Reset", 20, 30);
    const int before = litPixels(drawFrame({text.get()}), 0, 0, width, height);
    const int glyphs = face->getLayer(0)->count;
    // The device itself stays as it is; the two static calls stand for the steps around a reset.
    // The text is not laid out again in between, so its layout and the face's glyph entries have
    // to survive.
    UserInterface::UIFont::releaseDeviceObjects();
    EXPECT_EQ(litPixels(drawFrame({text.get()}), 0, 0, width, height), 0) << "no buffers, no text";
    UserInterface::UIFont::restoreDeviceObjects();
    EXPECT_EQ(litPixels(drawFrame({text.get()}), 0, 0, width, height), before);
    EXPECT_EQ(face->getLayer(0)->count, glyphs);
}

TEST_F(TextDrawing, FixedAdvanceTextSpacesGlyphsEvenly)
{
    UserInterface::UIFont::Face* clock = UserInterface::UIFont::getShared().create(
        String(L"Tahoma"), 12, 400, UserInterface::UIFont::Face::flagFixed, 18.0f, vec2d(), 0.3f, Color());
    std::unique_ptr<Text> text = makeText(clock, L"1111", 20, 30);
    std::vector<uint32_t> pixels = drawFrame({text.get()});
    // Each '1' is lit in its own 18-pixel column and the pattern repeats.
    std::vector<int> columns;
    // With a fixed advance of 18 the columns start at x = 20, 38, 56 and 74. Equal counts mean
    // that the glyph sits at the same place in its column.
    for (int k = 0; k < 4; ++k)
        columns.push_back(litPixels(pixels, 20 + 18 * k, 0, 20 + 18 * (k + 1), height));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(columns[k], columns[0]) << k;
    // Four empty columns would be equal as well.
    EXPECT_GT(columns[0], 5);
    text.reset();
    UserInterface::UIFont::getShared().release(clock);
}

} // namespace
