// The textured sky box of a render view: five faces of four vertices each in one managed vertex
// buffer, drawn behind everything by the sky object. A sky loader fills the buffer and textures.
#pragma once

#include "render/StructTexture.h"

#include <d3d9.h>

class SkyBox {
public:
    static constexpr int kFaceCount = 5;
    // Position and one texture coordinate pair (FVF XYZ | TEX1).
    static constexpr int kVertexSize = 20;
    static constexpr int kVertexCount = 4 * kFaceCount;

    // Null until a loader fills it (managed pool: it survives a device reset).
    IDirect3DVertexBuffer9* vertexBuffer;
    // Face i is the strip of vertices 4i to 4i + 3 with texture i.
    StructTexture faces[kFaceCount];

    SkyBox() : vertexBuffer(nullptr) {}
    // Releases the buffer and the five textures.
    ~SkyBox();
    SkyBox(const SkyBox&) = delete;
    SkyBox& operator=(const SkyBox&) = delete;

    // Draws the five faces with the current world transform; nothing without a vertex buffer.
    void render();
};
