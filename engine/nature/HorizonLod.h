// The horizon walls of a render view: the far static entities, hidden behind the terrain's
// depth, rendered from the camera into pictures on the four walls of a box around it and
// drawn blended every frame. The walls are rendered again only after a turn or move beyond
// thresholds, or when a wall without a picture comes into view.
#pragma once

#include "core/BoundingBox.h"
#include "core/Matrix.h"
#include "render/StructTexture.h"
#include "render/SwapChain.h"

#include <d3d9.h>

class HorizonLod
{
public:
    static const int kTargetCount = 3;
    static const int kWalls = 4;

    // One "HLODRT" render target with its depth surface.
    struct Target
    {
        StructTexture texture;
        IDirect3DSurface9* surface;
        IDirect3DSurface9* depth;

        Target() : surface(nullptr), depth(nullptr) {}
    };

    explicit HorizonLod(D3D::Device::SwapChain* owner);
    // Releases every resource.
    ~HorizonLod();
    HorizonLod(const HorizonLod&) = delete;
    HorizonLod& operator=(const HorizonLod&) = delete;

    // On device restore: buffers and the three targets again, at the radius (the view passes 1150).
    void restoreDevice(float radius);
    // On device loss, for each target.
    void releaseTarget(Target* target);
    // Per frame from the view's update: renders the walls when needed.
    void update();
    // Per frame from the view's render: the walls with their pictures, blended.
    void render();

    // The world box of wall i (0 +z, 1 -z, 2 -x, 3 +x) around the camera position.
    void getWallBox(int wall, const vec3d& camera, bbox3d& box) const;
    // Widens lowest and highest by the static entities within the radius of the camera.
    void measureHeights(const vec3d& camera);

    D3D::Device::SwapChain* view;
    IDirect3DIndexBuffer9* indexBuffer;
    IDirect3DVertexBuffer9* vertexBuffer;
    int vertexCount;
    int triangleCount;
    Target* wallTargets[kWalls];
    Target targets[kTargetCount];
    float radius;
    float ratio;
    float lowest;
    float highest;
    matrix3d wallMatrix;
    vec3d lastMeasure;
    bbox3d bounds;
    int rerender;
    // Wall renders since creation (statistics for tests).
    int wallRenders;

private:
    void releaseResources();
    void renderWall();
    bool wallVisible(int wall, const ViewFrustrum& frustum, const vec3d& camera) const;
};
