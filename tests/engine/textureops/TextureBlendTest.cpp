// One texture drawn over another with its alpha, the mean colour of a texture and resizing a
// texture in place, checked on the locked texels.
#include "TextureOpsHelpers.h"

#include "core/String.h"
#include "render/TextureData.h"

// Checks blending, averaging and resizing by filling small textures with chosen values, running
// one operation and comparing the texels read back. The expected values pin the integer
// arithmetic, so a change of rounding shows up as an exact mismatch. The blend tests keep target
// and overlay in separate handles and look at the target afterwards. The resize tests also compare
// texture pointers, which tells a replaced texture from an untouched one.
class TextureBlend : public TextureTestDevice
{
};

namespace {

uint32_t argb(int a, int r, int g, int b)
{
    // Nothing is masked here, so each argument has to lie in 0..255; a larger value would spill
    // into the channel above it.
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// A texture of the size and level count with every level filled with one value.
bool makeFilled(StructTexture& texture, int width, int height, UINT levels, uint32_t value)
{
    // The shared helper writes level 0 only, so the loop below has to fill the remaining levels
    // before a test can rely on them.
    if (!makeTexture(texture, width, height, levels, filled(width, height, value)))
        return false;
    // The count comes from the texture and not from the argument, because 0 as the argument asks
    // Direct3D for a full chain.
    for (UINT level = 1; level < texture.getD3DTexture()->GetLevelCount(); level++)
        texture.fill(Color::fromARGB(value), level, true);
    return true;
}

// A 1 x 1 texture (create refuses sizes below 2) holding the value.
bool makeSingleTexel(StructTexture& texture, uint32_t value)
{
    // The record is built by hand to get round the size limit in create. Until it is handed to
    // attachNew, a failing step has to destroy it here.
    TextureData* record = TextureData::createRegistered();
    if (!record)
        return false;
    if (FAILED(TextureTestDevice::device->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &record->texture,
                                                         nullptr))) {
        TextureData::destroy(record);
        return false;
    }
    D3DLOCKED_RECT locked;
    if (FAILED(record->texture->LockRect(0, &locked, nullptr, 0))) {
        TextureData::destroy(record);
        return false;
    }
    // One texel of 32 bits is the whole level, so the row pitch plays no part.
    memcpy(locked.pBits, &value, 4);
    record->texture->UnlockRect(0);
    return texture.attachNew(record, String(L"single"));
}

} // namespace

TEST_F(TextureBlend, ChannelsMixByTheOverlayAlphaShiftedByEight)
{
    // An alpha of -1 means none is given, and the overlay's own alpha is then used for the alpha
    // channel as well.
    struct Case {
        uint32_t target, overlay;
        int alpha;
        uint32_t expected;
    };
    // With s as the overlay alpha, each channel is (overlay x s + target x (255 - s)) >> 8. The
    // weights add up to 255 while the shift divides by 256, which is why equal inputs come out one
    // lower: 100 over 100 gives 25500 >> 8 = 99.
    const Case cases[] = {
        // Opaque white over black: 255 x 255 >> 8 gives 254, not 255; the alpha follows s x s.
        {argb(0, 0, 0, 0), argb(255, 255, 255, 255), -1, argb(254, 254, 254, 254)},
        // A given alpha takes the place of s in the alpha channel only.
        {argb(0, 0, 0, 0), argb(255, 255, 255, 255), 200, argb(199, 254, 254, 254)},
        // Half transparent: (200 x 128 + 100 x 127) >> 8 = 149 and so on.
        {argb(255, 100, 100, 100), argb(128, 200, 0, 100), -1, argb((128 * 128 + 255 * 127) >> 8, 149, 49, 99)},
        // A clear overlay texel keeps the target, less one step of the shift.
        {argb(255, 100, 50, 10), argb(0, 200, 200, 200), -1, argb(254, 99, 49, 9)},
    };
    for (const Case& c : cases) {
        StructTexture target, overlay;
        ASSERT_TRUE(makeTexture(target, 2, 2, 1, filled(2, 2, c.target)));
        ASSERT_TRUE(makeTexture(overlay, 2, 2, 1, filled(2, 2, c.overlay), D3DFMT_A8R8G8B8, L"overlay"));
        // Both textures are 2 x 2, so no texels are to spare and the position of 0, 0 covers the
        // whole target.
        StructTexture::blend(target, overlay, c.alpha, false, 0.0f, 0.0f);
        EXPECT_EQ(pixelsOf(target), filled(2, 2, c.expected)) << std::hex << c.target << " " << c.overlay;
    }
}

TEST_F(TextureBlend, PositionPlacesTheOverlayAndTruncatesTheOffset)
{
    const uint32_t black = argb(255, 0, 0, 0), white = argb(255, 255, 255, 255);
    struct Case {
        int width;
        float fx, fy;
        int x0, y0;
    };
    // The offset is the spare size times the fraction, cut to an integer. The target is always 6
    // high under a 4 high overlay, so fy = 0.5 gives 2 x 0.5 = 1 in the last case.
    const Case cases[] = {
        {6, 0.5f, 0.0f, 1, 0}, // two texels to spare: one on each side
        {7, 0.5f, 0.0f, 1, 0}, // three to spare: 1.5 truncated
        {6, 1.0f, 1.0f, 2, 2}, // the right and bottom edges
        {7, 0.0f, 0.5f, 0, 1},
    };
    for (const Case& c : cases) {
        StructTexture target, overlay;
        ASSERT_TRUE(makeTexture(target, c.width, 6, 1, filled(c.width, 6, black)));
        ASSERT_TRUE(makeTexture(overlay, 4, 4, 1, filled(4, 4, white), D3DFMT_A8R8G8B8, L"overlay"));
        StructTexture::blend(target, overlay, -1, false, c.fx, c.fy);
        const std::vector<uint32_t> pixels = pixelsOf(target);
        for (int y = 0; y < 6; y++) {
            for (int x = 0; x < c.width; x++) {
                // The covered area is half open: offset 1 with 4 texels covers columns 1 to 4.
                const bool covered = x >= c.x0 && x < c.x0 + 4 && y >= c.y0 && y < c.y0 + 4;
                // Texels outside the overlay must stay exactly black with alpha 255. Had they gone
                // through the blend with a clear overlay, the shift would have left their alpha at
                // 254.
                EXPECT_EQ(pixels[size_t(y * c.width + x)], covered ? argb(254, 254, 254, 254) : black)
                    << "width " << c.width << " fx " << c.fx << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(TextureBlend, EveryTargetLevelTakesTheOverlaysLevel)
{
    const uint32_t black = argb(255, 0, 0, 0), white = argb(255, 255, 255, 255);
    StructTexture target, overlay;
    ASSERT_TRUE(makeFilled(target, 4, 4, 2, black));
    ASSERT_TRUE(makeFilled(overlay, 2, 2, 2, white));
    // The offset is worked out afresh for each level: (4 - 2) x 1.0 = 2 on level 0 and (2 - 1) x
    // 1.0 = 1 on level 1.
    StructTexture::blend(target, overlay, -1, false, 1.0f, 1.0f);
    const std::vector<uint32_t> level0 = pixelsOf(target, 0), level1 = pixelsOf(target, 1);
    EXPECT_EQ(level0[0], black);
    EXPECT_EQ(level0[15], argb(254, 254, 254, 254));
    // Level 1 is 2 x 2 under a 1 x 1 overlay texel at the bottom right.
    EXPECT_EQ(level1, (std::vector<uint32_t>{black, black, black, argb(254, 254, 254, 254)}));
}

TEST_F(TextureBlend, OverlaysThatDoNotFitOrDifferInSizeLeaveTheTarget)
{
    const uint32_t black = argb(255, 0, 0, 0), white = argb(255, 255, 255, 255);
    struct Case {
        const char* what;
        int targetSize, targetLevels, overlaySize, overlayLevels;
        bool sameSize;
    };
    // The second overlay would fit on level 0 but has no partner for the target's levels 1 and 2,
    // so nothing at all is written. The third would fit too and is turned down only because the
    // same size is asked for.
    const Case cases[] = {
        {"larger overlay", 2, 1, 4, 1, false},
        {"fewer overlay levels", 4, 3, 2, 1, false},
        {"same size asked, sizes differ", 4, 1, 2, 1, true},
    };
    for (const Case& c : cases) {
        StructTexture target, overlay;
        ASSERT_TRUE(makeFilled(target, c.targetSize, c.targetSize, UINT(c.targetLevels), black));
        ASSERT_TRUE(makeFilled(overlay, c.overlaySize, c.overlaySize, UINT(c.overlayLevels), white));
        StructTexture::blend(target, overlay, -1, c.sameSize, 0.0f, 0.0f);
        EXPECT_EQ(pixelsOf(target), filled(c.targetSize, c.targetSize, black)) << c.what;
    }
    StructTexture target, empty;
    ASSERT_TRUE(makeFilled(target, 2, 2, 1, black));
    // An empty handle on either side makes the call do nothing; as the target it also stays empty.
    StructTexture::blend(target, empty, -1, false, 0.0f, 0.0f);
    StructTexture::blend(empty, target, -1, false, 0.0f, 0.0f);
    EXPECT_EQ(pixelsOf(target), filled(2, 2, black));
    EXPECT_TRUE(empty.isEmpty());
}

TEST_F(TextureBlend, AverageIsTheTruncatedMeanOfLevelZero)
{
    StructTexture single;
    ASSERT_TRUE(makeSingleTexel(single, argb(255, 30, 20, 10)));
    EXPECT_EQ(StructTexture::average(single).toARGB(), argb(255, 30, 20, 10));

    // 0 and 255 side by side: 127.5 truncated; 1, 2, 3, 4 in red: 2.5 truncated.
    StructTexture pair;
    // Alpha and blue alternate between 0 and 255, red sums to 10 over four texels, and green is
    // constant, so each channel shows its own mean.
    ASSERT_TRUE(makeTexture(pair, 2, 2, 1,
                            {argb(0, 1, 255, 0), argb(255, 2, 255, 255), argb(0, 3, 255, 0), argb(255, 4, 255, 255)}));
    EXPECT_EQ(StructTexture::average(pair).toARGB(), argb(127, 2, 255, 127));

    StructTexture empty;
    // Without texels there is no mean, and the result is zero in all four channels, alpha
    // included.
    EXPECT_EQ(StructTexture::average(empty).toARGB(), 0u);
}

TEST_F(TextureBlend, ResizeSamplesTheOldImageAndKeepsOneLevel)
{
    const uint32_t a = argb(255, 10, 0, 0), b = argb(255, 0, 20, 0), c = argb(255, 0, 0, 30), d = argb(128, 40, 40, 40);
    StructTexture texture;
    ASSERT_TRUE(makeTexture(texture, 2, 2, 1, {a, b, c, d}));
    StructTexture shared;
    // The second handle joins the record before the resize, so the check further down can tell a
    // texture swapped inside the record from a new record.
    shared.assign(texture);

    StructTexture::resize(texture, 4, 4);
    const D3DSURFACE_DESC desc = texture.getLevelDesc(0);
    EXPECT_EQ(desc.Width, 4u);
    EXPECT_EQ(desc.Height, 4u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(texture.getD3DTexture()->GetLevelCount(), 1u);
    // Every handle on the record sees the new texture.
    EXPECT_EQ(shared.getD3DTexture(), texture.getD3DTexture());
    // Even texels sit exactly on old texels.
    const std::vector<uint32_t> pixels = pixelsOf(texture);
    // Doubling the size maps new texel (x, y) to old (x / 2, y / 2). Index 10 is (2, 2) in a row
    // of 4 and so reads old (1, 1), which is d. Odd texels fall between old ones and are not
    // checked.
    EXPECT_EQ(pixels[0], a);
    EXPECT_EQ(pixels[2], b);
    EXPECT_EQ(pixels[8], c);
    EXPECT_EQ(pixels[10], d);
}

TEST_F(TextureBlend, ResizeKeepsAMipChainAndDoesNothingForTheSameSize)
{
    StructTexture texture;
    // Zero levels ask for the full chain, here 8, 4, 2 and 1, of which the helper writes level 0
    // only.
    ASSERT_TRUE(makeTexture(texture, 8, 8, 0, filled(8, 8, argb(255, 90, 90, 90))));
    IDirect3DTexture9* before = texture.getD3DTexture();
    StructTexture::resize(texture, 8, 8);
    EXPECT_EQ(texture.getD3DTexture(), before);

    StructTexture::resize(texture, 16, 4);
    EXPECT_NE(texture.getD3DTexture(), before);
    // The chain is counted for the new size by its longer edge: 16, 8, 4, 2, 1.
    EXPECT_EQ(texture.getD3DTexture()->GetLevelCount(), 5u) << "full chain of 16 x 4";
    EXPECT_EQ(pixelsOf(texture, 0), filled(16, 4, argb(255, 90, 90, 90)));
    // Level 2 of 16 x 4 is 4 x 1. One flat colour survives any resampling, so a wrong value here
    // means the level was not filled after the resize.
    EXPECT_EQ(pixelsOf(texture, 2), filled(4, 1, argb(255, 90, 90, 90)));

    IDirect3DTexture9* now = texture.getD3DTexture();
    // A zero edge is refused, and the handle keeps the texture it had.
    StructTexture::resize(texture, 0, 4);
    EXPECT_EQ(texture.getD3DTexture(), now);
    StructTexture empty;
    StructTexture::resize(empty, 4, 4);
    EXPECT_TRUE(empty.isEmpty());
}
