// The placed wallpaper frame: stored state, modes, the per-frame change and cross-fade, the
// lighting by distance and the picture worker.
#include "functions/WallpaperInstance.h"

#include "base/LanguageManager.h"
#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "decorations/DecorationRoom.h"
#include "decorations/DecorationWindow.h"
#include "functions/FunctionHost.h"

#include "core/Timer.h"
#include "platform/DialogMenu.h"
#include "render/Device.h"
#include "render/RenderTexture.h"
#include "scene/SubEntity.h"

#include <mmsystem.h>
#include <shlwapi.h>

#include <new>

// Keeps a picture on a decoration's frame mesh and replaces it by a cross-fade. A worker thread
// runs run(), which picks and loads the next picture into loader. On the main thread update() asks
// needsChange(), and beginChange(), stepFade() and endFade() then carry the fade through and start
// the worker again. The loader and nextItem are shared by both threads without a lock, so
// main-thread code stops the worker, or checks that it has no handle, before it touches them.
// Desktop mode and cycling exclude each other, and both use this one worker.
typedef DecoManager::Functions::Wallpaper::Instance FrameInstance;

namespace {

// The frame's sub-entity kind.
const int frameMeshKind = 3;
const int fadeTargetKey = -1;

// timeGetTime has the Windows calling convention, so this wrapper gives it the plain signature
// that the clock pointer needs.
DWORD systemClock()
{
    return timeGetTime();
}

ColorValue mix(const ColorValue& a, const ColorValue& b, float t)
{
    return ColorValue::ColorValueARGB(a.a * (1.0f - t) + b.a * t, a.r * (1.0f - t) + b.r * t,
                                      a.g * (1.0f - t) + b.g * t, a.b * (1.0f - t) + b.b * t);
}

} // namespace

DWORD (*FrameInstance::clock)() = systemClock;
WallpaperWatcher::Branch (*FrameInstance::watchBranch)() = WallpaperWatcher::branchForSystem;

FrameInstance* FrameInstance::create(Wallpaper& definition, D3D::Device::SwapChain* view, Decoration* decoration,
                                     BaseEntityData* data)
{
    return new (std::nothrow) Instance(definition, view, decoration, data);
}

// A fade of 1 means no fade is running, and lastChange starts at the current time, so a cycling
// frame waits its full time before the first change.
FrameInstance::Instance(Wallpaper& kind, D3D::Device::SwapChain* renderView, Decoration* owner, BaseEntityData* data)
    : Tab(1011), storedFlag(0), desktopMode(0), flyTo(0), cycling(0), waitMs(defaultWaitMs), fadeTarget(nullptr),
      oldAspect(1.0f, 1.0f), lastChange(clock()), changeReady(0), loading(0), fade(1.0f), definition(kind),
      view(renderView), decoration(owner), dialogWindow(nullptr), worker(this, 0), workerSize(256), definitionGone(0),
      filling(0)
{
    // Black everywhere but in the emissive colour: near the camera the frame shines by itself and
    // does not depend on the scene's lights.
    const ColorValue black = ColorValue::ColorValueARGB(1.0f, 0.0f, 0.0f, 0.0f);
    nearMaterial = Material::MaterialFromColors(black, black, black, ColorValue::ColorValueARGB(1.0f, 1.0f, 1.0f, 1.0f),
                                                0.0f);
    if (!decoration)
        return;
    Decoration::Mesh* entry = decoration->addMesh(definition.mesh, definition.transform, frameMeshKind, this);
    EntityManager::SubEntity* sub = entry ? entry->subEntity : nullptr;
    if (sub) {
        // Outside a room showPicture() returns at once, so the preview picture is what the mesh
        // shows there.
        if (!decoration->getRoom())
            sub->material.textures[0].assign(definition.getPreviewTexture());
        // The mesh's own material is saved here because update() overwrites it with the blend on
        // each frame that has a view.
        farMaterial = sub->material.material;
        sub->updateShader();
    }
    if (!data)
        return;
    // The desktop bit wins over a stored path. It is handled before the cycling bit below, which
    // is dropped when desktopMode has been set.
    if (data->flags & desktopBit) {
        setDesktopMode(true);
    } else if (!data->text.isEmpty()) {
        // A stored folder (the default picture frame's) is the folder to cycle.
        if (!Wallpaper::isPictureFile(data->text.getText()) && PathIsDirectoryW(data->text.getText()))
            current.setFolder(ItemIDList::fromPath(data->text));
        else
            showPicture(data->text);
    }
    storedFlag = (data->flags & storedBit) ? 1 : 0;
    flyTo = (data->flags & flyToBit) ? 1 : 0;
    cycling = (data->flags & cyclingBit) && !desktopMode ? 1 : 0;
    // A stored wait of zero or less falls back to the default, so 0 becomes 7000.
    waitMs = data->value > 0 ? data->value : defaultWaitMs;
    // showPicture() above ran while cycling was still 0 and so started no worker. The first search
    // begins here, with current already filled in.
    if (cycling && decoration->getRoom())
        startWorker();
}

FrameInstance::~Instance()
{
    // stopWatching() returns early when nothing is watched, so the worker needs its own stop. It
    // must have ended before loader and nextItem are destroyed.
    stopWatching();
    stopWorker();
    if (hwnd && IsWindow(hwnd))
        closeTab();
    fadeTarget = RenderTexture::remove(fadeTarget, &RenderTexture::getList());
    // The definition may be gone before the instance. The flag is tested first because the
    // reference must not be used after that.
    if (!definitionGone && definition.preview == this)
        definition.preview = nullptr;
}

EntityManager::SubEntity* FrameInstance::frameEntity()
{
    Decoration::Mesh* entry = decoration ? decoration->findMesh(frameMeshKind) : nullptr;
    return entry ? entry->subEntity : nullptr;
}

Window* FrameInstance::roomWindow() const
{
    DecorationRoom* room = DecorationRoom::get(decoration ? decoration->getRoom() : nullptr);
    return room ? room->getWindow() : nullptr;
}

void FrameInstance::onCommand(int command, Window* window)
{
    if (command != commandProperties)
        return;
    dialogWindow = window;
    openDialog(window);
    if (window) {
        FunctionHost::instance->clearMenuContext(window);
        FunctionHost::instance->wake(window);
    }
}

void FrameInstance::addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu& menu)
{
    menu.addItem(LanguageManager::getText(L"Properties"), commandProperties, MF_ENABLED);
}

void FrameInstance::writeData(BaseEntityData& record)
{
    // Clears the four option bits and leaves the rest of the word alone: flags 0x05 with desktop
    // and fly-to on become 0x65.
    record.flags &= ~(storedBit | desktopBit | flyToBit | cyclingBit);
    record.flags |= (storedFlag ? storedBit : 0) | (desktopMode ? desktopBit : 0) | (flyTo ? flyToBit : 0) |
                    (cycling ? cyclingBit : 0);
    // Without a picture the folder being cycled is kept.
    record.text = current.ownId.isEmpty() ? current.getFolderPath() : current.getPath();
    record.value = waitMs;
}

void FrameInstance::onBuild()
{
    if (!decoration || definitionGone)
        return;
    const bbox3d* bounds = definition.mesh.getBounds();
    if (EntityManager::CollisionBody::Geometry* shape = decoration->addCollisionBox(*bounds, definition.transform)) {
        // Replaces the box's depth by 4% of the length of the transform's first axis, so it grows
        // with the frame: a length of 2 gives 0.08.
        shape->size.z = 0.04f * definition.transform.getRow(1).length();
        shape->apply();
    }
}

int FrameInstance::pictureSize() const
{
    DecorationRoom* room = DecorationRoom::get(decoration ? decoration->getRoom() : nullptr);
    return room && room->isCameraFollowing(decoration) ? 1024 : 256;
}

// ---- Modes.

void FrameInstance::commit()
{
    // frameEntity() gives null without a decoration, so the test below can use decoration without
    // checking it.
    EntityManager::SubEntity* sub = frameEntity();
    if (!sub || !decoration->getRoom())
        return;
    // Moves the loaded picture into newTexture, so it has to come before the texture is put on the
    // mesh.
    loader.adoptTextures();
    current.set(loader.item.fullList);
    sub->material.textures[0].assign(loader.newTexture);
    sub->updateShader();
    applyAxisScale(loader.aspect, true);
}

void FrameInstance::showPicture(const String& path)
{
    if (!decoration || !decoration->getRoom())
        return;
    // The worker must not write the loader while the main thread loads.
    const bool restart = worker.hasHandle();
    stopWorker();
    // A stopped step may have left the picture after the old one; the next follows this one.
    nextItem.clear();
    const ItemIDList item = ItemIDList::fromPath(path);
    if (!item.isEmpty() && loader.load(item, pictureSize()))
        commit();
    else if (!item.isEmpty())
        current.set(item); // Not shown, but kept for the room file.
    // Both textures now refer to the same picture, and the loader stops holding the one before it.
    loader.oldTexture.assign(loader.newTexture);
    if (restart || cycling)
        startWorker();
}

void FrameInstance::setDesktopMode(bool on)
{
    if ((desktopMode != 0) == on)
        return;
    if (on) {
        // A cycling step must not finish into the desktop mode.
        stopWorker();
        cycling = 0;
        nextItem.clear();
        const String path = Wallpaper::readDesktopWallpaperPath();
        // An empty value keeps the shown picture.
        if (!path.isEmpty())
            showPicture(path);
        // The order matters: run() waits on the watcher and reads desktopMode, so both must be set
        // up before the worker starts. With desktopMode still 0 it would search the folder instead
        // of waiting for a change.
        startWatching();
        desktopMode = 1;
        startWorker();
    } else {
        stopWatching();
        desktopMode = 0;
    }
}

void FrameInstance::setCycling(bool on)
{
    cycling = on ? 1 : 0;
    // The waiting time counts from the switch, not from the last picture.
    lastChange = clock();
    if (on) {
        setDesktopMode(false);
        stopWorker();
        startWorker();
    } else {
        stopWorker();
        nextItem.clear();
    }
}

void FrameInstance::setFlyTo(bool on)
{
    flyTo = on ? 1 : 0;
    if (!on || !decoration)
        return;
    DecorationRoom* room = DecorationRoom::get(decoration->getRoom());
    SCList<BaseEntity>* entities = room ? room->getEntityList() : nullptr;
    for (SCList<BaseEntity>::Node* node = entities ? entities->getHead() : nullptr; node; node = node->next) {
        Decoration* other = static_cast<Decoration*>(node->element);
        if (!other || other == decoration)
            continue;
        // The cast is unchecked and relies on the kind bit to find wallpaper frames.
        // FuncInstInterface is not the first base, so the cast shifts the pointer, while a null
        // stays null.
        FuncInstInterface* found = other->getFunctions().findInstance(FunctionManager::kindBit(DecoManager::Functions::Wallpaper));
        if (Instance* frame = static_cast<Instance*>(found)) {
            frame->flyTo = 0;
            frame->refreshDialog();
        }
    }
}

void FrameInstance::takeCamera(Room* room, bool take)
{
    DecorationRoom* owner = DecorationRoom::get(room);
    SCList<BaseEntity>* entities = owner ? owner->getEntityList() : nullptr;
    const int32_t bit = FunctionManager::kindBit(DecoManager::Functions::Wallpaper);
    for (SCList<BaseEntity>::Node* node = entities ? entities->getHead() : nullptr; node; node = node->next) {
        Decoration* decoration = static_cast<Decoration*>(node->element);
        Instance* frame = static_cast<Instance*>(decoration->getFunctions().findInstance(bit));
        if (!frame || !frame->flyTo)
            continue;
        // On release the camera is taken back just from a decoration it is following, so a focus
        // held by something else is left as it is.
        if (take)
            decoration->startCameraFocus();
        else if (owner->isCameraFollowing(decoration))
            decoration->endCameraFocus();
    }
}

void FrameInstance::startWatching()
{
    watcher.resume();
    watcher.start(watchBranch(), Wallpaper::readDesktopWallpaperPath());
}

// The worker may be inside watcher.wait(), so it is stopped before the watcher closes. When
// nothing is watched this returns without stopping the worker.
void FrameInstance::stopWatching()
{
    if (!watcher.isWatching())
        return;
    stopWorker();
    watcher.close();
}

// Without the interrupt the endless wait for the thread would hang on a worker that itself waits
// endlessly for a desktop change. The watcher is resumed after the thread has ended, so that the
// next worker can wait again.
void FrameInstance::stopWorker()
{
    // The worker may wait for a change: the interrupt ends that wait.
    watcher.interrupt();
    if (!worker.stop(true, INFINITE))
        worker.terminate();
    watcher.resume();
}

void FrameInstance::startWorker()
{
    if (!decoration || !decoration->getRoom())
        return;
    // Read here so that the worker does not have to query the room and its camera from its own
    // thread.
    workerSize = pictureSize();
    worker.start(THREAD_PRIORITY_BELOW_NORMAL);
}

// ---- The worker.

int FrameInstance::run(Thread* thread, int)
{
    // In desktop mode a set loading flag means a reload of the present picture at another size, so
    // this branch takes the nextItem that onCameraChange() left and waits for nothing. With no
    // nextItem the folder is searched for the picture after current.
    if (!desktopMode || loading) {
        if (nextItem.isEmpty())
            nextItem = Wallpaper::findNextPicture(current.folderList, current.fullList);
    } else {
        // An empty or missing value keeps the shown picture and goes on watching.
        String path;
        while (path.isEmpty()) {
            // A wait that ends with anything but 1, such as one broken by stopWorker(), leaves
            // without loading.
            if (watcher.wait(INFINITE) != 1 || thread->isStopRequested())
                return 0;
            path = Wallpaper::readDesktopWallpaperPath();
        }
        nextItem = ItemIDList::fromPath(path);
    }
    // A stop request is looked at once more before the load, which can be slow.
    if (nextItem.isEmpty() || thread->isStopRequested())
        return 0;
    loader.load(nextItem, workerSize);
    nextItem.clear();
    // Raised after the load has returned, so the main thread does not see the flag while the
    // loader is still being filled.
    if (desktopMode)
        changeReady.store(1);
    return 0;
}

// ---- The per-frame step.

bool FrameInstance::needsChange() const
{
    // While the worker has a handle the loader is still its own. The const_cast is there because
    // hasHandle() is not const.
    if (isFading() || const_cast<Thread&>(worker).hasHandle())
        return false;
    if (decoration && decoration->visibility == EntityManager::visibleOutside)
        return false;
    // Both are needed: a loaded picture and more than waitMs since the last change. With 7000 the
    // change is due at 7001 ms, not at 7000.
    if (cycling)
        return loader.hasPending() && clockDifference(clock(), lastChange) > waitMs;
    return changeReady.load() != 0;
}

void FrameInstance::onIdle()
{
    if (isAtRest())
        return;
    if (Window* window = roomWindow())
        FunctionHost::instance->wake(window);
}

// A settled shape gets the full applyScale(). The steps of a fade change the scale each frame and
// use setBodyScale() instead.
void FrameInstance::applyAxisScale(const vec2d& aspect, bool rebuild)
{
    decoration->setAxisScale(aspect);
    if (rebuild)
        decoration->applyScale(true);
    else
        decoration->setBodyScale(decoration->getScale());
}

// Called from update(), which has checked the decoration and the mesh. The texture on the mesh is
// saved as the old one before the fade target replaces it, otherwise the fade would read from its
// own target.
void FrameInstance::beginChange()
{
    EntityManager::SubEntity* sub = frameEntity();
    loader.adoptTextures();
    current.set(loader.item.fullList);
    refreshDialog();
    loader.oldTexture.assign(sub->material.textures[0]);
    fade = 0.0f;
    oldAspect = decoration->getAxisScale();
    changeReady.store(0);
    const int size = pictureSize();
    // Never shared (key -1): each fade has its own target, given back at its end.
    RenderTexture::remove(fadeTarget, &RenderTexture::getList());
    fadeTarget = RenderTexture::acquire(fadeTargetKey, size, nullptr, size, D3DFMT_A8R8G8B8, false, false);
    // Without a target the mesh keeps the old picture and nothing is blended, but fade still
    // counts up and endFade() puts the new picture on.
    if (fadeTarget) {
        sub->material.textures[0].assign(*fadeTarget->getTexture());
        sub->updateShader();
    }
}

// The mesh gets the new texture before the target is given back, so it does not go on showing a
// returned target. reset() releases newTexture, so it comes after the last use of it. Clearing
// loading sends a desktop worker back to waiting for changes.
void FrameInstance::endFade()
{
    EntityManager::SubEntity* sub = frameEntity();
    sub->material.textures[0].assign(loader.newTexture);
    sub->updateShader();
    lastChange = clock();
    fade = 1.0f;
    loading = 0;
    loader.oldTexture.assign(loader.newTexture);
    fadeTarget = RenderTexture::remove(fadeTarget, &RenderTexture::getList());
    applyAxisScale(loader.aspect, true);
    loader.reset();
    stopWorker();
    if (cycling || desktopMode)
        startWorker();
}

void FrameInstance::stepFade()
{
    renderCrossFade();
    const vec2d& to = loader.aspect;
    // The frame's shape moves with the picture: from 0.5 to 1.0 at a fade of 0.5 gives 0.75.
    applyAxisScale(vec2d(to.x * fade + oldAspect.x * (1.0f - fade), to.y * fade + oldAspect.y * (1.0f - fade)),
                   false);
    // The frame factor keeps the fade's length in time steady: a factor of 2 adds 0.1 a frame and
    // needs about 10 frames. The step comes after the drawing, so the first frame shows the old
    // picture alone.
    fade += fadeStep * Timer::frameFactor.load();
    if (fade >= 1.0f)
        endFade();
}

void FrameInstance::update()
{
    if (!decoration || !decoration->getRoom() || !frameEntity())
        return;
    if (needsChange()) {
        beginChange();
    } else if (cycling && !isFading() && !worker.hasHandle() && !loader.hasPending() &&
               clockDifference(clock(), lastChange) > waitMs) {
        // The last search found nothing to show: look again after the waiting time.
        lastChange = clock();
        startWorker();
    }
    // Runs in the same call as beginChange(), so the fresh target is drawn before it is shown.
    if (isFading())
        stepFade();
    if (view) {
        const vec3d eye = view->camera.position;
        const matrix3d& world = decoration->worldMatrix;
        // The fourth row of the world matrix is the frame's position, so the length is the
        // distance from the camera to the frame.
        const vec3d offset(eye.x - world.m41, eye.y - world.m42, eye.z - world.m43);
        EntityManager::SubEntity* sub = frameEntity();
        sub->material.material = blendMaterial(nearMaterial, farMaterial, offset.length());
        sub->updateShader();
    }
}

Material FrameInstance::blendMaterial(const Material& nearMaterial, const Material& farMaterial, float distance)
{
    // A distance of 2 gives 0.3, and from about 6.67 on the far material stands alone.
    float t = distance * distanceFactor;
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return Material::MaterialFromColors(mix(nearMaterial.diffuse, farMaterial.diffuse, t),
                                        mix(nearMaterial.ambient, farMaterial.ambient, t),
                                        mix(nearMaterial.specular, farMaterial.specular, t),
                                        mix(nearMaterial.emissive, farMaterial.emissive, t),
                                        nearMaterial.power * (1.0f - t) + farMaterial.power * t);
}

// Stage 0 passes the old picture on and stage 1 mixes in the new one, weighted by the alpha of the
// texture factor. At a fade of 0.5 that alpha is 127, close to half of each.
void FrameInstance::renderCrossFade()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    if (!fadeTarget || !view || !d3d)
        return;
    if (!view->pushRenderTexture(fadeTarget, nullptr))
        return;
    TextureData* record = fadeTarget->getTexture()->getRecord();
    record->busy = 1;
    if (SUCCEEDED(d3d->BeginScene())) {
        loader.oldTexture.bind(0);
        loader.newTexture.bind(1);
        const int factor = int(fade * 255.0f);
        d3d->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(factor & 0xFF, 0, 0, 0));
        d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
        d3d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        // Stage 1 reads the first coordinate set too, so both pictures lie on the quad in the same
        // way.
        d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        D3D::getDevice()->drawScreenQuad(fadeTarget->width, fadeTarget->height, -1, -1, 0.0f);
        // Puts back Direct3D's default values, not the ones found on entry. The colour arguments
        // set above already equal the defaults and can stay.
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        // The device holds a reference to a bound texture, so both are unbound.
        d3d->SetTexture(0, nullptr);
        d3d->SetTexture(1, nullptr);
        d3d->EndScene();
    }
    // Reached also when BeginScene fails, so the busy mark and the pushed target are undone on
    // both paths.
    record->busy = 0;
    view->popRenderTarget();
}

void FrameInstance::onCameraChange()
{
    // A camera change during a fade is ignored, because the loader's textures are in use by the
    // fade.
    if (isFading() || !decoration || !decoration->getRoom())
        return;
    if (desktopMode) {
        stopWatching();
        startWatching();
        // Makes run() load nextItem at the new size at once instead of waiting for a desktop
        // change. run() raises changeReady itself in this mode, and endFade() clears loading
        // again.
        loading = 1;
        nextItem = current.fullList;
        startWorker();
        return;
    }
    stopWorker();
    nextItem = current.fullList;
    startWorker();
    // A single picture has no other signal. Raising it early does no harm, since needsChange()
    // holds back until the worker's handle is gone. A cycling frame goes by the loader's pending
    // flag and the waiting time.
    if (!cycling)
        changeReady.store(1);
}
