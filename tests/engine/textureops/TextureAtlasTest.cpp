// Atlas packing with the free-rectangle list, checked against the atlas's pixels.
#include "TextureOpsHelpers.h"

#include "core/Matrix.h"
#include "core/String.h"
#include "render/TextureData.h"

class TextureAtlas : public TextureTestDevice
{
};

namespace {

struct PixelRect
{
    // In texels of the atlas; the right and bottom edges, x + width and y + height, are already
    // outside.
    int x, y, width, height;
    uint32_t colour;
};

// Where a transform says the texture lies in an atlas of the given size.
PixelRect rectOf(const matrix2d& transform, int atlasWidth, int atlasHeight, uint32_t colour)
{
    // The diagonal holds the size and the third row the position, both as fractions of the atlas.
    // Adding 0.5 before the cast rounds to the nearest texel: 0.25 of 256 gives 64.5 and so 64.
    return PixelRect{int(transform.m31 * float(atlasWidth) + 0.5f), int(transform.m32 * float(atlasHeight) + 0.5f),
                     int(transform.m11 * float(atlasWidth) + 0.5f), int(transform.m22 * float(atlasHeight) + 0.5f),
                     colour};
}

} // namespace

TEST_F(TextureAtlas, GrowsSideBySideOnATieThenFillsTheFreeRectangle)
{
    StructTexture atlas, first, second;
    ASSERT_TRUE(makeTexture(atlas, 128, 128, 1, filled(128, 128, 0xFF111111)));
    ASSERT_TRUE(makeTexture(first, 64, 64, 1, filled(64, 64, 0xFF222222)));
    ASSERT_TRUE(makeTexture(second, 64, 64, 1, filled(64, 64, 0xFF333333)));
    TextureData* record = atlas.getRecord();

    matrix2d oldTransform, newTransform;
    // Growing to the right (256 x 128) or downwards (128 x 256) costs the same area; the tie goes
    // to the right.
    ASSERT_TRUE(atlas.addToAtlas(first, &oldTransform, &newTransform));
    D3DSURFACE_DESC desc = atlas.getLevelDesc(0);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 128u);
    // Growing changes the texture behind the record, but the record itself stays the same object.
    EXPECT_EQ(atlas.getRecord(), record);
    // The old content is now 128 of 256 texels wide and still the full height. The new texture
    // takes 64 of 256 by 64 of 128 and starts at 128 of 256.
    EXPECT_FLOAT_EQ(oldTransform.m11, 0.5f);
    EXPECT_FLOAT_EQ(oldTransform.m22, 1.0f);
    EXPECT_FLOAT_EQ(oldTransform.m31, 0.0f);
    EXPECT_FLOAT_EQ(newTransform.m11, 0.25f);
    EXPECT_FLOAT_EQ(newTransform.m22, 0.5f);
    EXPECT_FLOAT_EQ(newTransform.m31, 0.5f);
    EXPECT_FLOAT_EQ(newTransform.m32, 0.0f);
    EXPECT_FLOAT_EQ(newTransform.m33, 1.0f);
    std::vector<uint32_t> pixels = pixelsOf(atlas);
    // Texels are indexed as y * width + x. These are the last texel of the old content and the
    // first and last of the new square.
    EXPECT_EQ(pixels[size_t(127 * 256 + 127)], 0xFF111111u);
    EXPECT_EQ(pixels[size_t(0 * 256 + 128)], 0xFF222222u);
    EXPECT_EQ(pixels[size_t(63 * 256 + 191)], 0xFF222222u);

    matrix2d untouched;
    // 7 is a marker. The second texture fits without growth, the old coordinates stay valid, and
    // so the old transform must not be written.
    untouched.m11 = 7.0f;
    ASSERT_TRUE(atlas.addToAtlas(second, &untouched, &newTransform));
    desc = atlas.getLevelDesc(0);
    EXPECT_EQ(desc.Width, 256u);
    EXPECT_EQ(desc.Height, 128u);
    EXPECT_FLOAT_EQ(untouched.m11, 7.0f);
    const PixelRect placed = rectOf(newTransform, 256, 128, 0xFF333333);
    EXPECT_EQ(placed.width, 64);
    EXPECT_EQ(placed.height, 64);
    EXPECT_GE(placed.x, 128);
    // The right half is free except for the square from (128, 0) to (192, 64). The checks accept
    // any place there and do not depend on which free rectangle is chosen.
    EXPECT_FALSE(placed.x < 192 && placed.y < 64) << "overlaps the first texture";
    pixels = pixelsOf(atlas);
    EXPECT_EQ(pixels[size_t(placed.y * 256 + placed.x)], 0xFF333333u);
    EXPECT_EQ(pixels[size_t((placed.y + 63) * 256 + placed.x + 63)], 0xFF333333u);
    EXPECT_EQ(pixels[size_t(0 * 256 + 128)], 0xFF222222u);
}

TEST_F(TextureAtlas, ManySmallTexturesLandInDisjointPlaces)
{
    StructTexture atlas;
    ASSERT_TRUE(makeTexture(atlas, 16, 16, 1, filled(16, 16, 0xFF000001)));
    // The places are kept in texels, not as fractions: later growth changes the fractions, while
    // the old content stays on its texels.
    std::vector<PixelRect> rects{{0, 0, 16, 16, 0xFF000001}};
    // Large and small sizes alternate, so that leftovers of different shapes have to be reused
    // between growths.
    const int sizes[][2] = {{16, 16}, {8, 8}, {32, 16}, {8, 8}, {16, 32}, {8, 8}, {4, 4}, {16, 16}, {8, 8},
                            {32, 32}, {4, 4}, {8, 8}, {16, 16}, {4, 4}, {8, 8}, {16, 8}, {8, 16}, {4, 4}};
    uint32_t colour = 0xFF000001;
    for (const auto& size : sizes) {
        // Each texture gets its own colour. After 18 steps the value is 0xFF122437, so no byte
        // overflows into the next and the alpha stays 0xFF.
        colour += 0x00010203;
        StructTexture small;
        ASSERT_TRUE(makeTexture(small, size[0], size[1], 1, filled(size[0], size[1], colour)));
        const D3DSURFACE_DESC before = atlas.getLevelDesc(0);
        matrix2d oldTransform, newTransform;
        ASSERT_TRUE(atlas.addToAtlas(small, &oldTransform, &newTransform));
        const D3DSURFACE_DESC after = atlas.getLevelDesc(0);
        // The old transform is checked only after a growth, since a placing without growth leaves
        // it as it was.
        if (after.Width != before.Width || after.Height != before.Height) {
            // Old content keeps its texels; the old transform says so.
            EXPECT_FLOAT_EQ(oldTransform.m11 * float(after.Width), float(before.Width));
            EXPECT_FLOAT_EQ(oldTransform.m22 * float(after.Height), float(before.Height));
        }
        const PixelRect placed = rectOf(newTransform, int(after.Width), int(after.Height), colour);
        EXPECT_EQ(placed.width, size[0]);
        EXPECT_EQ(placed.height, size[1]);
        rects.push_back(placed);
    }
    const D3DSURFACE_DESC desc = atlas.getLevelDesc(0);
    const std::vector<uint32_t> pixels = pixelsOf(atlas);
    // The places are checked after the last insertion, so a texture that was overwritten by a
    // later one is caught as well.
    for (size_t i = 0; i < rects.size(); i++) {
        const PixelRect& r = rects[i];
        // These two stop the test because the pixel loop below would otherwise run into the next
        // row or past the end of the buffer.
        ASSERT_LE(r.x + r.width, int(desc.Width)) << i;
        ASSERT_LE(r.y + r.height, int(desc.Height)) << i;
        for (size_t j = 0; j < i; j++) {
            const PixelRect& s = rects[j];
            // Two rectangles overlap when they do so on both axes. The strict comparison lets them
            // touch: one ending at 16 and one starting at 16 are apart.
            EXPECT_FALSE(r.x < s.x + s.width && s.x < r.x + r.width && r.y < s.y + s.height && s.y < r.y + r.height)
                << "texture " << i << " overlaps texture " << j;
        }
        for (int y = r.y; y < r.y + r.height; y++)
            for (int x = r.x; x < r.x + r.width; x++)
                ASSERT_EQ(pixels[size_t(y) * desc.Width + size_t(x)], r.colour) << "texture " << i << " at " << x << "," << y;
    }
}

TEST_F(TextureAtlas, OtherFormatIsRefusedOnBothPaths)
{
    StructTexture atlas, fits, wrong;
    ASSERT_TRUE(makeTexture(atlas, 32, 32, 1, filled(32, 32, 0xFF111111)));
    ASSERT_TRUE(makeTexture(fits, 16, 16, 1, filled(16, 16, 0xFF222222)));
    // Its pixels are also 32 bits wide and only the alpha channel is missing, so the format itself
    // has to be compared and not just the pixel size.
    ASSERT_TRUE(makeTexture(wrong, 8, 8, 1, filled(8, 8, 0xFF333333), D3DFMT_X8R8G8B8));

    // Growing path: no free rectangle yet.
    EXPECT_FALSE(atlas.addToAtlas(wrong, nullptr, nullptr));
    // The refusal comes before any change: the size is the same and no free rectangle has been
    // recorded.
    EXPECT_EQ(atlas.getLevelDesc(0).Width, 32u);
    EXPECT_EQ(atlas.getRecord()->freeRects.getHead(), nullptr);

    // Placing path: the growth above left room for eight by eight.
    ASSERT_TRUE(atlas.addToAtlas(fits, nullptr, nullptr));
    // Without a free rectangle the next call would take the growing path again and the placing
    // path would go untested.
    ASSERT_NE(atlas.getRecord()->freeRects.getHead(), nullptr);
    const std::vector<uint32_t> before = pixelsOf(atlas);
    const D3DSURFACE_DESC desc = atlas.getLevelDesc(0);
    matrix2d transform;
    // A marker again: a refused texture must leave the caller's transform alone.
    transform.m11 = 5.0f;
    EXPECT_FALSE(atlas.addToAtlas(wrong, nullptr, &transform));
    EXPECT_FLOAT_EQ(transform.m11, 5.0f);
    EXPECT_EQ(atlas.getLevelDesc(0).Width, desc.Width);
    EXPECT_EQ(pixelsOf(atlas), before);
}

TEST_F(TextureAtlas, ItselfOrAnEmptyTextureIsRefused)
{
    // Three cases are refused: the atlas as its own source, an empty source and an empty atlas.
    // The first atlas must keep its size and pixels through all of them.
    StructTexture atlas, empty;
    ASSERT_TRUE(makeTexture(atlas, 16, 16, 1, filled(16, 16, 0xFF111111)));
    EXPECT_FALSE(atlas.addToAtlas(atlas, nullptr, nullptr));
    EXPECT_FALSE(atlas.addToAtlas(empty, nullptr, nullptr));
    EXPECT_FALSE(empty.addToAtlas(atlas, nullptr, nullptr));
    EXPECT_EQ(atlas.getLevelDesc(0).Width, 16u);
    EXPECT_EQ(pixelsOf(atlas), filled(16, 16, 0xFF111111));
}
