// The sun of a render view: disc, glow and flare objects whose brightness follows the sun's
// height, its closeness to the view axis and how much scene geometry covers it (read back from
// the view's pick pass at an adaptive interval), the screen glare, and the "SunTex" texture.
#pragma once

#include "core/Color.h"
#include "core/Matrix.h"
#include "render/Device.h"

#include <cstdint>

class Sky;
class StructTexture;

class ViewSun
{
public:
    // A scene object the sun places and colours; the scene code that owns the sun attaches it.
    class Object
    {
    public:
        virtual ~Object() {}
        virtual void draw() = 0;

        // Rows 1-3 and the translation are overwritten before each draw.
        matrix3d world;
        Color colour;
        // The flare's two parameters: plus and minus 900 x the glare strength.
        float parameters[2] = {0.0f, 0.0f};
    };

    // Frames between read-backs that the interval relaxes to.
    static constexpr float kIntervalTarget = 15.0f;

    // All zero but the interval target.
    ViewSun();
    // Deletes the present objects.
    ~ViewSun();
    ViewSun(const ViewSun&) = delete;
    ViewSun& operator=(const ViewSun&) = delete;

    // Once a frame: the cover from the pick pass, then the glow and glare strengths. Nothing
    // without a glow object.
    void update(D3D::Device::SwapChain& view);
    // The disc around the sky's position; nothing without a disc or an animated sky.
    void drawDisc(Sky& sky);
    // Dims the first view's current target when looking into the sun; nothing without a flare
    // or glare.
    void drawScreenGlare();
    // The glow; with fixedAlpha at alpha 80 whatever the glow strength.
    void drawGlow(D3D::Device::SwapChain& view, bool fixedAlpha);
    // The flare; nothing without a flare object or glare.
    void drawFlare(D3D::Device::SwapChain& view);

    // The sun elevation (-1 to 1) of the view's animated sky; without one, that of the light.
    static float elevation(const D3D::Device::SwapChain& view);
    // Fog end of the view's camera over the animated sky's distance, limited to 0..1; 0 while
    // the distance is 0 or there is no animated sky.
    static float distanceFactor(const D3D::Device::SwapChain& view);

    Object* disc;
    Object* glow;
    Object* flare;
    uint32_t discMode;
    uint32_t glowMode;
    uint32_t flareMode;
    float cover;
    float glowStrength;
    float glareStrength;
    int32_t lastAlpha;
    int32_t frameCount;
    float readBackInterval;
    float intervalTarget;
};

// Makes texture the 64 x 64 "SunTex" (A8R8G8B8, managed): a soft round spot centred on texel
// (31, 31). The handle stays empty when the device cannot make it.
void createSunTexture(StructTexture& texture);
