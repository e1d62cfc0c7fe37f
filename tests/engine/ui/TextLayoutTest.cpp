// Text layout: wrapping, hidden breaks, the line limit with its ellipsis, alignment, the area,
// right-to-left reordering and over-long texts.
#include "render/SwapChain.h"
#include "render/TextWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Checks the numbers a text layout produces, without drawing anything. The fixture makes a
// fixed-advance face and a swap chain that serves only as the view owning the user interface, then
// layOut builds a text, runs calc and hands it to the test. Because the advance is 8 pixels,
// expected widths, break positions and offsets can be worked out by hand. The shared font system
// outlives the tests, so a test that alters it has to put it back.
typedef UserInterface::Text Text;
typedef Text::Formatting Formatting;

// Every character advances 8 pixels in this face, '.' included (ellipsis 24).
class TextLayout : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UserInterface::UIFont& fonts = UserInterface::UIFont::getShared();
        fonts.init();
        face = fonts.create(String(L"Tahoma"), 10, 400, UserInterface::UIFont::Face::flagFixed, 8.0f, vec2d(), 0.3f,
                            Color());
        ASSERT_GT(face->layerCount(), 0) << "no GDI font";
        // The text needs a view with a user interface, but layout needs no window, so the
        // remaining arguments are null.
        view.reset(new D3D::Device::SwapChain(D3D::Device::SwapChain::featureUserInterface, nullptr, nullptr, nullptr));
    }
    void TearDown() override
    {
        // The text was built from the view and the face, so it is destroyed before either of them.
        text.reset();
        view.reset();
        UserInterface::UIFont::getShared().release(face);
    }

    // A wrapWidth of 0 means no wrapping and a maxLines of 0 means no limit. The returned
    // reference is good only until the next layOut or text.reset, as the fixture's text is
    // replaced.
    Text& layOut(const std::wstring& content, int wrapWidth, int maxLines)
    {
        text.reset(new Text(view.get(), face, 1, wrapWidth, maxLines, 1.0f, 1.0f));
        text->setText(content.c_str());
        text->calc();
        return *text;
    }

    static std::vector<int> lineWidths(const Text& t)
    {
        std::vector<int> widths;
        for (int i = 0; i < t.getLineCount(); ++i)
            widths.push_back(t.getLineWidth(i));
        return widths;
    }

    // Flattens the entries to (index, kind) pairs in stored order, so a comparison also checks
    // that a skip comes before the break at the same character.
    static std::vector<std::pair<int, int>> entries(const Text& t)
    {
        std::vector<std::pair<int, int>> list;
        for (int i = 0; i < t.getFormattingCount(); ++i)
            list.push_back({t.getFormatting(i)->index, t.getFormatting(i)->kind});
        return list;
    }

    UserInterface::UIFont::Face* face = nullptr;
    std::unique_ptr<D3D::Device::SwapChain> view;
    std::unique_ptr<Text> text;
};

TEST_F(TextLayout, LinesBreaksAndEllipsis)
{
    struct Case
    {
        const wchar_t* name;
        std::wstring content;
        int wrapWidth, maxLines;
        std::vector<int> widths;
        std::vector<std::pair<int, int>> formatting;
        // Counts characters up to the end or the cut, hidden ones included: "aaaaa bbbbb" gives 11
        // although its space is not drawn.
        int drawCount;
    };
    // At 50 pixels six characters fit (48) and a seventh does not (56). In "aaaaa bbbbb" the first
    // b would be the seventh, so the line ends at the space, index 5, and is 40 wide. A cut puts
    // dots on the last three characters: cut at 5, dots at 2, 3 and 4. In "ab" the cut is at 1, so
    // the dots would fall on -2, -1 and 0 and only 0 is stored, yet the width is still that of
    // three dots, 24.
    const Case cases[] = {
        {L"two words wrap at the space, which is not drawn", L"aaaaa bbbbb", 50, 0, {40, 40},
         {{5, Formatting::skip}, {5, Formatting::lineBreak}}, 11},
        {L"a long word breaks before the first character that does not fit", L"abcdefgh", 50, 0, {48, 16},
         {{6, Formatting::lineBreak}}, 8},
        {L"carriage return and line feed give two lines, neither drawn", L"a\r\nb", 50, 0, {8, 8},
         {{1, Formatting::skip}, {2, Formatting::skip}, {2, Formatting::lineBreak}}, 4},
        {L"without wrapping a line feed stays on the line", L"a\nb c", 0, 0, {40}, {}, 5},
        {L"one line allowed: cut at the break, dots over the last three", L"aaaaa bbbbb", 50, 1, {40},
         {{2, Formatting::dot}, {3, Formatting::dot}, {4, Formatting::dot}}, 5},
        {L"one line allowed: cut inside a word", L"abcdefghij", 50, 1, {48},
         {{3, Formatting::dot}, {4, Formatting::dot}, {5, Formatting::dot}}, 6},
        {L"two lines allowed: the dots of the second reach back over its hidden break", L"aa bb cc dd", 24, 2,
         {16, 16},
         {{2, Formatting::skip}, {2, Formatting::lineBreak}, {2, Formatting::dot}, {3, Formatting::dot},
          {4, Formatting::dot}}, 5},
        {L"a cut near the start writes no dot before the text", L"ab", 10, 1, {24}, {{0, Formatting::dot}}, 1},
        {L"the limit is not reached: no dots", L"aaaaa bbbbb", 50, 3, {40, 40},
         {{5, Formatting::skip}, {5, Formatting::lineBreak}}, 11},
    };
    for (const Case& c : cases) {
        // Narrows the name character by character, which works because the names are plain ASCII.
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        Text& t = layOut(c.content, c.wrapWidth, c.maxLines);
        EXPECT_EQ(lineWidths(t), c.widths);
        EXPECT_EQ(entries(t), c.formatting);
        EXPECT_EQ(t.getDrawCount(), c.drawCount);
    }
}

TEST_F(TextLayout, AreaCoversTheWidestLineAndEveryLine)
{
    text.reset(new Text(view.get(), face, 1, 50, 0, 1.0f, 1.0f));
    text->position = intvec2d(100, 40);
    text->setText(L"aaaaa bbb");
    text->calc();
    // The area begins one pixel before the position on both axes. The wider line is 5 * 8 = 40,
    // the width 41, and so the right edge is 99 + 41 = 140.
    EXPECT_FLOAT_EQ(text->area.min.x, 99.0f);
    EXPECT_FLOAT_EQ(text->area.min.y, 39.0f);
    EXPECT_FLOAT_EQ(text->getWidth(), 41.0f);
    EXPECT_FLOAT_EQ(text->getHeight(), 2.0f * face->textHeightF + 1.0f);
    UserInterface::Widget::Rect r = text->getRect();
    EXPECT_EQ(r.left, 99);
    EXPECT_EQ(r.right, 140);
}

TEST_F(TextLayout, LineOffsetFollowsTheAlignment)
{
    Text& t = layOut(L"aaaaa bbb", 50, 0);  // lines 40 and 24 in an area 41 wide
    struct Case
    {
        int alignment, line, offset;
    };
    // Right alignment uses the full area width: 41 - 40 = 1 and 41 - 24 = 17. Centring the short
    // line gives (40 - 24) / 2 = 8, and the widest line stays at 0.
    const Case cases[] = {{Text::alignLeft, 1, 0}, {Text::alignCentre, 0, 0}, {Text::alignCentre, 1, 8},
                          {Text::alignRight, 0, 1}, {Text::alignRight, 1, 17}};
    for (const Case& c : cases) {
        // Set after calc and without a new layout, so the offset has to be worked out from the
        // current alignment when asked for.
        t.alignment = c.alignment;
        EXPECT_EQ(t.getLineOffset(c.line), c.offset) << c.alignment << " line " << c.line;
    }
    t.alignment = Text::alignCentre;
    t.setText(L"aaaaa bb");  // second line 16: (40 - 16) / 2 = 12
    t.calc();
    EXPECT_EQ(t.getLineOffset(1), 12);
    // Centring follows the widest line and not the wrap width, which would give (50 - 24) / 2 =
    // 13.
    t.setText(L"aaaa bbb");  // lines 32 and 24 in 33: (32 - 24) / 2 = 4
    t.calc();
    EXPECT_EQ(t.getLineOffset(1), 4);
}

TEST_F(TextLayout, UpdateLaysOutOnlyChangedTexts)
{
    Text& t = layOut(L"abc", 0, 0);
    EXPECT_EQ(t.changed, 0);
    // Writing straight into the storage leaves the changed mark unset, so update keeps the old
    // layout and its count of 3. Taking the buffer through getBufferForWrite sets the mark.
    wcscpy(t.characters.getData(), L"abcdef");
    t.update();
    EXPECT_EQ(t.getDrawCount(), 3) << "written without getBufferForWrite: not noticed";
    wcscpy(t.getBufferForWrite(), L"abcdef");
    t.update();
    EXPECT_EQ(t.getDrawCount(), 6);
}

TEST_F(TextLayout, RightToLeftRunsAreReorderedOnceForDisplay)
{
    const std::wstring hebrew = L"abc \x05D0\x05D1\x05D2 def";
    Text& t = layOut(hebrew, 0, 0);
    EXPECT_EQ(std::wstring(t.getText()), L"abc \x05D2\x05D1\x05D0 def");
    // Makes update lay out a text that has not changed. Reversing the Hebrew run a second time
    // would bring back the original order, which the next check would catch. The flag belongs to
    // the whole user interface and is cleared straight away.
    view->userInterface->updating = 1;
    t.update();
    view->userInterface->updating = 0;
    EXPECT_EQ(std::wstring(t.getText()), L"abc \x05D2\x05D1\x05D0 def") << "a new layout does not reorder again";
    EXPECT_EQ(t.getDrawCount(), int(hebrew.size()));
}

TEST_F(TextLayout, OverlongTextsAreCutToTheBuffer)
{
    std::wstring longText(700, L'x');
    Text& t = layOut(longText, 0, 0);
    EXPECT_EQ(t.getDrawCount(), Text::kBufferSize - 1);
    EXPECT_EQ(std::wstring(t.getText()), std::wstring(Text::kBufferSize - 1, L'x'));

    wchar_t* buffer = t.getBufferForWrite();
    // Fills the last element too, so no terminator is left and calc has to supply the end itself.
    for (int i = 0; i < Text::kBufferSize; ++i)
        buffer[i] = L'y';
    t.calc();
    EXPECT_EQ(t.getDrawCount(), Text::kBufferSize - 1) << "a buffer without terminator is cut";
}

TEST_F(TextLayout, CharactersWithoutGlyphTakeNoRoom)
{
    UserInterface::UIFont& fonts = UserInterface::UIFont::getShared();
    HDC dc = fonts.dc;
    // Without a device context the face gets no glyphs. The font system is shared, so the context
    // is put back directly after the creation.
    fonts.dc = nullptr;
    UserInterface::UIFont::Face* empty =
        fonts.create(String(L"Tahoma"), 10, 400, UserInterface::UIFont::Face::flagFixed, 8.0f, vec2d(), 0.3f, Color());
    fonts.dc = dc;
    text.reset(new Text(view.get(), empty, 1, 50, 1, 1.0f, 1.0f));
    text->setText(L"aaaaa bbbbb");
    text->calc();
    // All advances are 0, so the line never grows past 50 pixels: no break, no cut and no dots,
    // even with a limit of one line.
    EXPECT_EQ(lineWidths(*text), std::vector<int>{0});
    EXPECT_EQ(text->getFormattingCount(), 0);
    text.reset();
    fonts.release(empty);
}

} // namespace
