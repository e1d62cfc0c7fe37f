// The insects of a render view.
#include "nature/InsectSystem.h"

#include "core/ViewFrustrum.h"

InsectSystem::InsectSystem(D3D::Device::SwapChain* owner)
    : view(owner), vertexBuffer(nullptr), vertexCount(0), active(0)
{
}

InsectSystem::~InsectSystem()
{
    D3D::releaseInterface(&vertexBuffer);
}

void InsectSystem::update() {}

void InsectSystem::renderSwarm(Swarm*) {}

void InsectSystem::restoreDevice() {}

bool InsectSystem::anyInFrustum(const ViewFrustrum& frustum) const
{
    for (SCList<Swarm>::Node* node = swarms.getHead(); node; node = node->next) {
        const Swarm* swarm = node->element;
        if (swarm->insectCount > 0 && ViewFrustrum::testBox(swarm->bounds, frustum) != Relation::Outside)
            return true;
    }
    return false;
}

bool InsectSystem::renderShadowCasters(const ViewFrustrum&)
{
    // Swarms carry no insect geometry yet: nothing is drawn.
    return false;
}
