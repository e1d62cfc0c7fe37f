// The thinking effect on a real render view: its sprites, the painted disc, the fade and the
// dots' layout and colours against their formulas.
#include "RenderViewFixture.h"

#include "core/Scalar.h"
#include "core/Timer.h"
#include "render/CPUProcess.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

class CPUProcessEffect : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_NE(nullptr, view->sprites);
        savedFactor = Timer::frameFactor.load();
        Timer::frameFactor = 1.0f;
        spritesBefore = *view->sprites->getCountRef();
    }
    void TearDown() override
    {
        if (view)
            Timer::frameFactor = savedFactor;
        RenderViewFixture::TearDown();
    }

    // Fades in until the fade is 1 (two steps of 1 from -1).
    static void fadeInFully(CPUProcess& effect)
    {
        effect.setFading(true);
        effect.advance(1.0f);
        effect.advance(1.0f);
        ASSERT_FLOAT_EQ(1.0f, effect.getFade());
    }

    static float length(const vec3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

    float savedFactor = 1.0f;
    int spritesBefore = 0;
};

void expectVector(const vec3d& expected, const vec3d& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-4f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-4f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-4f) << what;
}

} // namespace

TEST_F(CPUProcessEffect, JoinsTheViewHiddenWithItsSettingsAndLeavesItWhenDeleted)
{
    {
        CPUProcess effect(view);
        EXPECT_EQ(spritesBefore + 1 + CPUProcess::dotCount, *view->sprites->getCountRef());
        EXPECT_FALSE(effect.isVisible());
        EXPECT_FLOAT_EQ(-1.0f, effect.getFade());
        const SpriteManager::Rendersettings* settings = effect.getSettings();
        ASSERT_NE(nullptr, settings);
        EXPECT_EQ(1, settings->alphaBlend);
        EXPECT_EQ(1, settings->alphaTest);
        EXPECT_EQ(1u, settings->alphaReference);
        EXPECT_EQ(0, settings->fog);
        EXPECT_EQ(0, settings->depthWrite);
        EXPECT_EQ(static_cast<uint32_t>(D3DBLEND_SRCALPHA), settings->sourceBlend);
        EXPECT_EQ(static_cast<uint32_t>(D3DBLEND_INVSRCALPHA), settings->destinationBlend);
        for (int i = 0; i < CPUProcess::dotCount; ++i) {
            SpriteManager::Sprite* dot = effect.getDot(i);
            ASSERT_NE(nullptr, dot);
            EXPECT_EQ(1, dot->hidden);
            ASSERT_NE(nullptr, effect.getDotSettings(i));
            EXPECT_EQ(1, effect.getDotSettings(i)->alphaTest);
            EXPECT_EQ(0xFF7F7F7Fu, effect.getDotSettings(i)->textureFactor.toARGB());
        }
        // A fresh effect stays hidden: advancing does nothing until it is faded in.
        effect.advance(1.0f);
        EXPECT_FALSE(effect.isVisible());
        EXPECT_FLOAT_EQ(-1.0f, effect.getFade());
        EXPECT_FLOAT_EQ(0.0f, effect.getPhase());
    }
    EXPECT_EQ(spritesBefore, *view->sprites->getCountRef());
}

TEST_F(CPUProcessEffect, PaintsASoftWhiteDiscOfRadiusThirty)
{
    CPUProcess effect(view);
    ASSERT_FALSE(effect.texture.isEmpty());
    IDirect3DTexture9* texture = effect.texture.getD3DTexture();
    ASSERT_NE(nullptr, texture);
    D3DSURFACE_DESC desc = effect.texture.getLevelDesc(0);
    EXPECT_EQ(64u, desc.Width);
    EXPECT_EQ(64u, desc.Height);
    EXPECT_EQ(D3DFMT_A8R8G8B8, desc.Format);
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(texture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
    auto texel = [&](int x, int y) {
        return *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4);
    };
    // The disc's centre is at (31, 31); inside every texel is the centre's (the ring's colour
    // composited over the transparent canvas), outside nothing.
    const uint32_t centre = texel(31, 31);
    EXPECT_GT(centre >> 24, 150u);
    const struct { int x, y; bool inside; } probes[] = {
        {31, 3, true}, {59, 31, true}, {3, 31, true}, {31, 59, true}, {12, 12, true},
        {31, 63, false}, {0, 0, false}, {63, 63, false}, {31, 0, false}, {8, 8, false},
    };
    for (const auto& p : probes)
        EXPECT_EQ(p.inside ? centre : 0u, p.inside ? texel(p.x, p.y) : texel(p.x, p.y) >> 24) << p.x << "," << p.y;
    // The edge fades within about a pixel: between radius 29 and 32 alpha only falls.
    uint32_t previous = 255;
    for (int y = 2; y >= 0; --y) {
        uint32_t alpha = texel(31, y) >> 24;
        EXPECT_LE(alpha, previous) << "row " << y;
        previous = alpha;
    }
    texture->UnlockRect(0);
}

TEST_F(CPUProcessEffect, FadingOutFromFullHidesOnTheFifthQuarterStep)
{
    CPUProcess effect(view);
    fadeInFully(effect);
    effect.setFading(false);
    const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f};
    for (float fade : expected) {
        effect.advance(0.25f);
        EXPECT_TRUE(effect.isVisible());
        EXPECT_FLOAT_EQ(fade, effect.getFade());
    }
    effect.advance(0.25f);
    EXPECT_FALSE(effect.isVisible());
    EXPECT_FLOAT_EQ(-1.0f, effect.getFade());
    for (int i = 0; i < CPUProcess::dotCount; ++i)
        EXPECT_EQ(1, effect.getDot(i)->hidden) << "dot " << i;
    // Fading in again shows everything at once and rises from -1.
    effect.setFading(true);
    EXPECT_TRUE(effect.isVisible());
    EXPECT_EQ(0, effect.getDot(7)->hidden);
    effect.advance(0.25f);
    EXPECT_FLOAT_EQ(-0.75f, effect.getFade());
}

TEST_F(CPUProcessEffect, StepFollowsTheFrameTimeFactorAndPhaseWraps)
{
    CPUProcess effect(view);
    effect.setFading(true);
    Timer::frameFactor = 2.0f;
    effect.advance(0.125f); // step 0.25
    EXPECT_FLOAT_EQ(-0.75f, effect.getFade());
    EXPECT_FLOAT_EQ(0.15f, effect.getPhase());
    for (int i = 0; i < 6; ++i)
        effect.advance(0.125f);
    // Seven steps: phase 1.05 wraps to 0.05; the fade rose to 0.75 and stops at 1.
    EXPECT_NEAR(0.05f, effect.getPhase(), 1e-5f);
    EXPECT_FLOAT_EQ(0.75f, effect.getFade());
    effect.advance(0.125f);
    effect.advance(0.125f);
    EXPECT_FLOAT_EQ(1.0f, effect.getFade());
}

TEST(CPUProcessDots, GapIsDarkestAtThePhaseAndMeasuredTheShortWayRound)
{
    const struct { float phase; int dot; uint32_t grey; } cases[] = {
        {0.05f, 0, 44},    // 0.05 away
        {0.05f, 1, 11},    // 0.0125 away
        {0.05f, 15, 100},  // 0.1125 away across 0
        {0.05f, 14, 128},  // 0.175 away: full brightness
        {0.05f, 8, 128},
        {0.25f, 4, 0},     // at the phase: black
        {0.95f, 0, 44},    // across 1 the other way
    };
    for (const auto& c : cases) {
        uint32_t colour = CPUProcess::dotColour(c.dot, c.phase);
        EXPECT_EQ(0xFF000000u | (c.grey << 16) | (c.grey << 8) | c.grey, colour)
            << "phase " << c.phase << " dot " << c.dot;
    }
}

TEST_F(CPUProcessEffect, PlacesTheDiscAndItsDotsOnTheFrame)
{
    CPUProcess effect(view);
    fadeInFully(effect); // phase 0.2
    matrix3d frame;
    frame.setAxes(vec3d(1, 0, 0), vec3d(0, 1, 0), vec3d(0, 0, 1), vec3d(10, 20, 30));
    const float size = 2.0f;
    effect.place(frame, vec3d(1, 2, 3), vec3d(0, 1, 0), vec3d(0, 0, -1), 4.0f, size);

    // e = easeOutBack(1) = 1: axes 0.85 s, lifted by the full height.
    expectVector(vec3d(1.7f, 0, 0), effect.frame.getRow(1), "main X");
    expectVector(vec3d(0, 1.7f, 0), effect.frame.getRow(2), "main Y");
    expectVector(vec3d(0, 0, 1.7f), effect.frame.getRow(3), "main Z");
    const vec3d centre(11, 26, 33);
    expectVector(centre, effect.frame.getRow(4), "main position");

    // Radius 0.85 s x 0.5 - 0.04 s = 0.77 along the main axes (1.7 long); dots 0.05 s of them.
    const float reach = 0.77f * 1.7f;
    const struct { int dot; float x, y; } layout[] = {
        {0, 0, reach}, {4, reach, 0}, {8, 0, -reach}, {12, -reach, 0},
        {2, reach * 0.70710678f, reach * 0.70710678f},
    };
    for (const auto& l : layout) {
        SpriteManager::Sprite* dot = effect.getDot(l.dot);
        SCOPED_TRACE(l.dot);
        expectVector(vec3d(centre.x + l.x, centre.y + l.y, centre.z - 0.01f), dot->frame.getRow(4), "dot position");
        expectVector(vec3d(0.17f, 0, 0), dot->frame.getRow(1), "dot X");
        expectVector(vec3d(0, 0.17f, 0), dot->frame.getRow(2), "dot Y");
        EXPECT_EQ(CPUProcess::dotColour(l.dot, effect.getPhase()), effect.getDotSettings(l.dot)->textureFactor.toARGB());
    }
    // Phase 0.2 lies between dots 3 and 4: dot 3 is 0.0125 away, so dark.
    EXPECT_EQ(0xFF0B0B0Bu, effect.getDotSettings(3)->textureFactor.toARGB());
}

TEST_F(CPUProcessEffect, DiscPopsUpWithOvershootWhileFadingIn)
{
    CPUProcess effect(view);
    matrix3d frame;
    frame.setAxes(vec3d(1, 0, 0), vec3d(0, 1, 0), vec3d(0, 0, 1), vec3d(0, 0, 0));
    const vec3d none(0, 0, 0);
    effect.setFading(true);
    // Still negative: flat and not lifted.
    effect.advance(0.5f);
    effect.place(frame, none, vec3d(0, 1, 0), none, 1.0f, 1.0f);
    EXPECT_NEAR(0.0f, length(effect.frame.getRow(2)), 1e-6f);
    EXPECT_NEAR(0.0f, effect.frame.getRow(4).y, 1e-6f);
    // Half way: taller than at rest, and lifted beyond the lift height.
    effect.advance(0.5f);
    effect.advance(0.5f);
    ASSERT_FLOAT_EQ(0.5f, effect.getFade());
    effect.place(frame, none, vec3d(0, 1, 0), none, 1.0f, 1.0f);
    EXPECT_NEAR(0.85f * easeOutBack(0.5f), length(effect.frame.getRow(2)), 1e-5f);
    EXPECT_GT(length(effect.frame.getRow(2)), 0.85f);
    EXPECT_GT(effect.frame.getRow(4).y, 1.0f);
    // Fully in: exactly at rest height.
    effect.advance(0.5f);
    effect.place(frame, none, vec3d(0, 1, 0), none, 1.0f, 1.0f);
    EXPECT_NEAR(0.85f, length(effect.frame.getRow(2)), 1e-5f);
    EXPECT_NEAR(1.0f, effect.frame.getRow(4).y, 1e-5f);
}

TEST_F(CPUProcessEffect, ViewThatGoesFirstTakesTheEffectWithIt)
{
    // A list that is emptied with deletion deletes the effect and its dots exactly once.
    SCList<SpriteManager::Sprite>* saved = view->sprites;
    view->sprites = new SCList<SpriteManager::Sprite>();
    new CPUProcess(view);
    EXPECT_EQ(1 + CPUProcess::dotCount, *view->sprites->getCountRef());
    delete view->sprites;
    view->sprites = saved;
}
