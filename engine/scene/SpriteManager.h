// Camera-facing sprites of a render view: one shared quad, each sprite with its frame, texture
// and render settings.
#pragma once

#include "core/Matrix.h"
#include "core/SCList.h"
#include "render/Device.h"
#include "render/StructTexture.h"

#include <d3d9.h>

#include <cstdint>

class String;

namespace SpriteManager {

class Sprite {
public:
    struct Settings {
        int alphaBlend;
        // Fog stays as it is while the sprite is drawn.
        int keepFog;
        int zTest;
        int zWrite;
        int alphaTest;
        uint8_t alphaReference;
        D3DBLEND sourceBlend;
        D3DBLEND destinationBlend;
        // Used as the texture factor (0xAARRGGBB).
        uint32_t colour;

        // Alpha blended (source alpha, inverse source alpha), z test without z writes, white.
        Settings();
    };

    // Three axis rows and the position row; set by the owner every frame.
    matrix3d frame;
    StructTexture texture;
    int hidden;
    // Drawn with the current view camera's projection.
    int useCameraProjection;
    Settings settings;
    D3D::Device::SwapChain* view;

    // settings null: the defaults; textureFile null or empty: no texture.
    Sprite(D3D::Device::SwapChain* owner, const Settings* spriteSettings, const String* textureFile);
    virtual ~Sprite();
    Sprite(const Sprite&) = delete;
    Sprite& operator=(const Sprite&) = delete;

    // Draws this one sprite with its settings and texture and ends the sprite state.
    void draw();
};

// The shared quad: 4 vertices of D3DFVF_XYZ | D3DFVF_TEX1; null until createSharedQuad.
extern IDirect3DVertexBuffer9* sharedQuad;
const DWORD kQuadFvf = D3DFVF_XYZ | D3DFVF_TEX1;
const UINT kQuadStride = 20;

// Draws every sprite of the list that is not hidden.
void renderList(SCList<Sprite>* list);
// Makes the shared quad once; nothing when it exists or without a device.
void createSharedQuad();
// Releases the shared quad (device shut-down).
void releaseSharedQuad();

} // namespace SpriteManager
