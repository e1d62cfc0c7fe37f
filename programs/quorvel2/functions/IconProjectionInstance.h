// A placed icon projection: the projector that throws the item's picture onto the decal of
// its decoration, and the blending and selection tint of the decal.
#pragma once

#include "core/Matrix.h"
#include "decorations/FuncInstInterface.h"
#include "functions/IconProjection.h"
#include "render/TextureProj.h"

class Decoration;
class Shader;

class DecoManager::Functions::IconProjection::Instance : public TextureProj::InterfaceShader, public FuncInstInterface
{
public:
    // Null when it cannot be allocated.
    static Instance* create(IconProjection& definition, D3D::Device::SwapChain* view, Decoration* decoration);
    // The decal joins the decoration as a mesh of kind 8 drawn through this instance (none
    // when the decal is empty).
    Instance(IconProjection& definition, Decoration* decoration);

    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}
    // updateProjector with the device's current view matrix.
    void preRender(const matrix3d& world) override;

    // Width and height 0.6 x scale, depth -2 to 2.
    void setProjection();
    // The projector in the world, mirrored towards the camera; its matrix from camera-space
    // positions, and the shortcut arrow's after the file images' overlay transform.
    void updateProjector(const matrix3d& world, const matrix3d& view);
    // Blending by the picture's alpha; a selected item's picture tinted by the design's
    // highlight colour.
    void setProjectionStates() override;

    // From camera-space positions to the picture (stage 0) and to the shortcut arrow.
    const matrix3d& getProjectionMatrix() const { return projector.textureMatrix; }
    const matrix3d& getArrowMatrix() const { return arrowMatrix; }
    Decoration* getDecoration() const { return decoration; }
    // The picture the projection shows for the decoration's item: its thumbnail, else its
    // shell icon, else the program's empty icon; null without an item or any.
    static const StructTexture* pictureOf(const Decoration* decoration);

private:
    // The decal's render set-up (part: the instance): the item's picture through the
    // projector, the shortcut arrow, lighting and the selection tint; and its clean-up, per
    // draw the projector from the pass's camera.
    static void projectionSetup(EntityManager::Entity* owner, void* part, ::Shader& material);
    static void projectionCleanup(EntityManager::Entity* owner, void* part, ::Shader& material);

    IconProjection& definition;
    Decoration* decoration;
    TextureProj projector;
    matrix3d arrowMatrix;
};
