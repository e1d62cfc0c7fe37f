// A render view: everything one window draws. Its camera and light, the scene members chosen by
// feature bits, its Direct3D swap chain and depth surface, the render-target stack, and the
// owner's callback interface. The frame, picking and capture are in SwapChainFrame.cpp.
//
// The view owns scene and landscape objects of the layers above the renderer. This header only
// names them; render/ViewScene.h is the one place where the renderer includes their headers.
#pragma once

#include "core/Camera.h"
#include "core/Color.h"
#include "core/DirectionalLight.h"
#include "core/SCList.h"
#include "core/Surface.h"
#include "core/Vector.h"
#include "render/Device.h"
#include "render/FrameBridgeView.h"
#include "render/PickReadBack.h"

#include <d3d9.h>
#include <windows.h>

class AnimatedSky;
class EntityManager;
class HorizonLod;
class InsectSystem;
class Meadow;
class ParticleSystem;
class Sky;
class SkyBox;
class StaticEntityManager;
class SkyCloudLayer;
class SkyStars;
class RenderTexture;
class StructTexture;
class UserInterface;
class ViewSun;
struct EntityPickResult;
namespace SpriteManager {
class Sprite;
}

namespace D3D {

// The owner's callbacks (a program window or a preview). Every operation has an empty default,
// so an owner overrides only what it needs. The slot order is fixed.
class Device::SwapChainInterface
{
public:
    virtual ~SwapChainInterface() {}
    // First step of a frame's render, right after BeginScene.
    virtual void renderBegin() {}
    // After the sprites, before the sun's glow.
    virtual void renderAfterSprites() {}
    // Into the blur overlay's texture.
    virtual void renderForOverlay() {}
    // Before the user-interface layer.
    virtual void renderBeforeUi() {}
    // After the user-interface layer, last step before EndScene.
    virtual void renderAfterUi() {}
    // Into the pick target, for picking and visibility tests.
    virtual void renderPickPass() {}
    // No engine step calls it.
    virtual void reservedHook() {}
    // First step of releasing the view's device objects.
    virtual void onDeviceLost() {}
    // Last step of restoring them.
    virtual void onDeviceRestored() {}
    // On the first view while the device is lost and before each reset attempt.
    virtual void whileDeviceLost() {}
    // On every view once a reset has restored everything.
    virtual void afterReset() {}
};

// One point of a visibility test (the device's OccludePos).
struct OccludePos
{
    // World space.
    vec3d position;
    // 0 to 1 across the view, y downwards.
    float screenX;
    float screenY;
    // Reciprocal of the point's homogeneous w.
    float depth;
    // 1 when the point is covered or off screen.
    int hidden;
};

class Device::SwapChain
{
public:
    typedef Device::SwapChainInterface Interface;
    // Base of objects that report loading progress through a view; no operations.
    class LoadProcessInterface
    {
    };

    // Feature bits: which scene members the view makes.
    enum Feature {
        featureUserInterface = 0x1,
        featureSprites = 0x2,
        featureEntities = 0x4,
        featureParticles = 0x8,
        featureSky = 0x10,
        featureSkyTextures = 0x20,
        featureAnimatedSky = 0x40,
        featureSun = 0x80,
        featureStars = 0x100,
        featureCloudLayers = 0x200,
        featureInsects = 0x400,
        featureHorizon = 0x800,
        featureStaticEntities = 0x1000,
        featureMeadow = 0x2000
    };

    // Entries of the render-target stack, entry 0 included.
    static constexpr int kTargetStackSize = 32;
    // Edge of the pick target in pixels.
    static constexpr int kPickSize = 256;
    // Render-texture key of the off-screen copy of a view.
    static constexpr int kCopyTargetKey = 18;

    struct RenderTarget
    {
        int width;
        int height;
        // width / height.
        float aspect;
        IDirect3DSurface9* colour;
        IDirect3DSurface9* depth;
        // Entry 0 holds the back-buffer reference taken by makeCurrent.
        int holdsReference;

        RenderTarget() : width(640), height(480), aspect(0.75f), colour(nullptr), depth(nullptr), holdsReference(0) {}
    };

    // Members by feature bit; with a device and present parameters the additional swap chain
    // and its depth surface are made at once. Null arguments are allowed.
    SwapChain(int features, IDirect3DDevice9* d3dDevice, Interface* viewInterface,
              const D3DPRESENT_PARAMETERS* parameters);
    // Releases the device objects, then deletes the members.
    ~SwapChain();
    SwapChain(const SwapChain&) = delete;
    SwapChain& operator=(const SwapChain&) = delete;

    // A new additional swap chain of the window's client size and its depth surface. A failed
    // call leaves the view without them.
    void createAdditional(IDirect3DDevice9* d3dDevice);
    // The view takes the device's implicit swap chain and automatic depth surface and becomes
    // current. Nothing for a null device.
    void takeImplicit(IDirect3DDevice9* d3dDevice);
    void releaseDevice();
    void restoreDevice();

    // Sets the view's back buffer, camera, fog and light on the device and makes the view the
    // process-wide current one.
    void makeCurrent();

    // Sets and pushes a render target. False, with nothing changed, when the stack is full
    // (31 pushes outstanding).
    bool pushRenderTarget(IDirect3DSurface9* colour, IDirect3DSurface9* depth);
    // Pushes level 0 of the render texture with depth, or with its own depth surface when depth
    // is null. False when the render texture is null or the stack is full.
    bool pushRenderTexture(RenderTexture* texture, IDirect3DSurface9* depth);
    // Pops and sets the entry below; nothing when only entry 0 is left.
    void popRenderTarget();
    const RenderTarget& currentTarget() const { return targetStack[targetDepth - 1]; }
    int getTargetDepth() const { return targetDepth; }

    // Overwrites the alpha channel of the whole current target with alpha, drawn at depth z.
    void fillAlpha(int alpha, float z);
    void enableFog();
    void disableFog(bool keep);
    // The view's fog settings (linear vertex fog, range, density 0, start, end, colour, enable)
    // on the device; the horizon walls render with them too.
    void applyFog();

    const D3DPRESENT_PARAMETERS& presentParameters() const { return parameters; }
    void setPresentParameters(const D3DPRESENT_PARAMETERS& value) { parameters = value; }
    void setInterface(Interface* value) { viewInterface = value; }
    Interface* getInterface() const { return viewInterface; }
    bool ownsImplicit() const { return ownsImplicitSwapChain != 0; }
    IDirect3DSwapChain9* getSwapChain() const { return swapChain; }

    // Frame: the members in their fixed order.
    void update(bool updateEntities);
    void render(int pass, bool ui, bool overlay, int widgetFilter, int entityArgument, bool horizonOn, bool waterOn,
                bool meadowOn, bool particlesOn);
    // Presents the back buffer; a lost device or a view without a swap chain starts the reset.
    // Where the desktop owning the window's top-level window offers the frame bridge, the frame
    // goes to it instead (render/FrameBridgeView.h).
    void present();
    // The A8R8G8B8 value of the pick target at the screen fractions; 0 without a pick target,
    // without an interface or when the read-back fails.
    uint32_t pickColour(float fx, float fy);
    // Projects the points, hides those off screen or behind the terrain or the entities, then
    // (unless skipRender) those covered in the pick pass. The pick pass is read back without
    // waiting: its answer is that of the newest finished test of as many points, one or two
    // frames late; only a test whose point count has no such answer yet waits for its own.
    void testVisibility(D3D::OccludePos* points, int count, bool skipRender);
    // The ray from start through end against the view's entities (sub-entities at minLevel or
    // above) and the terrain (at terrainLevel): kind 1 with the hit sub-entity, kind 2 when the
    // terrain lies nearer, else kind 0. end moves to the hit point; distance (when given) gets the
    // entity hit's distance. With a messageCode other than -1 the hit entity hears onPick.
    EntityPickResult pickRay(int minLevel, const vec3d& start, vec3d& end, float* distance, int terrainLevel,
                             void* messageData, int messageCode, bool wantTexCoord);
    // Makes texture a system-memory copy of the back buffer of the given size (-1, -1: the
    // back-buffer size) and fills it. Nothing without a device.
    void copyBackBuffer(StructTexture& texture, int width, int height);
    // Copies the view's picture into texture's level 0 when a capture is pending, through an
    // off-screen render of the view when the sizes or formats differ or the view is
    // multisampled; clears the pending capture. With updateBitmap and a GDI copy, texture is
    // the locked texture of the copy: it is unlocked for the copy, the bitmap refreshed from
    // it, and it stays locked again.
    void copyToTexture(StructTexture& texture, bool updateBitmap = false);
    // Reads the view's last frame into image (width and height -1: the back-buffer size); rows
    // bottom-up with flip. False when the copy cannot be made or read.
    bool captureImage(surface2d<Color24>& image, int width, int height, bool flip);
    // The window calls it after every present, so the next paint copies the last frame.
    void requestCapture() { capturePending = 1; }
    bool isCapturePending() const { return capturePending != 0; }

    // GDI copy of the last frame, with which a sleeping window repaints itself. texture is the
    // window's handle for the system-memory copy; it stays locked while the copy lives.
    // Makes the copy from the back buffer; nothing without a device, when the copy exists, or
    // when the texture cannot be made or read in the window's pixel depth.
    void prepareGdiCopy(StructTexture& texture);
    // Paints the window's update rectangle, grown by 40 pixels, from the copy (made first when
    // needed, refreshed when a capture is pending). Through the frame bridge the desktop
    // repaints the window from the last frame instead, and no copy is made.
    void paintFromCopy(StructTexture& texture);
    // Deletes the copy, unlocks and releases texture; nothing without a device or a copy.
    void releaseGdiCopy(StructTexture& texture);
    // releaseGdiCopy once milliseconds have passed since the last paint from the copy.
    void releaseGdiCopyAfter(StructTexture& texture, int milliseconds);
    HBITMAP getGdiBitmap() const { return gdiBitmap; }
    const intvec2d& getGdiBitmapSize() const { return gdiBitmapSize; }
    DWORD getLastBlitTime() const { return lastBlitTime; }

    Camera camera;
    DirectionalLight light;
    UserInterface* userInterface;
    SCList<SpriteManager::Sprite>* sprites;
    EntityManager* entities;
    ParticleSystem* particles;
    Sky* sky;
    SkyBox* skyTextures;
    AnimatedSky* animatedSky;
    SkyStars* stars;
    SCList<SkyCloudLayer>* cloudLayers;
    InsectSystem* insects;
    HorizonLod* horizon;
    StaticEntityManager* staticEntities;
    Meadow* meadow;
    // The sun record (feature bit 0x80); owned.
    ViewSun* sun = nullptr;

private:
    bool readPickTarget();
    // The pick pass's answer for the points not yet hidden.
    void readVisibility(RenderTexture* target, OccludePos* points, int count);
    void createVertexBuffers();

    Interface* viewInterface;
    int ownsImplicitSwapChain;
    int capturePending;
    D3DPRESENT_PARAMETERS parameters;
    IDirect3DSwapChain9* swapChain;
    IDirect3DSurface9* depthSurface;
    RenderTarget targetStack[kTargetStackSize];
    int targetDepth;
    HBITMAP gdiBitmap;
    intvec2d gdiBitmapSize;
    DWORD lastBlitTime;
    FrameBridgeView frameBridge;
    PickReadBack visibilityReadBack;
};

} // namespace D3D
