// A render view's scene (its entity manager) as a receiver of texture projections.
#pragma once

#include "render/SwapChain.h"
#include "render/TextureProj.h"

class TextureProjSceneReceiver : public TextureProj::Interface
{
public:
    explicit TextureProjSceneReceiver(D3D::Device::SwapChain* owner) : view(owner) {}

    // Handed on to the view's entity manager; nothing while the view has none.
    void addTexProj(TextureProj* projection) override;
    void removeTexProj(TextureProj* projection) override;

    D3D::Device::SwapChain* view;
};
