// The horizon level of detail of a render view: a ring of far geometry with three render
// textures.
#pragma once

#include "render/Device.h"

class HorizonLod {
public:
    static const int kTargetCount = 3;

    D3D::Device::SwapChain* view;
    // Set by the view's restore: the ring is built again at the next build.
    int rebuild;
    // Distance of the last build; 0 before the first.
    float distance;

    explicit HorizonLod(D3D::Device::SwapChain* owner);
    HorizonLod(const HorizonLod&) = delete;
    HorizonLod& operator=(const HorizonLod&) = delete;

    // Once per frame.
    void update();
    // Step 10 of a view's render.
    void render();
    // Releases render texture index (0 to 2).
    void releaseTarget(int index);
    // Rebuilds the ring geometry at the distance.
    void build(float ringDistance);
};
