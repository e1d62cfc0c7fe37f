// The grass of a render view; without layers there is nothing to draw.
#include "nature/Meadow.h"

#include "render/Device.h"

Meadow::Meadow() : vertexBuffer(nullptr), vertexCount(0), drawWhileMasked(0) {}

Meadow::~Meadow()
{
    D3D::releaseInterface(&vertexBuffer);
}

void Meadow::update() {}

void Meadow::render(int) {}
