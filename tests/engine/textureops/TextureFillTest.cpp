// Fills, masks, border alpha, multiplication, bleeding and generation, read back from the texture.
#include "TextureOpsHelpers.h"

#include "core/Color.h"

// Runs the operations that rewrite texels in place and compares the whole level, or chosen texels
// of it, with values worked out by hand. Levels start from known contents, because several
// operations keep part of the old texel, such as its alpha. Where an operation works on the whole
// chain, the lower levels are given known contents first. The second fixture covers bleeding,
// where colour spreads from opaque texels into transparent neighbours and a record is treated only
// once.
class TextureFill : public TextureTestDevice
{
};

TEST_F(TextureFill, WholeLevelKeepsAlphaUnlessAllChannels)
{
    StructTexture texture;
    ASSERT_TRUE(makeTexture(texture, 4, 4, 1, filled(4, 4, 0x40102030)));
    // The last argument decides about alpha: false leaves the stored 0x40 and ignores the 0x99 of
    // the colour, true writes all four bytes.
    texture.fill(Color::ColorARGB(0x99, 1, 2, 3), 0, false);
    EXPECT_EQ(pixelsOf(texture), filled(4, 4, 0x40010203));
    texture.fill(Color::ColorARGB(0x99, 1, 2, 3), 0, true);
    EXPECT_EQ(pixelsOf(texture), filled(4, 4, 0x99010203));
}

TEST_F(TextureFill, RectanglesClampAndDefault)
{
    struct Case {
        int firstRow, lastRow, firstColumn, lastColumn;
        int rowFrom, rowTo, columnFrom, columnTo; // expected filled area, inclusive
    };
    // -1 as a first value means 0 and as a last value the end of the level. A first value stops at
    // size - 2, so asking for column 3 alone fills columns 2 and 3.
    const Case cases[] = {
        {1, 2, 1, 2, 1, 2, 1, 2},
        {-1, -1, -1, 0, 0, 3, 0, 0},    // defaults to the first and last row
        {0, 0, 3, 3, 0, 0, 2, 3},       // the first column clamps to Width - 2
        {3, -1, 0, 0, 2, 3, 0, 0},      // the first row clamps to Height - 2
        {-5, 99, 2, 99, 0, 3, 2, 3},    // outside values clamp into the level
    };
    for (const Case& c : cases) {
        StructTexture texture;
        ASSERT_TRUE(makeTexture(texture, 4, 4, 1, filled(4, 4, 0xFF000000)));
        // Rows come before columns in the arguments. The two flags at the end select all channels
        // and subtraction.
        texture.fillRect(c.firstRow, c.lastRow, c.firstColumn, c.lastColumn, Color::ColorARGB(255, 9, 9, 9), 0, true,
                         false);
        const std::vector<uint32_t> pixels = pixelsOf(texture);
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++) {
                const bool inside = y >= c.rowFrom && y <= c.rowTo && x >= c.columnFrom && x <= c.columnTo;
                EXPECT_EQ(pixels[size_t(y * 4 + x)], inside ? 0xFF090909u : 0xFF000000u)
                    << "case rows " << c.firstRow << ".." << c.lastRow << " columns " << c.firstColumn << ".."
                    << c.lastColumn << " at " << x << "," << y;
            }
    }
}

TEST_F(TextureFill, SubtractFloorsEachByteAtZero)
{
    StructTexture texture;
    ASSERT_TRUE(makeTexture(texture, 2, 2, 1, filled(2, 2, 0x80402010)));
    // Four times -1 selects the whole level. Alpha is reduced too, although the all-channels flag
    // is off: 0x80 - 0x10 = 0x70. Red 0x40 - 0x50 and blue 0x10 - 0x20 would fall below zero and
    // stop there instead of wrapping.
    texture.fillRect(-1, -1, -1, -1, Color::ColorARGB(0x10, 0x50, 0x10, 0x20), 0, false, true);
    EXPECT_EQ(pixelsOf(texture), filled(2, 2, 0x70001000));
}

TEST_F(TextureFill, SixteenBitLevelTakesConvertedColour)
{
    StructTexture texture;
    // Support for this format depends on the device, so its absence skips the test instead of
    // failing it.
    if (!makeTexture(texture, 4, 4, 1, filled(4, 4, 0), D3DFMT_R5G6B5))
        GTEST_SKIP() << "no R5G6B5 textures on this device";
    texture.fill(Color::ColorARGB(0, 255, 0, 0), 0, false);
    // Full red is 31 in the five top bits: 31 << 11 = 0xF800. The format has no alpha to keep.
    EXPECT_EQ(pixelsOf(texture), filled(4, 4, 0xF800));
}

TEST_F(TextureFill, OtherLevelsAreLeftAlone)
{
    StructTexture texture;
    ASSERT_TRUE(makeTexture(texture, 4, 4, 3, filled(4, 4, 0xFF000000)));
    // Level 1 was never written, so its contents are not known in advance and can only be compared
    // with this snapshot.
    const std::vector<uint32_t> before = pixelsOf(texture, 1);
    texture.fill(Color::ColorARGB(255, 1, 1, 1), 2, true);
    EXPECT_EQ(pixelsOf(texture, 2), filled(1, 1, 0xFF010101));
    EXPECT_EQ(pixelsOf(texture, 1), before);
    EXPECT_EQ(pixelsOf(texture, 0), filled(4, 4, 0xFF000000));
}

TEST_F(TextureFill, WhiteAlphaMaskKeepsFormerRedAsAlpha)
{
    StructTexture texture;
    ASSERT_TRUE(makeTexture(texture, 2, 2, 1, {0xFF102030, 0x00FF0000, 0x7F000000, 0x12803456}));
    // The order matters: red has to be saved into alpha before the mask overwrites all colours
    // with white. The former alpha is lost, as 0x12803456 becoming 0x80803456 shows.
    texture.copyRedToAlpha();
    EXPECT_EQ(pixelsOf(texture), (std::vector<uint32_t>{0x10102030, 0xFFFF0000, 0x00000000, 0x80803456}));
    texture.makeWhiteAlphaMask();
    EXPECT_EQ(pixelsOf(texture), (std::vector<uint32_t>{0x10FFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0x80FFFFFF}));
}

TEST_F(TextureFill, BorderAlphaTouchesOnlyOuterTexelsOnEveryLevel)
{
    StructTexture texture;
    ASSERT_TRUE(makeTexture(texture, 4, 4, 2, filled(4, 4, 0xFF112233)));
    // Gives level 1 a known colour; the border call changes alpha only, so the colour has to be
    // there already.
    texture.buildMipLevels();
    texture.setBorderAlpha(0x20);
    const std::vector<uint32_t> pixels = pixelsOf(texture);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            const bool border = x == 0 || y == 0 || x == 3 || y == 3;
            EXPECT_EQ(pixels[size_t(y * 4 + x)], border ? 0x20112233u : 0xFF112233u) << x << "," << y;
        }
    // In a 2 x 2 level each texel lies on an edge, so all of them change.
    EXPECT_EQ(pixelsOf(texture, 1), filled(2, 2, 0x20112233));
}

TEST_F(TextureFill, MultiplyScalesChannelsAndLimitsAt255OnEveryLevel)
{
    StructTexture texture;
    ASSERT_TRUE(makeTexture(texture, 2, 2, 2, filled(2, 2, 0x80C86432)));
    // The helper filled level 0 only; level 1 needs the same start value to give the same product.
    texture.fill(Color::fromARGB(0x80C86432), 1, true);
    // The factors are in the order alpha, red, green, blue.
    texture.multiply(ColorValue::ColorValueARGB(0.5f, 2.0f, 1.5f, -1.0f));
    // alpha 128 * 0.5, red 200 * 2 limited, green 100 * 1.5, blue below zero limited.
    EXPECT_EQ(pixelsOf(texture), filled(2, 2, 0x40FF9600));
    EXPECT_EQ(pixelsOf(texture, 1), filled(1, 1, 0x40FF9600));
}

TEST_F(TextureFill, GeneratorSeesEveryTexelWithItsPosition)
{
    StructTexture texture;
    ASSERT_TRUE(makeTexture(texture, 4, 2, 1, filled(4, 2, 0)));
    // The callback receives the address of the texel, then column before row. Putting the width
    // into the red byte shows that the description belongs to this level: 4 becomes 0x04 in each
    // result.
    texture.generate([](uint8_t* texel, int column, int row, const D3DSURFACE_DESC& desc) {
        const uint32_t value = 0xFF000000u | uint32_t(column << 8) | uint32_t(row) | (desc.Width << 16);
        memcpy(texel, &value, 4);
    });
    const std::vector<uint32_t> pixels = pixelsOf(texture);
    for (int y = 0; y < 2; y++)
        for (int x = 0; x < 4; x++)
            EXPECT_EQ(pixels[size_t(y * 4 + x)], 0xFF040000u | uint32_t(x << 8) | uint32_t(y));
}

class TextureBleed : public TextureTestDevice
{
};

TEST_F(TextureBleed, OpaqueTexelColoursItsWrappedNeighboursOnce)
{
    StructTexture texture;
    std::vector<uint32_t> pixels = filled(48, 48, 0);
    // Column 0 is chosen so that the left neighbours lie across the edge of the texture.
    pixels[10 * 48 + 0] = 0xFF123456;
    ASSERT_TRUE(makeTexture(texture, 48, 48, 1, pixels));
    texture.bleedIntoTransparent();
    std::vector<uint32_t> after = pixelsOf(texture);
    // Column 47 wraps round to the left of column 0; the neighbours keep alpha 0.
    for (int y = 9; y <= 11; y++) {
        EXPECT_EQ(after[size_t(y * 48 + 47)], 0x00123456u) << y;
        EXPECT_EQ(after[size_t(y * 48 + 1)], 0x00123456u) << y;
    }
    EXPECT_EQ(after[size_t(9 * 48)], 0x00123456u);
    EXPECT_EQ(after[size_t(11 * 48)], 0x00123456u);
    EXPECT_EQ(after[size_t(10 * 48)], 0xFF123456u);
    // Two texels away nothing changes: a neighbour that has received colour keeps alpha 0 and does
    // not pass it on.
    EXPECT_EQ(after[size_t(12 * 48)], 0u);
    EXPECT_EQ(after[size_t(10 * 48 + 2)], 0u);

    // A second run on the same record does nothing.
    texture.fill(Color::ColorARGB(0, 0, 0, 0), 0, true);
    // After the level is cleared, a single opaque texel is set again at row 10, column 0. A bleed
    // that ran again would colour column 1, so the zero there shows that it did not.
    texture.fillRect(10, 10, 0, 0, Color::ColorARGB(255, 1, 1, 1), 0, true, false);
    texture.bleedIntoTransparent();
    EXPECT_EQ(pixelsOf(texture)[size_t(10 * 48 + 1)], 0u);
}

TEST_F(TextureBleed, TopRowWrapsToBottomAndLastVisitedWins)
{
    StructTexture texture;
    std::vector<uint32_t> pixels = filled(4, 4, 0);
    // Both sources sit in row 0, in columns 1 and 3, so column 2 is next to both, in row 0 and,
    // through the wrap, in row 3. The colours are not mixed; the later write replaces the earlier.
    pixels[0 * 4 + 1] = 0xFF0000FF;  // visited first
    pixels[0 * 4 + 3] = 0xFFFF0000;  // visited later; shares the neighbour (2, 3) below-left
    ASSERT_TRUE(makeTexture(texture, 4, 4, 1, pixels));
    texture.bleedIntoTransparent();
    const std::vector<uint32_t> after = pixelsOf(texture);
    EXPECT_EQ(after[size_t(3 * 4 + 1)], 0x000000FFu); // below the first, through the wrap
    EXPECT_EQ(after[size_t(3 * 4 + 2)], 0x00FF0000u); // shared: the later one wins
    EXPECT_EQ(after[size_t(0 * 4 + 2)], 0x00FF0000u);
}

TEST_F(TextureBleed, OnlyEightBitAlphaTexturesBleed)
{
    StructTexture texture;
    std::vector<uint32_t> pixels = filled(4, 4, 0);
    pixels[5] = 0xFF123456;
    // The same kind of pattern that bleeds in the alpha format. Here the top byte is not alpha, so
    // the texels must come back unchanged.
    ASSERT_TRUE(makeTexture(texture, 4, 4, 1, pixels, D3DFMT_X8R8G8B8));
    texture.bleedIntoTransparent();
    EXPECT_EQ(pixelsOf(texture), pixels);
}
