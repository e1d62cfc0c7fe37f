// The star points of a render view's sky: drawn after the dome, fading in as the dome's
// brightness falls. A sky loader fills the vertex buffer; without it nothing is drawn.
#pragma once

#include <d3d9.h>

#include <cstdint>

class SkyStars {
public:
    // Position and D3DCOLOR diffuse colour.
    static constexpr int kVertexSize = 16;

    // Null until a loader fills it; released with the stars.
    IDirect3DVertexBuffer9* vertexBuffer;
    int pointCount;
    // Alpha of the last draw.
    uint8_t alpha;

    SkyStars() : vertexBuffer(nullptr), pointCount(0), alpha(0) {}
    ~SkyStars();
    SkyStars(const SkyStars&) = delete;
    SkyStars& operator=(const SkyStars&) = delete;

    // Alpha from the dome's brightness (255 at 0, none from 0.5 up); draws the points when it is
    // above 0. Nothing without a vertex buffer.
    void render(float domeBrightness);
};
