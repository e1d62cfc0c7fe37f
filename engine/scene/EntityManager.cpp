// The scene of a render view. It holds no entities or stored meshes until the scene's loaders
// fill it, so each step finds nothing to do.
#include "scene/EntityManager.h"

EntityManager::EntityManager(D3D::Device::SwapChain* owner) : view(owner) {}

EntityManager::~EntityManager() {}

void EntityManager::update() {}

void EntityManager::render(int, int, int) {}

void EntityManager::releaseDevice() {}

void EntityManager::restoreDevice() {}

int EntityManager::rayTest(const vec3d&, const vec3d&, float*, RayHit*)
{
    return 0;
}

int EntityManager::countShadowCasters(const ViewFrustrum&, const void*, int* allAtRest)
{
    if (allAtRest)
        *allAtRest = 1;
    return 0;
}

bool EntityManager::renderShadowCasters(const ViewFrustrum&, int* allAtRest)
{
    if (allAtRest)
        *allAtRest = 1;
    return false;
}
