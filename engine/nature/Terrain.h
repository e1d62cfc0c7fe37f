// The landscape's terrain: one process-wide object, empty until a landscape is loaded.
#pragma once

#include "core/Vector.h"
#include "render/Device.h"

#include <d3d9.h>

class Terrain {
public:
    // The process-wide terrain.
    static Terrain& instance();

    IDirect3DVertexBuffer9* vertexBuffer;
    IDirect3DIndexBuffer9* indexBuffer;

    Terrain();
    ~Terrain();
    Terrain(const Terrain&) = delete;
    Terrain& operator=(const Terrain&) = delete;

    // Once per frame.
    void updateLod();
    // Step 4 of a view's render.
    void render(D3D::Device::SwapChain* view, int pass);
    // Releases the two Direct3D buffers.
    void releaseDevice();
    void restoreDevice();
    // Nonzero when the segment from start to end hits the terrain; 0 for a terrain without
    // height data (which the empty terrain is).
    int rayTest(const vec3d& start, const vec3d& end, int mode);
};
