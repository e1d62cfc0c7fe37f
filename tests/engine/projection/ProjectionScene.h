// Test tool: small scenes for projections and shadow maps on the real device: a grey wall, a
// receiver that draws it again under a projection (optionally with a light's shadow map), and
// quads standing in for shadow casters reached through the shadow maps' scene calls.
#pragma once

#include "RenderViewFixture.h"
#include "render/ShadowMap.h"
#include "core/BoundingBox.h"
#include "render/TextureProjLight.h"

#include <vector>

// Casters handed to every shadow map while installed: quads in planes of constant z.
struct FakeCasters
{
    struct Quad
    {
        float x0, y0, x1, y1, z;
    };
    std::vector<Quad> quads;
    int settled = 1;
    bool insects = false;
    int renders = 0;
    int counts = 0;

    // Puts the calls in place; the destructor puts the previous ones back.
    FakeCasters();
    ~FakeCasters();
    FakeCasters(const FakeCasters&) = delete;
    FakeCasters& operator=(const FakeCasters&) = delete;

    static FakeCasters* current;

private:
    ShadowMap::SceneCalls saved;
};

// A test clock for the shadow maps' freeze and the flicker's walk.
struct FakeClock
{
    static DWORD now;
    static DWORD read() { return now; }
};

class ProjectionFrame : public RenderViewFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Clears the back buffer and draws the wall (z = 10, grey 0x404040) across the view.
    void drawWall();
    // The wall again under the projection: stage 0 the projected texture (blended by the
    // projection's states), with shadow also the light's shadow map on stage 1.
    void drawWallUnder(TextureProj& projection, ShadowMap* shadow);
    // A 32 x 32 texture: left half left, right half right, a transparent border of one texel.
    static void makeSplitTexture(StructTexture& texture, uint32_t left, uint32_t right);
    // A projector at the origin looking along +z with a narrow cone.
    static void aimAlongZ(LightProj& light, float coneAngle);
    // Pixel of the last frame; the frame is captured once per call.
    uint32_t pixel(int x, int y) { return capturedPixel(view, x, y); }
    int width() const;
    int height() const;

    FakeCasters casters;
    DWORD (*savedClock)() = nullptr;
};

// Channels of a 0x00RRGGBB pixel.
inline int redOf(uint32_t c) { return int((c >> 16) & 0xFF); }
inline int greenOf(uint32_t c) { return int((c >> 8) & 0xFF); }
inline int blueOf(uint32_t c) { return int(c & 0xFF); }
