// The horizon records a render view keeps for its sky: the band drawn with the dome, and the
// items of the horizon list.
#pragma once

#include <d3d9.h>

#include <cstdint>

struct HorizonBand {
    IDirect3DVertexBuffer9* vertexBuffer;
    uint32_t words[2];

    HorizonBand() : vertexBuffer(nullptr), words{0, 0} {}
    // Releases the Direct3D object.
    ~HorizonBand()
    {
        if (vertexBuffer)
            vertexBuffer->Release();
    }
    HorizonBand(const HorizonBand&) = delete;
    HorizonBand& operator=(const HorizonBand&) = delete;
};

// An item of the horizon list, updated and drawn by the sky; deleted with the list.
struct HorizonItem {
    virtual ~HorizonItem() {}
};
