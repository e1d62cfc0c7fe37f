// The particle emitters of a render view, sharing one dynamic vertex buffer.
#pragma once

#include <d3d9.h>

class ParticleSystem {
public:
    // Made and released by the view (24-byte vertices).
    IDirect3DVertexBuffer9* vertexBuffer;
    int maxParticles;
    int maxVertices;

    // No vertex buffer yet.
    ParticleSystem(int particleCapacity, int vertexCapacity);
    ~ParticleSystem();
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Step 15 of a view's render; the view passes 1.
    void render(int pass);
    void restoreDevice();
};
