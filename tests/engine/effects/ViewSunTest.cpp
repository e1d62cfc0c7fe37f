// The view's sun: its texture, the cover read back from the pick pass, the strengths, and the
// glow, flare and screen glare in captured frames.
#include "EffectReadBack.h"
#include "RenderViewFixture.h"

#include "core/Timer.h"
#include "nature/AnimatedSky.h"
#include "render/StructTexture.h"
#include "render/ViewSun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A quad of +-1 in its own x and y, drawn with its colour through a white texture; it records
// how it was drawn.
class QuadObject : public ViewSun::Object
{
public:
    explicit QuadObject(const StructTexture* white) : white(white) {}
    void draw() override
    {
        ++draws;
        lastColour = colour;
        IDirect3DDevice9* d = D3D::Device::device;
        // The member order and the 24-byte size must match the FVF below: position, diffuse
        // colour, one pair of texture coordinates.
        struct Vertex {
            float x, y, z;
            DWORD colour;
            float u, v;
        };
        DWORD c = D3DCOLOR_ARGB(colour.a, colour.r, colour.g, colour.b);
        const Vertex quad[4] = {{-1, -1, 0, c, 0, 1}, {1, -1, 0, c, 1, 1}, {-1, 1, 0, c, 0, 0}, {1, 1, 0, c, 1, 0}};
        d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&world));
        // Lighting is off so that the vertex colour reaches the screen unchanged, and culling is
        // off so that the quad shows whichever way its world matrix turns it.
        d->SetRenderState(D3DRS_LIGHTING, FALSE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        white->bind(0);
        d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
        d->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        // Puts the world matrix, culling, lighting and texture stage back to the Direct3D
        // defaults, so that later drawing in the same frame does not inherit the quad's state.
        matrix3d identity;
        d->SetTransform(D3DTS_WORLD, reinterpret_cast<const D3DMATRIX*>(&identity));
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        d->SetRenderState(D3DRS_LIGHTING, TRUE);
        d->SetTexture(0, nullptr);
    }

    // Borrowed, not owned. It points to the fixture's texture, a member that outlives the sun and
    // its objects.
    const StructTexture* white;
    int draws = 0;
    Color lastColour;
};

// Scales to length 1, so the input must not be the zero vector. For (0, 0.1, 1) the length is
// about 1.005 and y becomes about 0.0995.
vec3d unit(float x, float y, float z)
{
    float l = std::sqrt(x * x + y * y + z * z);
    return vec3d(x / l, y / l, z / l);
}

} // namespace

class ViewSunTest : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        if (IsSkipped())
            return;
        // The frame factor is global, so it is saved for TearDown. Fixing it at 1 makes each
        // update one step of known size, on which the exact numbers in the tests depend.
        savedFactor = Timer::frameFactor.load();
        Timer::frameFactor = 1.0f;
        savedLight = view->light.direction;
        makeTexture(white, 2, 2, [](int, int) { return 0xFFFFFFFFu; });
        sun = new ViewSun();
        view->sun = sun;
        // The sky is given the address of the view's light direction, so tests change the light in
        // place and then call refreshElevation.
        sky = new AnimatedSky(&view->light.direction);
        sky->distance = 1000.0f;
        view->animatedSky = sky;
        // Equal to the sky's distance, which makes ViewSun::distanceFactor 1, so fog does not
        // scale the strengths unless a test changes one of the two.
        view->camera.fogEnd = 1000.0f;
        view->camera.fogEnabled = 0;
    }
    void TearDown() override
    {
        // The sun and sky are deleted and their pointers cleared before the base class takes the
        // view down, so it finds no stale pointers.
        if (view) {
            delete view->sun;
            view->sun = nullptr;
            delete view->animatedSky;
            view->animatedSky = nullptr;
            view->light.direction = savedLight;
            Timer::frameFactor = savedFactor;
        }
        RenderViewFixture::TearDown();
    }

    // Points the light, refreshes the sky's elevation and runs the sun's update count times.
    void run(const vec3d& light, int count)
    {
        // The direction points from the viewer towards the sun: under lookAlongZ, +z is straight
        // ahead and -z is behind.
        view->light.direction = light;
        sky->refreshElevation();
        lookAlongZ(view);
        for (int i = 0; i < count; ++i)
            sun->update(*view);
    }
    // Replaces the pointer without deleting an earlier glow, so callers make sure that none is
    // attached. Without a glow, the sun's update does nothing.
    QuadObject* attachGlow()
    {
        QuadObject* glow = new QuadObject(&white);
        sun->glow = glow;
        return glow;
    }
    // Independent copy of the expected curve, 1 - (0.9 - h)^3 held to 0..1. A level sun gives 1 -
    // 0.729 = 0.271, h = 0.1 gives 0.488, and from h = 0.9 upwards the result is 1.
    static float elevationFactor(float h)
    {
        float rise = 0.9f - h;
        float f = 1.0f - rise * rise * rise;
        return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
    }

    StructTexture white;
    ViewSun* sun = nullptr;
    AnimatedSky* sky = nullptr;
    float savedFactor = 1.0f;
    vec3d savedLight;
};

TEST_F(ViewSunTest, SunTextureIsASoftSpotAroundTexel31)
{
    StructTexture texture;
    createSunTexture(texture);
    ASSERT_FALSE(texture.isEmpty());
    D3DSURFACE_DESC desc = texture.getLevelDesc(0);
    EXPECT_EQ(desc.Width, 64u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(texture.getD3DTexture()->LockRect(0, &locked, nullptr, D3DLOCK_READONLY)));
    // The returned pointer is valid only while the texture is locked, so every texel check comes
    // before UnlockRect.
    auto texel = [&](int x, int y) {
        return static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
    };
    struct Case {
        int x, y, value;
    };
    // Texels (31, 0) and (62, 31) both lie 31 texels from the centre, so the spot must have faded
    // to zero by that distance in both directions. All four channels carry the same value.
    const Case cases[] = {{31, 31, 242}, {0, 0, 0}, {63, 63, 0}, {31, 0, 0}, {62, 31, 0}};
    for (const Case& c : cases)
        for (int channel = 0; channel < 4; ++channel)
            EXPECT_EQ(texel(c.x, c.y)[channel], c.value) << c.x << "," << c.y;
    // Falls off from the centre.
    EXPECT_GT(texel(31, 31)[0], texel(35, 31)[0]);
    EXPECT_GT(texel(35, 31)[0], texel(45, 31)[0]);
    texture.getD3DTexture()->UnlockRect(0);
}

// Five updates without a glow must leave the frame count and glare at zero and trigger no pick
// pass.
TEST_F(ViewSunTest, WithoutGlowObjectNothingIsUpdated)
{
    run(unit(0.0f, 0.1f, 1.0f), 5);
    EXPECT_EQ(sun->frameCount, 0);
    EXPECT_EQ(sun->glareStrength, 0.0f);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ViewSunTest, SunOnTheAxisGivesFullGlareBeforeTheElevation)
{
    attachGlow();
    // Level light: no read-back, the cover creeps towards 1.
    run(vec3d(0.0f, 0.0f, 1.0f), 3);
    // Works out as about 0.854 x 0.271 = 0.231.
    EXPECT_NEAR(sun->glareStrength, std::pow(0.9f, 1.5f) * elevationFactor(0.0f), 1e-3f);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_GT(sun->cover, 0.0f);
    EXPECT_EQ(sun->lastAlpha, 255);
}

TEST_F(ViewSunTest, SunBehindTheViewerHasNoGlareAndGetsCovered)
{
    attachGlow();
    run(vec3d(0.0f, 0.0f, -1.0f), 1);
    EXPECT_EQ(sun->glareStrength, 0.0f);
    // One update moves the cover from 0 by 2.5 % of the way to 1.
    EXPECT_NEAR(sun->cover, 0.025f, 1e-6f);
    EXPECT_EQ(sun->frameCount, 0);
}

// Runs the sun to a steady state twice, with the pick pass empty and then with a quad in front of
// the sun. The cover must settle at 0 or 1, and the glow at the elevation factor or 0.
TEST_F(ViewSunTest, GlowFollowsWhetherThePickPassCoversTheSun)
{
    struct Case {
        bool covered;
        float cover;
    };
    const Case cases[] = {{false, 0.0f}, {true, 1.0f}};
    for (const Case& c : cases) {
        // Both cases share one sun, so the values that carry over between updates are put back to
        // their start.
        sun->cover = 0.0f;
        sun->readBackInterval = 0.0f;
        sun->frameCount = 0;
        sun->lastAlpha = 0;
        if (!sun->glow)
            attachGlow();
        recorder.onPickPass = [&c] {
            if (c.covered)
                drawQuad(-10.0f, -10.0f, 10.0f, 10.0f, 2.0f, 0xFFFFFFFFu);
        };
        // The number of updates matters. At 0.6 % per update the interval climbs from 0 to 15 x (1
        // - 0.994^200), about 10.5, just past the limit of 10 checked below; noticeably fewer
        // updates would fail.
        run(unit(0.0f, 0.1f, 1.0f), 200);
        float f = elevationFactor(sky->sunElevation);
        EXPECT_NEAR(sun->cover, c.cover, 0.01f) << c.covered;
        EXPECT_NEAR(sun->glowStrength, c.covered ? 0.0f : f, 0.01f) << c.covered;
        // Steady: the read-back relaxes towards every 15th frame.
        EXPECT_GT(sun->readBackInterval, 10.0f);
    }
}

TEST_F(ViewSunTest, AlphaJumpShortensTheReadBackInterval)
{
    attachGlow();
    sun->readBackInterval = 20.0f;
    // One more than the interval of 20, so the next update is due to read back at once.
    sun->frameCount = 21;
    // A stored alpha of 0 against the 255 of the covering quad is the largest possible jump, worth
    // 255 / 15 = 17 frames.
    sun->lastAlpha = 0;
    recorder.onPickPass = [] { drawQuad(-10.0f, -10.0f, 10.0f, 10.0f, 2.0f, 0xFFFFFFFFu); };
    run(unit(0.0f, 0.1f, 1.0f), 1);
    // 20 - 255 / 15, then 0.6 % of the way back to 15.
    EXPECT_NEAR(sun->readBackInterval, 3.0f + 12.0f * 0.006f, 1e-4f);
    EXPECT_EQ(sun->lastAlpha, 255);
    EXPECT_EQ(sun->frameCount, 1);
    // The interval never drops below one frame.
    sun->frameCount = 5;
    // Forces a second full jump. The interval is about 3.07 by now, so subtracting 17 would go
    // below zero; it stops at 1 and then gains 14 x 0.006.
    sun->lastAlpha = 0;
    run(unit(0.0f, 0.1f, 1.0f), 1);
    EXPECT_NEAR(sun->readBackInterval, 1.0f + 14.0f * 0.006f, 1e-4f);
}

TEST_F(ViewSunTest, DistanceFactorIsZeroWhileTheSkyHasNoDistance)
{
    struct Case {
        float fogEnd;
        float distance;
        float factor;
    };
    // The factor is fogEnd / distance, capped at 1: 500 / 1000 gives 0.5 and 3000 / 1000 gives 1.
    // The second case, 0 / 0, would be NaN without the special treatment of a zero distance.
    const Case cases[] = {{1000.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {500.0f, 1000.0f, 0.5f}, {3000.0f, 1000.0f, 1.0f}};
    for (const Case& c : cases) {
        view->camera.fogEnd = c.fogEnd;
        sky->distance = c.distance;
        EXPECT_EQ(ViewSun::distanceFactor(*view), c.factor) << c.fogEnd << " " << c.distance;
    }
    // A glow drawn then is invisible, not garbage.
    QuadObject* glow = attachGlow();
    // A strength above zero makes sure that the glow is really drawn, so the zero alpha below can
    // come only from the distance factor.
    sun->glowStrength = 0.5f;
    sky->distance = 0.0f;
    sun->glowMode = 1;
    sun->drawGlow(*view, false);
    EXPECT_EQ(glow->draws, 1);
    EXPECT_EQ(glow->lastColour.a, 0);
}

// The second argument of drawGlow selects the fixed alpha. With strength 0 the normal call draws
// nothing, while the fixed one draws with alpha 80.
TEST_F(ViewSunTest, FixedAlphaGlowDrawsEvenWithoutStrength)
{
    QuadObject* glow = attachGlow();
    sun->glowMode = 1;
    sun->glowStrength = 0.0f;
    sun->drawGlow(*view, false);
    EXPECT_EQ(glow->draws, 0);
    sun->drawGlow(*view, true);
    ASSERT_EQ(glow->draws, 1);
    EXPECT_EQ(glow->lastColour.a, 80);
    // Light diffuse 1: 255 x (0.2 + 0.8).
    EXPECT_EQ(glow->lastColour.r, 255);
    // Placed 10 along the light from the sky position, rows scaled by 8.
    EXPECT_NEAR(glow->world.m43, view->camera.position.z + view->light.direction.z * 10.0f, 1e-4f);
    // The length of the matrix's first row is the scale along x, whichever way the quad is turned.
    float row = std::sqrt(glow->world.m11 * glow->world.m11 + glow->world.m12 * glow->world.m12 +
                          glow->world.m13 * glow->world.m13);
    EXPECT_NEAR(row, 8.0f, 1e-3f);
}

// Same two situations as in the cover test, but driven through the view's own update and render,
// and judged by the middle pixel of the captured frame.
TEST_F(ViewSunTest, CapturedGlowIsBrightWhenVisibleAndAbsentWhenCovered)
{
    uint32_t centre[2] = {0, 0};
    for (int covered = 0; covered < 2; ++covered) {
        // The old glow is deleted and the pointer cleared, so that attachGlow can put a new one in
        // its place; on the first pass the pointer is null and delete does nothing.
        delete sun->glow;
        sun->glow = nullptr;
        sun->cover = 0.0f;
        sun->readBackInterval = 0.0f;
        sun->frameCount = 0;
        sun->lastAlpha = 0;
        recorder.onPickPass = [covered] {
            if (covered)
                drawQuad(-10.0f, -10.0f, 10.0f, 10.0f, 2.0f, 0xFFFFFFFFu);
        };
        attachGlow();
        view->light.direction = unit(0.0f, 0.1f, 1.0f);
        sky->refreshElevation();
        lookAlongZ(view);
        // Through the view's own frame.
        for (int i = 0; i < 200; ++i)
            view->update(true);
        lookAlongZ(view);
        // Clearing to black means that whatever brightness is found in the centre was added by the
        // frame, and a covered sun must leave exactly 0.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
        view->render(1, false, false, 0, 1, false, false, false, false);
        const D3DPRESENT_PARAMETERS& p = view->presentParameters();
        centre[covered] =
            capturedPixel(view, static_cast<int>(p.BackBufferWidth) / 2, static_cast<int>(p.BackBufferHeight) / 2);
    }
    // Glow mode clear: 2 x strength x (1 - glare^1.4) x 255 per channel through modulate-2x.
    float f = elevationFactor(sky->sunElevation);
    // At an elevation of 0.1 the factor is about 0.49, so the value stays below 2 x 0.49 x 255,
    // about 250; the cap at 255 matters for a higher sun.
    float expected = 2.0f * f * (1.0f - std::pow(sun->glareStrength, 1.4f)) * 255.0f;
    EXPECT_NEAR(static_cast<float>(centre[0] & 0xFF), expected > 255.0f ? 255.0f : expected, 8.0f);
    EXPECT_EQ(centre[1], 0u);
}

TEST_F(ViewSunTest, ScreenGlareNeedsAFlare)
{
    const D3DPRESENT_PARAMETERS& p = view->presentParameters();
    const int cx = static_cast<int>(p.BackBufferWidth) / 2;
    const int cy = static_cast<int>(p.BackBufferHeight) / 2;
    uint32_t results[2];
    for (int withFlare = 0; withFlare < 2; ++withFlare) {
        delete sun->flare;
        sun->flare = withFlare ? new QuadObject(&white) : nullptr;
        // Both strengths are at full in both passes, so the presence of the flare object is the
        // one difference between the two results.
        sun->glareStrength = 1.0f;
        sun->glowStrength = 1.0f;
        lookAlongZ(view);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFFFFFFu, 1.0f, 0);
        device->BeginScene();
        sun->drawScreenGlare();
        device->EndScene();
        results[withFlare] = capturedPixel(view, cx, cy);
    }
    EXPECT_EQ(results[0], 0xFFFFFFu);
    // Black at alpha 0.75 x 255 over white.
    EXPECT_NEAR(static_cast<int>(results[1] & 0xFF), 255 - 191, 3);
}

TEST_F(ViewSunTest, FlareTakesGlareParametersOnlyWithGlare)
{
    QuadObject* flare = new QuadObject(&white);
    sun->flare = flare;
    // With no glare the flare must not be drawn at all, not merely drawn transparent.
    sun->glareStrength = 0.0f;
    sun->drawFlare(*view);
    EXPECT_EQ(flare->draws, 0);
    sun->glareStrength = 0.5f;
    sun->glowStrength = 0.8f;
    sun->flareMode = 1;
    sun->drawFlare(*view);
    ASSERT_EQ(flare->draws, 1);
    EXPECT_EQ(flare->parameters[0], 450.0f);
    EXPECT_EQ(flare->parameters[1], -450.0f);
    // Glow strength and glare multiply: 0.8 x 0.5 x 255 = 102. The expectation uses the same float
    // product and truncation as an int cast.
    EXPECT_EQ(flare->lastColour.a, static_cast<int>(0.8f * 0.5f * 1.0f * 255.0f));
}
