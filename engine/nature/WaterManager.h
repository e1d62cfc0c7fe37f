// The water areas of the landscape: one process-wide manager.
#pragma once

#include "core/Matrix.h"
#include "render/Device.h"

class WaterManager {
public:
    static WaterManager& instance();

    matrix3d reflection;
    matrix3d textureTransform;

    // Two identity matrices, no areas.
    WaterManager() {}
    WaterManager(const WaterManager&) = delete;
    WaterManager& operator=(const WaterManager&) = delete;

    // Once per frame.
    void update();
    // Step 9 of a view's render.
    void render(D3D::Device::SwapChain* view);
    void releaseDevice();
    void restoreDevice();
};
