// The particle emitters of a render view; without emitters there is nothing to draw.
#include "nature/ParticleSystem.h"

#include "render/Device.h"

ParticleSystem::ParticleSystem(int particleCapacity, int vertexCapacity)
    : vertexBuffer(nullptr), maxParticles(particleCapacity), maxVertices(vertexCapacity)
{
}

ParticleSystem::~ParticleSystem()
{
    D3D::releaseInterface(&vertexBuffer);
}

void ParticleSystem::render(int) {}

void ParticleSystem::restoreDevice() {}
