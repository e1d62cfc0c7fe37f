// The GPU blur: its kernel and taps, and a blurred checkerboard read back from the card.
#include "EffectReadBack.h"
#include "RenderViewFixture.h"

#include "render/DirectGraphics.h"
#include "render/GpuSmooth.h"
#include "render/RenderTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

intvec2d sizeOf(int w, int h)
{
    intvec2d s;
    s.x = w;
    s.y = h;
    return s;
}

// Widens the tap bytes to int so that they compare directly with the expected int lists.
std::vector<int> tapsOf(const GpuSmooth& smooth)
{
    return std::vector<int>(smooth.getTapBytes(), smooth.getTapBytes() + smooth.getTapCount());
}

} // namespace

TEST(GpuSmoothKernel, SigmaOnePointFiveGivesNineTapsOfTheGaussian)
{
    // The kernel and tap tests build the blur without calling setup, so they need no render
    // targets.
    GpuSmooth smooth(D3DFMT_A8R8G8B8);
    smooth.makeKernel(1.5f);
    // Radius 6 is four times sigma and gives 2 x 6 + 1 = 13 weights, with the centre at index 6.
    ASSERT_EQ(smooth.radius, 6);
    float sum = 0.0f;
    for (int i = 0; i < 13; ++i) {
        // The divisor 4.5 in the check below is 2 x sigma squared, 2 x 1.5 x 1.5.
        float x = static_cast<float>(i - 6);
        EXPECT_GT(smooth.kernel[i], 0.0f);
        sum += smooth.kernel[i];
        // Each weight relative to the centre is the unnormalised Gaussian.
        EXPECT_NEAR(smooth.kernel[i] / smooth.kernel[6], std::exp(-x * x / 4.5f), 1e-5f);
    }
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    // Index 13 is the first slot behind the 13 weights and must stay zero.
    EXPECT_EQ(smooth.kernel[13], 0.0f);

    uint8_t bytes[GpuSmooth::kMaxWeights];
    int taps = GpuSmooth::makeTaps(smooth.kernel, 13, bytes);
    // The centre weight is about 0.266, and 0.266 x 255 rounds to 68. Five steps out the weight is
    // about 0.001, or 0.26 of a byte, so the two outer weights on each side drop out and 9 of 13
    // remain. The bytes sum to 254, not 255, which the brightness checks in the cube tests depend
    // on.
    EXPECT_EQ(std::vector<int>(bytes, bytes + taps), (std::vector<int>{2, 9, 28, 54, 68, 54, 28, 9, 2}));
}

TEST(GpuSmoothKernel, TapsKeepOnlyNonZeroBytesOrOneFullTap)
{
    struct Case {
        std::vector<float> weights;
        std::vector<int> taps;
    };
    // In the first case 0.998 x 255 = 254.49 rounds down to 254, while 0.001 x 255 = 0.255 rounds
    // to 0 and is dropped. In the second even the largest weight gives 0.48; the single 255 keeps
    // the picture from turning black.
    const Case cases[] = {
        // Every weight but the centre rounds to 0.
        {{0.001f, 0.998f, 0.001f}, {254}},
        // Nothing survives: one full tap.
        {{0.001f, 0.0019f, 0.001f}, {255}},
        // Exactly half a byte stays down, above half goes up.
        {{0.5f / 255.0f, 0.51f / 255.0f, 1.0f}, {1, 255}},
    };
    for (const Case& c : cases) {
        uint8_t bytes[GpuSmooth::kMaxWeights];
        int taps = GpuSmooth::makeTaps(c.weights.data(), static_cast<int>(c.weights.size()), bytes);
        EXPECT_EQ(std::vector<int>(bytes, bytes + taps), c.taps);
    }
}

TEST(GpuSmoothKernel, TinySigmaLeavesTheKernelAlone)
{
    GpuSmooth smooth(D3DFMT_A8R8G8B8);
    // NaN is in the list because every ordered comparison with it is false, so a plain check for
    // sigma at or below zero would let it through. All three values must give the one-weight
    // kernel that passes the picture unchanged.
    for (float sigma : {0.0f, -2.0f, std::nanf("")}) {
        smooth.makeKernel(sigma);
        EXPECT_EQ(smooth.radius, 0);
        EXPECT_EQ(smooth.kernel[0], 1.0f);
        EXPECT_EQ(smooth.kernel[1], 0.0f);
    }
    // Radius 1: the side weights come to byte 0, the centre stays.
    smooth.makeKernel(0.2f);
    EXPECT_EQ(smooth.radius, 1);
    // At sigma 0.2 a side weight is about exp(-12.5), or 0.000004, far below half a byte.
    uint8_t bytes[GpuSmooth::kMaxWeights];
    EXPECT_EQ(GpuSmooth::makeTaps(smooth.kernel, 3, bytes), 1);
    EXPECT_EQ(bytes[0], 255);
}

// A sigma of 500 must give exactly the kernel of kMaxSigma. Radius 127 means 2 x 127 + 1 = 255
// weights at indices 0 to 254, which is why index 255 is still expected to be zero.
TEST(GpuSmoothKernel, LargeSigmaIsClampedSoTheWeightsFit)
{
    GpuSmooth clamped(D3DFMT_A8R8G8B8);
    clamped.makeKernel(500.0f);
    GpuSmooth largest(D3DFMT_A8R8G8B8);
    largest.makeKernel(GpuSmooth::kMaxSigma);
    ASSERT_EQ(clamped.radius, 127);
    float sum = 0.0f;
    for (int i = 0; i < GpuSmooth::kMaxWeights; ++i) {
        EXPECT_EQ(clamped.kernel[i], largest.kernel[i]) << i;
        sum += clamped.kernel[i];
    }
    EXPECT_NEAR(sum, 1.0f, 1e-4f);
    EXPECT_EQ(clamped.kernel[255], 0.0f);
    // The members after the kernel were not overwritten.
    EXPECT_EQ(clamped.getTapCount(), 0);
}

// Adds nothing to the base fixture; it gives the tests that need a device a suite name of their
// own, apart from the plain kernel tests.
class GpuSmoothDevice : public RenderViewFixture
{
};

// 4 x 4 squares of white and black.
uint32_t checker(int x, int y)
{
    // Texel (5, 2) lies in square (1, 0), whose odd sum makes it white; (0, 0) is black. Both
    // colours are opaque.
    return ((x / 4 + y / 4) % 2) ? 0xFFFFFFFFu : 0xFF000000u;
}

// Blurs the checkerboard on the card, then repeats the same two passes on the CPU with the taps
// read from the blur, and compares the two pictures pixel by pixel.
TEST_F(GpuSmoothDevice, BlurredCheckerboardMatchesTheGaussianTaps)
{
    const int n = 32;
    StructTexture source;
    makeTexture(source, n, n, checker);
    ASSERT_FALSE(source.isEmpty());
    GpuSmooth smooth(D3DFMT_A8R8G8B8);
    smooth.setup(sizeOf(n, n), 0, 0, D3DTEXF_POINT, 1.5f, -1, -1);
    ASSERT_NE(smooth.resultTexture(), nullptr);
    ASSERT_EQ(tapsOf(smooth), (std::vector<int>{2, 9, 28, 54, 68, 54, 28, 9, 2}));

    device->BeginScene();
    smooth.apply(&source, 0, false, false, 0, *view);
    device->EndScene();
    int w = 0, h = 0;
    std::vector<Rgba> pixels = readRenderTarget(*smooth.resultTexture(), w, h);
    ASSERT_EQ(static_cast<int>(pixels.size()), n * n);

    // Separable sum of the byte weights over the clamped source.
    const std::vector<int> taps = tapsOf(smooth);
    // Repeats the border texel for taps that fall outside the picture, as clamped texture
    // addressing does.
    auto clampIndex = [n](int i) { return i < 0 ? 0 : (i >= n ? n - 1 : i); };
    std::vector<float> across(n * n);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float v = 0.0f;
            // Tap 4 is the centre of the nine, so t - 4 runs from -4 to 4.
            for (int t = 0; t < 9; ++t)
                v += taps[t] / 255.0f * ((checker(clampIndex(x + t - 4), y) & 0xFF) / 255.0f);
            across[y * n + x] = v;
        }
    int worst = 0;
    int distinct = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float v = 0.0f;
            // The second pass runs down the columns of the first pass's result, which equals one 9
            // x 9 blur because the Gaussian is separable.
            for (int t = 0; t < 9; ++t)
                v += taps[t] / 255.0f * across[clampIndex(y + t - 4) * n + x];
            int expected = static_cast<int>(v * 255.0f + 0.5f);
            const Rgba& p = pixels[y * n + x];
            int error = std::abs(p.g - expected);
            worst = error > worst ? error : worst;
            // Counts clearly grey pixels. Without this the comparison could pass on a picture that
            // is still mostly pure black and white.
            distinct += expected > 20 && expected < 235;
            // The source is grey, so a difference between the channels would mean that they were
            // mixed up or weighted differently.
            EXPECT_EQ(p.r, p.g);
            EXPECT_EQ(p.b, p.g);
        }
    // Each of the 18 weighted adds may round by one step.
    EXPECT_LE(worst, 6);
    EXPECT_GT(distinct, n * n / 2) << "the picture must really be smoothed";
}

TEST_F(GpuSmoothDevice, FloatFormatFallsBackWithoutFloatTargets)
{
    GpuSmooth smooth(D3DFMT_A16B16G16R16F);
    smooth.setup(sizeOf(16, 16), 0, 0, D3DTEXF_POINT, 1.5f, -1, -1);
    // The expectation follows the card's own capability, so the test holds on either kind. Both
    // the stored format and that of the created texture are compared, since they could disagree.
    D3DFORMAT expected = DirectGraphics::instance().floatTargets ? D3DFMT_A16B16G16R16F : D3DFMT_A8R8G8B8;
    EXPECT_EQ(smooth.format, expected);
    ASSERT_NE(smooth.resultTexture(), nullptr);
    EXPECT_EQ(smooth.resultTexture()->getLevelDesc(0).Format, expected);
}

// Two setups of different sizes must leave two targets in the list, not four, so the second has to
// release the first pair. The inner scope destroys the blur before the last count is taken.
TEST_F(GpuSmoothDevice, UnsharedTargetsLeaveTheListWithTheBlur)
{
    int before = *RenderTexture::getList().getCountRef();
    {
        GpuSmooth smooth(D3DFMT_A8R8G8B8);
        smooth.setup(sizeOf(16, 16), 0, 0, D3DTEXF_POINT, 1.5f, -1, -1);
        smooth.setup(sizeOf(32, 32), 0, 0, D3DTEXF_POINT, 1.5f, -1, -1);
        EXPECT_EQ(*RenderTexture::getList().getCountRef(), before + 2);
    }
    EXPECT_EQ(*RenderTexture::getList().getCountRef(), before);
}

// No setup call comes before apply here. An unchanged target depth shows that apply left no render
// target pushed on the view.
TEST_F(GpuSmoothDevice, WithoutTargetsApplyDrawsNothing)
{
    GpuSmooth smooth(D3DFMT_A8R8G8B8);
    StructTexture source;
    makeTexture(source, 8, 8, checker);
    int depth = view->getTargetDepth();
    device->BeginScene();
    smooth.apply(&source, 0, true, true, 0, *view);
    device->EndScene();
    EXPECT_EQ(view->getTargetDepth(), depth);
    EXPECT_EQ(smooth.resultTexture(), nullptr);
}

TEST_F(GpuSmoothDevice, CubeModeBlursIntoTheGivenFace)
{
    const int n = 16;
    StructTexture source;
    makeTexture(source, n, n, [](int, int) { return 0xFFFFFFFFu; });
    GpuSmooth smooth(D3DFMT_A8R8G8B8);
    // The second argument is 1 here and 0 in the flat tests; it makes the result a cube texture.
    smooth.setup(sizeOf(n, n), 1, 0, D3DTEXF_POINT, 1.5f, -1, -1);
    const StructTexture* cube = smooth.resultTexture();
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->getCubeTexture(), nullptr);
    for (int face = 0; face < 6; ++face) {
        IDirect3DSurface9* surface = nullptr;
        ASSERT_TRUE(SUCCEEDED(
            cube->getCubeTexture()->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &surface)));
        // Every face starts at zero, so a face that the blur does not touch must still read 0
        // afterwards.
        device->ColorFill(surface, nullptr, 0);
        surface->Release();
    }
    device->BeginScene();
    smooth.apply(&source, D3DCUBEMAP_FACE_POSITIVE_Z, false, false, 0, *view);
    device->EndScene();

    auto centreOf = [&](D3DCUBEMAP_FACES face) {
        IDirect3DSurface9* surface = nullptr;
        IDirect3DSurface9* copy = nullptr;
        // A failed step returns -1, which fails both checks below instead of looking like a black
        // face.
        int value = -1;
        if (SUCCEEDED(cube->getCubeTexture()->GetCubeMapSurface(face, 0, &surface)) &&
            SUCCEEDED(device->CreateOffscreenPlainSurface(n, n, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
            SUCCEEDED(device->GetRenderTargetData(surface, copy))) {
            D3DLOCKED_RECT locked;
            if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
                // The final + 1 picks green in the B, G, R, A byte order; for n = 16 this is row
                // 8, byte 33.
                value = static_cast<const uint8_t*>(locked.pBits)[(n / 2) * locked.Pitch + (n / 2) * 4 + 1];
                copy->UnlockRect();
            }
        }
        if (copy)
            copy->Release();
        if (surface)
            surface->Release();
        return value;
    };
    // White blurred by weights summing to 254/255, twice.
    EXPECT_NEAR(centreOf(D3DCUBEMAP_FACE_POSITIVE_Z), 253, 3);
    EXPECT_EQ(centreOf(D3DCUBEMAP_FACE_NEGATIVE_X), 0);
}

TEST_F(GpuSmoothDevice, CubeResultComesBackAfterADeviceReset)
{
    const int n = 16;
    StructTexture source;
    // The source is in the managed pool, so its texels survive the reset and need no refill.
    makeTexture(source, n, n, [](int, int) { return 0xFFFFFFFFu; });
    GpuSmooth smooth(D3DFMT_A8R8G8B8);
    smooth.setup(sizeOf(n, n), 1, 0, D3DTEXF_POINT, 1.5f, -1, -1);
    ASSERT_NE(smooth.resultTexture(), nullptr);
    // A reset discards the contents of default-pool render targets and the device state, so the
    // view is set up again and the result texture is fetched afresh. There is no second setup
    // call: the blur has to restore its cube by itself.
    ASSERT_TRUE(D3D::getDevice()->reset(nullptr));
    lookAlongZ(view);
    const StructTexture* cube = smooth.resultTexture();
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(cube->getCubeTexture(), nullptr);
    EXPECT_EQ(cube->getLevelDesc(0).Width, static_cast<UINT>(n));
    // The managed buffers survived: the blur still draws into the face.
    IDirect3DSurface9* face = nullptr;
    ASSERT_TRUE(SUCCEEDED(cube->getCubeTexture()->GetCubeMapSurface(D3DCUBEMAP_FACE_POSITIVE_X, 0, &face)));
    // Clearing the face first ensures that the brightness read below comes from the blur drawn
    // after the reset.
    device->ColorFill(face, nullptr, 0);
    device->BeginScene();
    smooth.apply(&source, D3DCUBEMAP_FACE_POSITIVE_X, false, false, 0, *view);
    device->EndScene();
    IDirect3DSurface9* copy = nullptr;
    int value = -1;
    if (SUCCEEDED(device->CreateOffscreenPlainSurface(n, n, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
        SUCCEEDED(device->GetRenderTargetData(face, copy))) {
        D3DLOCKED_RECT locked;
        if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
            value = static_cast<const uint8_t*>(locked.pBits)[(n / 2) * locked.Pitch + (n / 2) * 4 + 1];
            copy->UnlockRect();
        }
    }
    if (copy)
        copy->Release();
    face->Release();
    EXPECT_NEAR(value, 253, 3);
}
