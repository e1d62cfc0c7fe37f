// Christmas balls on a placed tree: at its creation the balls are laid out anew and the
// decoration shows the three ball meshes with their templates' textures and shaders.
#pragma once

#include "decorations/FuncInstInterface.h"
#include "functions/ChristmasBalls.h"
#include "render/SwapChain.h"

class Decoration;
class EnvMap;

class DecoManager::Functions::ChristmasBalls::Instance : public FuncInstInterface
{
public:
    // Null when it cannot be allocated; decoration is null for the editor's preview.
    static Instance* create(ChristmasBalls& definition, D3D::Device::SwapChain* view, EnvMap* envMap,
                            Decoration* decoration);
    Instance(ChristmasBalls& definition, Decoration* decoration, EnvMap* envMap);
    ~Instance() override;
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}

    Mesh* getTreeMesh() const { return treeMesh; }

private:
    ChristmasBalls& definition;
    Decoration* decoration;
    Mesh* treeMesh;
};
