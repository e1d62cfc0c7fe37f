// Antialiasing: the modes this adapter reports, and the choice of a multisample type.
#include "RenderViewFixture.h"

#include "render/Antialiasing.h"
#include "render/DirectGraphics.h"

#include <gtest/gtest.h>

// Checks how a requested sample count becomes a Direct3D multisample type, first on modes filled
// in by hand and then on what query reads from the adapter. selectType takes the count by
// reference and replaces it with the quality level. A supported count gives its own type, other
// counts can fall to the non-maskable type, and the rest give none with quality 0.
TEST(AntialiasingSelect, ChoosesSupportedCountNonMaskableLevelsOrNone)
{
    Antialiasing modes;
    modes.minSamples = 2;
    modes.maxSamples = 8;
    // Bit n stands for n samples. 6 lies between the minimum and the maximum but has no bit, so
    // the range alone does not decide.
    modes.supportedCounts = (1u << 2) | (1u << 4) | (1u << 8);
    modes.nonMaskable = 1;
    // With three levels the qualities are 0 to 2, so a request for 3 gets quality 2. 6 is more
    // than the levels hold.
    modes.nonMaskableLevels = 3;
    struct Case {
        DWORD samples;
        D3DMULTISAMPLE_TYPE type;
        DWORD quality;
    };
    const Case cases[] = {
        {2, D3DMULTISAMPLE_2_SAMPLES, 0},
        {8, D3DMULTISAMPLE_8_SAMPLES, 0},
        // Not supported itself: the non-maskable level count takes it.
        {3, D3DMULTISAMPLE_NONMASKABLE, 2},
        // Inside the range but not supported by the card.
        {6, D3DMULTISAMPLE_NONE, 0},
        {16, D3DMULTISAMPLE_NONE, 0},
        {0, D3DMULTISAMPLE_NONE, 0},
        {1, D3DMULTISAMPLE_NONE, 0},
    };
    for (const Case& c : cases) {
        // selectType overwrites its argument, so it gets a copy and the case keeps the count for
        // the messages.
        DWORD samples = c.samples;
        EXPECT_EQ(modes.selectType(samples), c.type) << c.samples;
        EXPECT_EQ(samples, c.quality) << c.samples;
    }
}

TEST(AntialiasingSelect, NothingQueriedGivesNoMultisampling)
{
    Antialiasing modes;
    EXPECT_FALSE(modes.isAvailable());
    // Zero levels never select the non-maskable type, even for a count of 0.
    modes.nonMaskable = 1;
    DWORD samples = 0;
    EXPECT_EQ(modes.selectType(samples), D3DMULTISAMPLE_NONE);
    EXPECT_TRUE(modes.isAvailable());
}

class AntialiasingAdapter : public RenderViewFixture
{
};

TEST_F(AntialiasingAdapter, QueryMatchesTheAdapterAndSelectsWhatItSupports)
{
    IDirect3D9* direct3D = DirectGraphics::instance().direct3D;
    ASSERT_NE(direct3D, nullptr);
    Antialiasing modes;
    // A stale value that query has to replace, even on an adapter without multisampling.
    modes.maxSamples = 99;
    modes.query(false);
    D3DFORMAT backBuffer = D3D::getDevice()->chooseBackBufferFormat(false);
    D3DFORMAT depth = D3D::getDevice()->chooseDepthFormat();
    int expectedMax = 0;
    for (int count = 2; count <= 16; ++count) {
        // The Direct3D types for 2 to 16 samples have the count as their value, so the cast is
        // enough.
        D3DMULTISAMPLE_TYPE type = static_cast<D3DMULTISAMPLE_TYPE>(count);
        // Colour and depth buffers used together need the same multisample type, so a count is
        // accepted only if both formats support it.
        if (SUCCEEDED(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, backBuffer, TRUE, type, nullptr)) &&
            SUCCEEDED(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, depth, TRUE, type, nullptr)))
            expectedMax = count;
    }
    EXPECT_EQ(modes.maxSamples, expectedMax);
    EXPECT_EQ(modes.minSamples, expectedMax ? 2 : 0);
    DWORD levels = 0;
    bool nonMaskable =
        SUCCEEDED(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, backBuffer, TRUE, D3DMULTISAMPLE_NONMASKABLE,
                                                       nullptr)) &&
        SUCCEEDED(direct3D->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, depth, TRUE, D3DMULTISAMPLE_NONMASKABLE,
                                                       &levels));
    // levels is filled by the depth format's check, which runs only if the back buffer's check
    // succeeds. It is therefore compared only when both did.
    EXPECT_EQ(modes.nonMaskable != 0, nonMaskable);
    if (nonMaskable) {
        EXPECT_EQ(modes.nonMaskableLevels, levels);
    }
    if (!modes.isAvailable())
        GTEST_SKIP() << "this adapter offers no multisampling";
    if (modes.maxSamples) {
        DWORD samples = static_cast<DWORD>(modes.maxSamples);
        // The largest count has to select its own type with quality 0, not the non-maskable one.
        EXPECT_EQ(modes.selectType(samples), static_cast<D3DMULTISAMPLE_TYPE>(modes.maxSamples));
        EXPECT_EQ(samples, 0u);
    }
}
