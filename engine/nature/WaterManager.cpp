// The process-wide water manager; without areas every step has nothing to do.
#include "nature/WaterManager.h"

WaterManager& WaterManager::instance()
{
    static WaterManager manager;
    return manager;
}

void WaterManager::update() {}

void WaterManager::render(D3D::Device::SwapChain*) {}

void WaterManager::releaseDevice() {}

void WaterManager::restoreDevice() {}
