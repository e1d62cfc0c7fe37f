// The grass of a render view, drawn in layers chosen by key.
#pragma once

#include <d3d9.h>

class Meadow {
public:
    // Filled each frame; made and released by the view (24-byte vertices).
    IDirect3DVertexBuffer9* vertexBuffer;
    int vertexCount;
    // Draws even while the device's render mask is set.
    int drawWhileMasked;

    Meadow();
    ~Meadow();
    Meadow(const Meadow&) = delete;
    Meadow& operator=(const Meadow&) = delete;

    // Once per frame.
    void update();
    // Draws the layers whose key equals layerKey; nothing while the device's render mask is set
    // unless drawWhileMasked.
    void render(int layerKey);
};
