// A light as a decoration package defines it: pose relative to the object, spot or point,
// colour, intensity, range, texture, shadow resolution, flicker, lens flare, off by default.
#pragma once

#include "decorations/DecoManager.h"
#include "render/TextureProjLight.h"
#include "scene/EditorInterfaces.h"

class FileInterface;

class DecoManager::Light : public LightProj, public EditorJustificationInterface, public EditorRotationInterface
{
public:
    // A spot light with the projection defaults, the white texture and the identity pose.
    explicit Light(Package* package);
    ~Light() override;

    // First range = 20 i + 3 (1 - i) from the intensity i (the reciprocal is left), then
    // tags 1 to 13 and 0. False when the file took fewer bytes.
    bool write(FileInterface& file);
    // Tags until 0 or a failed read; a texture name with a texture entry of the package
    // loads that texture as a white alpha mask. The matrix is not rebuilt. False when the
    // record ended without its tag 0.
    bool read(FileInterface& file);
    // The light's matrix (pose times parent), projection, frustum and far corners.
    void updateTransform(const matrix3d& parent);
    // The white texture (see setWhiteTexture); textured 0.
    void resetTexture();
    // The window manager's shared plain white texture (not owned).
    static void setWhiteTexture(const StructTexture* texture) { whiteTexture = texture; }

    bool isSpot() const { return kind == kindSpot; }
    void setSpot(bool spot) { kind = spot ? kindSpot : kindPoint; }
    int lensFlare() const { return setting; }

    void getPosition(vec3d& out) override { out = position; }
    void setPosition(const vec3d& value) override;
    void getRotation(vec3d& angles) override { angles = rotation; }
    void getCenter(vec3d& out) override { out = position; }
    void setRotation(const vec3d& angles) override;

    int32_t selected;
    int32_t textured;
    vec3d position;
    vec3d rotation;
    int32_t shadowResolution;
    float flicker;
    int32_t offByDefault;
    Package* package;
    vec3d farCorners[4];

private:
    static const StructTexture* whiteTexture;
};
