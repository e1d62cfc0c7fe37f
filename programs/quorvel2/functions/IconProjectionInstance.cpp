// A placed icon projection: its decal mesh, projector and decal render states.
#include "functions/IconProjectionInstance.h"

#include "decorations/Decoration.h"
#include "decorations/Design.h"
#include "base/GlobalSettings.h"
#include "base/ProgramHost.h"
#include "items/FileImageManager.h"
#include "items/FolderManager.h"
#include "rooms/Room.h"

#include "render/Device.h"
#include "render/Shader.h"
#include "render/StructTexture.h"
#include "scene/SubEntity.h"

#include <d3d9.h>

#include <new>

// Draws an item's picture on the decal of a placed icon projection through Direct3D 9 texture
// stages. The constructor adds the decal to the decoration with two callbacks, which get the
// instance back as their part pointer, so it must live as long as they can be called. The shader
// callback, projectionSetup, binds the textures and sets the stage and blend states. The draw
// callback, projectionCleanup, recomputes the projector for the view then in force and loads the
// texture matrices which those stages apply.
DecoManager::Functions::IconProjection::Instance*
DecoManager::Functions::IconProjection::Instance::create(IconProjection& definition, D3D::Device::SwapChain*,
                                                         Decoration* decoration)
{
    return new (std::nothrow) Instance(definition, decoration);
}

// Without a decoration, or with an empty decal, no mesh is added, but the projection is still set
// up.
DecoManager::Functions::IconProjection::Instance::Instance(IconProjection& owner, Decoration* body)
    : definition(owner), decoration(body), projector(this, TextureProj::kindSpot)
{
    // An icon's body records every shader at the end of its build.
    if (decoration && definition.decal.indexCount() > 0)
        if (Decoration::Mesh* entry =
                decoration->addMesh(definition.decal, matrix3d(), 8, this, Decoration::ShaderCallback(projectionSetup, this),
                                    Decoration::DrawCallback(projectionCleanup, this)))
            if (entry->subEntity && !decoration->getItem())
                entry->subEntity->updateShader();
    setProjection();
}

void DecoManager::Functions::IconProjection::Instance::setProjection()
{
    // Twice getHalfSize, so the picture's edges meet the planes that cut the decal: scale 1 gives
    // a width of 0.6 against sides at 0.3 from the centre.
    const float size = definition.scale.x * 0.6f;
    projector.projection.setOrthographic(size, size, -2.0f, 2.0f);
}

void DecoManager::Functions::IconProjection::Instance::updateProjector(const matrix3d& world, const matrix3d& view)
{
    matrix3d inverseView;
    // Row 4 of the inverted view matrix is the camera's position in the world, which decides the
    // side the projector stands on.
    inverseView.setInverseOf(view);
    definition.getProjectorFrame(projector.local, world, inverseView.getRow(4));
    projector.updateMatrixFrom(projector.local, view);
    // Without the file images the arrow falls back to the picture's own matrix, so arrowMatrix is
    // set on either path.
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
    // When the view cannot be read, the matrices of the last update stay in place.
    if (!device || FAILED(device->GetTransform(D3DTS_VIEW, reinterpret_cast<D3DMATRIX*>(&view))))
        return;
    updateProjector(world, view);
}

void DecoManager::Functions::IconProjection::Instance::setProjectionStates()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    // Set before the selection test, because unselected pictures need the blending as well.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    FolderManager::Item* item = decoration ? FolderManager::Item::of(decoration->getItem()) : nullptr;
    Room* room = decoration ? decoration->getRoom() : nullptr;
    Design::Package* design = room ? room->getDesign() : nullptr;
    if (!item || !item->isSelected() || !design)
        return;
    device->SetRenderState(D3DRS_TEXTUREFACTOR, design->iconSurface.toARGB());
    // Mixes by the alpha of the texture factor: an alpha of 128 gives about half highlight and
    // half picture. Only the colour operation changes, so the picture's alpha still shapes the
    // icon.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
}

const StructTexture* DecoManager::Functions::IconProjection::Instance::pictureOf(const Decoration* decoration)
{
    FolderManager::Item* item = FolderManager::Item::of(decoration->getItem());
    if (!item)
        return nullptr;
    return !item->getThumbnailTexture().isEmpty() ? &item->getThumbnailTexture()
           : !item->getIconTexture().isEmpty()    ? &item->getIconTexture()
           : ProgramHost::instance                ? ProgramHost::instance->getEmptyIconPicture()
                                                  : nullptr;
}

void DecoManager::Functions::IconProjection::Instance::projectionSetup(EntityManager::Entity* owner, void* part,
                                                                      ::Shader& material)
{
    // The cast is unchecked: this callback may only be registered on a Decoration.
    Decoration* decoration = static_cast<Decoration*>(static_cast<BaseEntity*>(owner));
    Instance* projection = static_cast<Instance*>(part);
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || !projection)
        return;
    FolderManager::Item* item = FolderManager::Item::of(decoration->getItem());
    // With no picture the stage is emptied, or the texture of an earlier draw would show on this
    // decal.
    if (const StructTexture* picture = pictureOf(decoration))
        picture->bind(0);
    else
        device->SetTexture(0, nullptr);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    // Coordinates come from the vertex's camera-space position instead of the decal's own texture
    // coordinates. The stage's matrix then turns them into picture coordinates, with the division
    // by the third one.
    device->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
    // Triangles that straddle the square's edge are kept whole, so the decal can reach past the
    // picture; clamping stops the picture from repeating there.
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // The stage that will do the lighting: 1 after the picture alone, 2 when the arrow takes stage
    // 1.
    DWORD stage = 1;
    const FileImageManager* images = FileImageManager::instance();
    // Missing settings count as arrows switched on.
    const bool arrows = !globalSettings || globalSettings->shortcutIcons != 0;
    if (item && arrows && images && (item->getState() & FolderManager::Item::StateShortcut) &&
        !images->getShortcutTexture().isEmpty()) {
        images->getShortcutTexture().bind(1);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
        device->SetTextureStageState(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED);
        // The arrow covers the picture by the arrow's own alpha.
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        // Adding the alphas keeps the arrow visible over transparent parts of the picture: 0 from
        // the picture and 1 from the arrow give 1.
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_ADD);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        device->SetSamplerState(1, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        stage = 2;
    }
    // Lit by the diffuse colour, the picture's alpha kept.
    device->SetTexture(stage, nullptr);
    device->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    device->SetTextureStageState(stage, D3DTSS_COLORARG2, D3DTA_CURRENT);
    device->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    device->SetTextureStageState(stage, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    // Stage 1 may still carry the projected transform from an earlier draw with an arrow.
    device->SetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    // Ends the chain right after the lighting stage: stage 2 is disabled without an arrow, stage 3
    // with one.
    device->SetTextureStageState(stage + 1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetTextureStageState(stage + 1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    // On the 0 to 255 scale, 64 is an alpha of about a quarter. The comparison function is not set
    // here and comes from the device's current state.
    device->SetRenderState(D3DRS_ALPHAREF, 64);
    device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material.material));
    // Must come last: for a selected item it replaces the colour operation given to stage 0 above.
    projection->setProjectionStates();
}

void DecoManager::Functions::IconProjection::Instance::projectionCleanup(EntityManager::Entity* owner, void* part,
                                                                        ::Shader&)
{
    Decoration* decoration = static_cast<Decoration*>(static_cast<BaseEntity*>(owner));
    Instance* projection = static_cast<Instance*>(part);
    IDirect3DDevice9* device = D3D::Device::device;
    matrix3d view;
    if (!device || !projection || FAILED(device->GetTransform(D3DTS_VIEW, reinterpret_cast<D3DMATRIX*>(&view))))
        return;
    // Every pass (the floor mirror too) projects from its own camera.
    projection->updateProjector(decoration->worldMatrix, view);
    // Stage 0 turns camera-space positions into picture coordinates with this matrix, so it has to
    // match the view of the current pass.
    device->SetTransform(D3DTS_TEXTURE0, reinterpret_cast<const D3DMATRIX*>(&projection->getProjectionMatrix()));
    FolderManager::Item* item = FolderManager::Item::of(decoration->getItem());
    // The arrow settings are not asked again here. If set-up left the arrow out, stage 1 has its
    // transform disabled and ignores this matrix.
    if (item && (item->getState() & FolderManager::Item::StateShortcut))
        device->SetTransform(D3DTS_TEXTURE1, reinterpret_cast<const D3DMATRIX*>(&projection->getArrowMatrix()));
}
