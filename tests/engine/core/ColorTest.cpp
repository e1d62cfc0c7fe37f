// Colour types: memory layout, construction, format codes, single-pixel conversion between
// Direct3D formats and gradients.
#include "core/Color.h"
#include "core/Material.h"

#include <gtest/gtest.h>

#include <string.h>
#include <vector>

namespace
{
    // Copies the object's memory as it lies, so tests can check layout and not just member values.
    // It suits only types that may be copied with memcpy.
    template<class T> std::vector<uint8_t> bytesOf(const T& value)
    {
        std::vector<uint8_t> out(sizeof(T));
        memcpy(out.data(), &value, sizeof(T));
        return out;
    }
}

TEST(Color, BytesLieBlueGreenRedAlphaAsD3DColor)
{
    static_assert(sizeof(Color) == 4, "Color is four bytes");
    // The arguments run alpha, red, green, blue, but memory holds them in reverse. Read as a
    // little-endian word, the bytes 11 22 33 44 are 0x44332211, the same number as toARGB gives.
    const Color c = Color::ColorARGB(0x44, 0x33, 0x22, 0x11);
    EXPECT_EQ(bytesOf(c), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));
    uint32_t word;
    memcpy(&word, &c, 4);
    EXPECT_EQ(word, 0x44332211u);
    EXPECT_EQ(c.toARGB(), 0x44332211u);
    EXPECT_EQ(Color::fromARGB(0x44332211u), c);
}

TEST(Color, ArgumentsKeepTheirLowEightBits)
{
    Color c;
    EXPECT_EQ(bytesOf(c), (std::vector<uint8_t>{0, 0, 0, 0}));
    // Values out of range are cut, not limited: 256 becomes 0 and not 255, and -1 becomes 0xFF.
    // The call returns the object itself, so calls can be chained.
    Color& same = c.setARGB(0x1FF, 256, -1, 0x123);
    EXPECT_EQ(&same, &c);
    EXPECT_EQ(c.a, 0xFF);
    EXPECT_EQ(c.r, 0x00);
    EXPECT_EQ(c.g, 0xFF);
    EXPECT_EQ(c.b, 0x23);
}

TEST(Color, OtherTypesHaveTheirSizesAndOrders)
{
    // Checked when the test is compiled, so a member or padding that changes a size stops the
    // build.
    static_assert(sizeof(Color24) == 3, "Color24 is three bytes");
    static_assert(sizeof(ColorA1R5G5B5) == 2 && sizeof(ColorA4R4G4B4) == 2 && sizeof(ColorR5G6B5) == 2,
                  "packed colours are one word");
    static_assert(sizeof(ColorValue) == 16 && sizeof(ColorValue24) == 12, "float colours");

    EXPECT_EQ(bytesOf(Color24(0x30, 0x20, 0x10)), (std::vector<uint8_t>{0x10, 0x20, 0x30}));
    EXPECT_EQ(bytesOf(Color24()), (std::vector<uint8_t>{0, 0, 0}));
    EXPECT_EQ(ColorA1R5G5B5().word, 0);
    EXPECT_EQ(ColorA4R4G4B4().word, 0);
    EXPECT_EQ(ColorR5G6B5().word, 0);

    // Four different numbers show the reordering: alpha is the first argument but the last float
    // in memory.
    const ColorValue v = ColorValue::ColorValueARGB(4.0f, 1.0f, 2.0f, 3.0f);
    float floats[4];
    memcpy(floats, &v, sizeof(floats));
    EXPECT_EQ(floats[0], 1.0f);  // red first, as D3DCOLORVALUE
    EXPECT_EQ(floats[1], 2.0f);
    EXPECT_EQ(floats[2], 3.0f);
    EXPECT_EQ(floats[3], 4.0f);
}

TEST(ColorValue, FromColorDividesEachByteBy255)
{
    Color c;
    c.b = 255;
    c.g = 0;
    c.r = 128;
    c.a = 255;
    const ColorValue v = ColorValue::ColorValueFromColor(c);
    EXPECT_FLOAT_EQ(v.b, 1.0f);
    EXPECT_FLOAT_EQ(v.g, 0.0f);
    EXPECT_FLOAT_EQ(v.r, 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(v.a, 1.0f);

    const ColorValue zero;
    EXPECT_EQ(zero.r + zero.g + zero.b + zero.a, 0.0f);
}

TEST(ColorValue, ScaledMultipliesAllFourChannels)
{
    // The results are not limited to 1: blue goes from 2 to 4. Alpha is scaled like the colours.
    const ColorValue v = ColorValue::ColorValueARGB(1.0f, 0.5f, 0.25f, 2.0f).scaled(2.0f);
    EXPECT_FLOAT_EQ(v.a, 2.0f);
    EXPECT_FLOAT_EQ(v.r, 1.0f);
    EXPECT_FLOAT_EQ(v.g, 0.5f);
    EXPECT_FLOAT_EQ(v.b, 4.0f);
}

TEST(Material, FromColorsKeepsTheDirect3DOrder)
{
    const ColorValue d = ColorValue::ColorValueARGB(1, 1, 0, 0), a = ColorValue::ColorValueARGB(1, 0, 1, 0);
    const ColorValue s = ColorValue::ColorValueARGB(1, 0, 0, 1), e = ColorValue::ColorValueARGB(0.5f, 0, 0, 0);
    // Each colour has one telling channel, so a swapped pair would show. The groups of four floats
    // start at 0, 4, 8 and 12: index 5 is ambient green, 10 is specular blue, and power follows at
    // 16.
    const Material m = Material::MaterialFromColors(d, a, s, e, 8.0f);
    float floats[17];
    memcpy(floats, &m, sizeof(floats));
    EXPECT_EQ(floats[0], 1.0f);   // diffuse red
    EXPECT_EQ(floats[5], 1.0f);   // ambient green
    EXPECT_EQ(floats[10], 1.0f);  // specular blue
    EXPECT_EQ(floats[15], 0.5f);  // emissive alpha
    EXPECT_EQ(floats[16], 8.0f);  // power

    // A material built without arguments is not all zero: ambient and diffuse have light values,
    // and only the emissive alpha checked here is 0.
    const Material plain;
    EXPECT_FLOAT_EQ(plain.ambient.r, 0.6f);
    EXPECT_FLOAT_EQ(plain.ambient.a, 1.0f);
    EXPECT_FLOAT_EQ(plain.diffuse.g, 1.0f);
    EXPECT_FLOAT_EQ(plain.emissive.a, 0.0f);
}

TEST(PixelFormat, CodesAndSizesOfEveryType)
{
    EXPECT_EQ(enumFormat<unsigned char>::formatCode(), 1);
    EXPECT_EQ(enumFormat<unsigned short>::formatCode(), 2);
    EXPECT_EQ(enumFormat<float>::formatCode(), 3);
    EXPECT_EQ(enumFormat<ColorA1R5G5B5>::formatCode(), 5);
    EXPECT_EQ(enumFormat<ColorA4R4G4B4>::formatCode(), 6);
    EXPECT_EQ(enumFormat<ColorR5G6B5>::formatCode(), 7);
    EXPECT_EQ(enumFormat<Color24>::formatCode(), 8);
    EXPECT_EQ(enumFormat<Color>::formatCode(), 9);
    EXPECT_EQ(enumFormat<ColorValue24>::formatCode(), 11);
    // Types without a code of their own share 0, and ColorValue is one of them although
    // ColorValue24 has 11.
    EXPECT_EQ(enumFormat<ColorValue>::formatCode(), 0);
    EXPECT_EQ(enumFormat<int>::formatCode(), 0);

    // Indexed by format code, so the sizes agree with the types above: code 8 is Color24 with 3
    // bytes, 11 is ColorValue24 with 12. Codes 0, 10 and 12 have no size, and neither has a
    // negative code.
    const int expected[13] = {0, 1, 2, 4, 1, 2, 2, 2, 3, 4, 0, 12, 0};
    for (int code = 0; code < 13; code++)
        EXPECT_EQ(bytesPerPixel(code), expected[code]) << "code " << code;
    EXPECT_EQ(bytesPerPixel(-1), 0);
}

TEST(ConvertPixel, HandledPairsGiveHandComputedValues)
{
    struct Case {
        uint32_t pixel;
        // The destination comes before the source, in the order of convertPixel's parameters, so a
        // row reads from right to left.
        int destination, alpha, source;
        uint32_t expected;
    };
    // In the first row red 0xFF keeps 31, green 0x80 keeps 32 and blue 0x40 keeps 8: 31 << 11 | 32
    // << 5 | 8 = 0xFC08. Going back shifts the bits up without filling the low ones, so red
    // returns as 0xF8.
    const Case cases[] = {
        // R8G8B8 / X8R8G8B8 / A8R8G8B8 to R5G6B5: top 5, 6, 5 bits.
        {0x00FF8040, 23, 0, 20, 0xFC08},
        {0xAAFF8040, 23, 0, 22, 0xFC08},
        {0x12FF8040, 23, 0, 21, 0xFC08},
        // 32-bit to 32-bit: unchanged, alpha included.
        {0x12345678, 21, 0, 21, 0x12345678},
        {0x12345678, 22, 0, 21, 0x12345678},
        {0x12345678, 21, 0, 22, 0x12345678},
        // 32-bit to 1-5-5-5: the alpha's top bit.
        {0x80FF8040, 25, 0, 21, 0xFE08},
        {0x7FFF8040, 25, 0, 21, 0x7E08},
        {0x80FF8040, 24, 0, 22, 0xFE08},
        // R5G6B5 to R8G8B8: alpha 255; to 32-bit: the given alpha.
        {0xFC08, 20, 0, 23, 0xFFF88040},
        {0xFC08, 21, 0x80, 23, 0x80F88040},
        {0xFC08, 22, 0x1FF, 23, 0xFFF88040},
        // R5G6B5 to 1-5-5-5: bit 15 from the alpha's lowest bit, green loses its lowest bit.
        {0xFC08, 25, 1, 23, 0xFE08},
        {0xFC28, 24, 2, 23, 0x7E08},
        // 1-5-5-5 to 32-bit: alpha 255 or 0, channels shifted by 3.
        {0xFFFF, 21, 0, 25, 0xFFF8F8F8},
        {0x7C00, 21, 0, 24, 0x00F80000},
        {0x03E0, 22, 0, 25, 0x0000F800},
        // 1-5-5-5 to R5G6B5: green gains a zero lowest bit.
        {0x7FFF, 23, 0, 25, 0xFFDF},
        {0x03E0, 23, 0, 24, 0x07C0},
        // 4-4-4-4 to 32-bit: each nibble shifted by 4.
        {0x1234, 21, 0, 26, 0x10203040},
        {0xF00F, 22, 0, 30, 0xF00000F0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(convertPixel(c.pixel, c.destination, c.alpha, c.source), c.expected)
            << std::hex << "pixel " << c.pixel << std::dec << " from " << c.source << " to " << c.destination;
}

TEST(ConvertPixel, UnhandledPairsGiveZero)
{
    // Here each pair is source first, then destination, the reverse of the table above. A 16-bit
    // format to itself counts as unhandled too. With all bits set and alpha 255, a conversion that
    // did take place would not give 0.
    const int pairs[][2] = {{20, 21}, {20, 25}, {21, 26}, {23, 23}, {23, 26}, {25, 25}, {26, 23}, {30, 25}, {99, 21}, {21, 0}};
    for (const auto& p : pairs)
        EXPECT_EQ(convertPixel(0xFFFFFFFF, p[1], 255, p[0]), 0u) << p[0] << " to " << p[1];
}

TEST(Gradient, ColorValueBlendsNeighboursAndLimitsT)
{
    const ColorValue stops[3] = {ColorValue::ColorValueARGB(1, 0, 0, 0), ColorValue::ColorValueARGB(1, 1, 0, 0),
                                 ColorValue::ColorValueARGB(0, 1, 1, 0)};
    // Only the first two of the three stops count here, so the result lies halfway between black
    // and red.
    const ColorValue mid = gradientColorValue(2, stops, 0.5f);
    EXPECT_FLOAT_EQ(mid.r, 0.5f);
    EXPECT_FLOAT_EQ(mid.a, 1.0f);

    // Three stops make two equal sections: 0.75 * 2 = 1.5, which is halfway between the second and
    // the third stop.
    const ColorValue threeQuarters = gradientColorValue(3, stops, 0.75f);
    EXPECT_FLOAT_EQ(threeQuarters.r, 1.0f);
    EXPECT_FLOAT_EQ(threeQuarters.g, 0.5f);
    EXPECT_FLOAT_EQ(threeQuarters.a, 0.5f);

    EXPECT_FLOAT_EQ(gradientColorValue(3, stops, 2.0f).g, 1.0f);
    EXPECT_FLOAT_EQ(gradientColorValue(3, stops, 2.0f).a, 0.0f);
    EXPECT_FLOAT_EQ(gradientColorValue(3, stops, -1.0f).r, 0.0f);
    EXPECT_FLOAT_EQ(gradientColorValue(3, stops, -1.0f).a, 1.0f);
    // With a single stop there is no neighbour to blend with, so t has no effect; with none the
    // result is all zero.
    EXPECT_FLOAT_EQ(gradientColorValue(1, stops + 1, 0.3f).r, 1.0f);
    const ColorValue none = gradientColorValue(0, stops, 0.5f);
    EXPECT_EQ(none.r + none.g + none.b + none.a, 0.0f);
}

TEST(Gradient, ColorTruncatesEachChannelAfterTheBlend)
{
    const Color stops[3] = {Color::ColorARGB(0, 0, 0, 0), Color::ColorARGB(255, 255, 101, 10),
                            Color::ColorARGB(255, 0, 0, 0)};
    // Halfway gives 127.5, 50.5 and 5, and the fractions are cut off, not rounded. The next line
    // reaches the same point, since 0.25 * 2 sections is 0.5 of the first.
    EXPECT_EQ(gradientColor(2, stops, 0.5f), Color::ColorARGB(127, 127, 50, 5));
    EXPECT_EQ(gradientColor(3, stops, 0.25f), Color::ColorARGB(127, 127, 50, 5));
    // At t = 1 the position is on the last stop, which has no right-hand neighbour; the result
    // must be that stop exactly, and also for larger t.
    EXPECT_EQ(gradientColor(3, stops, 1.0f), stops[2]);
    EXPECT_EQ(gradientColor(3, stops, 5.0f), stops[2]);
    EXPECT_EQ(gradientColor(3, stops, 0.0f), stops[0]);
    EXPECT_EQ(gradientColor(1, stops + 1, 0.9f), stops[1]);
    EXPECT_EQ(gradientColor(0, stops, 0.5f), Color());
}
