// A placed icon projection: its decal mesh, projector and decal render states.
#include "functions/IconProjectionInstance.h"

#include "decorations/Decoration.h"
#include "decorations/Design.h"
#include "items/FileImageManager.h"
#include "rooms/Room.h"

#include "render/Device.h"
#include "scene/SubEntity.h"

#include <d3d9.h>

#include <new>

DecoManager::Functions::IconProjection::Instance*
DecoManager::Functions::IconProjection::Instance::create(IconProjection& definition, D3D::Device::SwapChain*,
                                                         Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, decoration);
}

DecoManager::Functions::IconProjection::Instance::Instance(IconProjection& owner, Decoration* body)
    : definition(owner), decoration(body), projector(this, TextureProj::kindSpot)
{
    // An icon's body records every shader at the end of its build.
    if (decoration && definition.decal.indexCount() > 0)
        if (Decoration::Mesh* entry = decoration->addMesh(definition.decal, matrix3d(), 8, this))
            if (entry->subEntity && !decoration->getItem())
                entry->subEntity->updateShader();
    setProjection();
}

void DecoManager::Functions::IconProjection::Instance::setProjection()
{
    const float size = definition.scale.x * 0.6f;
    projector.projection.setOrthographic(size, size, -2.0f, 2.0f);
}

void DecoManager::Functions::IconProjection::Instance::updateProjector(const matrix3d& world, const matrix3d& view)
{
    matrix3d inverseView;
    inverseView.setInverseOf(view);
    definition.getProjectorFrame(projector.local, world, inverseView.getRow(4));
    projector.updateMatrixFrom(projector.local, view);
    const FileImageManager* images = FileImageManager::instance();
    if (images)
        arrowMatrix.multiply(projector.textureMatrix, images->getOverlayTransform());
    else
        arrowMatrix = projector.textureMatrix;
}

void DecoManager::Functions::IconProjection::Instance::preRender(const matrix3d& world)
{
    matrix3d view;
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || FAILED(device->GetTransform(D3DTS_VIEW, reinterpret_cast<D3DMATRIX*>(&view))))
        return;
    updateProjector(world, view);
}

void DecoManager::Functions::IconProjection::Instance::setProjectionStates()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    FolderManager::Item* item = decoration ? decoration->getItem() : nullptr;
    Room* room = decoration ? decoration->getRoom() : nullptr;
    Design::Package* design = room ? room->getDesign() : nullptr;
    if (!item || !item->isSelected() || !design)
        return;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, design->iconSurface.toARGB());
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
}
