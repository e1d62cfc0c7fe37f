// The device: creation with the first render view, further views, the view and projection
// stacks, clip planes, cull modes, default states and the shut-down of every device object.
#include "render/Device.h"

#include "core/CrashTrace.h"
#include "core/DebugLog.h"
#include "core/DirectionalLight.h"
#include "core/Pack.h"
#include "core/Plane.h"
#include "platform/Window.h"
#include "render/CoreDeviceBindings.h"
#include "render/DeviceLight.h"
#include "render/DirectGraphics.h"
#include "render/EnvMap.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"
#include "render/TextureData.h"
#include "render/TextureProj.h"
#include "render/UIFont.h"
#include "render/ViewScene.h"

// Brings up the Direct3D device together with its first view, then manages the views and the state
// they share, and finally tears it all down in a fixed order. The static pointers are borrowed
// copies: device mirrors d3dDevice, and currentView and currentLight belong to a view, so code
// that deletes views must clear them. The matrix stacks hold pointers as well, with entry 0
// pointing into the current view's camera. clearSwapChains is the shared path that drops the views
// and these references, used by create, releaseAll and the destructor.
TRACE_FILE(L"render/Device.cpp");

namespace D3D {

IDirect3DDevice9* Device::device = nullptr;
Device::SwapChain* Device::currentView = nullptr;
DirectionalLight* Device::currentLight = nullptr;
int Device::createTries = 100;
int Device::createRetryDelay = 500;

namespace {

// Key, size and format of the shared pick target.
const int kPickTargetKey = 17;
const int kPickTargetSize = 256;

} // namespace

// The list owns the small Entry, not the projection. Duplicates are not filtered: a projection
// added twice needs two removals. When memory runs out it is silently not held.
void Device::TexProjList::addTexProj(TextureProj* projection)
{
    Entry* entry = new (std::nothrow) Entry{projection};
    if (entry && !list.append(entry))
        delete entry;
}

void Device::TexProjList::removeTexProj(TextureProj* projection)
{
    for (SCList<Entry>::Node* node = list.getHead(); node; node = node->next) {
        if (node->element->projection == projection) {
            node->remove(true);
            return;
        }
    }
}

Device::Device()
    : defaultCullMode(D3DCULL_CCW), otherCullMode(D3DCULL_CW), renderMask(0), d3dDevice(nullptr),
      currentSwapChain(nullptr), maxTextureSize(1024), limitTextureSize(1), released(0), pickTarget(nullptr),
      clipPlaneCount(0), projectionDepth(1), viewDepth(1)
{
    for (int i = 0; i < kStackSize; ++i) {
        projectionStack[i] = nullptr;
        viewStack[i] = nullptr;
    }
}

Device::~Device()
{
    clearSwapChains();
}

void Device::setTransparencySupersampling(bool on)
{
    if (device)
        device->SetRenderState(D3DRS_ADAPTIVETESS_Y, on ? MAKEFOURCC('S', 'S', 'A', 'A') : 0);
}

Device* getDevice()
{
    return &DirectGraphics::instance().device;
}

// The early checks run before clearSwapChains, so a missing Direct3D or window handle leaves
// existing views alone. The view is built without a device and receives it through takeImplicit
// once CreateDevice succeeds. If CreateDevice fails, the new view stays in the list.
bool Device::create(WinShell::Window& window, SwapChainInterface* viewInterface, int features, bool focusWindow)
{
    TRACE_HERE();
    DirectGraphics& graphics = DirectGraphics::instance();
    HWND handle = window.getHandle();
    if (!graphics.direct3D || !handle)
        return false;

    SwapChain* view = new (std::nothrow) SwapChain(features, nullptr, viewInterface, nullptr);
    if (!view)
        return false;
    clearSwapChains();
    if (!swapChains.append(view)) {
        delete view;
        return false;
    }
    currentSwapChain = view;

    // Pure device is added only on top of hardware vertex processing, because Direct3D does not
    // accept it with software processing.
    DWORD behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;
    if (graphics.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
        behaviour = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED;
        if (graphics.caps.DevCaps & D3DDEVCAPS_PUREDEVICE)
            behaviour |= D3DCREATE_PUREDEVICE;
    }

    HRESULT result = E_FAIL;
    for (int attempt = 0; attempt < createTries; ++attempt) {
        // Rebuilt for each attempt because CreateDevice can write into the structure.
        D3DPRESENT_PARAMETERS parameters = makePresentParameters(handle, false);
        view->setPresentParameters(parameters);
        HWND focus = focusWindow ? parameters.hDeviceWindow : nullptr;
        result = graphics.direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, focus, behaviour, &parameters,
                                                 &d3dDevice);
        if (SUCCEEDED(result)) {
            // Direct3D writes the sizes it chose back into the parameters.
            view->setPresentParameters(parameters);
            break;
        }
        d3dDevice = nullptr;
        if (result == E_INVALIDARG)
            break;
        // With the defaults, a device that keeps failing holds the caller for 100 x 500 ms = 50 s
        // of pauses. The pause also follows the last failure.
        Sleep(static_cast<DWORD>(createRetryDelay));
    }
    if (FAILED(result) || !d3dDevice) {
        DirectGraphics::showDeviceError(handle);
        return false;
    }

    device = d3dDevice;
    view->takeImplicit(d3dDevice);
    // Comes before setDefaultStates, which applies the light of the current view.
    view->makeCurrent();
    setDefaultStates();
    SpriteManager::createQuad();

    // Null when the target or its lock texture cannot be made: picking then reports nothing.
    pickTarget = RenderTexture::acquire(kPickTargetKey, kPickTargetSize, &RenderTexture::getList(), kPickTargetSize,
                                        D3DFMT_A8R8G8B8, true, true);

    // The answer is kept so that beginBlock and endBlock stay paired even if the log opens or
    // closes in between.
    bool logBlock = DebugLog::isOpen();
    if (logBlock)
        DebugLog::beginBlock();
    TextureData::createDefaultTexture();
    initLightIndices();
    if (logBlock)
        DebugLog::endBlock();
    UserInterface::UIFont::getShared().init();
    return true;
}

// This view gets the device and parameters in its constructor, unlike the first one, which is made
// before a device exists. It is not made current here.
Device::SwapChainNode* Device::addSwapChain(WinShell::Window& window, SwapChainInterface* viewInterface,
                                            int features)
{
    TRACE_HERE();
    D3DPRESENT_PARAMETERS parameters = makePresentParameters(window.getHandle(), false);
    SwapChain* view = new (std::nothrow) SwapChain(features, d3dDevice, viewInterface, &parameters);
    if (!view)
        return nullptr;
    SwapChainNode* node = swapChains.append(view);
    if (!node)
        delete view;
    return node;
}

void Device::removeSwapChain(SwapChainNode* node)
{
    TRACE_HERE();
    if (!node || node->list != &swapChains)
        return;
    SwapChain* view = node->element;
    // References to the view are dropped before the node deletes it, since the comparisons need
    // its address and its camera's.
    if (currentSwapChain == view)
        currentSwapChain = nullptr;
    if (currentView == view) {
        currentView = nullptr;
        currentLight = nullptr;
    }
    // The stacks' bases must not point into the deleted view's camera.
    if (projectionStack[0] == &view->camera.projection)
        projectionStack[0] = nullptr;
    if (viewStack[0] == &view->camera.view)
        viewStack[0] = nullptr;
    node->remove(true);
}

// Only entry 0 of the stacks is cleared; pushed entries and the depths stay, and releaseAll resets
// the depths itself.
void Device::clearSwapChains()
{
    swapChains.clear(true);
    currentSwapChain = nullptr;
    currentView = nullptr;
    currentLight = nullptr;
    setStackBase(nullptr, nullptr);
}

Device::SwapChain* Device::getMainSwapChain() const
{
    SwapChainNode* node = swapChains.getHead();
    return node ? node->element : nullptr;
}

bool Device::captureImage(SwapChain* view, surface2d<Color24>& image, int width, int height, bool flip)
{
    TRACE_HERE();
    return view && view->captureImage(image, width, height, flip);
}

bool Device::isReady() const
{
    return d3dDevice && d3dDevice->TestCooperativeLevel() == D3D_OK;
}

// Stores the pointer, not a copy: the matrix must outlive its entry, because popping the one above
// sends it to the device again. A change made to it in the meantime takes effect then.
bool Device::pushProjection(const matrix3d* matrix)
{
    if (projectionDepth >= kStackSize || !matrix)
        return false;
    setTransform(*matrix, D3DTS_PROJECTION);
    projectionStack[projectionDepth++] = matrix;
    return true;
}

bool Device::pushView(const matrix3d* matrix)
{
    if (viewDepth >= kStackSize || !matrix)
        return false;
    setTransform(*matrix, D3DTS_VIEW);
    viewStack[viewDepth++] = matrix;
    return true;
}

// From depth 3 it goes to 2 and sends entry 1 again. If the entry below is null, as entry 0 is
// without a view, the device keeps the popped matrix.
void Device::popProjection()
{
    if (projectionDepth <= 1)
        return;
    --projectionDepth;
    if (projectionStack[projectionDepth - 1])
        setTransform(*projectionStack[projectionDepth - 1], D3DTS_PROJECTION);
}

void Device::popView()
{
    if (viewDepth <= 1)
        return;
    --viewDepth;
    if (viewStack[viewDepth - 1])
        setTransform(*viewStack[viewDepth - 1], D3DTS_VIEW);
}

// Sends nothing to the device; the new base reaches it from here only when a pop returns to entry
// 0.
void Device::setStackBase(const matrix3d* projection, const matrix3d* view)
{
    projectionStack[0] = projection;
    viewStack[0] = view;
}

bool Device::pushClipPlane(const plane3d& plane)
{
    if (!device)
        return false;
    D3DCAPS9 deviceCaps;
    DWORD available = SUCCEEDED(device->GetDeviceCaps(&deviceCaps)) ? deviceCaps.MaxUserClipPlanes : 0;
    // The enable mask has 32 bits. Going from 2 planes to 3 gives (1 << 3) - 1 = 7 and fills plane
    // 2; the 64-bit shift keeps a count of 32 valid.
    if (available > 32)
        available = 32;
    if (clipPlaneCount >= static_cast<int>(available))
        return false;
    ++clipPlaneCount;
    device->SetRenderState(D3DRS_CLIPPLANEENABLE, static_cast<DWORD>((1ull << clipPlaneCount) - 1));
    // Direct3D's plane a x + b y + c z + d = 0 with the same inside as n . p >= distance.
    float coefficients[4] = {plane.normal.x, plane.normal.y, plane.normal.z, -plane.distance};
    device->SetClipPlane(static_cast<DWORD>(clipPlaneCount - 1), coefficients);
    return true;
}

// Planes leave in reverse order of pushing, because the mask can only lose its highest bit.
void Device::popClipPlane()
{
    if (clipPlaneCount <= 0)
        return;
    --clipPlaneCount;
    if (device)
        device->SetRenderState(D3DRS_CLIPPLANEENABLE, static_cast<DWORD>((1ull << clipPlaneCount) - 1));
}

void Device::swapCullModes()
{
    int mode = defaultCullMode;
    defaultCullMode = otherCullMode;
    otherCullMode = mode;
    if (device)
        device->SetRenderState(D3DRS_CULLMODE, static_cast<DWORD>(defaultCullMode));
}

// Reset discards these states, so they have to be set again after it. The stage-0 arguments are
// also the baseline that the debug drawings return to.
void Device::setDefaultStates()
{
    TRACE_HERE();
    IDirect3DDevice9* d = d3dDevice;
    if (!d)
        return;
    d->SetRenderState(D3DRS_LIGHTING, TRUE);
    d->SetRenderState(D3DRS_AMBIENT, 0);
    d->SetRenderState(D3DRS_NORMALIZENORMALS, FALSE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATEREQUAL);

    d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);

    for (DWORD sampler = 0; sampler < 4; ++sampler) {
        d->SetSamplerState(sampler, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        d->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    }

    d->SetTextureStageState(3, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(3, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(3, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(3, D3DTSS_ALPHAARG2, D3DTA_CURRENT);

    d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    // Has no effect while the filters are linear; it counts once a filter is set to
    // D3DTEXF_ANISOTROPIC.
    d->SetSamplerState(0, D3DSAMP_MAXANISOTROPY, 4);

    // Without a current light, an index that was never set gets Direct3D's default, a white
    // directional light along +z.
    d->LightEnable(0, TRUE);
    if (currentLight)
        apply(*currentLight);
}

void Device::releaseAll()
{
    TRACE_HERE();
    blurOverlay.releaseBlur();
    UserInterface::UIFont::getShared().shutdown();
    EntityManager::StoredMesh::releaseAll();
    releaseLightIndices();
    clearSwapChains();
    SpriteManager::releaseQuad();
    RenderTexture::destroyAll();
    EnvMap::shutdownAll();
    // destroyAll has already destroyed the target, so this pointer and the overlay's are just
    // cleared.
    pickTarget = nullptr;
    blurOverlay.renderTexture = nullptr;
    TextureData::releaseAll();
    // The terrain and the water go back to empty with the device.
    Terrain::instance().releaseAll();
    WaterManager::instance().releaseAll();
    TextureProj::IndexRange::releasePools();
    Pack::clearCache();
    texProjList.clear();
    clipPlaneCount = 0;
    projectionDepth = 1;
    viewDepth = 1;
    setStackBase(nullptr, nullptr);
    // The device goes last, after the objects made from it. The static pointer holds no reference
    // of its own, so it is cleared without a second Release.
    releaseInterface(&d3dDevice);
    device = nullptr;
}

} // namespace D3D
