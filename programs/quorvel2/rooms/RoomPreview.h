// A room box without a room, lit by four corner lights, that renders the preview picture of
// a design or a room off screen.
#pragma once

#include "rooms/Room.h"
#include "rooms/RoomMesh.h"

#include "core/DirectionalLight.h"
#include "core/SCList.h"
#include "core/Surface.h"
#include "render/BlurOverlay.h"
#include "render/EnvMap.h"
#include "render/SwapChain.h"
#include "render/TextureProjLight.h"

#include "decorations/Design.h"

class Room::Preview : public D3D::Device::SwapChain::Interface
{
public:
    // The box around centre for the view (not owned), wearing design when given; with
    // withCubeMap the cube map resource is loaded into the environment map; the blur overlay
    // gets blurValue. The view's directional light is kept to be restored.
    Preview(D3D::Device::SwapChain* view, const vec3d& centre, Design::Package* design, bool withCubeMap,
            float aspect, int blurValue);
    // Frees the box's and the map's device objects, the lights and the blur, then gives the
    // view its directional light back.
    ~Preview() override;
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    // Four spot lights in the upper corners, turned towards the middle of the room.
    void addCornerLights();
    // A spot light with a shadow map of 512, turned by angles (degrees, as setRotationDegrees
    // takes them), at position, projecting the plain white picture onto the box with power and
    // cone angle (range 50). Owned by the preview; null when out of memory.
    LightProj* addLight(const vec3d& angles, const vec3d& position, float power, float coneAngle);
    // Renders the box into image (size.x x size.y) under the render lock; the image stays
    // untouched when no render texture can be had.
    void renderToImage(surface2d<Color24>& image, const intvec2d& size);
    // The same seen through viewMatrix and projection under light (applied to the view); draw,
    // when given, adds the caller's objects after the box in the same scene.
    void renderToImage(surface2d<Color24>& image, const intvec2d& size, const matrix3d& viewMatrix,
                       const matrix3d& projection, const DirectionalLight& light, void (*draw)(void*),
                       void* context);
    // The overlay pass of a view whose interface the preview is: the box, its lights, then the
    // view's insects, entities and sprites.
    void renderForOverlay() override;

    // A preview of design with the corner lights, rendered into image (size x size) on view
    // (a design's preview picture).
    static void renderDesign(D3D::Device::SwapChain* view, Design::Package* design, surface2d<Color24>& image,
                             int size);
    // What the room box reads of a design.
    static Room::Mesh::DesignSurfaces surfacesOf(Design::Package& design);

    Room::Mesh& getMesh() { return mesh; }
    EnvMap& getEnvMap() { return envMap; }
    SCList<LightProj>& getLights() { return lights; }

private:
    D3D::Device::SwapChain* view;
    Room::Mesh mesh;
    EnvMap envMap;
    SCList<LightProj> lights;
    BlurOverlay blur;
    DirectionalLight savedLight;
    StructTexture white;
};
