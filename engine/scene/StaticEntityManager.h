// The static entities of a render view, kept in an octree.
#pragma once

#include "render/Device.h"

class StaticEntityManager {
public:
    D3D::Device::SwapChain* view;

    explicit StaticEntityManager(D3D::Device::SwapChain* owner) : view(owner) {}
    // Frees the octree.
    ~StaticEntityManager() {}
    StaticEntityManager(const StaticEntityManager&) = delete;
    StaticEntityManager& operator=(const StaticEntityManager&) = delete;

    // Once per frame.
    void update() {}
};
