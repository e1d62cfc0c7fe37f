// Projected shadows of single entities: a projector looks at its owner along the view light,
// draws the owner's silhouette into a small image and projects it onto the receivers registered
// with it. The scene's shadow record keeps the shadows in an octree and updates those in view
// once per frame; a shadow whose owner stands still keeps its image in a texture of its own.
#pragma once

#include "core/DynArray.h"
#include "core/LightWatch.h"
#include "core/OrientedBox.h"
#include "render/TextureProj.h"
#include "scene/EntityManager.h"
#include "scene/SceneOctree.h"

#include <stdint.h>

class RenderTexture;

class EntityManager::Shadow : public OctreeSector, public TextureProj::InterfaceShader
{
public:
    // The shadow record's octree cell, in world units.
    static constexpr int kCellSize = 256;
    typedef SceneOctree<Shadow, empty, kCellSize> Octree;
    // Edge of the image at quality 2.
    static constexpr int kBaseSize = 256;
    // Sharing key of the scratch render targets (one per image size).
    static constexpr int kScratchKey = 19;

    // The shadow's projector. While the shadow is live (its image not cached) it draws the
    // image into the shared scratch target just before each receiver applies it.
    class Projection : public TextureProj
    {
    public:
        explicit Projection(Shadow* owner);
        void apply() override;

        Shadow* shadow;
        // Set while the image is drawn at each application.
        int32_t live;
    };

    // Detached, not cached, alpha 0, not yet in the octree (the first aim places it). The
    // projection never falls on the owner, skips triangles facing away and is not drawn in
    // masked passes. The image edge follows quality (imageSize); its scratch target is found
    // or made (none when that fails: the shadow then draws no image). maxDistance: camera
    // distance beyond which the shadow is detached; top and depth: near and far face of the
    // volume along the light from the apex, apexHeight above the owner's box centre;
    // fadeRange: the share of maxDistance² over which the opacity fades out; shadeLevel: the
    // grey drawn where the owner is.
    Shadow(Entity* owner, float maxDistance, float top, float depth, float fadeRange, float apexHeight, int shadeLevel,
           int quality);
    // Leaves the octree, releases the own image; the projection leaves its receivers.
    ~Shadow() override;
    Shadow(const Shadow&) = delete;
    Shadow& operator=(const Shadow&) = delete;

    // Fits the projector around the owner's box (grown by 0.03) along the owner's view light,
    // computes the volume box and moves the shadow in the octree when its cells changed.
    void aim();
    // Per frame, for a shadow in view (ShadowManager::update): range, caching, attachment,
    // opacity and texture matrix.
    void update();
    // The owner's silhouette into the scratch target (shadeLevel where the owner covers it
    // with alpha 0, opaque black elsewhere). Inside an open scene unless openScene is set.
    void renderImage(bool openScene);
    // The scratch target into the own image.
    void storeImage();
    // The live projection's hook: the image drawn again and projected from the scratch target.
    void onApply();
    // The shadow's blend: subtracts the projected colour weighted by the target's alpha where
    // separate alpha blending exists, else darkens by the colour; texture factor = alpha.
    void applyBlend();
    void setProjectionStates() override { applyBlend(); }

    // Image edge of a quality: 0..4 give 64, 128, 256, 512, 1024; any other the base size.
    static int imageSize(int quality);

    Entity* owner;
    float maxDistanceSq;
    float top;
    float depth;
    float fadeScale;
    float apexHeight;
    uint8_t shadeLevel;
    uint8_t alpha;
    OrientedBox volume;
    OrientedBox trackedBox;
    Projection projection;
    StructTexture ownImage;
    Octree* octreeNode;
    SCList<Shadow>::Node* octreeElement;
    int32_t attached;
    int32_t cached;
    int32_t size;
    int32_t stillCount;
    LightWatch lightWatch;
    // Shared by the shadows of one size; null when it could not be made.
    RenderTexture* scratch;
    int32_t quality;

private:
    // Makes the own image when it is empty.
    void makeOwnImage();
    // The owner's view light direction (towards the light), unit length.
    vec3d lightDirection() const;
    ShadowManager* record() const;
};

// The shadows of one scene: their octree, the shadows found cached at the last update, and the
// upper bound of every shadow's opacity.
class EntityManager::ShadowManager
{
public:
    explicit ShadowManager(D3D::Device::SwapChain* owner);
    // Deletes the octree's nodes; the shadows belong to their entities.
    ~ShadowManager();
    ShadowManager(const ShadowManager&) = delete;
    ShadowManager& operator=(const ShadowManager&) = delete;

    // Once per frame, inside the scene before anything is drawn: updates every shadow in an
    // octree node not outside the camera's frustum, then re-aims (and, when attached,
    // redraws) the cached ones whose light direction moved beyond their watch's threshold.
    void update();
    // The opacity bound, limited to 0..1.
    void setStrength(float value);

    D3D::Device::SwapChain* view;
    DynArray<Shadow*> visible;
    int32_t visibleCount;
    float strength;
    Shadow::Octree* root;
};
