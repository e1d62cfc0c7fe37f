// The horizon level of detail.
#include "nature/HorizonLod.h"

HorizonLod::HorizonLod(D3D::Device::SwapChain* owner) : view(owner), rebuild(0), distance(0.0f) {}

void HorizonLod::update() {}

void HorizonLod::render() {}

void HorizonLod::releaseTarget(int)
{
    // The ring has no render textures before it is drawn.
}

void HorizonLod::build(float ringDistance)
{
    distance = ringDistance;
    rebuild = 0;
}
