// Frosted glass: the blurred view behind the interface, refreshed every n-th frame.
#include "EffectReadBack.h"
#include "RenderViewFixture.h"

#include "render/GpuSmooth.h"
#include "render/MilkGlass.h"
#include "render/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace {

// Stands in for the owner of the glass. It counts each call and draws only if a callback is set,
// so tests about refresh timing can leave draw empty.
class DrawMethod : public UserInterface::MilkGlass::Method
{
public:
    std::function<void()> draw;
    int calls = 0;
    void renderBehindGlass() override
    {
        ++calls;
        if (draw)
            draw();
    }
};

// Converting name to std::string makes the comparison one of whole text, not of pointers.
int countOf(const std::vector<std::string>& calls, const char* name)
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), std::string(name)));
}

} // namespace

class MilkGlassView : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        // A skip in the base SetUp does not stop this override by itself, so it has to return
        // before arranging the scene.
        if (IsSkipped())
            return;
        // The scene: white on the left half, black on the right.
        recorder.onRenderBegin = [] { drawQuad(-10.0f, -10.0f, 0.0f, 10.0f, 2.0f, 0xFFFFFFFFu); };
    }
};

// Checks that one update runs the scene and the owner's method once each, without the interface or
// overlay callbacks, and that both drawings end up blurred in the result.
TEST_F(MilkGlassView, BlursTheSceneWithoutInterfaceOrOverlay)
{
    UserInterface::MilkGlass glass;
    glass.create(64, 64);
    ASSERT_NE(glass.renderTexture, nullptr);
    DrawMethod method;
    // The owner's part behind the glass: a red bar at the right.
    method.draw = [] { drawQuad(0.5f, -10.0f, 10.0f, 10.0f, 2.0f, 0xFFFF0000u); };
    glass.update(*view, &method, 1);
    EXPECT_EQ(method.calls, 1);
    EXPECT_EQ(countOf(recorder.calls, "renderBegin"), 1);
    EXPECT_EQ(countOf(recorder.calls, "renderBeforeUi"), 0);
    EXPECT_EQ(countOf(recorder.calls, "renderForOverlay"), 0);

    ASSERT_NE(glass.resultTexture(), nullptr);
    // The zeros matter: a failed read may leave the size untouched, and the two asserts must pass
    // before pixels are indexed.
    int w = 0, h = 0;
    std::vector<Rgba> pixels = readRenderTarget(*glass.resultTexture(), w, h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(static_cast<int>(pixels.size()), 64 * 64);
    // Row 32 is the middle of the 64 rows; columns 4 and 60 lie near the two borders, well away
    // from the edge in the centre.
    const Rgba& left = pixels[32 * 64 + 4];
    const Rgba& right = pixels[32 * 64 + 60];
    EXPECT_NEAR(left.g, 253, 4);
    EXPECT_EQ(right.g, 0);
    EXPECT_NEAR(right.r, 253, 4);
    // The white edge in the middle is smoothed over several pixels.
    int partial = 0;
    // The bar is pure red, so green comes from the white half alone and this counts just the white
    // edge.
    for (int x = 24; x < 40; ++x)
        partial += pixels[32 * 64 + x].g > 10 && pixels[32 * 64 + x].g < 240;
    EXPECT_GE(partial, 3);
}

TEST_F(MilkGlassView, RefreshesOnEveryNthUpdate)
{
    struct Case {
        int n;
        int updates;
        int refreshes;
    };
    // Frames 0, n, 2n ...; n below 1 counts as 1.
    const Case cases[] = {{1, 3, 3}, {4, 9, 3}, {4, 4, 1}, {0, 2, 2}};
    for (const Case& c : cases) {
        // A new glass for each case starts the frame counter at 0.
        UserInterface::MilkGlass glass;
        glass.create(32, 32);
        DrawMethod method;
        for (int i = 0; i < c.updates; ++i)
            glass.update(*view, &method, c.n);
        EXPECT_EQ(method.calls, c.refreshes) << "n " << c.n << ", updates " << c.updates;
        // The counter advances on every update, including those that skip the refresh.
        EXPECT_EQ(glass.frameCounter, c.updates);
    }
}

// Without create, update must leave before it counts the frame or renders anything, so the first
// update after a later create would still be frame 0.
TEST_F(MilkGlassView, WithoutRenderTextureNothingIsRendered)
{
    UserInterface::MilkGlass glass;
    DrawMethod method;
    glass.update(*view, &method, 1);
    EXPECT_EQ(method.calls, 0);
    EXPECT_EQ(glass.frameCounter, 0);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(MilkGlassView, NewSizeReplacesTheUnsharedTexture)
{
    // The list is shared by the whole program, so the test compares with the count found at the
    // start. A texture left over from the 32 x 32 size would show up as an extra entry.
    int before = *RenderTexture::getList().getCountRef();
    {
        UserInterface::MilkGlass glass;
        glass.create(32, 32);
        glass.create(48, 40);
        ASSERT_NE(glass.renderTexture, nullptr);
        EXPECT_EQ(glass.renderTexture->width, 48);
        EXPECT_EQ(glass.renderTexture->height, 40);
        // Its own texture and the blur's two targets.
        EXPECT_EQ(*RenderTexture::getList().getCountRef(), before + 3);
    }
    EXPECT_EQ(*RenderTexture::getList().getCountRef(), before);
}
