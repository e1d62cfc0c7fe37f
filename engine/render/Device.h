// The one Direct3D device of the process: its render views, the device-wide rendering state
// (cull modes, view and projection stacks, pick target, blur overlay), presentation parameters,
// and the process-wide device pointer, current view and current light every renderer uses.
#pragma once

#include "core/Matrix.h"
#include "core/SCList.h"
#include "render/BlurOverlay.h"

#include <d3d9.h>

#include <cstdint>

struct Color24;
struct DirectionalLight;
struct plane3d;
template<class T> class surface2d;
class RenderTexture;
class TextureProj;

namespace WinShell {
class Window;
}

namespace D3D {

struct OccludePos;

class Device
{
public:
    // A render view (defined in render/SwapChain.h).
    class SwapChain;
    // The owner's callbacks of a render view; SwapChain names it SwapChain::Interface
    // (defined in render/SwapChain.h). Declared here so that create and addSwapChain can take it.
    class SwapChainInterface;

    typedef SCList<SwapChain>::Node SwapChainNode;
    // One point of a visibility test (defined in render/SwapChain.h).
    typedef D3D::OccludePos OccludePos;

    // Entries of the view and projection stacks; entry 0 belongs to the current view.
    static constexpr int kStackSize = 32;

    // Points of reset at which subsystems outside the device release or restore their
    // default-pool objects, in the order reset runs them. Release: shadow maps of the texture
    // projections that are lights, dynamic environment maps (after the shared render textures),
    // the projections' two shared state blocks, each projection's own state blocks, the terrain,
    // the water manager (then the views). Restore (after Reset, the log line and the device
    // pointer): the shared projection blocks, each projection's blocks, the terrain, the
    // environment maps' cube textures (inside BeginScene/EndScene), then the views take their
    // swap chains and the first becomes current, the water manager, (the shared render
    // textures, the glyph fonts) the shadow maps, then the default states and, inside
    // BeginScene/EndScene, the environment maps render again; the views hear afterReset last.
    enum ResetPoint {
        releaseShadowMaps,
        releaseEnvironmentMaps,
        releaseProjectionSharedBlocks,
        releaseProjectionBlocks,
        releaseTerrain,
        releaseWater,
        restoreProjectionSharedBlocks,
        restoreProjectionBlocks,
        restoreTerrain,
        restoreEnvironmentMaps,
        restoreWater,
        restoreShadowMaps,
        renderEnvironmentMaps,
        resetPointCount
    };
    // A subsystem's step at one reset point; data is what it registered with.
    typedef void (*ResetHook)(void* data);
    struct ResetHookEntry
    {
        ResetHook hook;
        void* data;
    };

    // The Direct3D calls of reset and its pauses; tests replace them to play a lost device or
    // a failing Reset. The defaults call the device and Sleep.
    struct ResetCalls
    {
        HRESULT (*testCooperativeLevel)(IDirect3DDevice9* device);
        HRESULT (*reset)(IDirect3DDevice9* device, D3DPRESENT_PARAMETERS* parameters);
        void (*sleep)(DWORD milliseconds);
    };

    struct PresentSettings
    {
        int use32BitColour;
        int vsync;
        D3DMULTISAMPLE_TYPE multiSampleType;
        unsigned multiSampleQuality;
        D3DFORMAT backBufferFormat;
        D3DFORMAT adapterFormat;

        PresentSettings()
            : use32BitColour(1), vsync(1), multiSampleType(D3DMULTISAMPLE_NONE), multiSampleQuality(0),
              backBufferFormat(D3DFMT_UNKNOWN), adapterFormat(D3DFMT_UNKNOWN)
        {
        }
    };

    // Receiver of every texture projection; holds the projections, never deletes them.
    class TexProjList
    {
    public:
        // One held projection.
        struct Entry
        {
            TextureProj* projection;
        };

        TexProjList() {}
        TexProjList(const TexProjList&) = delete;
        TexProjList& operator=(const TexProjList&) = delete;

        // Appends the projection.
        void addTexProj(TextureProj* projection);
        // Removes the first node holding the projection; the projection is not deleted.
        void removeTexProj(TextureProj* projection);
        // Empties the list without deleting the projections.
        void clear() { list.clear(true); }
        // Number of held projections.
        int count() const { return *list.getCountRef(); }

        SCList<Entry> list;
    };

    // The process-wide device pointer (the same as d3dDevice of the device); null without a device.
    static IDirect3DDevice9* device;
    // The render view made current last, and its directional light.
    static SwapChain* currentView;
    static DirectionalLight* currentLight;
    // Tries of CreateDevice and the pause between them in milliseconds (100 and 500).
    static int createTries;
    static int createRetryDelay;
    // Calls of reset (the real ones unless a test replaced them).
    static ResetCalls resetCalls;
    // Reset attempts before reset gives up (100), and the pause after a failed attempt in
    // milliseconds (50); a lost device pauses 80 ms.
    static int resetTries;
    static int resetRetryDelay;

    // Cull modes CCW (ordinary) and CW (other); empty stacks at depth 1.
    Device();
    // Deletes the views; the Direct3D device is released by releaseAll.
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // Makes the device with the first window's render view. False when Direct3D is not started,
    // the window has no handle or CreateDevice fails (after the device-error message).
    bool create(WinShell::Window& window, SwapChainInterface* viewInterface, int features, bool focusWindow);
    // A further render view with its additional swap chain; the new node, null when out of memory.
    // A view whose Direct3D objects could not be made stays in the list without them.
    SwapChainNode* addSwapChain(WinShell::Window& window, SwapChainInterface* viewInterface, int features);
    // Unlinks and deletes the view of the node; a null node or one of no list is left alone.
    void removeSwapChain(SwapChainNode* node);
    // Deletes every view.
    void clearSwapChains();
    // The first view (the main one) or null.
    SwapChain* getMainSwapChain() const;
    SwapChainNode* firstSwapChainNode() const { return swapChains.getHead(); }
    BlurOverlay& getBlurOverlay() { return blurOverlay; }

    bool isCreated() const { return d3dDevice != nullptr; }
    // A device exists and TestCooperativeLevel gives D3D_OK.
    bool isReady() const;

    // The view's last frame into image (width and height -1: the back-buffer size), rows
    // bottom-up with flip. False without a view or when the copy cannot be made or read.
    bool captureImage(SwapChain* view, surface2d<Color24>& image, int width, int height, bool flip);

    // Presentation parameters for the window (windowed unless fullScreen).
    D3DPRESENT_PARAMETERS makePresentParameters(HWND window, bool fullScreen);
    // Chooses back-buffer and adapter formats into presentSettings; the back-buffer format,
    // D3DFMT_UNKNOWN when no full-screen format checks.
    D3DFORMAT chooseBackBufferFormat(bool fullScreen);
    // The first depth format that fits the stored formats; D3DFMT_UNKNOWN when none.
    D3DFORMAT chooseDepthFormat();

    // Sets the matrix as the projection (view) and pushes it. False, with nothing changed,
    // when the stack is full (31 pushes outstanding).
    bool pushProjection(const matrix3d* matrix);
    bool pushView(const matrix3d* matrix);
    // Pops and sets the entry below; nothing when only entry 0 is left.
    void popProjection();
    void popView();
    const matrix3d* getView() const { return viewStack[viewDepth - 1]; }
    const matrix3d* getProjection() const { return projectionStack[projectionDepth - 1]; }
    // Entry 0 of both stacks (making a view current sets them).
    void setStackBase(const matrix3d* projection, const matrix3d* view);

    // One more user clip plane (enabled as plane clipPlaneCount - 1). False when all the planes
    // the device offers are in use.
    bool pushClipPlane(const plane3d& plane);
    // One plane fewer; nothing when none is in use.
    void popClipPlane();
    // The driver switch for antialiased alpha-tested surfaces (D3DRS_ADAPTIVETESS_Y set to the code
    // S, S, A, A, or 0); devices without it ignore the state. Nothing without a device.
    static void setTransparencySupersampling(bool on);
    // Exchanges the cull modes and sets the new default one.
    void swapCullModes();
    // The engine's default render, stage and sampler states and the current view's light 0.
    void setDefaultStates();

    // Releases every device object of the engine and the device itself.
    void releaseAll();

    // Releases every default-pool object (unless released already), waits while the device is
    // lost (the first view's interface hears whileDeviceLost every 80 ms), resets the device
    // with parameters (null: windowed parameters for the first view's window), then restores
    // everything and every view hears afterReset. Failed attempts are retried with a pause;
    // after resetTries attempts, on a driver internal error or when out of video memory it
    // gives up: false, the device stays released (nothing restored) and the next call starts
    // at the wait. False without a device.
    bool reset(const D3DPRESENT_PARAMETERS* parameters);
    // reset(null) when the device is lost and ready to be reset (D3DERR_DEVICENOTRESET); any
    // other state does nothing. True when a reset ran and succeeded.
    bool resetIfNeeded();
    // Adds hook with data at the reset point, run after those added before it. False when out
    // of memory or the point is not valid.
    bool addResetHook(ResetPoint point, ResetHook hook, void* data);
    // Removes the first entry of hook with data at the point; nothing when there is none.
    void removeResetHook(ResetPoint point, ResetHook hook, void* data);

    // The pool of hardware light indices from the device's MaxActiveLights.
    void initLightIndices();
    // Index buffer of copies x the source's length, copy k offset by k x (highest index + 1).
    // Copies are capped so that every index fits 16 bits; null when the source is empty or the
    // buffer cannot be made.
    IDirect3DIndexBuffer9* createRepeatedIndexBuffer(const uint16_t* indices, int count, int copies);
    // A screen-space textured quad from (-0.5, -0.5) to (width + 0.5, height + 0.5) at depth z;
    // texture sizes of -1 give no half-texel offset.
    void drawScreenQuad(int width, int height, int textureWidth, int textureHeight, float z);

    int defaultCullMode;
    int otherCullMode;
    int renderMask;
    TexProjList texProjList;
    IDirect3DDevice9* d3dDevice;
    SCList<SwapChain> swapChains;
    SwapChain* currentSwapChain;
    PresentSettings presentSettings;
    int maxTextureSize;
    int limitTextureSize;
    int released;
    BlurOverlay blurOverlay;
    RenderTexture* pickTarget;
    int clipPlaneCount;
    const matrix3d* projectionStack[kStackSize];
    const matrix3d* viewStack[kStackSize];
    int projectionDepth;
    int viewDepth;
    // The registered steps of each reset point.
    SCList<ResetHookEntry> resetHooks[resetPointCount];

private:
    void releaseForReset();
    void restoreAfterReset(DWORD waitStart);
    void runResetHooks(ResetPoint point);
};

// The device object of the process.
Device* getDevice();

// Releases the interface held at *pointer and clears it; Release's result, 0 when it held none.
template<class T>
unsigned long releaseInterface(T** pointer)
{
    if (!pointer || !*pointer)
        return 0;
    unsigned long result = (*pointer)->Release();
    *pointer = nullptr;
    return result;
}

} // namespace D3D
