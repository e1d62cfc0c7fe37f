// Software mip levels of known patterns, and copies and conversions that rebuild them.
#include "TextureOpsHelpers.h"

#include "core/String.h"
#include "render/TextureData.h"

// Checks the software mip filter on patterns small enough to work out by hand, then copying and
// conversion, which give a handle a new texture. The filter takes a centre texel and its four
// direct neighbours in equal parts, and each level is built from the one above it. The copy tests
// rely on that filter: they build the source's levels and expect the same texels in the copy.
// Record counts and texture pointers show whether a handle was really moved.
class TextureMip : public TextureTestDevice
{
};

TEST_F(TextureMip, OpaqueTwoByTwoClampsLeftAndAboveOntoCentre)
{
    StructTexture texture;
    // centre, right / below, unused
    ASSERT_TRUE(makeTexture(texture, 2, 2, 2, {0xFF64320A, 0xFFC80000, 0xFF000064, 0xFFFFFFFF}));
    texture.buildMipLevels();
    // (3 x centre + right + below) / 5 per channel; alpha from the centre.
    EXPECT_EQ(pixelsOf(texture, 1), filled(1, 1, 0xFF641E1A));
}

TEST_F(TextureMip, TransparentNeighbourContributesCentreColour)
{
    StructTexture texture;
    // Counted as they are, the two neighbours would give (3 x 100 + 255 + 0) / 5 = 111 in each
    // channel. Standing in with the centre colour they leave it at 100.
    ASSERT_TRUE(makeTexture(texture, 2, 2, 2, {0xFF646464, 0x00FFFFFF, 0x00000000, 0x00FFFFFF}));
    texture.buildMipLevels();
    EXPECT_EQ(pixelsOf(texture, 1), filled(1, 1, 0xFF646464));
}

TEST_F(TextureMip, HalvesOfRedAndBlueThroughEveryLevel)
{
    StructTexture texture;
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++)
            pixels.push_back(x < 2 ? 0xFFFF0000 : 0xFF0000FF);
    ASSERT_TRUE(makeTexture(texture, 4, 4, 3, pixels));
    texture.buildMipLevels();
    // The blue texel's left neighbour is red: red 255 / 5, blue 4 x 255 / 5.
    EXPECT_EQ(pixelsOf(texture, 1), (std::vector<uint32_t>{0xFFFF0000, 0xFF3300CC, 0xFFFF0000, 0xFF3300CC}));
    // Level 2: centre red with that texel on its right: (4 x 255 + 51) / 5 red, 204 / 5 blue.
    EXPECT_EQ(pixelsOf(texture, 2), filled(1, 1, 0xFFD60028));
}

class TextureCopy : public TextureTestDevice
{
};

TEST_F(TextureCopy, CopyMatchesSourceAndRebuildsMipLevels)
{
    StructTexture source, copy;
    std::vector<uint32_t> pixels;
    for (int i = 0; i < 16; i++)
        pixels.push_back(0xFF000000u | uint32_t(i * 0x0F0F0F));
    // Only level 0 of the source is written here, so the copy cannot get usable lower levels from
    // it and has to build its own.
    ASSERT_TRUE(makeTexture(source, 4, 4, 3, pixels));
    ASSERT_TRUE(copy.copy(source));
    ASSERT_NE(copy.getD3DTexture(), source.getD3DTexture());
    EXPECT_EQ(pixelsOf(copy), pixels);
    EXPECT_EQ(copy.getD3DTexture()->GetLevelCount(), 3u);
    const D3DSURFACE_DESC desc = copy.getLevelDesc(0);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    // Done after the copy on purpose: the source's levels are now built from the same pixels, for
    // comparison with those the copy made itself.
    source.buildMipLevels();
    EXPECT_EQ(pixelsOf(copy, 1), pixelsOf(source, 1));
    EXPECT_EQ(pixelsOf(copy, 2), pixelsOf(source, 2));
}

TEST_F(TextureCopy, CopyOfItselfKeepsThePixels)
{
    StructTexture texture;
    const std::vector<uint32_t> pixels = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C};
    ASSERT_TRUE(makeTexture(texture, 2, 2, 1, pixels));
    IDirect3DTexture9* before = texture.getD3DTexture();
    // Source and destination are one handle, so the old texture has to last until its pixels are
    // copied. The single record counted at the end shows that the old one is gone.
    ASSERT_TRUE(texture.copy(texture));
    EXPECT_NE(texture.getD3DTexture(), before);
    EXPECT_EQ(pixelsOf(texture), pixels);
    EXPECT_EQ(recordCount(), 1);
}

TEST_F(TextureCopy, EmptySourceLeavesTheHandleAsItWas)
{
    StructTexture texture, empty;
    ASSERT_TRUE(makeTexture(texture, 2, 2, 1, filled(2, 2, 0xFF00FF00)));
    IDirect3DTexture9* before = texture.getD3DTexture();
    EXPECT_FALSE(texture.copy(empty));
    EXPECT_FALSE(texture.convert(empty, D3DFMT_A8R8G8B8, -1));
    EXPECT_EQ(texture.getD3DTexture(), before);
    EXPECT_EQ(recordCount(), 1);
}

TEST_F(TextureCopy, ConvertKeepsPixelsInTheNewFormat)
{
    StructTexture source, converted;
    ASSERT_TRUE(makeTexture(source, 4, 4, 3, filled(4, 4, 0xFFF80000)));
    // A level count of -1 takes over the source's three levels; the explicit 1 further down
    // overrides them.
    ASSERT_TRUE(converted.convert(source, D3DFMT_X8R8G8B8, -1));
    const D3DSURFACE_DESC desc = converted.getLevelDesc(0);
    EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    EXPECT_EQ(converted.getD3DTexture()->GetLevelCount(), 3u);
    ASSERT_NE(converted.getRecord()->name, nullptr);
    EXPECT_STREQ(converted.getRecord()->name->getText(), L"Empty");
    const std::vector<uint32_t> pixels = pixelsOf(converted);
    ASSERT_EQ(pixels.size(), 16u);
    // The top byte has no meaning in this format, so it is masked out before comparing.
    EXPECT_EQ(pixels[5] & 0x00FFFFFFu, 0x00F80000u);

    StructTexture one;
    ASSERT_TRUE(one.convert(source, D3DFMT_A8R8G8B8, 1));
    EXPECT_EQ(one.getD3DTexture()->GetLevelCount(), 1u);
}
