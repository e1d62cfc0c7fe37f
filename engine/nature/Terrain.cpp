// The process-wide terrain.
#include "nature/Terrain.h"

Terrain& Terrain::instance()
{
    static Terrain terrain;
    return terrain;
}

Terrain::Terrain() : vertexBuffer(nullptr), indexBuffer(nullptr) {}

Terrain::~Terrain()
{
    releaseDevice();
}

void Terrain::updateLod() {}

void Terrain::render(D3D::Device::SwapChain*, int)
{
    // Without height data there is no surface to draw.
}

void Terrain::releaseDevice()
{
    D3D::releaseInterface(&vertexBuffer);
    D3D::releaseInterface(&indexBuffer);
}

void Terrain::restoreDevice()
{
    // Buffers are made from the height data, which an empty terrain lacks.
}

int Terrain::rayTest(const vec3d&, const vec3d&, int)
{
    return 0;
}
