// Small helpers of the desk programs: picture aspect, absolute paths, colour sums, box tests,
// box face planes, rotation scaling, ANSI text, and the float colour surfaces' bilinear
// sample and area-averaging shrink.
#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/FileSystem.h"
#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/String.h"
#include "core/Surface.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

TEST(DeskHelpers, FitAspectScalesTheLongerSideDown)
{
    struct Case {
        float ratio;
        float x, y;
    };
    const Case cases[] = {{2.0f, 0.5f, 1.0f}, {0.5f, 1.0f, 0.5f}, {1.0f, 1.0f, 1.0f}, {4.0f, 0.25f, 1.0f}};
    for (const Case& c : cases) {
        const vec2d scale = fitAspect(c.ratio);
        EXPECT_FLOAT_EQ(scale.x, c.x) << c.ratio;
        EXPECT_FLOAT_EQ(scale.y, c.y) << c.ratio;
    }
}

TEST(DeskHelpers, AbsolutePathNeedsDriveColonAndBackslash)
{
    struct Case {
        const wchar_t* path;
        bool absolute;
    };
    const Case cases[] = {
        {L"C:\\Pictures", true}, {L"d:\\", true},           {L"C:", false},  {L"C:Pictures", false},
        {L"Pictures\\a.bmp", false}, {L"C:/Pictures", false}, {L"", false}, {L"\\\\server\\share", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileSystem::isAbsolutePath(String(c.path)), c.absolute) << std::wstring(c.path).size();
}

TEST(DeskHelpers, ColourSumSaturatesEachChannel)
{
    Color a, b;
    a.setRGBA(200, 100, 50, 255);
    b.setRGBA(100, 100, 100, 10);
    // setRGBA keeps memory order blue, green, red, alpha.
    EXPECT_EQ(a.toARGB(), 0xFFC86432u);
    const Color sum = a.addSaturated(b);
    EXPECT_EQ(sum.r, 255);
    EXPECT_EQ(sum.g, 200);
    EXPECT_EQ(sum.b, 150);
    EXPECT_EQ(sum.a, 255);
    EXPECT_EQ(Color().addSaturated(b), b);
}

TEST(DeskHelpers, BoxesOverlapWhenTheyTouchAndNotWhenApart)
{
    bbox3d box;
    box.min.set(0, 0, 0);
    box.max.set(1, 1, 1);
    struct Case {
        vec3d min, max;
        bool overlap;
    };
    const Case cases[] = {
        {vec3d(1, 0, 0), vec3d(2, 1, 1), true},          // shares the +x face
        {vec3d(1, 1, 1), vec3d(2, 2, 2), true},          // shares one corner
        {vec3d(0.5f, 0.5f, 0.5f), vec3d(3, 3, 3), true}, // crosses
        {vec3d(-1, -1, -1), vec3d(2, 2, 2), true},       // contains
        {vec3d(1.01f, 0, 0), vec3d(2, 1, 1), false},     // apart on x only
        {vec3d(0, 0, -2), vec3d(1, 1, -0.01f), false},   // apart on z only
    };
    for (const Case& c : cases) {
        bbox3d other;
        other.min = c.min;
        other.max = c.max;
        EXPECT_EQ(box.overlaps(other), c.overlap) << c.min.x << " " << c.min.z;
        EXPECT_EQ(other.overlaps(box), c.overlap);
    }
    box.clear();
    EXPECT_EQ(box.min.x, 0.0f);
    EXPECT_EQ(box.max.y, 0.0f);
    EXPECT_EQ(box.center.z, 0.0f);
}

TEST(DeskHelpers, FacePlanesOfATurnedBoxPointOutOrIn)
{
    OrientedBox box;
    box.center.set(10, 20, 30);
    // Turned a quarter about z: axis 1 along y, axis 2 along -x.
    box.axis1.set(0, 1, 0);
    box.axis2.set(-1, 0, 0);
    box.axis3.set(0, 0, 1);
    box.half1 = 1;
    box.half2 = 2;
    box.half3 = 3;
    const vec3d outward[6] = {vec3d(0, 1, 0), vec3d(0, -1, 0), vec3d(-1, 0, 0),
                              vec3d(1, 0, 0), vec3d(0, 0, 1),  vec3d(0, 0, -1)};
    const float halves[6] = {1, 1, 2, 2, 3, 3};
    for (int face = 0; face < 6; ++face) {
        for (int reversed = 0; reversed < 2; ++reversed) {
            const plane3d p = box.getFacePlane(face, reversed != 0);
            const float s = reversed ? -1.0f : 1.0f;
            EXPECT_FLOAT_EQ(p.normal.x, s * outward[face].x) << face << reversed;
            EXPECT_FLOAT_EQ(p.normal.y, s * outward[face].y) << face << reversed;
            EXPECT_FLOAT_EQ(p.normal.z, s * outward[face].z) << face << reversed;
            // The plane lies on the face: the centre is half an extent behind it.
            EXPECT_NEAR(p.distanceTo(box.center), -s * halves[face], 1e-4f) << face << reversed;
            EXPECT_NEAR(p.distance, vec3d::dot(p.normal, p.point), 1e-4f);
        }
    }
    const plane3d none = box.getFacePlane(6, false);
    EXPECT_EQ(none.normal.y, 1.0f);
    EXPECT_EQ(none.distance, 0.0f);
}

TEST(DeskHelpers, ScaleRotationLeavesPositionAndFourthColumn)
{
    matrix3d m;
    m.set(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    m.scaleRotation(2.0f);
    const float expected[16] = {2, 4, 6, 4, 10, 12, 14, 8, 18, 20, 22, 12, 13, 14, 15, 16};
    const float* values = &m.m11;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(values[i], expected[i]) << i;
}

TEST(DeskHelpers, AnsiTextGoesThroughTheCodePage)
{
    if (GetACP() != 1252)
        GTEST_SKIP() << "the system code page is " << GetACP() << ", not 1252";
    // Bytes 0x80..0x9F of code page 1252 (Python's cp1252 codec; its five undefined bytes
    // stand for themselves as Windows maps them); 0xA0..0xFF are Latin-1.
    const wchar_t low[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                             0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    char bytes[129];
    for (int i = 0; i < 128; ++i)
        bytes[i] = static_cast<char>(0x80 + i);
    bytes[128] = 0;
    const String text = String::fromAnsi(bytes, -1);
    ASSERT_EQ(text.getLength(), 128);
    for (int i = 0; i < 128; ++i) {
        const wchar_t expected = i < 32 ? low[i] : static_cast<wchar_t>(0x80 + i);
        EXPECT_EQ(text.getText()[i], expected) << "byte " << std::hex << 0x80 + i;
    }
    // A given length stops early, the zero included in nothing.
    EXPECT_EQ(String::fromAnsi("abc\x80xyz", 4).getLength(), 4);
    EXPECT_EQ(String::fromAnsi("abc\x80xyz", 4).getText()[3], 0x20AC);
    EXPECT_EQ(String::fromAnsi(nullptr, -1).getLength(), 0);
}

TEST(DeskHelpers, LongAnsiTextIsConvertedWhole)
{
    // Longer than the 8,192 characters a shared buffer would hold.
    std::string bytes(9000, 'a');
    for (size_t i = 0; i < bytes.size(); i += 97)
        bytes[i] = '\xE9';
    bytes[8999] = 'z';
    const String text = String::fromAnsi(bytes.c_str(), -1);
    ASSERT_EQ(text.getLength(), 9000);
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(text.getText()[i], static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]))) << i;
    EXPECT_EQ(text.getText()[9000], 0);
}

namespace {

ColorValue24 grey(float value)
{
    ColorValue24 c;
    c.r = value;
    c.g = value * 2.0f;
    c.b = -value;
    return c;
}

// Red holds the value; green twice it and blue its negative, to catch a channel mix-up.
void expectGrey(const ColorValue24& c, float value, const std::string& where)
{
    EXPECT_NEAR(c.r, value, 1e-4f) << where;
    EXPECT_NEAR(c.g, 2.0f * value, 1e-4f) << where;
    EXPECT_NEAR(c.b, -value, 1e-4f) << where;
}

} // namespace

TEST(FloatSurface, BilinearSampleWrapsOrClampsTheFarNeighbours)
{
    // 2 x 2: (0,0) 0, (1,0) 10, (0,1) 20, (1,1) 30.
    surface2d<ColorValue24> s(2, 2);
    s.pixel(0, 0) = grey(0);
    s.pixel(1, 0) = grey(10);
    s.pixel(0, 1) = grey(20);
    s.pixel(1, 1) = grey(30);
    struct Case {
        float u, v;
        int wrap;
        float value;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0, 0.0f},    {0.25f, 0.0f, 0, 5.0f},    {0.0f, 0.25f, 0, 10.0f},  {0.25f, 0.25f, 0, 15.0f},
        // Past the middle the right neighbour is the last column again (clamped) ...
        {0.75f, 0.0f, 0, 10.0f},  {0.75f, 0.75f, 0, 30.0f},
        // ... or the first one (wrapped): half of 10 and half of 0.
        {0.75f, 0.0f, 1, 5.0f},   {0.0f, 0.75f, 1, 10.0f},   {0.75f, 0.75f, 1, 15.0f},
        // The far edge itself reads the last texel, or wraps round to the first.
        {1.0f, 1.0f, 0, 30.0f},   {1.0f, 0.0f, 1, 0.0f},
    };
    for (const Case& c : cases) {
        s.u = c.u;
        s.v = c.v;
        s.wrap = c.wrap;
        expectGrey(s.sampleBilinear(), c.value,
                   "u " + std::to_string(c.u) + " v " + std::to_string(c.v) + " wrap " + std::to_string(c.wrap));
    }
}

TEST(FloatSurface, ShrinkFourByFourGivesTheMeansOfTheTwoByTwoBlocks)
{
    surface2d<ColorValue24> source(4, 4);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            source.pixel(x, y) = grey(static_cast<float>(x + 4 * y));
    surface2d<ColorValue24> target(2, 2);
    surface2d<ColorValue24>* current = &source;
    EXPECT_EQ(surface2d<ColorValue24>::shrinkTo(current, target), 1);
    // Through one intermediate, two wide and four high.
    ASSERT_NE(current, &source);
    std::unique_ptr<surface2d<ColorValue24>> intermediate(current);
    EXPECT_EQ(intermediate->width, 2);
    EXPECT_EQ(intermediate->height, 4);
    expectGrey(target.pixel(0, 0), (0 + 1 + 4 + 5) / 4.0f, "top left");
    expectGrey(target.pixel(1, 0), (2 + 3 + 6 + 7) / 4.0f, "top right");
    expectGrey(target.pixel(0, 1), (8 + 9 + 12 + 13) / 4.0f, "bottom left");
    expectGrey(target.pixel(1, 1), (10 + 11 + 14 + 15) / 4.0f, "bottom right");
}

TEST(FloatSurface, ShrinkByAThirdSharesBoundaryPixels)
{
    // Three pixels into two: the middle one goes half to each side.
    surface2d<ColorValue24> source(3, 1);
    source.pixel(0, 0) = grey(3);
    source.pixel(1, 0) = grey(6);
    source.pixel(2, 0) = grey(9);
    surface2d<ColorValue24> target(2, 1);
    surface2d<ColorValue24>* current = &source;
    EXPECT_EQ(surface2d<ColorValue24>::shrinkTo(current, target), 1);
    EXPECT_EQ(current, &source);
    expectGrey(target.pixel(0, 0), (3 * 2.0f / 3.0f + 6 * 1.0f / 3.0f), "left");
    expectGrey(target.pixel(1, 0), (6 * 1.0f / 3.0f + 9 * 2.0f / 3.0f), "right");
}

TEST(FloatSurface, ShrinkToTheSameSizeCopiesAndEnlargingIsLeftToTheCaller)
{
    surface2d<ColorValue24> source(2, 2);
    source.pixel(1, 1) = grey(7);
    surface2d<ColorValue24> same(2, 2);
    surface2d<ColorValue24>* current = &source;
    EXPECT_EQ(surface2d<ColorValue24>::shrinkTo(current, same), 1);
    expectGrey(same.pixel(1, 1), 7, "copied");

    // Lower but wider: the height is done, the width is the caller's.
    surface2d<ColorValue24> wide(4, 1);
    current = &source;
    EXPECT_EQ(surface2d<ColorValue24>::shrinkTo(current, wide), 0);
    ASSERT_NE(current, &source);
    std::unique_ptr<surface2d<ColorValue24>> low(current);
    EXPECT_EQ(low->width, 2);
    EXPECT_EQ(low->height, 1);
    expectGrey(low->pixel(1, 0), 3.5f, "averaged column");

    // Taller and wider: nothing to shrink.
    surface2d<ColorValue24> large(4, 4);
    current = &source;
    EXPECT_EQ(surface2d<ColorValue24>::shrinkTo(current, large), 0);
    EXPECT_EQ(current, &source);
}

TEST(FloatSurface, CopyFromFlipsRowsWhenAsked)
{
    surface2d<ColorValue24> source(2, 3);
    for (int y = 0; y < 3; ++y)
        source.pixel(1, y) = grey(static_cast<float>(y));
    surface2d<ColorValue24> copy;
    copy.copyFrom(source, true);
    ASSERT_EQ(copy.width, 2);
    ASSERT_EQ(copy.height, 3);
    for (int y = 0; y < 3; ++y)
        expectGrey(copy.pixel(1, y), static_cast<float>(2 - y), "row " + std::to_string(y));
    surface2d<ColorValue24> empty;
    copy.copyFrom(empty, false);
    EXPECT_EQ(copy.width, 2);
}

TEST(FloatSurface, ByteAndFloatCopiesKeepChannelsAndClampOnTheWayBack)
{
    surface2d<Color24> bytes(2, 1);
    bytes.pixel(0, 0) = Color24(10, 200, 255);
    bytes.pixel(1, 0) = Color24(0, 1, 2);
    surface2d<ColorValue24> floats;
    ASSERT_TRUE(bytes.toColorValue24(floats));
    ASSERT_EQ(2, floats.width);
    ASSERT_EQ(1, floats.height);
    EXPECT_FLOAT_EQ(10.0f, floats.pixel(0, 0).r);
    EXPECT_FLOAT_EQ(200.0f, floats.pixel(0, 0).g);
    EXPECT_FLOAT_EQ(255.0f, floats.pixel(0, 0).b);

    // Above 255 saturates, fractions truncate, below 0 stays 0.
    floats.pixel(0, 0).r = 300.0f;
    floats.pixel(0, 0).g = 99.9f;
    floats.pixel(0, 0).b = -4.0f;
    surface2d<Color24> back;
    ASSERT_TRUE(floats.toColor24(back));
    EXPECT_EQ(255, back.pixel(0, 0).r);
    EXPECT_EQ(99, back.pixel(0, 0).g);
    EXPECT_EQ(0, back.pixel(0, 0).b);
    EXPECT_EQ(2, back.pixel(1, 0).b);

    surface2d<Color24> empty;
    EXPECT_FALSE(empty.toColorValue24(floats));
}

TEST(FloatSurface, ScaleToShrinksByAveragingAndGrowsBilinearly)
{
    surface2d<ColorValue24> source(4, 2);
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 2; ++y)
            source.pixel(x, y) = grey(static_cast<float>(x + 4 * y));
    // Half as wide: pairs of columns averaged; the height stays.
    surface2d<ColorValue24> narrow;
    ASSERT_TRUE(source.scaleTo(2, 2, false, &narrow));
    ASSERT_EQ(2, narrow.width);
    ASSERT_EQ(2, narrow.height);
    expectGrey(narrow.pixel(0, 0), 0.5f, "left top");
    expectGrey(narrow.pixel(1, 1), 6.5f, "right bottom");

    // Narrower and taller: the width averaged first, then rows sampled at y x 2 / 4.
    surface2d<ColorValue24> tall;
    ASSERT_TRUE(source.scaleTo(2, 4, false, &tall));
    ASSERT_EQ(2, tall.width);
    ASSERT_EQ(4, tall.height);
    expectGrey(tall.pixel(0, 0), 0.5f, "row 0");
    expectGrey(tall.pixel(0, 1), 0.5f + 2.0f, "row 1, half way to the second row");
    // The last row clamps at the edge instead of wrapping back to the first.
    expectGrey(tall.pixel(0, 3), 4.5f, "row 3 clamped");

    // The same size copies; no output or a size of 0 is refused.
    surface2d<ColorValue24> same;
    ASSERT_TRUE(source.scaleTo(4, 2, false, &same));
    expectGrey(same.pixel(3, 1), 7.0f, "copied");
    EXPECT_FALSE(source.scaleTo(4, 2, false, nullptr));
    EXPECT_FALSE(source.scaleTo(0, 2, false, &same));
    EXPECT_FALSE(source.scaleTo(2, 2, false, &source));
}

TEST(FloatSurface, ScaleToBicubicKeepsAnEvenSurfaceEven)
{
    surface2d<ColorValue24> source(3, 3);
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            source.pixel(x, y) = grey(5.0f);
    source.wrap = 1;
    surface2d<ColorValue24> large;
    ASSERT_TRUE(source.scaleTo(7, 5, true, &large));
    for (int x = 0; x < 7; ++x)
        for (int y = 0; y < 5; ++y)
            expectGrey(large.pixel(x, y), 5.0f, "pixel " + std::to_string(x) + "," + std::to_string(y));
    // The picture's own wrap flag is left as it was.
    EXPECT_EQ(1, source.wrap);
}
