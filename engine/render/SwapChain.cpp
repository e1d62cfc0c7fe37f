// Render views: members by feature bit, swap chains, release and restore, making a view current,
// the render-target stack and the alpha fill.
#include "render/SwapChain.h"

#include "core/CrashTrace.h"
#include "core/ExceptionGuard.h"
#include "core/Resolution.h"
#include "render/CoreDeviceBindings.h"
#include "render/RenderTexture.h"
#include "render/UserInterface.h"
#include "render/ViewSun.h"
#include "render/ViewScene.h"

#include <cstring>
#include <new>

// Builds a view's members and device objects, tears them down again, and directs drawing to its
// targets. The constructor, with a device and parameters, goes through createAdditional, while
// takeImplicit adopts the device's own swap chain; both end in restoreDevice, and releaseDevice is
// the counterpart that runs before a rebuild or destruction. makeCurrent puts the back buffer into
// entry 0 of the target stack and loads the camera, fog and light, after which pushes and pops
// work above that entry. Entry 0 is the one entry that owns a reference, so it has to be given up
// before the swap chain goes.
TRACE_FILE(L"render/SwapChain.cpp");

namespace D3D {

namespace {

// Position takes 12 bytes, diffuse colour 4 and one pair of texture coordinates 8. This must agree
// with the vertex format passed in createVertexBuffers, so change both together.
const UINT kMeadowVertexSize = 24;
const float kHorizonDistance = 1150.0f;

// Width, height and aspect of the entry from the surface's description.
void describe(Device::SwapChain::RenderTarget& entry, IDirect3DSurface9* surface)
{
    D3DSURFACE_DESC desc;
    // On failure the entry keeps the size it had before. A surface of 1024 by 768 gives an aspect
    // of about 1.333, and a height of zero gives 0 instead of a division by zero.
    if (FAILED(surface->GetDesc(&desc)))
        return;
    entry.width = static_cast<int>(desc.Width);
    entry.height = static_cast<int>(desc.Height);
    entry.aspect = desc.Height ? static_cast<float>(desc.Width) / static_cast<float>(desc.Height) : 0.0f;
}

// A dynamic, write-only vertex buffer in the default pool; null when it cannot be made.
IDirect3DVertexBuffer9* createDynamicBuffer(int vertices, UINT stride, DWORD fvf)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    if (!Device::device || vertices <= 0)
        return nullptr;
    // Default-pool memory does not survive a device reset, so a buffer made here has to be
    // released before one and made anew afterwards. The length is in bytes: 100 vertices of 24
    // bytes ask for 2400.
    if (FAILED(Device::device->CreateVertexBuffer(static_cast<UINT>(vertices) * stride,
                                                  D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, fvf, D3DPOOL_DEFAULT, &buffer,
                                                  nullptr)))
        return nullptr;
    return buffer;
}

// A float state value as Direct3D takes it.
DWORD floatBits(float value)
{
    DWORD bits;
    // The bits are copied, not converted: 1.0f must arrive as 0x3F800000, where a cast to DWORD
    // would pass 1.
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// The guard hands its callback a single pointer, so the arguments of both target calls travel in
// this record.
struct TargetCall {
    IDirect3DDevice9* device;
    IDirect3DSurface9* colour;
    IDirect3DSurface9* depth;
};

// A fault inside the driver's target calls ends only this call.
void setTargets(void* argument)
{
    TargetCall* call = static_cast<TargetCall*>(argument);
    // Direct3D resets the viewport to the whole new target here, so a smaller viewport has to be
    // set after this call.
    call->device->SetRenderTarget(0, call->colour);
    call->device->SetDepthStencilSurface(call->depth);
}

} // namespace

Device::SwapChain::SwapChain(int features, IDirect3DDevice9* d3dDevice, Interface* viewInterfaceArgument,
                             const D3DPRESENT_PARAMETERS* presentParameters)
    : userInterface(nullptr), sprites(nullptr), entities(nullptr), particles(nullptr), sky(nullptr), skyTextures(nullptr),
      animatedSky(nullptr), stars(nullptr), cloudLayers(nullptr), insects(nullptr), horizon(nullptr),
      staticEntities(nullptr), meadow(nullptr), viewInterface(viewInterfaceArgument), ownsImplicitSwapChain(0),
      capturePending(0), swapChain(nullptr), depthSurface(nullptr), targetDepth(1), gdiBitmap(nullptr),
      lastBlitTime(0)
{
    TRACE_HERE();
    light.setDefaults();
    // The bits are independent and are not kept: 0x5 makes the user interface and the entities. A
    // failed allocation leaves a null pointer, just like a bit that is not set, so later code
    // tests the pointer and not the feature.
    if (features & featureUserInterface)
        userInterface = new (std::nothrow) UserInterface(this);
    if (features & featureSun)
        sun = new (std::nothrow) ViewSun();
    if (features & featureSprites)
        sprites = new (std::nothrow) SCList<SpriteManager::Sprite>();
    if (features & featureEntities)
        entities = new (std::nothrow) EntityManager(this);
    if (features & featureParticles)
        particles = new (std::nothrow) ParticleSystem();
    if (features & featureSky)
        sky = new (std::nothrow) Sky(this);
    if (features & featureSkyTextures)
        skyTextures = new (std::nothrow) SkyBox();
    // The sky gets the address of the direction inside this view's own light, not a copy of its
    // value.
    if (features & featureAnimatedSky)
        animatedSky = new (std::nothrow) AnimatedSky(&light.direction);
    if (features & featureStars)
        stars = new (std::nothrow) SkyStars();
    if (features & featureCloudLayers)
        cloudLayers = new (std::nothrow) SCList<SkyCloudLayer>();
    if (features & featureInsects)
        insects = new (std::nothrow) InsectSystem(this);
    if (features & featureHorizon)
        horizon = new (std::nothrow) HorizonLod(this);
    if (features & featureStaticEntities)
        staticEntities = new (std::nothrow) StaticEntityManager(this);
    if (features & featureMeadow)
        meadow = new (std::nothrow) Meadow();

    // The copy must be filled before createAdditional, which works on the member and not on the
    // argument. Zeroed parameters also make restoreDevice skip the projection.
    if (presentParameters)
        parameters = *presentParameters;
    else
        memset(&parameters, 0, sizeof(parameters));

    if (d3dDevice && presentParameters)
        createAdditional(d3dDevice);
}

Device::SwapChain::~SwapChain()
{
    TRACE_HERE();
    // This must come before the deletes because it reaches through the members to their buffers.
    // It also calls the owner's interface, which therefore has to be alive still or have been
    // cleared with setInterface.
    releaseDevice();
    // The window's texture is the window's; only the bitmap is the view's own.
    if (gdiBitmap)
        DeleteObject(gdiBitmap);
    gdiBitmap = nullptr;
    delete userInterface;
    userInterface = nullptr;
    delete sun;
    sun = nullptr;
    SpriteManager::deleteList(sprites);
    sprites = nullptr;
    delete staticEntities;
    delete entities;
    delete particles;
    delete sky;
    delete skyTextures;
    delete animatedSky;
    delete stars;
    delete cloudLayers;
    delete insects;
    delete horizon;
    delete meadow;
    // The process-wide light pointer refers to a field of this view, so both pointers are cleared
    // together. When another view is current they are left alone.
    if (Device::currentView == this) {
        Device::currentView = nullptr;
        Device::currentLight = nullptr;
    }
}

void Device::SwapChain::createAdditional(IDirect3DDevice9* d3dDevice)
{
    TRACE_HERE();
    // Releasing first lets the function be called again on a view that already has a swap chain,
    // without losing the old references. It precedes the null test, so a null device releases and
    // makes nothing new.
    releaseDevice();
    if (!d3dDevice)
        return;
    // Zero asks Direct3D for the client size of the device window. The size it chose is written
    // back into the parameters, and the depth surface below and the projection in restoreDevice
    // use it.
    parameters.BackBufferWidth = 0;
    parameters.BackBufferHeight = 0;
    // Every view takes the device's multisampling, which a reset may have changed.
    parameters.MultiSampleType = getDevice()->presentSettings.multiSampleType;
    parameters.MultiSampleQuality = getDevice()->presentSettings.multiSampleQuality;
    if (FAILED(d3dDevice->CreateAdditionalSwapChain(&parameters, &swapChain)))
        swapChain = nullptr;
    // A depth surface has to fit the render target it is used with, so it takes the same size and
    // multisampling as the back buffer.
    if (FAILED(d3dDevice->CreateDepthStencilSurface(parameters.BackBufferWidth, parameters.BackBufferHeight,
                                                    parameters.AutoDepthStencilFormat, parameters.MultiSampleType,
                                                    parameters.MultiSampleQuality, FALSE, &depthSurface, nullptr)))
        depthSurface = nullptr;
    if (particles)
        particles->createBuffers();
    if (insects)
        insects->createIndexBuffer();
    restoreDevice();
}

void Device::SwapChain::takeImplicit(IDirect3DDevice9* d3dDevice)
{
    TRACE_HERE();
    if (!d3dDevice)
        return;
    ownsImplicitSwapChain = 1;
    // Both Get calls add a reference that releaseDevice later gives back. The pointers are
    // overwritten without a release, so the view must hold neither object on entry.
    if (FAILED(d3dDevice->GetSwapChain(0, &swapChain)))
        swapChain = nullptr;
    if (FAILED(d3dDevice->GetDepthStencilSurface(&depthSurface)))
        depthSurface = nullptr;
    // Only the process-wide pointers change here. The device's targets and transforms stay as they
    // were until makeCurrent.
    Device::currentView = this;
    Device::currentLight = &light;
    if (particles)
        particles->createBuffers();
    if (insects)
        insects->createIndexBuffer();
    restoreDevice();
}

void Device::SwapChain::releaseDevice()
{
    TRACE_HERE();
    // The owner is told first, while the view's swap chain and surfaces still exist.
    if (viewInterface)
        viewInterface->onDeviceLost();
    RenderTarget& base = targetStack[0];
    if (base.holdsReference)
        releaseInterface(&base.colour);
    base.colour = nullptr;
    // The depth pointer in entry 0 is borrowed from depthSurface, so it is only cleared here, and
    // the single release follows below. Releasing through both would drop one reference too many.
    base.depth = nullptr;
    base.holdsReference = 0;
    releaseInterface(&depthSurface);

    if (entities)
        entities->releaseDevice();
    if (particles)
        releaseInterface(&particles->vertexBuffer);
    if (insects)
        releaseInterface(&insects->vertexBuffer);
    if (meadow)
        releaseInterface(&meadow->vertexBuffer);
    if (horizon)
        for (HorizonLod::Target& target : horizon->targets)
            horizon->releaseTarget(&target);
    frameBridge.releaseDevice();
    visibilityReadBack.release();
    releaseInterface(&swapChain);
}

void Device::SwapChain::restoreDevice()
{
    TRACE_HERE();
    // A zero size (no swap chain was made) would give an infinite projection.
    if (parameters.BackBufferWidth > 0 && parameters.BackBufferHeight > 0)
        camera.updateProjection(Resolution(static_cast<int>(parameters.BackBufferWidth),
                                           static_cast<int>(parameters.BackBufferHeight)));
    if (entities)
        entities->restoreDevice();
    createVertexBuffers();
    if (horizon)
        horizon->restoreDevice(kHorizonDistance);
    if (viewInterface)
        viewInterface->onDeviceRestored();
}

void Device::SwapChain::createVertexBuffers()
{
    if (particles)
        particles->createBuffers();
    if (insects)
        insects->createVertexBuffer();
    // The test for an existing buffer keeps a repeated call from overwriting a live pointer. After
    // a failure the pointer stays null and the next call tries again.
    if (meadow && !meadow->vertexBuffer)
        meadow->vertexBuffer = createDynamicBuffer(meadow->capacity, kMeadowVertexSize,
                                                   D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
}

void Device::SwapChain::makeCurrent()
{
    TRACE_HERE();
    IDirect3DDevice9* d3d = Device::device;
    RenderTarget& base = targetStack[0];
    // GetBackBuffer adds a reference, so it is asked only when entry 0 holds no surface. Repeated
    // calls between two presents thus keep a single reference.
    IDirect3DSurface9* surface = base.colour;
    if (!surface && swapChain && FAILED(swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface)))
        surface = nullptr;
    if (d3d) {
        TargetCall call = {d3d, surface, depthSurface};
        ExceptionGuard::call(setTargets, &call, nullptr, nullptr);
    }
    // The stack depth is not reset here. With pushes outstanding the device would draw to the back
    // buffer while currentTarget still named the pushed entry, so call this with only entry 0
    // left.
    base.colour = surface;
    base.depth = depthSurface;
    base.holdsReference = surface ? 1 : 0;
    if (surface)
        describe(base, surface);

    Device* owner = getDevice();
    owner->currentSwapChain = this;
    Device::currentView = this;
    Device::currentLight = &light;
    // The owner receives pointers into this view's camera, so its stack base refers to the
    // camera's own matrices.
    owner->setStackBase(&camera.projection, &camera.view);
    if (!d3d)
        return;

    applyProjection(camera);
    applyView(camera);

    applyFog();

    for (DWORD sampler = 0; sampler < 3; ++sampler)
        d3d->SetSamplerState(sampler, D3DSAMP_MIPMAPLODBIAS, floatBits(0.0f));

    apply(light);
}

void Device::SwapChain::applyFog()
{
    IDirect3DDevice9* d3d = Device::device;
    if (!d3d)
        return;
    d3d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    // Range fog measures the distance from the eye instead of the depth along the view, so an
    // object's fog does not change when the camera merely turns. With a start of 100 and an end of
    // 300, a vertex 200 away is half fogged.
    d3d->SetRenderState(D3DRS_RANGEFOGENABLE, TRUE);
    d3d->SetRenderState(D3DRS_FOGDENSITY, floatBits(0.0f));
    d3d->SetRenderState(D3DRS_FOGSTART, floatBits(camera.fogStart));
    d3d->SetRenderState(D3DRS_FOGEND, floatBits(camera.fogEnd));
    d3d->SetRenderState(D3DRS_FOGCOLOR, camera.fogColor);
    d3d->SetRenderState(D3DRS_FOGENABLE, camera.fogEnabled ? TRUE : FALSE);
}

bool Device::SwapChain::pushRenderTarget(IDirect3DSurface9* colour, IDirect3DSurface9* depth)
{
    // The depth starts at 1 for entry 0, so pushes fill indices 1 to 31. Pop only after a true
    // result, or the entry of an outer caller is removed.
    if (targetDepth >= kTargetStackSize)
        return false;
    if (IDirect3DDevice9* d3d = Device::device) {
        d3d->SetRenderTarget(0, colour);
        d3d->SetDepthStencilSurface(depth);
    }
    RenderTarget& entry = targetStack[targetDepth];
    // The stack takes no reference on pushed surfaces. They must stay alive until their own entry
    // is popped, because popping an entry above sets them on the device again.
    entry.colour = colour;
    entry.depth = depth;
    entry.holdsReference = 0;
    if (colour)
        describe(entry, colour);
    ++targetDepth;
    return true;
}

bool Device::SwapChain::pushRenderTexture(RenderTexture* texture, IDirect3DSurface9* depth)
{
    if (!texture)
        return false;
    return pushRenderTarget(texture->targetSurface, depth ? depth : texture->depthSurface);
}

void Device::SwapChain::popRenderTarget()
{
    if (targetDepth <= 1)
        return;
    // At a depth of 3 this leaves 2, and entry 1 is set again. The bookkeeping goes on without a
    // device, so pushes and pops stay balanced.
    --targetDepth;
    const RenderTarget& entry = targetStack[targetDepth - 1];
    if (IDirect3DDevice9* d3d = Device::device) {
        d3d->SetRenderTarget(0, entry.colour);
        d3d->SetDepthStencilSurface(entry.depth);
    }
}

void Device::SwapChain::fillAlpha(int alpha, float z)
{
    IDirect3DDevice9* d3d = Device::device;
    if (!d3d)
        return;
    // The write mask protects the colours already drawn, and depth writes are off so the quad does
    // not block later drawing.
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_ALPHA);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // A z of zero switches the depth test off and the quad reaches the whole target. With another
    // z only the pixels that pass the depth test get the new alpha.
    d3d->SetRenderState(D3DRS_ZENABLE, z != 0.0f ? D3DZB_TRUE : D3DZB_FALSE);
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TFACTOR);
    // Only the low byte counts and it goes to the top of the colour: 127 becomes 0x7F000000, and
    // 256 wraps to 0.
    d3d->SetRenderState(D3DRS_TEXTUREFACTOR, static_cast<DWORD>(alpha & 0xFF) << 24);
    const RenderTarget& target = currentTarget();
    getDevice()->drawScreenQuad(target.width, target.height, -1, -1, z);
    // These are fixed values, not the ones found on entry, so a caller that had set others must
    // set them again.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d3d->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d3d->SetRenderState(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_GREEN |
                                                    D3DCOLORWRITEENABLE_BLUE | D3DCOLORWRITEENABLE_ALPHA);
    d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
}

void Device::SwapChain::enableFog()
{
    // The camera's flag rules: a view whose fog is off stays without it. Together with disableFog
    // this brackets drawing that must not be fogged.
    if (camera.fogEnabled && Device::device)
        Device::device->SetRenderState(D3DRS_FOGENABLE, TRUE);
}

void Device::SwapChain::disableFog(bool keep)
{
    if (camera.fogEnabled && !keep && Device::device)
        Device::device->SetRenderState(D3DRS_FOGENABLE, FALSE);
}

} // namespace D3D
