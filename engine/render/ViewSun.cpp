// The sun of a render view: cover read-back, strengths, and the draw steps of its objects.
#include "render/ViewSun.h"

#include "core/CrashTrace.h"
#include "core/FastSqrt.h"
#include "core/String.h"
#include "core/Timer.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"
#include "render/ViewScene.h"

#include <cmath>

// Turns the sun's place on the screen and what covers it into two strengths, and draws the sun's
// objects with them. update projects the light direction, reads the cover back from the picture at
// intervals and sets glowStrength and glareStrength, so it has to run before drawGlow, drawFlare
// and drawScreenGlare, which skip their work when their strength is zero. drawDisc does not use
// the strengths and follows the animated sky instead. The draw steps change shared device states
// and put back the texture operations afterwards. createSunTexture paints a round spot with a soft
// edge.
TRACE_FILE(L"render/ViewSun.cpp");

namespace {

float clamp01(float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// A colour byte: computed in float, truncated, low 8 bits kept.
int colourByte(float v)
{
    // Wraps and does not saturate: 260 becomes 4, so a caller that wants full brightness must stay
    // at or below 255.
    return static_cast<int>(v) & 0xFF;
}

// The translation of the view's sky object (kept at the camera), else the camera's position.
vec3d skyPosition(const D3D::Device::SwapChain& view)
{
    if (view.sky)
        return vec3d(view.sky->world.m41, view.sky->world.m42, view.sky->world.m43);
    return view.camera.position;
}

// Places the object along direction at distance from centre, its rows 1-3 scaled.
void placeObject(ViewSun::Object& object, const vec3d& direction, float scale, const vec3d& centre, float distance)
{
    matrix3d& m = object.world;
    // The axes come first, because the scaling below multiplies them in place. The position is
    // written unscaled, and direction is not normalised here, so its length also stretches the
    // distance.
    m.setDirection(direction);
    m.m11 *= scale;
    m.m12 *= scale;
    m.m13 *= scale;
    m.m21 *= scale;
    m.m22 *= scale;
    m.m23 *= scale;
    m.m31 *= scale;
    m.m32 *= scale;
    m.m33 *= scale;
    m.m41 = centre.x + direction.x * distance;
    m.m42 = centre.y + direction.y * distance;
    m.m43 = centre.z + direction.z * distance;
}

// Stage 0 takes the operations (first argument the texture, second the object's colour), the
// object draws itself, then colour modulate and alpha select-first come back.
void drawWithOps(ViewSun::Object& object, D3DTEXTUREOP colourOp, D3DTEXTUREOP alphaOp)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!d3d)
        return;
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, colourOp);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    object.draw();
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
}

void sunTexel(uint8_t* texel, int column, int row, const D3DSURFACE_DESC&)
{
    // The centre is texel (31, 31), so column 0 is 31 texels away and column 63 is 32 away.
    int dx = 31 - column;
    int dy = 31 - row;
    float d = fastSqrt(static_cast<float>(dx * dx + dy * dy));
    float f = (31.0f - d) * 0.032258064f;
    // Outside the circle f is negative. Squaring it would brighten the corners again, and a
    // negative base with the power 4.5 gives NaN.
    if (f < 0.0f)
        f = 0.0f;
    // A wide faint halo plus a narrow bright core: the centre gets 0.2 + 0.75 = 0.95, stored as
    // 242, and 15 texels out the value is already down to about 23.
    float soft = 0.2f * f * f;
    float core = 0.75f * std::pow(f, 4.5f);
    float a = (soft < 0.0f ? 0.0f : (soft > 0.2f ? 0.2f : soft)) + (core < 0.0f ? 0.0f : (core > 0.75f ? 0.75f : core));
    uint8_t value = static_cast<uint8_t>(static_cast<int>(a * 255.0f));
    texel[0] = texel[1] = texel[2] = texel[3] = value;
}

} // namespace

ViewSun::ViewSun()
    : disc(nullptr), glow(nullptr), flare(nullptr), discMode(0), glowMode(0), flareMode(0), cover(0.0f),
      glowStrength(0.0f), glareStrength(0.0f), lastAlpha(0), frameCount(0), readBackInterval(0.0f),
      intervalTarget(kIntervalTarget)
{
}

ViewSun::~ViewSun()
{
    // The three objects belong to this class once their pointers are set; unset ones are null,
    // which delete ignores.
    delete disc;
    delete glow;
    delete flare;
}

float ViewSun::elevation(const D3D::Device::SwapChain& view)
{
    if (view.animatedSky)
        return view.animatedSky->sunElevation;
    const vec3d& l = view.light.direction;
    float length = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
    if (length <= 0.0f)
        return 0.0f;
    // The result is the angle as a fraction of a right angle: a slope of 0.7071 gives 0.5,
    // straight up gives 1. The clamp keeps rounding from pushing asin out of its range, which
    // would return NaN.
    float s = l.y / length;
    s = s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s);
    return std::asin(s) / 1.5707964f;
}

float ViewSun::distanceFactor(const D3D::Device::SwapChain& view)
{
    // The sky's distance is 0 until the sky has been placed: nothing is visible then.
    if (!view.animatedSky || !(view.animatedSky->distance > 0.0f))
        return 0.0f;
    // A fog end of 1000 against a sky distance of 4000 gives 0.25, so dense fog dims glow and
    // flare.
    return clamp01(view.camera.fogEnd / view.animatedSky->distance);
}

void ViewSun::update(D3D::Device::SwapChain& view)
{
    TRACE_HERE();
    // Without a glow object both strengths keep their values, which are 0 from the constructor.
    if (!glow)
        return;
    // The camera is that of the view being rendered, while light and picture come from the view
    // passed in.
    const D3D::Device::SwapChain* current = D3D::Device::currentView ? D3D::Device::currentView : &view;
    const Camera& c = current->camera;
    const vec3d& light = view.light.direction;
    const float s = Timer::frameFactor.load();

    // One step from the camera along the light direction is enough, since the projected place
    // depends on the direction alone.
    vec3d screen(c.position.x + light.x, c.position.y + light.y, c.position.z + light.z);
    screen.project(c.viewProjection);
    const float sx = screen.x;
    const float sy = screen.y;
    const float r = screen.z;

    if (r > -0.5f) {
        // For r = 1 this is 0.06 / 0.06 * 0.9 = 0.9, and the strength about 0.85; from r = 1.06
        // upwards it is 0. The floor at 0 is needed because a negative base with the power 1.5
        // gives NaN.
        float g = (2.0f - r - 0.94f) / 0.06f * 0.9f;
        glareStrength = std::pow(g > 0.0f ? g : 0.0f, 1.5f);
        // Reading a pixel back makes the processor wait for the graphics card, so it happens only
        // after readBackInterval frames and with the sun inside the picture.
        if (frameCount > static_cast<int32_t>(readBackInterval) && sx >= 0.0f && sx < 1.0f && sy >= 0.0f && sy < 1.0f) {
            // With the light at or below the horizon no pixel is read and the sun counts as fully
            // covered.
            int32_t e = 255;
            if (light.y > 0.0f)
                e = static_cast<int32_t>(view.pickColour(sx, sy) >> 24);
            // The longer the gap between readings, the larger the step: with s = 1 an interval of
            // 1 moves the cover halfway to the reading, and 2 or more moves it all the way.
            float k = s * 0.5f * readBackInterval;
            if (k > 1.0f)
                k = 1.0f;
            cover = clamp01(cover - (cover - static_cast<float>(e) / 255.0f) * k);
            // A changed reading shortens the interval, with 1 as the floor, so moving cover is
            // sampled more often. The drift below lengthens it again towards intervalTarget while
            // readings are steady.
            float interval = readBackInterval - static_cast<float>(std::abs(lastAlpha - e)) / kIntervalTarget;
            readBackInterval = interval > 1.0f ? interval : 1.0f;
            lastAlpha = e;
            frameCount = 0;
        }
        ++frameCount;
        readBackInterval += (intervalTarget - readBackInterval) * 0.006f * s;
    } else {
        // While the sun is out of view the cover creeps towards 1, so the glow builds up gradually
        // when the camera turns back.
        cover += (1.0f - cover) * 0.025f * s;
        glareStrength = 0.0f;
    }

    const float h = elevation(view);
    const float rise = 0.9f - h;
    // Both strengths fade near the horizon: h of 0.9 or more gives 1, h = 0 gives 1 - 0.729 =
    // 0.271, and h = -0.1 or lower gives 0.
    const float f = clamp01(1.0f - rise * rise * rise);
    glareStrength *= f;
    // The root makes light cover count strongly: a cover of 0.25 already takes away about 0.51.
    const float visible = f - std::pow(cover, 0.49f);
    glowStrength = visible > 0.0f ? visible : 0.0f;
}

void ViewSun::drawDisc(Sky& sky)
{
    TRACE_HERE();
    if (!disc || !sky.view)
        return;
    const D3D::Device::SwapChain& view = *sky.view;
    const AnimatedSky* animated = view.animatedSky;
    if (!animated || !animated->sunDirection)
        return;
    const float h = animated->sunElevation;
    // Grows steeply as the sun sinks: about 0.002 at h = 0.5 and 0.3 at h = 0. It enlarges the
    // disc, to a scale of 0.93 at the horizon, and brightens it.
    float b = 0.3f * std::pow(1.0f - h, 7.0f);
    b = b < 0.0f ? 0.0f : (b > 1.0f ? 1.0f : b);
    const vec3d centre(sky.world.m41, sky.world.m42, sky.world.m43);
    placeObject(*disc, *animated->sunDirection, b + 0.63f, centre, 14.0f);

    const D3D::Device::SwapChain* current = D3D::Device::currentView ? D3D::Device::currentView : &view;
    float fade = 0.0f;
    if (animated->distance > 0.0f)
        fade = clamp01((current->camera.fogEnd - 1800.0f) / animated->distance);
    // Since b and fade lie within 0 and 1, this is at most 255 and colourByte cannot wrap; at h =
    // 0 without fog fading it is 132.5.
    const float m = fade * (175.0f * b + 80.0f);
    // With discMode set the strength goes into alpha and the object's own colour is shown;
    // otherwise it goes into a grey that multiplies the texture, and alpha is left alone.
    if (discMode) {
        disc->colour.a = static_cast<uint8_t>(colourByte(m));
        drawWithOps(*disc, D3DTOP_SELECTARG2, D3DTOP_MODULATE2X);
    } else {
        uint8_t grey = static_cast<uint8_t>(colourByte(m));
        disc->colour.b = disc->colour.g = disc->colour.r = grey;
        drawWithOps(*disc, D3DTOP_MODULATE, D3DTOP_MODULATE2X);
    }
}

void ViewSun::drawGlow(D3D::Device::SwapChain& view, bool fixedAlpha)
{
    TRACE_HERE();
    if (!glow || (glowStrength == 0.0f && !fixedAlpha))
        return;
    placeObject(*glow, view.light.direction, 8.0f, skyPosition(view), 10.0f);
    const float* g = view.light.diffuse;
    // The glow gives way as the glare grows: a glareStrength of 0.5 leaves about 0.62 of it.
    // fixedAlpha skips cover, fog and glare altogether.
    const float a = fixedAlpha ? 80.0f
                               : glowStrength * distanceFactor(view) * (1.0f - std::pow(glareStrength, 1.4f)) * 255.0f;
    if (glowMode) {
        // The light's colour is only a tint here, lifted into the upper fifth: a channel of 0.5
        // gives 0.9, stored as 229.
        glow->colour.r = static_cast<uint8_t>(colourByte(255.0f * (g[0] * 0.2f + 0.8f)));
        glow->colour.g = static_cast<uint8_t>(colourByte(255.0f * (g[1] * 0.2f + 0.8f)));
        glow->colour.b = static_cast<uint8_t>(colourByte(255.0f * (g[2] * 0.2f + 0.8f)));
        glow->colour.a = static_cast<uint8_t>(colourByte(a));
        drawWithOps(*glow, D3DTOP_SELECTARG2, D3DTOP_MODULATE2X);
    } else {
        glow->colour.r = static_cast<uint8_t>(colourByte(a * g[0]));
        glow->colour.g = static_cast<uint8_t>(colourByte(a * g[1]));
        glow->colour.b = static_cast<uint8_t>(colourByte(a * g[2]));
        drawWithOps(*glow, D3DTOP_MODULATE2X, D3DTOP_MODULATE2X);
    }
}

void ViewSun::drawFlare(D3D::Device::SwapChain& view)
{
    TRACE_HERE();
    if (!flare || glareStrength == 0.0f)
        return;
    placeObject(*flare, view.light.direction, 9.0f, skyPosition(view), 10.0f);
    flare->parameters[0] = 900.0f * glareStrength;
    flare->parameters[1] = -900.0f * glareStrength;
    const float* g = view.light.diffuse;
    // Cover reaches the flare through glowStrength, so a hidden sun gives 0 here even though the
    // test above looks at the glare alone.
    const float a = glowStrength * glareStrength * distanceFactor(view) * 255.0f;
    if (flareMode) {
        flare->colour.r = static_cast<uint8_t>(colourByte(255.0f * (g[0] * 0.2f + 0.8f)));
        flare->colour.g = static_cast<uint8_t>(colourByte(255.0f * (g[1] * 0.2f + 0.8f)));
        flare->colour.b = static_cast<uint8_t>(colourByte(255.0f * (g[2] * 0.2f + 0.8f)));
        flare->colour.a = static_cast<uint8_t>(colourByte(a));
        drawWithOps(*flare, D3DTOP_SELECTARG2, D3DTOP_MODULATE4X);
    } else {
        flare->colour.r = static_cast<uint8_t>(colourByte(a * g[0]));
        flare->colour.g = static_cast<uint8_t>(colourByte(a * g[1]));
        flare->colour.b = static_cast<uint8_t>(colourByte(a * g[2]));
        drawWithOps(*flare, D3DTOP_MODULATE2X, D3DTOP_MODULATE4X);
    }
}

void ViewSun::drawScreenGlare()
{
    TRACE_HERE();
    IDirect3DDevice9* d3d = D3D::Device::device;
    D3D::Device::SwapChain* first = D3D::getDevice()->getMainSwapChain();
    // The flare object is not drawn here, but its presence decides whether the screen is dimmed.
    if (!d3d || !first || !flare || glareStrength == 0.0f)
        return;
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d3d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d3d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // Alpha is masked out so that the quad changes colours only; update takes the cover from the
    // alpha byte of the picked colour.
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE,
                        D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN | D3DCOLORWRITEENABLE_BLUE);
    // The quad is black, so this alpha is the share of the scene that is darkened: glare 0.5 with
    // glow 1 gives 0.25 * 0.75 * 255, truncated to 47.
    const int alpha = static_cast<int>(glareStrength * glareStrength * 0.75f * glowStrength * 255.0f);
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(alpha & 0xFF, 0, 0, 0));
    const D3D::Device::SwapChain::RenderTarget& target = first->currentTarget();
    D3D::getDevice()->drawScreenQuad(target.width, target.height, -1, -1, 0.0f);
    // The blend factors and the texture factor are not put back, so later blended drawing must set
    // its own.
    d3d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                    D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
}

void createSunTexture(StructTexture& texture)
{
    TRACE_HERE();
    // Painted into a local texture first, so the caller's texture stays unchanged when creation
    // fails.
    StructTexture made;
    // The size must stay 64 by 64, because sunTexel has the centre and radius built in. A managed
    // texture is restored by Direct3D after a device reset.
    made.create(String(L"SunTex"), 64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    if (made.isEmpty())
        return;
    made.generate(sunTexel);
    texture.assign(made);
}
