// Two textures combined side by side, checked against the combined pixels.
#include "TextureOpsHelpers.h"

#include "core/Matrix.h"
#include "core/String.h"
#include "render/TextureData.h"

// Combines two textures into one wider texture and checks where the texels went, what the returned
// transforms map to, and that refused calls change nothing. Sources carry their own coordinates in
// their texels, so a misplaced texel names the place it came from. The transforms are checked by
// sending source coordinates through them and looking up the combined pixels. The remaining tests
// cover shared records, mip levels and the 4096 limit on an edge.
class TextureCombine : public TextureTestDevice
{
};

namespace {

// Every texel different: tag in the top byte, then column and row.
std::vector<uint32_t> numbered(int width, int height, uint32_t tag)
{
    // Column and row have a byte each, so sizes up to 256 keep the values distinct: tag A1 at
    // column 3, row 1 gives 0xA1000301.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            pixels.push_back(tag << 24 | uint32_t(x) << 8 | uint32_t(y));
    return pixels;
}

// The combined texel that texture coordinate (u, v) of a source reaches through the transform.
uint32_t texelAt(const std::vector<uint32_t>& pixels, int width, int height, const matrix2d& m, float u, float v)
{
    // The coordinate is a row vector multiplied from the left, so m31 and m32 hold the offset.
    // Reading the matrix the other way round would lose the shift of the right part.
    const float cu = u * m.m11 + v * m.m21 + m.m31, cv = u * m.m12 + v * m.m22 + m.m32;
    int x = int(cu * float(width)), y = int(cv * float(height));
    // A coordinate of exactly 1.0 would land one texel past the edge, so it is drawn back to the
    // last one. Negative coordinates are not handled.
    x = x >= width ? width - 1 : x;
    y = y >= height ? height - 1 : y;
    return pixels[size_t(y) * size_t(width) + size_t(x)];
}

} // namespace

TEST_F(TextureCombine, PutsBothSidesInOneTextureAndMapsEachIntoItsPart)
{
    StructTexture left, right, combined;
    ASSERT_TRUE(makeTexture(left, 4, 2, 1, numbered(4, 2, 0xA1)));
    ASSERT_TRUE(makeTexture(right, 2, 4, 1, numbered(2, 4, 0xB2)));
    matrix2d leftMap, rightMap;
    // The sources differ in both directions: the widths add up to 4 + 2 = 6, and the height is the
    // larger of 2 and 4.
    ASSERT_TRUE(combined.combineSideBySide(left, right, &leftMap, &rightMap));

    const D3DSURFACE_DESC desc = combined.getLevelDesc(0);
    EXPECT_EQ(desc.Width, 6u);
    EXPECT_EQ(desc.Height, 4u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    // The levels are 6 x 4, 3 x 2 and 1 x 1.
    EXPECT_EQ(combined.getD3DTexture()->GetLevelCount(), 3u) << "full mip chain";

    const std::vector<uint32_t> pixels = pixelsOf(combined);
    ASSERT_EQ(pixels.size(), 24u);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++) {
            // Zero stays as the expected value below the shorter left source, in columns 0 to 3 of
            // rows 2 and 3.
            uint32_t expected = 0;
            if (x < 4 && y < 2)
                expected = 0xA1000000u | uint32_t(x) << 8 | uint32_t(y);
            else if (x >= 4)
                expected = 0xB2000000u | uint32_t(x - 4) << 8 | uint32_t(y);
            EXPECT_EQ(pixels[size_t(y * 6 + x)], expected) << "texel " << x << "," << y;
        }

    // The corners of each source land on that source's corner texels.
    EXPECT_EQ(texelAt(pixels, 6, 4, leftMap, 0.0f, 0.0f), 0xA1000000u);
    // Just inside the far corner: 0.999 x 4/6 x 6 = 3.996 gives column 3, and 0.999 x 0.5 x 4 =
    // 1.998 gives row 1.
    EXPECT_EQ(texelAt(pixels, 6, 4, leftMap, 0.999f, 0.999f), 0xA1000301u);
    EXPECT_EQ(texelAt(pixels, 6, 4, rightMap, 0.0f, 0.0f), 0xB2000000u);
    EXPECT_EQ(texelAt(pixels, 6, 4, rightMap, 0.999f, 0.999f), 0xB2000103u);
    // Scale plus offset is where coordinate 1 lands, that is the far edge of the part. The left
    // part ends at 4/6, exactly where the right part starts.
    EXPECT_FLOAT_EQ(leftMap.m11 + leftMap.m31, 4.0f / 6.0f);
    EXPECT_FLOAT_EQ(leftMap.m22 + leftMap.m32, 0.5f);
    EXPECT_FLOAT_EQ(rightMap.m31, 4.0f / 6.0f);
    EXPECT_FLOAT_EQ(rightMap.m11 + rightMap.m31, 1.0f);
    EXPECT_FLOAT_EQ(rightMap.m22 + rightMap.m32, 1.0f);

    // The sources are untouched.
    EXPECT_EQ(pixelsOf(left), numbered(4, 2, 0xA1));
    EXPECT_EQ(pixelsOf(right), numbered(2, 4, 0xB2));
}

TEST_F(TextureCombine, MipLevelsAreBuiltFromTheCombinedPixels)
{
    StructTexture left, right, combined;
    ASSERT_TRUE(makeTexture(left, 4, 4, 1, filled(4, 4, 0xFF204060)));
    ASSERT_TRUE(makeTexture(right, 4, 4, 1, filled(4, 4, 0xFF608020)));
    ASSERT_TRUE(combined.combineSideBySide(left, right, nullptr, nullptr));
    const std::vector<uint32_t> level1 = pixelsOf(combined, 1);
    ASSERT_EQ(level1.size(), 8u);
    // Level 1 is 4 x 2. Texels 0 and 3 stand for the outermost columns of the combined image, away
    // from the seam between columns 3 and 4, so they show the pure source colours.
    EXPECT_EQ(level1[0], 0xFF204060u);
    EXPECT_EQ(level1[3], 0xFF608020u);
}

TEST_F(TextureCombine, OneHandleMayBeASourceAndBothSidesTheSameTexture)
{
    StructTexture own, other;
    ASSERT_TRUE(makeTexture(own, 2, 2, 1, numbered(2, 2, 0xC3)));
    other.assign(own);
    TextureData* before = own.getRecord();
    // The handle is the destination as well as both sources, so the old texels must be read before
    // it moves to the new record.
    ASSERT_TRUE(own.combineSideBySide(own, own, nullptr, nullptr));
    EXPECT_NE(own.getRecord(), before);
    const std::vector<uint32_t> pixels = pixelsOf(own);
    ASSERT_EQ(pixels.size(), 8u);
    EXPECT_EQ(pixels[0], 0xC3000000u);
    // Index 2 starts the right copy in a row of 4, and index 7 is its last texel, (1, 1) in the
    // source.
    EXPECT_EQ(pixels[2], 0xC3000000u);
    EXPECT_EQ(pixels[7], 0xC3000101u);
    // The former record lives on in its other handle.
    EXPECT_EQ(other.getRecord(), before);
    EXPECT_EQ(pixelsOf(other), numbered(2, 2, 0xC3));
}

TEST_F(TextureCombine, RefusalsLeaveTheHandleAndTransformsAlone)
{
    struct Case
    {
        const char* what;
        int leftWidth, leftHeight;
        D3DFORMAT leftFormat;
        D3DPOOL leftPool;
        int rightWidth, rightHeight;
        D3DFORMAT rightFormat;
        bool rightEmpty;
    };
    // Each row breaks one condition. The width of 4000 + 97 = 4097 is one over the limit, although
    // each source alone is within it.
    const Case cases[] = {
        {"formats differ", 4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 4, 4, D3DFMT_X8R8G8B8, false},
        {"empty source", 4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 4, 4, D3DFMT_A8R8G8B8, true},
        {"unlockable source", 4, 4, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, 4, 4, D3DFMT_A8R8G8B8, false},
        {"too wide", 4000, 2, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 97, 2, D3DFMT_A8R8G8B8, false},
        {"too tall", 2, 4097, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 2, 2, D3DFMT_A8R8G8B8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StructTexture left, right, target;
        // These are created directly and not through makeTexture, which uses the managed pool and
        // needs a lock. A texture in the default pool without dynamic usage cannot be locked.
        left.create(String(L"left"), c.leftWidth, c.leftHeight, 1, 0, c.leftFormat, c.leftPool);
        ASSERT_FALSE(left.isEmpty());
        if (!c.rightEmpty) {
            right.create(String(L"right"), c.rightWidth, c.rightHeight, 1, 0, c.rightFormat, D3DPOOL_MANAGED);
            ASSERT_FALSE(right.isEmpty());
        }
        ASSERT_TRUE(makeTexture(target, 2, 2, 1, filled(2, 2, 0xFF010203)));
        TextureData* before = target.getRecord();
        matrix2d leftMap, rightMap;
        // Marker values that no mapping into a part could produce, since its scale is at most 1;
        // finding them again proves the transforms were not written.
        leftMap.m11 = 7.0f;
        rightMap.m11 = 9.0f;
        EXPECT_FALSE(target.combineSideBySide(left, right, &leftMap, &rightMap));
        EXPECT_EQ(target.getRecord(), before);
        EXPECT_EQ(pixelsOf(target), filled(2, 2, 0xFF010203));
        EXPECT_FLOAT_EQ(leftMap.m11, 7.0f);
        EXPECT_FLOAT_EQ(rightMap.m11, 9.0f);
    }
}

TEST_F(TextureCombine, TheLargestEdgeIsAccepted)
{
    StructTexture left, right, combined;
    left.create(String(L"left"), 4000, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    // The sum 4000 + 96 reaches 4096 exactly, and this source alone brings the height to 4096, so
    // both limits are met in one call.
    right.create(String(L"right"), 96, 4096, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    ASSERT_FALSE(left.isEmpty());
    ASSERT_FALSE(right.isEmpty());
    ASSERT_TRUE(combined.combineSideBySide(left, right, nullptr, nullptr));
    EXPECT_EQ(combined.getLevelDesc(0).Width, 4096u);
    EXPECT_EQ(combined.getLevelDesc(0).Height, 4096u);
}
