// A light's picture of its shadow casters: a flat map for a spot light, a cube map for a point
// light. Casters are drawn in the texture factor on opaque black; with smoothing the picture is
// blurred on the graphics card and receivers bind the blurred result. Once the light and its casters
// have kept still for a moment, the map is copied into a managed texture and only the casters
// are counted each frame until something changes.
#pragma once

#include "core/Matrix.h"
#include "core/OrientedBox.h"
#include "core/ViewFrustrum.h"
#include "render/Device.h"
#include "render/GpuSmooth.h"
#include "render/StructTexture.h"

#include <d3d9.h>

class LightProj;
class RenderTexture;

class ShadowMap
{
public:
    enum Mode { modeOff = 0, modeStatic = 1, modeDynamic = 2 };
    enum Layout { layoutFlat = 0, layoutCube = 1 };

    // Render-texture keys of the flat target and of the smoother's result and intermediate.
    static constexpr int renderTextureKey = 29;
    static constexpr int smoothResultKey = 30;
    static constexpr int smoothIntermediateKey = 31;
    // Milliseconds a still scene waits before the map freezes.
    static constexpr unsigned freezeDelay = 300;

    // How a map reaches the casters of a render view. The defaults use the view's entity manager
    // and insect system; tests put their own casters here.
    struct SceneCalls
    {
        // Casters in the frustum other than excluded's (an entity); settled becomes 0 when one moves.
        int (*countCasters)(D3D::Device::SwapChain* view, const ViewFrustrum& frustum, const void* excluded,
                            int* settled);
        // Draws the casters in the frustum; true when it drew any. settled as above.
        bool (*renderCasters)(D3D::Device::SwapChain* view, const ViewFrustrum& frustum, int* settled);
        // Insects inside the frustum.
        bool (*insectsIn)(D3D::Device::SwapChain* view, const ViewFrustrum& frustum);
        // Draws the insects in the frustum; true when it drew any.
        bool (*renderInsects)(D3D::Device::SwapChain* view, const ViewFrustrum& frustum);
    };
    static SceneCalls sceneCalls;
    // The clock of the freeze (timeGetTime unless a test replaced it).
    static DWORD (*clock)();

    // An object of the box pass: its box and, when it has one, its world matrix; entity is the
    // caster left out of the count when there is no world matrix.
    struct BoxObject
    {
        OrientedBox box;
        const matrix3d* world;
        const void* entity;
    };

    // Mode dynamic; unless size is -1 the device objects are made at once (by light's kind).
    ShadowMap(LightProj* light, int size, float smoothing, float boxBias, float planeBias);
    ~ShadowMap();
    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    int getMode() const { return mode; }
    // On: mode dynamic, no device objects made. Off: releaseDevice, mode off.
    void setEnabled(bool on);
    // Smoothing clamped to 0..5 (0 no blur); unless off, the device objects are made again and
    // rendered.
    void setSmoothing(float value, D3D::Device::SwapChain* view);
    // Makes the targets and depth surfaces for the light's kind; nothing for size -1 or without
    // a device. The light's changed becomes 1.
    void create();
    // Releases every device object; shared render textures stay in their list.
    void releaseDevice();
    // Chooses what receivers bind (boundTexture: the frozen copy, the blurred result or the raw
    // target) and the raw target (targetTexture).
    void updateBinding();
    // Once per frame by the light's owner: the static check or a full render, then the freeze.
    // True when the render drew casters or the last count found any.
    bool render(D3D::Device::SwapChain* view);
    // Binds boundTexture (targetTexture) on the stage when set and the map is not off.
    void bindResult(DWORD stage) const;
    void bindTarget(DWORD stage) const;
    // SetTransform(state, inverse of matrix with the light's position moved by it as translation).
    void setCubeLookupTransform(D3DTRANSFORMSTATETYPE state, const matrix3d& matrix) const;
    // The box pass: marks in the map's alpha where the grown box of object lies in the shadow
    // of another caster. Nothing while off.
    void markBox(const BoxObject& object, D3D::Device::SwapChain* view);

    // Six planes from the light around the corners (near, far, four sides); false when the far
    // plane lies 0.1 or less beyond the near plane's point.
    bool buildBoxVolume(const vec3d* corners, ViewFrustrum& volume) const;

    LightProj* light;
    int layout;
    int mode;
    float sizeF;
    int size;
    RenderTexture* renderTexture;
    StructTexture cubeTarget;
    const StructTexture* boundTexture;
    StructTexture* targetTexture;
    IDirect3DSurface9* depthSurfaces[6];
    ViewFrustrum faceFrustums[6];
    // The blur of a map with smoothing: flat maps into a 2-D result, cube maps face by face.
    GpuSmooth smoother;
    matrix3d boxMatrix;
    struct RectVertex
    {
        float x, y, z, rhw;
    } boxRect[4];
    int boxShadowed;
    float smoothing;
    float boxBias;
    float planeBias;
    unsigned freezeTime;
    int casterCount;
    StructTexture staticTexture;

private:
    bool renderFlat(D3D::Device::SwapChain* view, int& settled);
    void renderCube(D3D::Device::SwapChain* view, int& settled);
    void freezeIfStill(D3D::Device::SwapChain* view, int settled);
    // Casters (and insects) in the light's frustum or the cube faces' frusta.
    int countCasters(D3D::Device::SwapChain* view, int& settled) const;
    void computeBoxRect(const vec3d* corners, const matrix3d& viewProjection);
    void drawBoxMark(const matrix3d& faceView);
    // The face surface of the cube target, null when there is none.
    IDirect3DSurface9* cubeFace(int face) const;
    // The view of face i at the light's position.
    matrix3d faceView(int face) const;

    static void releaseHook(void* data);
    static void restoreHook(void* data);
};
