// Shadow maps: device objects by the light's kind, what receivers bind, the flat and cube
// renders of the casters and their blur, the freeze into a managed texture, and the box pass.
#include "render/ShadowMap.h"

#include "core/CrashTrace.h"
#include "core/String.h"
#include "render/EnvMap.h"
#include "render/FrameStatistics.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"
#include "render/TextureData.h"
#include "render/TextureProjLight.h"

#include <mmsystem.h>

#include <algorithm>
#include <cwchar>

// Renders the casters seen from a light into a flat or cube target, blurs the picture when
// smoothing is set, and swaps in a managed copy when the map freezes. create makes the targets,
// updateBinding picks the texture that receivers get, and render runs one frame: a caster count
// while frozen, otherwise a full redraw followed by freezeIfStill. The mode, the smoothing value
// and the targets together decide the binding, so updateBinding has to follow a change to them.
// Reset hooks drop the device objects before a device reset and make them again afterwards.
TRACE_FILE(L"render/ShadowMap.cpp");

namespace {

DWORD systemClock()
{
    return timeGetTime();
}

// Whether a is later than b on the wrapping millisecond clock.
bool isAfter(DWORD a, DWORD b)
{
    // The signed difference survives the wrap of the clock: a = 0x00000010 and b = 0xFFFFFFF0 give
    // 0x20, which is positive, so a is later. It holds while the two times are less than 2^31 ms
    // apart.
    return static_cast<int32_t>(a - b) > 0;
}

} // namespace

// The defaults live with the scene wiring (TextureProjScene.cpp).
int sceneCountCasters(D3D::Device::SwapChain* view, const ViewFrustrum& frustum, const void* excluded, int* settled);
bool sceneRenderCasters(D3D::Device::SwapChain* view, const ViewFrustrum& frustum, int* settled);
bool sceneInsectsIn(D3D::Device::SwapChain* view, const ViewFrustrum& frustum);
bool sceneRenderInsects(D3D::Device::SwapChain* view, const ViewFrustrum& frustum);

ShadowMap::SceneCalls ShadowMap::sceneCalls = {sceneCountCasters, sceneRenderCasters, sceneInsectsIn,
                                               sceneRenderInsects};
DWORD (*ShadowMap::clock)() = systemClock;

ShadowMap::ShadowMap(LightProj* owner, int edge, float smoothingValue, float boxGrowth, float farPush)
    : light(owner), layout(layoutFlat), mode(modeDynamic), sizeF(float(edge)), size(edge), renderTexture(nullptr),
      boundTexture(nullptr), targetTexture(nullptr), depthSurfaces{}, smoother(D3DFMT_A8R8G8B8), boxRect{}, boxShadowed(0),
      smoothing(std::min(std::max(smoothingValue, 0.0f), 5.0f)), boxBias(boxGrowth), planeBias(farPush),
      freezeTime(0), casterCount(0)
{
    for (RectVertex& v : boxRect)
        v.rhw = 1.0f;
    if (size != -1) {
        create();
        updateBinding();
    }
    // The hooks carry this object's address, so the map must stay where it is and the destructor
    // has to remove both with the same arguments.
    D3D::Device* engine = D3D::getDevice();
    engine->addResetHook(D3D::Device::releaseShadowMaps, releaseHook, this);
    engine->addResetHook(D3D::Device::restoreShadowMaps, restoreHook, this);
}

ShadowMap::~ShadowMap()
{
    D3D::Device* engine = D3D::getDevice();
    engine->removeResetHook(D3D::Device::releaseShadowMaps, releaseHook, this);
    engine->removeResetHook(D3D::Device::restoreShadowMaps, restoreHook, this);
    releaseDevice();
    staticTexture.release();
    cubeTarget.release();
}

void ShadowMap::setEnabled(bool on)
{
    // Turning off released the targets, so after turning on again create has to run before render
    // has anything to draw into.
    if (on) {
        mode = modeDynamic;
        return;
    }
    releaseDevice();
    mode = modeOff;
}

void ShadowMap::setSmoothing(float value, D3D::Device::SwapChain* view)
{
    smoothing = std::min(std::max(value, 0.0f), 5.0f);
    // While off only the value is stored; the next create works with it.
    if (mode == modeOff)
        return;
    // create keeps a cube or depth surface that is already there, so the old objects go first to
    // have all of them made for the new smoothing.
    releaseDevice();
    create();
    updateBinding();
    render(view);
}

void ShadowMap::create()
{
    TRACE_HERE();
    IDirect3DDevice9* device = D3D::Device::device;
    if (size < 1 || !device || !light)
        return;
    // The kind is read afresh here, and the layout chosen now steers rendering, counting and
    // binding until the next create.
    layout = light->kind == TextureProj::kindPoint ? layoutCube : layoutFlat;
    if (layout == layoutCube) {
        // With smoothing every face renders into the flat target first and is blurred into its
        // face of the smoother's cube.
        if (smoothing > 0.0f)
            renderTexture =
                RenderTexture::acquire(renderTextureKey, size, nullptr, size, D3DFMT_A8R8G8B8, false, false);
        wchar_t name[32];
        // The edge is part of the name, so size 256 gives CubeShadowMap256 and a cube of another
        // size is not picked up. _snwprintf writes no terminator when the text fills its limit,
        // hence the explicit zero after it.
        _snwprintf(name, 31, L"CubeShadowMap%i", size);
        name[31] = 0;
        const String cubeName(name);
        if (cubeTarget.isEmpty())
            cubeTarget.attachByName(cubeName);
        if (cubeTarget.isEmpty())
            cubeTarget.createCube(cubeName, UINT(size), 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
        // Each face has its own depth surface, even when smoothing makes all faces share one
        // colour target, because markBox later draws against the depth of a single face. A failed
        // creation leaves null for that face and the loop goes on.
        for (IDirect3DSurface9*& depth : depthSurfaces)
            if (!depth && FAILED(device->CreateDepthStencilSurface(UINT(size), UINT(size), D3DFMT_D24S8,
                                                                  D3DMULTISAMPLE_NONE, 0, FALSE, &depth, nullptr)))
                depth = nullptr;
    } else {
        renderTexture = RenderTexture::acquire(renderTextureKey, size, nullptr, size, D3DFMT_A8R8G8B8, false, false);
        if (!depthSurfaces[0]
            && FAILED(device->CreateDepthStencilSurface(UINT(size), UINT(size), D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0,
                                                        FALSE, &depthSurfaces[0], nullptr)))
            depthSurfaces[0] = nullptr;
    }
    if (smoothing > 0.0f)
        smoother.setup(intvec2d(size, size), layout, 1, D3DTEXF_POINT, smoothing, smoothResultKey,
                       smoothIntermediateKey);
    // A nonzero changed fails the stillness tests in render and freezeIfStill, so the new, still
    // empty targets are drawn before they can count as settled.
    light->changed = 1;
    updateBinding();
}

void ShadowMap::releaseDevice()
{
    cubeTarget.release();
    staticTexture.release();
    smoother.release();
    // The render texture came from acquire and is only forgotten here, not released. The two
    // binding pointers may point into it or into the handles just emptied, so they are cleared as
    // well. The mode stays as it was.
    renderTexture = nullptr;
    boundTexture = targetTexture = nullptr;
    for (IDirect3DSurface9*& depth : depthSurfaces)
        D3D::releaseInterface(&depth);
}

void ShadowMap::updateBinding()
{
    StructTexture* raw = nullptr;
    if (layout == layoutCube)
        raw = cubeTarget.isEmpty() ? nullptr : &cubeTarget;
    else
        raw = renderTexture ? renderTexture->getTexture() : nullptr;
    // With mode off boundTexture is not touched; the bind methods test the mode themselves.
    if (mode == modeStatic)
        boundTexture = &staticTexture;
    else if (mode == modeDynamic)
        boundTexture = smoothing > 0.0f ? smoother.resultTexture() : raw;
    targetTexture = raw;
}

bool ShadowMap::render(D3D::Device::SwapChain* view)
{
    TRACE_HERE();
    if (mode == modeOff || size < 1 || !light || !D3D::Device::device)
        return false;
    // The scene calls only ever lower settled to 0, so it has to start at 1 before each pass.
    int settled = 1;
    if (mode == modeStatic) {
        const int count = countCasters(view, settled);
        // The frozen copy stays in use only if the light is unchanged, no caster moved and the
        // number is the same. A count of 3 at the freeze and 4 now means a caster came in, and the
        // map is drawn again.
        const bool stillSame = light->changed == 0 && settled && count == casterCount;
        casterCount = count;
        if (stillSame)
            return casterCount > 0;
        // Falling back to dynamic within the same call lets the redraw below replace the frozen
        // picture in this very frame.
        mode = modeDynamic;
        updateBinding();
        // The count may have cleared settled; the render passes judge it anew for the freeze.
        settled = 1;
    }
    bool drew = false;
    if (layout == layoutFlat)
        drew = renderFlat(view, settled);
    else
        renderCube(view, settled);
    freezeIfStill(view, settled);
    return drew || casterCount > 0;
}

bool ShadowMap::renderFlat(D3D::Device::SwapChain* view, int& settled)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!renderTexture || !view)
        return false;
    D3D::Device* engine = D3D::getDevice();
    // Leaving here is still balanced, because the projection and view are pushed only after the
    // target.
    if (!view->pushRenderTexture(renderTexture, depthSurfaces[0]))
        return false;
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    engine->pushProjection(&light->projection);
    engine->pushView(&light->view);
    bool result = sceneCalls.renderCasters(view, light->frustum, &settled);
    if (sceneCalls.renderInsects(view, light->frustum)) {
        // Insects count as movement whenever any are drawn.
        settled = 0;
        result = false;
    }
    engine->popProjection();
    engine->popView();
    view->popRenderTarget();
    // The blur reads the render texture, so the texture must no longer be the render target.
    if (smoothing > 0.0f)
        smoother.apply(renderTexture->getTexture(), 0, false, false, 255, *view);
    return result;
}

void ShadowMap::renderCube(D3D::Device::SwapChain* view, int& settled)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!view)
        return;
    D3D::Device* engine = D3D::getDevice();
    TextureData* record = cubeTarget.isEmpty() ? nullptr : cubeTarget.getRecord();
    // busy covers the whole face loop. No path returns between here and the line that clears it,
    // and a new early exit would have to clear it too.
    if (record)
        record->busy = 1;
    engine->pushProjection(&EnvMap::cubeProjection());
    for (int face = 0; face < 6; ++face) {
        // With a flat target (smoothing) the face renders there; else into the cube's face.
        IDirect3DSurface9* target = renderTexture ? nullptr : cubeFace(face);
        if (!renderTexture && !target)
            continue;
        const matrix3d faceMatrix = faceView(face);
        matrix3d viewProjection;
        viewProjection.multiply(faceMatrix, EnvMap::cubeProjection());
        // The frusta are kept in the object because countCasters uses them while the map is frozen
        // and no face is rendered.
        ViewFrustrum::extractFromMatrix(viewProjection, faceFrustums[face]);
        const bool pushed = renderTexture ? view->pushRenderTexture(renderTexture, depthSurfaces[face])
                                          : view->pushRenderTarget(target, depthSurfaces[face]);
        if (pushed) {
            engine->pushView(&faceMatrix);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            sceneCalls.renderCasters(view, faceFrustums[face], &settled);
            if (sceneCalls.renderInsects(view, faceFrustums[face]))
                settled = 0;
            engine->popView();
            view->popRenderTarget();
            // The next face overwrites the shared flat target, so this face must be blurred into
            // the smoother's cube before the loop goes on.
            if (renderTexture && smoothing > 0.0f)
                smoother.apply(renderTexture->getTexture(), face, false, false, 255, *view);
        }
        // cubeFace handed over a reference, which is given back whether or not the push worked.
        if (target)
            target->Release();
    }
    engine->popProjection();
    if (record)
        record->busy = 0;
}

void ShadowMap::freezeIfStill(D3D::Device::SwapChain* view, int settled)
{
    const DWORD now = clock();
    // freezeTime 0 means that no deadline is running. A call at 1000 sets 1300, and the first call
    // at 1301 or later goes on to the copy.
    if (light->changed == 0 && settled && freezeTime == 0) {
        freezeTime = now + freezeDelay;
        // On the wrapping clock the sum can be exactly 0, as with now = 0xFFFFFED4, and would read
        // as no deadline; one millisecond more avoids that.
        if (freezeTime == 0)
            freezeTime = 1;
    }
    if (freezeTime == 0 || !isAfter(now, freezeTime))
        return;
    // A soft map freezes its blurred picture, a hard one its raw target.
    const bool soft = smoothing > 0.0f;
    const StructTexture* source = soft ? smoother.resultTexture() : targetTexture;
    if (!source)
        return;
    // The copy takes the format of the picture it is made from.
    const D3DFORMAT format = soft ? smoother.format : D3DFMT_A8R8G8B8;
    const String name(L"StaticShadowMap");
    staticTexture.release();
    if (layout == layoutCube)
        staticTexture.createCube(name, UINT(size), 1, 0, format, D3DPOOL_MANAGED);
    else
        staticTexture.create(name, size, size, 1, 0, format, D3DPOOL_MANAGED);
    // A map that cannot be copied keeps rendering; the freeze is tried again next frame.
    if (staticTexture.isEmpty()
        || !(soft ? smoother.copyResultTo(staticTexture) : staticTexture.copyFromRenderTarget(*source))) {
        // freezeTime stays set, so the deadline still counts as passed on the next call and the
        // copy is attempted again.
        staticTexture.release();
        return;
    }
    freezeTime = 0;
    // The mode has to change before updateBinding, which then binds the managed copy to receivers
    // while targetTexture stays on the raw target.
    mode = modeStatic;
    updateBinding();
    // The static checks compare with the casters of the frozen picture.
    int ignored = 1;
    casterCount = countCasters(view, ignored);
}

int ShadowMap::countCasters(D3D::Device::SwapChain* view, int& settled) const
{
    // Insects add at most 1 per frustum, however many there are.
    if (layout == layoutFlat)
        return sceneCalls.countCasters(view, light->frustum, nullptr, &settled)
               + (sceneCalls.insectsIn(view, light->frustum) ? 1 : 0);
    int count = 0;
    // A caster that reaches into two faces counts twice. That does no harm, since the sum is only
    // compared with another sum made the same way or with zero.
    for (const ViewFrustrum& face : faceFrustums) {
        int faceSettled = 1;
        count += sceneCalls.countCasters(view, face, nullptr, &faceSettled);
        count += sceneCalls.insectsIn(view, face) ? 1 : 0;
        // Each face reports on its own, and one moving caster in any of them clears the common
        // result.
        if (!faceSettled)
            settled = 0;
    }
    return count;
}

void ShadowMap::bindResult(DWORD stage) const
{
    if (boundTexture && mode != modeOff)
        boundTexture->bind(stage);
}

void ShadowMap::bindTarget(DWORD stage) const
{
    if (targetTexture && mode != modeOff)
        targetTexture->bind(stage);
}

void ShadowMap::setCubeLookupTransform(D3DTRANSFORMSTATETYPE state, const matrix3d& matrix) const
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || !light)
        return;
    vec3d position;
    vec3d::transform(position, light->getPosition(), matrix);
    matrix3d lookup(matrix);
    // Only the translation row is replaced, so the inverse carries points into axes centred on the
    // light. With an identity matrix and the light at (10, 0, 0), a point at (12, 0, 0) becomes
    // (2, 0, 0), the direction to look up in the cube. The matrix must be invertible.
    lookup.m41 = position.x;
    lookup.m42 = position.y;
    lookup.m43 = position.z;
    lookup.m44 = 1.0f;
    lookup.invert();
    device->SetTransform(state, reinterpret_cast<const D3DMATRIX*>(&lookup));
}

// The caller owns the returned reference and must release it.
IDirect3DSurface9* ShadowMap::cubeFace(int face) const
{
    IDirect3DCubeTexture9* cube = cubeTarget.isEmpty() ? nullptr : cubeTarget.getCubeTexture();
    IDirect3DSurface9* surface = nullptr;
    if (!cube || FAILED(cube->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface)))
        return nullptr;
    return surface;
}

matrix3d ShadowMap::faceView(int face) const
{
    matrix3d m(EnvMap::cubeFaceView(face));
    return m.setViewPosition(light->getPosition());
}

void ShadowMap::releaseHook(void* data)
{
    // Direct3D 9 cannot reset a device while resources in the default pool exist, so the cube and
    // the depth surfaces have to go first.
    static_cast<ShadowMap*>(data)->releaseDevice();
}

void ShadowMap::restoreHook(void* data)
{
    ShadowMap* self = static_cast<ShadowMap*>(data);
    if (self->mode != modeOff) {
        // The frozen copy went with the device objects; render again until the next freeze.
        self->mode = modeDynamic;
        self->freezeTime = 0;
    }
    self->create();
}
