// Environment maps: creation, face-by-face rendering, the process-wide list with its device
// loss and shut-down steps, and the sun sprite drawn into every face.
#include "render/EnvMap.h"

#include "core/CrashTrace.h"
#include "core/FileInterface.h"
#include "core/String.h"
#include "core/ViewFrustrum.h"
#include "render/DirectGraphics.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"
#include "render/ViewScene.h"
#include "render/ViewSun.h"

#include <mmsystem.h>

#include <new>

// Renders the surroundings of a point into the six faces of a cube texture and brings that cube
// back after a device reset. create settles the mode, lists the map and makes its surfaces; update
// then pushes the cube projection and runs renderFace, which has the owner draw either straight
// into the cube or into a flat target that copyIntoLevels spreads over the mip levels. The first
// map listed registers three device hooks that release, remake and redraw the dynamic maps, and
// the last to leave removes them. create must precede update, because it supplies the view and the
// size.
TRACE_FILE(L"render/EnvMap.cpp");

namespace {

const wchar_t kDynamicName[] = L"Dyn EnvMap";

HRESULT checkAutoGenOnAdapter()
{
    IDirect3D9* direct3D = DirectGraphics::instance().direct3D;
    if (!direct3D)
        return D3DERR_NOTAVAILABLE;
    return direct3D->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8,
                                       D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, D3DRTYPE_CUBETEXTURE,
                                       D3DFMT_X8R8G8B8);
}

void releaseHook(void*)
{
    EnvMap::releaseAllDevice();
}

void restoreHook(void*)
{
    for (SCList<EnvMap>::Node* node = EnvMap::getList().getHead(); node; node = node->next) {
        // Static maps are loaded into the managed pool, which Direct3D carries across a reset by
        // itself, so they need no remaking here.
        if (node->element->getKind() == EnvMap::kindDynamic)
            node->element->restoreDevice();
    }
}

void renderHook(void*)
{
    EnvMap::updateAll();
}

DWORD cubeUsage(int mode)
{
    return mode == EnvMap::modeAutoMipmap ? D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP : D3DUSAGE_RENDERTARGET;
}

// Truncates and clamps, so 0.5 gives 127 and 1.5 gives 255. Without the clamp 1.5 would give 382,
// which no longer fits eight bits and would spill into the neighbouring channel when
// placeSunSprite shifts it into place.
uint32_t colourByte(float value)
{
    int v = static_cast<int>(value * 255.0f);
    return static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

EnvMap::AutoGenCheck EnvMap::checkAutoGen = checkAutoGenOnAdapter;

SCList<EnvMap>& EnvMap::getList()
{
    // Never destroyed: an owning list would delete maps still listed at exit.
    static SCList<EnvMap>* list = new SCList<EnvMap>();
    return *list;
}

const matrix3d& EnvMap::cubeProjection()
{
    static const matrix3d projection = matrix3d().setPerspective(90.0f, 1.0f, 0.1f, 3000.0f);
    return projection;
}

const matrix3d& EnvMap::cubeFaceView(int face)
{
    static const matrix3d views[6] = {
        matrix3d().set(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1),
        matrix3d().set(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1),
        matrix3d().set(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1),
        matrix3d().set(1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1),
        matrix3d().set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1),
        matrix3d().set(-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1),
    };
    // An index outside 0 to 5 falls back to the first face instead of reading past the table.
    return views[face < 0 || face > 5 ? 0 : face];
}

// Size 0 and the null view make update return at once until create has run.
EnvMap::EnvMap(Interface* owner, int mapKind, bool sun)
    : owner(nullptr), mapInterface(owner), kind(mapKind), mode(0), size(0), levels(0), renderTexture(nullptr),
      depthSurface(nullptr), lastUpdate(0), listNode(nullptr), withSun(sun ? 1 : 0), sunSprite(nullptr),
      sunSettings(nullptr)
{
}

EnvMap::~EnvMap()
{
    release();
    sunTexture.release();
    cube.release();
}

void EnvMap::addResetHooks()
{
    D3D::Device* device = D3D::getDevice();
    device->addResetHook(D3D::Device::releaseEnvironmentMaps, releaseHook, nullptr);
    device->addResetHook(D3D::Device::restoreEnvironmentMaps, restoreHook, nullptr);
    device->addResetHook(D3D::Device::renderEnvironmentMaps, renderHook, nullptr);
}

void EnvMap::removeResetHooks()
{
    D3D::Device* device = D3D::getDevice();
    device->removeResetHook(D3D::Device::releaseEnvironmentMaps, releaseHook, nullptr);
    device->removeResetHook(D3D::Device::restoreEnvironmentMaps, restoreHook, nullptr);
    device->removeResetHook(D3D::Device::renderEnvironmentMaps, renderHook, nullptr);
}

// Overwrites depthSurface without releasing it, so callers release the old surface first. On
// failure the pointer stays null, and renderFace then pushes its target with no depth surface.
void EnvMap::createDepthSurface()
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device || size <= 0)
        return;
    if (FAILED(device->CreateDepthStencilSurface(static_cast<UINT>(size), static_cast<UINT>(size), D3DFMT_D24S8,
                                                 D3DMULTISAMPLE_NONE, 0, FALSE, &depthSurface, nullptr)))
        depthSurface = nullptr;
}

void EnvMap::create(D3D::Device::SwapChain* view, int newMode, int newSize, int newLevels)
{
    TRACE_HERE();
    owner = view;
    mode = newMode;
    size = newSize < 0 ? 0 : newSize;
    levels = newLevels < 0 ? 0 : newLevels;

    // The comparison is with D3D_OK rather than a FAILED test because Direct3D can answer
    // D3DOK_NOAUTOGEN, a success code meaning that no levels will be generated. The mode must be
    // final before the cube is made, since cubeUsage depends on it.
    if (mode == modeAutoMipmap && checkAutoGen() != D3D_OK)
        mode = modeCopyLevels;

    // A repeated create keeps the existing list entry. Only the map that finds the list empty adds
    // the hooks, so they are registered once however many maps follow.
    if (!listNode) {
        SCList<EnvMap>& list = getList();
        const bool first = list.getHead() == nullptr;
        listNode = list.append(this);
        if (listNode && first)
            addResetHooks();
    }

    if (kind == kindDynamic && size > 0) {
        // A second create replaces what the first one made.
        D3D::releaseInterface(&depthSurface);
        cube.createCube(String(kDynamicName), static_cast<UINT>(size), static_cast<UINT>(levels), cubeUsage(mode),
                        D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
        // renderFace picks its path by this pointer, so it is cleared before the mode decides
        // whether a flat target is wanted.
        renderTexture = nullptr;
        if (mode == modeAutoMipmap)
            createDepthSurface();
        else if (mode == modeCopyLevels)
            renderTexture = RenderTexture::acquire(kRenderTextureKey, size, nullptr, size, D3DFMT_A8R8G8B8, false,
                                                   true);
    }

    if (withSun && !sunSprite)
        createSunSprite();
}

void EnvMap::loadStatic(const String& name, FileInterface& file)
{
    TRACE_HERE();
    cube.loadCubeFromMemory(file, name, -1, nullptr, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, -1);
}

void EnvMap::update(const vec3d& centre, int minInterval, int* faceCounter)
{
    TRACE_HERE();
    if (kind != kindDynamic || size == 0 || !owner || !mapInterface || cube.isEmpty())
        return;
    D3D::Device* device = D3D::getDevice();
    if (!device->d3dDevice)
        return;
    const DWORD now = timeGetTime();
    // Unsigned subtraction keeps the interval right when the millisecond clock wraps: from
    // 0xFFFFFFF0 to 0x00000010 it gives 32.
    if (minInterval > 0 && now - lastUpdate < static_cast<DWORD>(minInterval))
        return;

    if (!device->pushProjection(&cubeProjection()))
        return;
    // Remembered so that updateAll can redraw the map after a reset. In that call centre refers to
    // lastCentre itself, and the assignment changes nothing.
    lastCentre = centre;
    lastUpdate = now;
    TextureData* record = cube.getRecord();
    // From here to the matching reset of busy there must be no early return, or the flag, the
    // pushed projection and the camera's frustums would all be left changed.
    record->busy = 1;

    if (withSun)
        placeSunSprite(centre);

    Camera& camera = owner->camera;
    // renderFace overwrites both frustums of the view's own camera for each face, so they are
    // saved here and put back after the last one.
    const ViewFrustrum savedWorld = camera.worldFrustum;
    const ViewFrustrum savedLocal = camera.localFrustum;

    const DWORD levelCount = record->cubeTexture ? record->cubeTexture->GetLevelCount() : 0;
    for (int face = 0; face < 6; ++face) {
        // With a counter one call draws one face, so a full cube takes six calls that pass the
        // interval test. A counter of 5 draws the last face and goes back to 0; a counter of 7
        // draws nothing and becomes 2.
        if (faceCounter && *faceCounter != face)
            continue;
        renderFace(face, centre, levelCount);
    }

    device->popProjection();
    camera.worldFrustum = savedWorld;
    camera.localFrustum = savedLocal;

    record->busy = 0;
    // Only level 0 has been drawn in this mode, so the smaller levels are generated once, after
    // the faces are finished.
    if (mode == modeAutoMipmap) {
        if (record->cubeTexture)
            record->cubeTexture->GenerateMipSubLevels();
        if (record->texture)
            record->texture->GenerateMipSubLevels();
    }
    if (faceCounter)
        *faceCounter = (*faceCounter + 1) % 6;
}

void EnvMap::renderFace(int face, const vec3d& centre, DWORD levelCount)
{
    D3D::Device* device = D3D::getDevice();
    Camera& camera = owner->camera;
    const matrix3d& projection = cubeProjection();

    matrix3d faceProjection;
    faceProjection.multiply(cubeFaceView(face), projection);
    // The local frustum comes from the face's rotation and the projection alone; the world frustum
    // below also includes the centre's position.
    ViewFrustrum::extractFromMatrix(faceProjection, camera.localFrustum);

    matrix3d view = cubeFaceView(face);
    view.setViewPosition(centre);
    if (!device->pushView(&view))
        return;
    matrix3d viewProjection;
    viewProjection.multiply(view, projection);
    ViewFrustrum::extractFromMatrix(viewProjection, camera.worldFrustum);

    if (renderTexture) {
        if (owner->pushRenderTexture(renderTexture, nullptr)) {
            mapInterface->renderEnvMap();
            if (withSun)
                drawSunSprite();
            // The flat target has to be popped before copyIntoLevels binds its texture, because
            // Direct3D does not allow sampling a texture that is the current render target.
            owner->popRenderTarget();
            copyIntoLevels(face, levelCount);
        }
    } else if (IDirect3DCubeTexture9* cubeTexture = cube.getRecord()->cubeTexture) {
        IDirect3DSurface9* surface = nullptr;
        if (SUCCEEDED(cubeTexture->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), 0, &surface)) && surface) {
            if (owner->pushRenderTarget(surface, depthSurface)) {
                mapInterface->renderEnvMap();
                if (withSun)
                    drawSunSprite();
                owner->popRenderTarget();
            }
            // GetCubeMapSurface added a reference, which is given back even when the target could
            // not be pushed.
            surface->Release();
        }
    }
    device->popView();
}

void EnvMap::copyIntoLevels(int face, DWORD levelCount)
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    IDirect3DCubeTexture9* cubeTexture = cube.getRecord()->cubeTexture;
    if (!d3d || !cubeTexture)
        return;
    D3D::Device* device = D3D::getDevice();
    renderTexture->getTexture()->bind(0);
    for (DWORD level = 0; level < levelCount; ++level) {
        IDirect3DSurface9* surface = nullptr;
        // A level whose surface cannot be had is skipped and the remaining ones are still filled.
        if (FAILED(cubeTexture->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), level, &surface)) || !surface)
            continue;
        if (owner->pushRenderTarget(surface, nullptr)) {
            d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
            d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
            d3d->SetRenderState(D3DRS_ZENABLE, FALSE);
            // Clamping keeps filtering at the picture's border from blending in texels of the
            // opposite edge, which would show as seams between cube faces.
            d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
            d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
            // The mask 7 lets red, green and blue through and leaves the cube's alpha untouched;
            // 15 enables all four channels again.
            d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 7);
            // Each level is drawn from the full-size picture, not from the level above it: with
            // size 256, level 2 is drawn at 64 by 64.
            device->drawScreenQuad(size >> level, size >> level, size, size, 0.0f);
            d3d->SetRenderState(D3DRS_COLORWRITEENABLE, 15);
            // The states are set back to fixed values, not to those found on entry, so a caller
            // that relies on other settings has to set them again.
            d3d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            d3d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
            d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
            d3d->SetRenderState(D3DRS_ZENABLE, TRUE);
            d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
            d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
            owner->popRenderTarget();
        }
        surface->Release();
    }
    // The flat target is the next face's render target: it must not stay bound.
    d3d->SetTexture(0, nullptr);
}

void EnvMap::release()
{
    TRACE_HERE();
    cube.release();
    D3D::releaseInterface(&depthSurface);
    if (listNode) {
        listNode->unlink();
        listNode = nullptr;
        // Counterpart of the empty-list test in create: the hooks go when the last map leaves.
        if (!getList().getHead())
            removeResetHooks();
    }
    delete sunSprite;
    sunSprite = nullptr;
    // The sprite owned these settings, so the pointer is only cleared and not deleted.
    sunSettings = nullptr;
}

void EnvMap::releaseAllDevice()
{
    TRACE_HERE();
    for (SCList<EnvMap>::Node* node = getList().getHead(); node; node = node->next) {
        EnvMap* map = node->element;
        if (map->kind != kindDynamic)
            continue;
        // Direct3D refuses a reset while default-pool resources exist, so the cube texture and
        // depth surface must be gone before it.
        if (!map->cube.isEmpty())
            D3D::releaseInterface(&map->cube.getRecord()->cubeTexture);
        D3D::releaseInterface(&map->depthSurface);
    }
}

void EnvMap::restoreDevice()
{
    TRACE_HERE();
    if (kind != kindDynamic || size <= 0)
        return;
    if (cube.isEmpty()) {
        // The cube could not be made at create: make it now, under its name.
        cube.createCube(String(kDynamicName), static_cast<UINT>(size), static_cast<UINT>(levels), cubeUsage(mode),
                        D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    } else {
        TextureData* record = cube.getRecord();
        // Releasing first avoids leaking a texture when the map is restored without a preceding
        // device loss.
        D3D::releaseInterface(&record->cubeTexture);
        if (FAILED(TextureData::createCubeTexture(record, static_cast<UINT>(size), static_cast<UINT>(levels),
                                                  cubeUsage(mode), D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT)))
            record->cubeTexture = nullptr;
    }
    if (levels == 1 || mode != modeCopyLevels) {
        D3D::releaseInterface(&depthSurface);
        createDepthSurface();
    }
}

void EnvMap::updateAll()
{
    TRACE_HERE();
    SCList<EnvMap>::Node* node = getList().getHead();
    while (node) {
        // Read before the update because the owner's drawing code runs inside it; the walk then no
        // longer depends on the current node.
        SCList<EnvMap>::Node* next = node->next;
        if (node->element->kind == kindDynamic)
            node->element->update(node->element->lastCentre, 0, nullptr);
        node = next;
    }
}

void EnvMap::shutdownAll()
{
    TRACE_HERE();
    SCList<EnvMap>& list = getList();
    for (SCList<EnvMap>::Node* node = list.getHead(); node; node = node->next) {
        EnvMap* map = node->element;
        map->cube.release();
        D3D::releaseInterface(&map->depthSurface);
        // Cleared before the list is emptied, so a later release or destructor does not unlink a
        // node that is gone. A later create can list the map again.
        map->listNode = nullptr;
    }
    list.clear(false);
    removeResetHooks();
}

void EnvMap::createSunSprite()
{
    TRACE_HERE();
    if (sunSprite)
        return;
    SpriteManager::Rendersettings* settings = new (std::nothrow) SpriteManager::Rendersettings();
    if (!settings)
        return;
    settings->alphaBlend = 1;
    settings->sourceBlend = D3DBLEND_SRCALPHA;
    settings->destinationBlend = D3DBLEND_INVSRCALPHA;
    // The sprite is drawn after the scene with no depth test, so it covers whatever the owner drew
    // at that spot, nearer geometry included.
    settings->depthTest = 0;
    settings->depthWrite = 0;
    settings->fog = 0;
    // Owned by the map alone and in no view's list: it is drawn only into the map's faces.
    sunSprite = new (std::nothrow) SpriteManager::Sprite(settings, nullptr, String());
    if (!sunSprite) {
        // No sprite exists to own the settings, so they are deleted here.
        delete settings;
        return;
    }
    sunSettings = settings;
    sunSprite->hidden = 1;
    // sunTexture is consulted only when the sprite is made, so a custom texture has to be set
    // before create.
    if (!sunTexture.isEmpty())
        sunSprite->texture.assign(sunTexture);
    else
        createSunTexture(sunSprite->texture);
}

void EnvMap::placeSunSprite(const vec3d& centre)
{
    if (!sunSprite || !owner)
        return;
    const DirectionalLight& light = owner->light;
    matrix3d& frame = sunSprite->frame;
    frame.setDirection(light.direction);
    // The scaling works in place and relies on setDirection having written fresh axes; otherwise a
    // second update would compound the factor to 324.
    frame.m11 *= 18.0f;
    frame.m12 *= 18.0f;
    frame.m13 *= 18.0f;
    frame.m21 *= 18.0f;
    frame.m22 *= 18.0f;
    frame.m23 *= 18.0f;
    frame.m31 *= 18.0f;
    frame.m32 *= 18.0f;
    frame.m33 *= 18.0f;
    // For a direction of unit length the sprite stands 10 units from the centre, well within the
    // projection's 0.1 to 3000 range. Centre (100, 0, 0) and direction (0, 1, 0) put it at (100,
    // 10, 0).
    frame.m41 = centre.x + light.direction.x * 10.0f;
    frame.m42 = centre.y + light.direction.y * 10.0f;
    frame.m43 = centre.z + light.direction.z * 10.0f;
    // Alpha is fixed at 220, about 86 percent. A diffuse colour of (1, 0.5, 0) gives 0xDCFF7F00.
    sunSettings->textureFactor = Color::fromARGB((220u << 24) | (colourByte(light.diffuse[0]) << 16) |
                                                 (colourByte(light.diffuse[1]) << 8) | colourByte(light.diffuse[2]));
}

void EnvMap::drawSunSprite()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    // Without its texture the sprite would show the checkerboard of empty handles.
    if (!d3d || !sunSprite || sunSprite->texture.isEmpty())
        return;
    // The sun's colour is the light's (the texture factor); the texture shapes its alpha.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    sunSprite->drawAlone();
    // Restores the same stage 0 colour operation that copyIntoLevels leaves behind.
    d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
}
