// A cloud layer of a render view's sky: a textured mesh around the camera that scrolls with its
// wind and with the camera, lit towards the sun through a dot-product stage, tinted at sunset and
// brightened by the dome. A sky loader makes the layers; the view's list owns them.
#pragma once

#include "core/Matrix.h"
#include "core/SCList.h"
#include "render/Device.h"
#include "render/StructTexture.h"

#include <d3d9.h>

class Sky;

class SkyCloudLayer {
public:
    // Position, D3DCOLOR diffuse and one texture coordinate.
    static constexpr int kVertexSize = 24;
    // Texture offset per unit the camera moves.
    static constexpr float kCameraScroll = 0.00006f;

    // Four texels rewritten at each draw.
    StructTexture brightnessTexture;
    // Colour: surface normals for the dot-product stage; alpha: the cloud cover.
    StructTexture cloudTexture;
    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;
    int vertexCount;
    int triangleCount;
    // The layer is drawn only while both are below 1.
    float fade[2];
    float cover;
    float speed;
    float windX;
    float windZ;
    // The translation row holds the scroll offsets u (m41) and v (m42).
    matrix3d textureMatrix;
    float scale;

    // Empty, drawn at fade 0, cover 0.5, scale 1.
    SkyCloudLayer();
    // Releases the buffers and the textures.
    virtual ~SkyCloudLayer();
    SkyCloudLayer(const SkyCloudLayer&) = delete;
    SkyCloudLayer& operator=(const SkyCloudLayer&) = delete;

    // Scrolls every layer by its wind and the current camera's ground movement since the last
    // call, and colours their vertices towards the view light.
    static void updateAll(D3D::Device::SwapChain* view, SCList<SkyCloudLayer>& list);
    // Draws every layer with the sky's matrix.
    static void renderAll(Sky& sky, SCList<SkyCloudLayer>& list);
    // Forgets the camera's last ground position: the next update takes it afresh.
    static void resetCamera();

    // Scroll by wind and the camera's movement d; vertex colours from the light direction.
    void update(const vec3d& lightDirection, float dx, float dz);
    // One layer with the dome's elevation and brightness; nothing without a mesh or with a fade
    // value of 1 or more. The stages are those renderAll sets.
    void render(float elevation, float brightness);

    // The sunset tint as a D3DCOLOR (alpha 0) for the dome's elevation and the cover.
    static DWORD tintColour(float elevation, float cover);
    // The brightness texel's grey for the dome's brightness and the cover.
    static int brightnessGrey(float brightness, float cover);
};
