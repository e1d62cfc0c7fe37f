// Shared helpers: the antialiased line and fill, byte base64, format codes, axis rotation and
// Bezier weights.
#include "core/Base64.h"
#include "core/Matrix.h"
#include "core/String.h"
#include "core/Vector.h"
#include "platform/DialogBitmap.h"
#include "render/FormatCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A w x h surface of 32-bit pixels, all 0 at first.
class Surface : public Draw<Color>
{
public:
    Surface(int w, int h) : width(w), height(h), pixels(size_t(w * h)) {}
    // Counts the requests outside the surface, which get a scratch pixel.
    Color* pixelAt() override
    {
        // The base class sets x and y before it asks for a pixel. A request outside gets scratch,
        // so a stray write lands in no real pixel, and the count lets a test demand that there was
        // none.
        if (x < 0 || y < 0 || x >= width || y >= height) {
            ++outside;
            return &scratch;
        }
        return &pixels[size_t(y * width + x)];
    }
    int getWidth() override { return width; }
    int getHeight() override { return height; }
    uint32_t at(int px, int py) const
    {
        // Packs blue into the lowest byte and alpha into the highest, the reverse of colour(), so
        // 0x80FF4020 comes back unchanged. There is no range check: px and py must lie inside the
        // surface.
        const Color& c = pixels[size_t(py * width + px)];
        return uint32_t(c.b) | uint32_t(c.g) << 8 | uint32_t(c.r) << 16 | uint32_t(c.a) << 24;
    }
    int width, height;
    std::vector<Color> pixels;
    Color scratch;
    int outside = 0;
};

Color colour(uint32_t value)
{
    Color c;
    c.b = uint8_t(value);
    c.g = uint8_t(value >> 8);
    c.r = uint8_t(value >> 16);
    c.a = uint8_t(value >> 24);
    return c;
}

// All four bytes equal to b.
uint32_t grey(uint32_t b)
{
    // The product copies b into each byte: 100 (0x64) gives 0x64646464. Above 255 it would carry
    // into the next byte.
    return b * 0x01010101u;
}

} // namespace

TEST(DrawLine, FlatLineBlendsItsInnerSteps)
{
    Surface s(6, 4);
    s.line(intvec2d(0, 0), intvec2d(4, 2), colour(grey(255)));
    // The line climbs half a pixel per step, so at x = 1 it lies between rows 0 and 1 and both get
    // about half: 127 * 255 >> 8 = 126 and 128 * 255 >> 8 = 127. At x = 2 it meets row 1 exactly,
    // which gives 254 rather than 255 because of the shift. Only the two end points keep the full
    // 255.
    const struct {
        int x, y;
        uint32_t byte;
    } expected[] = {
        {0, 0, 255}, {4, 2, 255}, {1, 0, 127 * 255 >> 8}, {3, 1, 127 * 255 >> 8}, {1, 1, 128 * 255 >> 8},
        {3, 2, 128 * 255 >> 8}, {2, 1, 255 * 255 >> 8}, {2, 2, 0},
    };
    for (const auto& e : expected)
        EXPECT_EQ(grey(e.byte), s.at(e.x, e.y)) << e.x << "," << e.y;
}

TEST(DrawLine, DiagonalAdvancesEveryStep)
{
    Surface s(5, 5);
    s.fill(colour(grey(100)));
    s.line(intvec2d(3, 3), intvec2d(0, 0), colour(grey(200)));
    EXPECT_EQ(grey(200), s.at(0, 0));
    EXPECT_EQ(grey(200), s.at(3, 3));
    // The inner steps are blended even where the line meets the pixel exactly: 200 becomes 199.
    // The pixel below takes nothing from the line but goes through the same arithmetic, so the
    // background falls from 100 to 99.
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(grey(200 * 255 >> 8), s.at(i, i));
        EXPECT_EQ(grey(100 * 255 >> 8), s.at(i, i + 1));
    }
}

TEST(DrawLine, PlainLinesAndPointsKeepTheColourExactly)
{
    Surface s(4, 4);
    s.line(intvec2d(3, 1), intvec2d(0, 1), colour(0x80FF4020u));
    s.line(intvec2d(2, 3), intvec2d(2, 0), colour(0x11223344u));
    s.line(intvec2d(0, 3), intvec2d(0, 3), colour(0x55555555u));
    // Column 2 is left out because the vertical line, drawn later, overwrote the pixel where the
    // two cross.
    for (int x : {0, 1, 3})
        EXPECT_EQ(0x80FF4020u, s.at(x, 1));
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(0x11223344u, s.at(2, y));
    EXPECT_EQ(0x55555555u, s.at(0, 3));
}

TEST(DrawLine, LinesPastTheEdgesDrawOnlyTheirInsidePixels)
{
    const struct {
        intvec2d a, b;
    } cases[] = {
        {intvec2d(-5, -3), intvec2d(10, 7)}, {intvec2d(2, -10), intvec2d(2, 20)}, {intvec2d(-4, 1), intvec2d(9, 1)},
        {intvec2d(7, 0), intvec2d(-2, 6)},   {intvec2d(3, 3), intvec2d(4, 9)},    {intvec2d(100, 100), intvec2d(-100, 50)},
    };
    for (const auto& c : cases) {
        // A new surface for each line keeps the count of outside requests separate for each case.
        Surface s(4, 4);
        s.line(c.a, c.b, colour(grey(255)));
        EXPECT_EQ(0, s.outside) << c.a.x << "," << c.a.y << " to " << c.b.x << "," << c.b.y;
    }
    Surface s(4, 4);
    s.line(intvec2d(-4, 1), intvec2d(9, 1), colour(grey(9)));
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(grey(9), s.at(x, 1));
    // The line starts outside, so (0, 0) is an inner step and is blended over black: 9 * 255 >> 8
    // = 8. (2, 2) is a real end point and keeps 9.
    s.line(intvec2d(-1, -1), intvec2d(2, 2), colour(grey(9)));
    EXPECT_EQ(grey(9 * 255 >> 8), s.at(0, 0));
    EXPECT_EQ(grey(9), s.at(2, 2));
}

TEST(DrawFill, WritesEveryPixelAndNothingOnAnEmptySurface)
{
    Surface s(3, 2);
    s.fill(colour(0xDEADBEEFu));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(0xDEADBEEFu, s.at(x, y));
    Surface empty(0, 5);
    empty.fill(colour(1));
    EXPECT_TRUE(empty.pixels.empty());
}

TEST(Base64Bytes, PaddingAndAlphabets)
{
    // The bytes fb ff split into the six-bit values 62, 63 and 60. The first two are the ones
    // whose characters differ between the alphabets: + and / against - and _.
    const struct {
        std::string input;
        bool pad;
        bool urlSafe;
        std::string expected;
    } cases[] = {
        {"M", false, false, "TQ"},         {"M", true, false, "TQ=="},   {"Ma", false, false, "TWE"},
        {"Ma", true, false, "TWE="},       {"Man", true, false, "TWFu"}, {"\xfb\xff", true, false, "+/8="},
        {"\xfb\xff", false, true, "-_8"},
    };
    for (const auto& c : cases) {
        // length goes in as the number of input bytes and comes back as the number of characters,
        // which is what bounds the result here. The caller owns the array and frees it with
        // delete[].
        int length = int(c.input.size());
        char* out = base64Encode(reinterpret_cast<const unsigned char*>(c.input.data()), length, c.pad, false,
                                 c.urlSafe);
        ASSERT_TRUE(out);
        EXPECT_EQ(c.expected, std::string(out, size_t(length)));
        delete[] out;
    }
}

TEST(Base64Bytes, WideCountsUnitsAndEmptyInputGivesNothing)
{
    const unsigned char units[] = {'M', 0, 'a', 0};
    // With the wide flag the length counts two-byte units, so 2 covers all four bytes. Four bytes
    // leave one over after a full group of three, hence the two padding signs.
    int length = 2;
    char* out = base64Encode(units, length, true, true, false);
    ASSERT_TRUE(out);
    EXPECT_EQ("TQBhAA==", std::string(out, size_t(length)));
    delete[] out;

    length = 0;
    EXPECT_EQ(nullptr, base64Encode(units, length, true, false, false));
    EXPECT_EQ(0, length);
    // An empty input must leave the target string as it was, not clear it. The next call passes 3,
    // which here counts bytes: M, 0 and a fill one group exactly and give four characters.
    String kept(L"kept");
    base64EncodeString(kept, units, 0, true, false);
    EXPECT_STREQ(L"kept", kept.getText());
    base64EncodeString(kept, units, 3, false, false);
    EXPECT_STREQ(L"TQBh", kept.getText());
}

TEST(FormatCode, DirectFormatsToEngineCodes)
{
    const struct {
        D3DFORMAT format;
        int code;
    } cases[] = {
        {D3DFMT_R8G8B8, 8},   {D3DFMT_A8R8G8B8, 9}, {D3DFMT_R5G6B5, 7},   {D3DFMT_A1R5G5B5, 5},
        {D3DFMT_A4R4G4B4, 6}, {D3DFMT_X8R8G8B8, 0}, {D3DFMT_X1R5G5B5, 0}, {D3DFMT_DXT1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.code, formatCodeFromD3DFormat(c.format)) << int(c.format);
}

TEST(RotateAxes, TurnsTheAxisRowsAndKeepsThePosition)
{
    matrix3d m;
    m.set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    matrix3d turn;
    // The 7s in the last row are a decoy: a plain matrix product would add them to the position.
    // The first row (1, 2, 3) turns into (-2, 1, 3), the fourth column of the three axis rows
    // becomes 0, and the last row stays 13 to 16.
    turn.set(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 7, 7, 7, 1);
    m.rotateAxes(turn);
    const float expected[16] = {-2, 1, 3, 0, -6, 5, 7, 0, -10, 9, 11, 0, 13, 14, 15, 16};
    // Reads the matrix as 16 floats in a row, which relies on the elements lying row by row from
    // m11 without gaps.
    const float* got = &m.m11;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(expected[i], got[i]) << i;
}

TEST(BezierWeights, WeightsAndIntermediates)
{
    BezierWeights w;
    // With t = 0.25 and s = 1 - t = 0.75 the weights are s³, 3ts², 3t²s and t³, which add up to 1.
    w.set(0.25f);
    EXPECT_FLOAT_EQ(0.421875f, w.w0);
    EXPECT_FLOAT_EQ(0.421875f, w.w1);
    EXPECT_FLOAT_EQ(0.140625f, w.w2);
    EXPECT_FLOAT_EQ(0.015625f, w.w3);
    EXPECT_FLOAT_EQ(0.75f, w.s);
    EXPECT_FLOAT_EQ(0.5625f, w.s2);
    EXPECT_FLOAT_EQ(0.0625f, w.t2);
}
