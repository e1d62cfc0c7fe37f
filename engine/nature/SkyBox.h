// The sky-box record of a render view: one Direct3D object and the five face textures.
#pragma once

#include "render/StructTexture.h"

#include <d3d9.h>

class SkyBox {
public:
    IDirect3DVertexBuffer9* vertexBuffer;
    StructTexture faces[5];

    SkyBox() : vertexBuffer(nullptr) {}
    // Releases the Direct3D object; the five handles release themselves.
    ~SkyBox();
    SkyBox(const SkyBox&) = delete;
    SkyBox& operator=(const SkyBox&) = delete;
};
