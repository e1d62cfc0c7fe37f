// The wallpaper frame: its picture, its cross-fade, its watcher and its switches.
#include "workspace/Wallpaper.h"

#include "workspace/TutorialHooks.h"
#include "workspace/Workspace.h"

#include "core/FileArray.h"
#include "core/PictureCodec.h"
#include "core/Timer.h"
#include "render/Device.h"
#include "render/RenderTexture.h"
#include "render/SwapChain.h"
#include "scene/PhysicsNoise.h"
#include "scene/SubEntity.h"

#include <d3dx9.h>
#include <mmsystem.h>
#include <shlobj.h>
#include <wchar.h>

#include <algorithm>
#include <memory>

// Shows one picture on a box in the room and changes it with a cross-fade, on command, in turn
// through its folder, or as the Windows wallpaper changes. A worker in run reads the file into
// newPicture. The main thread's tick takes it once the worker has ended: beginChange makes the
// texture, stepFade blends it over the old one, endFade settles it and starts the worker again if
// the frame cycles or follows. Code that touches newPicture or the switch marks stops the worker
// first. The focused, main and fly target frames are shared static pointers, which the destructor
// clears.
int Wallpaper::maxResolution = 256;
int Wallpaper::sizeExtend = 0;
int Wallpaper::reloads = 0;
std::vector<Wallpaper*> Wallpaper::all;
Wallpaper* Wallpaper::focused = nullptr;
Wallpaper* Wallpaper::flyTarget = nullptr;
Wallpaper* Wallpaper::mainWallpaper = nullptr;
// Replaces timeGetTime as the time source when set; times are compared as differences, so both
// must count milliseconds.
DWORD (*Wallpaper::clock)() = nullptr;
// Called without a null check in startWatcher, so it must keep pointing at a function; the camera
// and redraw hooks below may stay null.
WallpaperWatcher::Branch (*Wallpaper::watchBranch)() = WallpaperWatcher::branchForSystem;
int (*Wallpaper::cameraMode)() = nullptr;
void (*Wallpaper::setCameraMode)(int) = nullptr;
void (*Wallpaper::keepCameraSide)() = nullptr;
void (*Wallpaper::returnCamera)() = nullptr;
void (*Wallpaper::redraw)() = nullptr;

namespace {

// The shared render target's key.
const int blendKey = 4;
// Milliseconds without a further change before a changed picture is read.
const DWORD settleTime = 150;
// Milliseconds between two readings of the value while the folder is watched.
const DWORD valuePoll = 500;

// One box serves all frames, since each gives it its own proportions through scaling. The ready
// flag is separate from the mesh: mesh() builds on demand without setting it, and setFlyTarget
// moves the camera only while it is set.
struct FrameMesh
{
    std::unique_ptr<EntityManager::Entity::SourceMesh> mesh;
    int ready = 0;
};

FrameMesh& frameMesh()
{
    static FrameMesh shared;
    return shared;
}

EntityManager::Entity::SourceMesh& mesh()
{
    FrameMesh& shared = frameMesh();
    if (!shared.mesh) {
        shared.mesh.reset(new EntityManager::Entity::SourceMesh(String(L"QVWallpaper")));
        // A unit square 0.025 deep; viewCamera adds half that depth to its distance.
        shared.mesh->addBox(matrix3d(), vec3d(1.0f, 1.0f, 0.025f), false, vec3d(1.0f, 1.0f, 1.0f));
        shared.mesh->updateBounds();
    }
    return *shared.mesh;
}

DWORD now()
{
    return Wallpaper::clock ? Wallpaper::clock() : timeGetTime();
}

bool sameTime(const FILETIME& a, const FILETIME& b)
{
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Gives an all-zero time for an empty path or a file that can't be queried, so a file that
// vanishes compares as different from a recorded time.
FILETIME writeTimeOf(const String& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    FILETIME none = {0, 0};
    if (path.isEmpty() || !GetFileAttributesExW(path.getText(), GetFileExInfoStandard, &data))
        return none;
    return data.ftLastWriteTime;
}

String pathOf(const ItemIDList& item)
{
    if (item.isEmpty())
        return String();
    wchar_t buffer[MAX_PATH + 1] = L"";
    if (!item.getPath(buffer))
        return String();
    return String(buffer);
}

// Linear blend: t = 0 gives a, t = 1 gives b, and t = 0.25 gives three quarters of a. Values above
// 1 pass through unclamped, which the bright near material relies on.
ColorValue mix(const ColorValue& a, const ColorValue& b, float t)
{
    return ColorValue::ColorValueARGB(a.a * (1.0f - t) + b.a * t, a.r * (1.0f - t) + b.r * t,
                                      a.g * (1.0f - t) + b.g * t, a.b * (1.0f - t) + b.b * t);
}

// The frame's states: its picture lit by the material, the highlight mixed in while selected.
void setRenderStates(EntityManager::Entity* owner, void*, Shader& material)
{
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    // The casts are unchecked. They hold because the constructor attaches this callback to a
    // Wallpaper's own part; it must not be given to another kind of entity.
    const Wallpaper* frame =
        static_cast<const Wallpaper*>(static_cast<const QVEntity*>(static_cast<const GrabEntity*>(owner)));
    device->SetMaterial(reinterpret_cast<const D3DMATERIAL9*>(&material.material));
    material.textures[0].bind(0);
    device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    device->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // Stage 0 multiplies the picture by the lit vertex colour, so a change of material in tick
    // brightens or dims the picture.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    if (frame->isSelected() && !material.textures[2].isEmpty()) {
        material.textures[2].bind(1);
        // The highlight covers the picture by its own alpha: where it is 0 the picture shows
        // unchanged, where it is 1 only the highlight shows. It reuses the first texture
        // coordinates, as the picture does.
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDTEXTUREALPHA);
        device->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        device->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
        device->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        device->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    } else {
        // Stage 1 is switched off and its filters go back to linear, because device states persist
        // and the point filtering of a selected frame would carry over to what is drawn next.
        device->SetTexture(1, nullptr);
        device->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        device->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        device->SetSamplerState(1, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(1, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    device->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
}

} // namespace

// ---- The picture

Wallpaper::Picture::Picture() : written{0, 0}, width(0), height(0), size{1.0f, 1.0f}
{
}

void Wallpaper::Picture::clear()
{
    item = ItemIDList();
    path = String();
    written = FILETIME{0, 0};
    // Swapping with an empty vector gives the memory back; clear() on the vector would keep its
    // capacity.
    std::vector<uint8_t>().swap(bytes);
    width = height = 0;
    size[0] = size[1] = 1.0f;
    texture.release();
}

// Reads the whole file and works out its proportions and target size without touching the device,
// so the worker can call it; makeTexture does the device part later on the main thread. On failure
// the picture is left empty. The item is not set here: callers fill it in after success.
bool Wallpaper::readPicture(const String& path, int resolution, Picture& picture)
{
    picture.clear();
    if (!isPictureFile(path))
        return false;
    // Sharing for writing lets the file be opened while another program still has it open to
    // write.
    HANDLE file = CreateFileW(path.getText(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER length;
    // Empty files and files of 256 MB or more are refused, which also keeps the length within the
    // DWORD that ReadFile takes.
    bool read = GetFileSizeEx(file, &length) && length.QuadPart > 0 && length.QuadPart < 0x10000000;
    if (read) {
        picture.bytes.resize(size_t(length.QuadPart));
        DWORD got = 0;
        read = ReadFile(file, picture.bytes.data(), DWORD(length.QuadPart), &got, nullptr) &&
               got == DWORD(length.QuadPart);
    }
    // Taken from the same open handle as the bytes. The follow loop in run compares it with the
    // file's later time to tell a rewritten file from the one shown.
    FILETIME written = {0, 0};
    GetFileTime(file, nullptr, nullptr, &written);
    CloseHandle(file);
    // D3DX refuses the layouts the texture loader decodes through the imaging codecs (sixteen
    // bits per channel, packed palettes): those are measured by the codecs.
    D3DXIMAGE_INFO info = {};
    if (read && (FAILED(D3DXGetImageInfoFromFileInMemory(picture.bytes.data(), UINT(picture.bytes.size()), &info)) ||
                 info.Width == 0 || info.Height == 0)) {
        int codecWidth = 0, codecHeight = 0;
        PictureCodec::getMemorySize(picture.bytes.data(), uint32_t(picture.bytes.size()), codecWidth, codecHeight);
        info.Width = UINT(codecWidth);
        info.Height = UINT(codecHeight);
    }
    if (!read || info.Width == 0 || info.Height == 0) {
        picture.clear();
        return false;
    }
    picture.path = path;
    picture.written = written;
    // The longer edge becomes 1 and the other its fraction: 1600 x 900 gives 1 by 0.5625, and 600
    // x 800 gives 0.75 by 1.
    const float a = float(info.Height) / float(info.Width);
    if (a <= 1.0f) {
        picture.size[0] = 1.0f;
        picture.size[1] = a;
    } else {
        picture.size[0] = 1.0f / a;
        picture.size[1] = 1.0f;
    }
    // Downscaled so that the longer edge fits; never enlarged.
    int width = int(info.Width);
    int height = int(info.Height);
    const int longer = width > height ? width : height;
    // With a limit of 256, 1600 x 900 becomes 256 x 144, the 0.5 rounding to the nearest pixel. A
    // limit of 0 or less keeps the full size. Very narrow pictures may round to 0 on the short
    // edge, so 1 is the least below.
    if (resolution > 0 && longer > resolution) {
        width = int(float(width) * float(resolution) / float(longer) + 0.5f);
        height = int(float(height) * float(resolution) / float(longer) + 0.5f);
    }
    picture.width = width < 1 ? 1 : width;
    picture.height = height < 1 ? 1 : height;
    return true;
}

// Without a device it returns before the bytes are dropped. Past that point they are released
// whether or not the texture was made, so a second try needs a fresh readPicture.
bool Wallpaper::makeTexture(Picture& picture)
{
    if (!picture.isLoaded() || !D3D::Device::device)
        return false;
    FileArray file(picture.bytes.data(), uint32_t(picture.bytes.size()), false);
    picture.texture.loadFromMemory(file, picture.path, picture.width, picture.height, nullptr, 1, D3DFMT_A8R8G8B8,
                                   D3DPOOL_MANAGED, -1);
    // The file's bytes are not needed once the texture exists.
    std::vector<uint8_t>().swap(picture.bytes);
    return !picture.texture.isEmpty();
}

bool Wallpaper::isPictureFile(const String& path)
{
    const wchar_t* text = path.getText();
    const wchar_t* slash = wcsrchr(text, L'\\');
    // The dot is looked for only after the last backslash, so a dot in a folder name doesn't
    // count: C:\a.jpg\readme has no kind and is refused.
    const wchar_t* dot = wcsrchr(slash ? slash + 1 : text, L'.');
    if (!dot)
        return false;
    static const wchar_t* const kinds[] = {L"jpg", L"jpeg", L"bmp", L"png", L"tga"};
    for (const wchar_t* kind : kinds)
        if (_wcsicmp(dot + 1, kind) == 0)
            return true;
    return false;
}

String Wallpaper::windowsWallpaperPath()
{
    return WallpaperWatcher::readWallpaperPath();
}

vec3d Wallpaper::wallPosition(float wallY)
{
    return vec3d(0.0f, wallY - 0.09f, 3.0f);
}

bool Wallpaper::accept(const ItemIDList& item)
{
    return isPictureFile(pathOf(item));
}

void Wallpaper::onItem(ItemIDList& item, void*)
{
    // Without a list to collect into, enumerated items are dropped.
    if (found)
        found->push_back(item);
}

// Gives the picture after current in the shell's enumeration order, wrapping at the end: of a, b,
// c, the one after c is a. If current isn't in the folder the first is given; if it is the only
// one, it comes back itself, which run checks for. Empty when the folder can't be bound or holds
// no pictures.
ItemIDList Wallpaper::nextPictureIn(const ItemIDList& folder, const ItemIDList& current)
{
    ShellFolder shell;
    if (folder.isEmpty() || FAILED(shell.bind(folder)))
        return ItemIDList();
    // A walker of its own: accept and onItem are the frame's, with no frame attached.
    struct Walker : ShellFolder::EnumMethod
    {
        ItemIDList folder;
        std::vector<ItemIDList> items;
        bool accept(const ItemIDList& item) override
        {
            // Enumerated items are relative to the folder, so they are joined to it before a path
            // can be had.
            return isPictureFile(pathOf(ItemIDList::concat(folder, item)));
        }
        void onItem(ItemIDList& item, void*) override { items.push_back(ItemIDList::concat(folder, item)); }
    } walker;
    walker.folder = folder;
    shell.enumerate(walker, SHCONTF_NONFOLDERS, nullptr, 0);
    if (walker.items.empty())
        return ItemIDList();
    const String currentPath = pathOf(current);
    for (size_t i = 0; i < walker.items.size(); ++i)
        if (_wcsicmp(pathOf(walker.items[i]).getText(), currentPath.getText()) == 0)
            return walker.items[(i + 1) % walker.items.size()];
    return walker.items.front();
}

// ---- Construction

Wallpaper::Wallpaper(EntityManager* scene, const ItemIDList& picture, int mode, const String& frameName, HKEY key)
    : WidgetEntity(scene, 1), owner(nullptr), part(nullptr), distanceFactor(0.0f), fadeFrom{1.0f, 1.0f}, pictureChanges(0),
      thread(this, 0), name(frameName), currentWritten{0, 0}, pendingResolution(0), blendTarget(nullptr),
      cycleMark(0), mainMark(0), followMark(0), flyTargetMark(0), pictureReady(0), reloadRequested(0),
      lastChange(now()), cycleInterval(defaultCycleInterval), fadeProgress(1.0f), found(nullptr)
{
    nearMaterial = Material::MaterialFromColors(ColorValue::ColorValueARGB(2.0f, 1.3f, 1.3f, 1.3f),
                                                ColorValue::ColorValueARGB(2.0f, 1.3f, 1.3f, 1.3f),
                                                ColorValue::ColorValueARGB(1.0f, 1.0f, 1.0f, 1.0f),
                                                ColorValue::ColorValueARGB(0.0f, 0.0f, 0.0f, 0.0f), 0.0f);
    if (name.isEmpty()) {
        wchar_t text[32];
        // Number 7 gives [WALLPAPER_0007]; without a registry key the number is 0.
        wsprintfW(text, L"[WALLPAPER_%04i]", key ? nextObjectNumber(key, L"WPID") : 0);
        name = String(text);
    }
    setScaleLimits(1.0f, sizeExtend ? 6.0f : 4.0f);
    all.push_back(this);
    if (manager && manager->view) {
        part = addHighlightPart(mesh(), ShaderCallback(setRenderStates, nullptr), true, false, false);
        if (part)
            part->material.cullSetting = ShaderMethod::cullNone;
    }
    // The part's own material is kept as the far look before tick starts to overwrite it with
    // blends.
    farMaterial = part ? part->material.material : Material();
    mainPiece = collision.addGeometry(this, nullptr)->element;
    mainPiece->setBox(vec3d(), vec3d(), localSize());
    mainPiece->setMaterial(1);
    // A frame with a view but no physics simulator gets neither place nor body, and is hidden
    // instead.
    if (manager && manager->physics && manager->physics->getSimulator()) {
        place(mode);
        createBody(true);
    } else if (manager && manager->view) {
        hidden = 1;
    }
    if (!picture.isEmpty())
        loadNow(picture);
    if (manager && manager->view)
        update();
}

// Takes the frame out of every shared pointer and ends the worker before the members it uses are
// destroyed.
Wallpaper::~Wallpaper()
{
    // Unfocused first, so that leaving the view loads nothing into a frame that goes.
    const bool wasFocused = focused == this;
    // Asked before focused is cleared and before setFlyTarget, which may itself switch the camera
    // out of mode 2.
    const bool wasViewed = wasFocused && cameraMode && cameraMode() == 2;
    if (wasFocused)
        focused = nullptr;
    setMain(false);
    setFlyTarget(false);
    // The view of this frame goes back where it came from (a side view it was entered from).
    if (wasViewed && returnCamera)
        returnCamera();
    stopWatcher();
    thread.stop(true, INFINITE);
    // Closed only after the thread has ended, since the thread may be waiting on the watcher's
    // handle.
    watcher.close();
    if (blendTarget)
        blendTarget = RenderTexture::remove(blendTarget, &RenderTexture::getList());
    if (GrabEntity::state.held == this)
        GrabEntity::state.held = nullptr;
    if (static_cast<QVEntity*>(GrabEntity::state.hoverTarget) == this)
        GrabEntity::state.hoverTarget = nullptr;
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

void Wallpaper::onPick(EntityManager::SubEntity*, EntityManager::PickEvent& event)
{
    if (!owner)
        return;
    Workspace& room = *owner;
    const int code = event.messageCode;
    if (code != 0 && code != 2)
        return;
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    room.lastPicked = this;
    // Picking a frame that is already selected keeps the whole selection, so the group can be
    // dragged or opened together; with Ctrl held the selection is left for the later handling.
    if (!control && !selected)
        room.selection.selectOnly(this);
    if (code == 0)
        pressInRoom(room, shift, control);
    else
        room.selection.openItems();
}

void Wallpaper::attach()
{
    if (owner)
        owner->enterIcon(this);
}

void Wallpaper::detach()
{
    if (owner)
        owner->leaveIcon(this);
}

// ---- Showing a picture

void Wallpaper::showTexture(const StructTexture& texture)
{
    shownTexture.assign(texture);
    if (part) {
        part->material.textures[0].assign(texture);
        part->updateShader();
    }
}

// With rebuild the body is made anew in the new proportions; without it only the existing body's
// scale changes, and nothing happens to a frame with no body.
void Wallpaper::applyAspect(const float* to, bool rebuild)
{
    aspect[0] = to[0];
    aspect[1] = to[1];
    if (rebuild)
        createBody(false);
    else if (physics)
        physics->scale.set(scale * aspect[0], scale * aspect[1], scale);
}

// Reads and shows at once on the calling thread, with no fade. An unreadable picture leaves the
// shown one in place. The worker is stopped and not started again here, so a caller that wants
// watching to go on must call startWatcher.
void Wallpaper::loadNow(const ItemIDList& item)
{
    stopWatcher();
    Picture picture;
    if (!readPicture(pathOf(item), currentMaxResolution(), picture))
        return;
    picture.item = item;
    makeTexture(picture);
    currentItem = item;
    currentPath = picture.path;
    currentWritten = picture.written;
    if (!picture.texture.isEmpty())
        showTexture(picture.texture);
    applyAspect(picture.size, true);
    ++pictureChanges;
}

// The focused frame in camera mode 2 fills the view and gets the larger viewResolution; others get
// the shared limit.
int Wallpaper::currentMaxResolution() const
{
    if (focused == this && cameraMode && cameraMode() == 2)
        return viewResolution;
    return maxResolution;
}

// False while the worker runs, so that newPicture is never looked at while it is being filled. A
// cycling frame waits for its interval and ignores pictureReady; other frames go by that flag
// alone.
bool Wallpaper::needsNewPicture() const
{
    if (visibility == EntityManager::visibleOutside || isFading() || isWatcherRunning())
        return false;
    // The unsigned subtraction survives the clock's wrap to zero: from 0xFFFFFF00 to 0x00000100
    // gives 512 ms.
    if (cycleMark)
        return newPicture.isLoaded() && int32_t(now() - lastChange) > cycleInterval;
    return pictureReady.load() != 0;
}

void Wallpaper::tick()
{
    if (needsNewPicture()) {
        beginChange();
        // A resting loop draws the fade too.
        if (owner && owner->host)
            owner->host->wakeLoop();
    }
    if (isFading())
        stepFade();
    else if (cycleMark && !isWatcherRunning() && !newPicture.isLoaded() && int32_t(now() - lastChange) > cycleInterval) {
        // The last pass found nothing: look again after the interval.
        lastChange = now();
        startWatcher();
    }
    if (manager && manager->view) {
        const vec3d eye = manager->view->camera.position;
        const vec3d offset(eye.x - worldMatrix.m41, eye.y - worldMatrix.m42, eye.z - worldMatrix.m43);
        float t = offset.length() * 0.15f;
        // The factor reaches 1 at about 6.7 units from the eye; at 2 units it is 0.3, mostly the
        // near material.
        distanceFactor = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        const float flight = manager->view->camera.transitionProgress;
        // The material is blended only while a camera flight is under way; at rest it keeps the
        // last blend.
        if (part && flight > 0.0f && flight < 1.0f) {
            const float f = distanceFactor;
            part->material.material = Material::MaterialFromColors(
                mix(nearMaterial.diffuse, farMaterial.diffuse, f), mix(nearMaterial.ambient, farMaterial.ambient, f),
                mix(nearMaterial.specular, farMaterial.specular, f), mix(nearMaterial.emissive, farMaterial.emissive, f),
                nearMaterial.power * (1.0f - f) + farMaterial.power * f);
            part->updateShader();
        }
    }
    // A pinned frame that cycles has its physics noise stopped; it is set each tick, so it follows
    // changes of either switch.
    if (physics && physics->noise)
        physics->noise->stopped = (isPinned() && cycleMark) ? 1 : 0;
    WidgetEntity::tick();
}

// Moves the frame's identity (item, path, time) to the new picture at the start of the fade, while
// newPicture itself stays filled until endFade, as the fade draws from it.
void Wallpaper::beginChange()
{
    makeTexture(newPicture);
    currentItem = newPicture.item;
    currentPath = newPicture.path;
    currentWritten = newPicture.written;
    // Kept both as the old side of the fade and as what endFade goes back to when no new texture
    // could be made.
    oldTexture.assign(shownTexture);
    fadeProgress = 0.0f;
    fadeFrom[0] = aspect[0];
    fadeFrom[1] = aspect[1];
    pictureReady.store(0);
    reloadRequested = 0;
    const int resolution = currentMaxResolution();
    // A target made at view resolution is given up once the frame no longer needs that size.
    if (blendTarget && blendTarget->width == viewResolution && resolution != viewResolution)
        blendTarget = RenderTexture::remove(blendTarget, &RenderTexture::getList());
    if (D3D::Device::device && !blendTarget)
        blendTarget = RenderTexture::acquire(blendKey, resolution, nullptr, resolution, D3DFMT_A8R8G8B8, false, false);
    if (blendTarget && part) {
        // From here the part shows the blend target, which renderFade repaints each step, until
        // endFade puts a plain texture back.
        part->material.textures[0].assign(*blendTarget->getTexture());
        part->updateShader();
    }
}

void Wallpaper::stepFade()
{
    renderFade();
    // Drawing and proportions use the progress before it advances, so the first step shows the old
    // picture in its old shape. From 1 by 0.5 to 0.5 by 1, halfway gives 0.75 by 0.75.
    const float p = fadeProgress;
    const float to[2] = {newPicture.size[0] * p + fadeFrom[0] * (1.0f - p),
                         newPicture.size[1] * p + fadeFrom[1] * (1.0f - p)};
    applyAspect(to, true);
    fadeProgress += fadeSpeed * Timer::frameFactor.load();
    // The small margin ends the fade when summed float steps stop just short of 1.
    if (fadeProgress >= 1.0f - 1e-4f)
        endFade();
}

void Wallpaper::endFade()
{
    applyAspect(newPicture.size, true);
    if (!newPicture.texture.isEmpty())
        showTexture(newPicture.texture);
    else
        showTexture(oldTexture);
    // The cycle interval counts from the end of the fade, not its start.
    lastChange = now();
    fadeProgress = 1.0f;
    oldTexture.release();
    newPicture.clear();
    ++pictureChanges;
    stopWatcher();
    // A cycling frame reads its next picture right away and holds it until the interval is over; a
    // following frame goes back to waiting for a change.
    if (cycleMark || followMark)
        startWatcher();
}

void Wallpaper::renderFade()
{
    IDirect3DDevice9* d3d = D3D::Device::device;
    D3D::Device::SwapChain* view = manager ? manager->view : nullptr;
    if (!blendTarget || !view || !d3d)
        return;
    if (!view->pushRenderTexture(blendTarget, nullptr))
        return;
    TextureData* record = blendTarget->getTexture()->getRecord();
    record->busy = 1;
    if (SUCCEEDED(d3d->BeginScene())) {
        oldTexture.bind(0);
        newPicture.texture.bind(1);
        // The factor's alpha is the new picture's share: progress 0.5 gives 127, about half of
        // each, and 0 gives the old picture alone.
        const int factor = int(fadeProgress * 255.0f);
        d3d->SetRenderState(D3DRS_TEXTUREFACTOR, D3DCOLOR_ARGB(factor & 0xFF, 0, 0, 0));
        d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_BLENDFACTORALPHA);
        d3d->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        d3d->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 0);
        D3D::getDevice()->drawScreenQuad(blendTarget->width, blendTarget->height, -1, -1, 0.0f);
        // The states are put back by hand because they persist on the device, and both textures
        // are unbound so the device holds neither after the pass.
        d3d->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        d3d->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d3d->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        d3d->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 1);
        d3d->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        d3d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        d3d->SetTexture(0, nullptr);
        d3d->SetTexture(1, nullptr);
        d3d->EndScene();
    }
    record->busy = 0;
    // Matches the push above, also when BeginScene failed.
    view->popRenderTarget();
}

// ---- The watcher

void Wallpaper::startWatcher()
{
    // Fixed before the thread starts, so the worker doesn't have to ask for the focus and camera
    // mode, which belong to the main thread.
    pendingResolution = currentMaxResolution();
    if (followMark) {
        watcher.resume();
        const String path = windowsWallpaperPath();
        // With no wallpaper path to be had, the shown picture's file is watched instead.
        watcher.start(watchBranch(), path.isEmpty() ? currentPath : path);
    }
    thread.start(THREAD_PRIORITY_BELOW_NORMAL);
}

// Returns once the worker is gone, after which newPicture and the marks may be changed.
void Wallpaper::stopWatcher()
{
    // The wait is woken by the stop event; the watched handle stays open until the thread is
    // gone.
    watcher.interrupt();
    if (!thread.stop(true, INFINITE))
        thread.terminate();
    // Clears the interruption, or the next wait would end at once.
    watcher.resume();
}

// The worker's single pass: it ends after one picture, or with none, and the main thread starts it
// again. It has three ways: wait for the Windows wallpaper to change, read pendingPath again for a
// reload, or read the next picture of the folder. A reload goes before the waiting, so a following
// frame doesn't wait for a change first.
int Wallpaper::run(Thread* worker, int)
{
    Picture& picture = newPicture;
    if (followMark && !reloadRequested) {
        // Until the value names another picture, or its file was written again, and that
        // picture can be read; an empty or missing value keeps the shown picture.
        for (;;) {
            // The folder tells of its file rewritten, not of the value naming another file:
            // that is read again now and then.
            const bool folder = watcher.getActiveBranch() == WallpaperWatcher::folderBranch;
            const int woke = watcher.wait(folder ? valuePoll : INFINITE);
            // Zero is the stop. A negative result means no change came in time, which is expected
            // only for the folder watch with its timeout; there it leads on to reading the value
            // again.
            if (woke == 0 || (woke < 0 && !folder) || worker->isStopRequested())
                return 0;
            if (woke == 1) {
                // A picture is written in several steps: the changes settle first.
                int settled;
                // Each further change starts the 150 ms anew: changes at 0, 100 and 200 ms lead to
                // a reading at about 350 ms.
                while ((settled = watcher.wait(settleTime)) == 1) {
                }
                if (settled == 0 || worker->isStopRequested())
                    return 0;
            }
            const String path = windowsWallpaperPath();
            if (path.isEmpty())
                continue;
            // Both must match to count as unchanged: the same path with a new write time is a
            // picture saved over, and is loaded again.
            if (_wcsicmp(path.getText(), currentPath.getText()) == 0 && sameTime(writeTimeOf(path), currentWritten))
                continue;
            if (readPicture(path, pendingResolution, picture)) {
                picture.item = ItemIDList::fromPath(path);
                // Set last, after the picture and its item are complete.
                pictureReady.store(1);
                return 0;
            }
        }
    }
    String path;
    if (reloadRequested) {
        path = pendingPath;
    } else {
        ItemIDList folder;
        ItemIDList::split(currentItem, folder, nullptr);
        path = pathOf(nextPictureIn(folder, currentItem));
        // A folder of one picture has nothing new to show.
        if (_wcsicmp(path.getText(), currentPath.getText()) == 0)
            return 0;
    }
    if (path.isEmpty() || worker->isStopRequested())
        return 0;
    if (!readPicture(path, pendingResolution, picture))
        return 0;
    picture.item = ItemIDList::fromPath(path);
    // A cycling frame is left without the flag, as it shows its picture by the interval.
    if (followMark || !cycleMark)
        pictureReady.store(1);
    return 0;
}

// ---- Switches

void Wallpaper::setFollowWindows(bool on)
{
    const int32_t flag = on ? 1 : 0;
    if (flag == followMark)
        return;
    // Stopped before the mark is cleared, since the worker reads it.
    if (!on) {
        stopWatcher();
        followMark = 0;
        return;
    }
    // Following and cycling exclude each other; setCycle turns following off in the same way.
    cycleMark = 0;
    const String path = windowsWallpaperPath();
    if (!path.isEmpty())
        loadNow(ItemIDList::fromPath(path));
    // The marks below are read by the worker, so it must not be running even when there was no
    // path and loadNow was not called.
    stopWatcher();
    followMark = 1;
    reloadRequested = 0;
    startWatcher();
}

void Wallpaper::setCycle(bool on)
{
    const int32_t was = cycleMark;
    cycleMark = on ? 1 : 0;
    // The interval starts anew, so the first picture of a cycle comes a full interval after
    // switching on, though it is read at once.
    lastChange = now();
    if (!on) {
        // A following frame's watcher goes on.
        if (was && !followMark) {
            stopWatcher();
            // The picture read ahead for the cycle is dropped, so it can't show later.
            newPicture.clear();
        }
        return;
    }
    setFollowWindows(false);
    stopWatcher();
    startWatcher();
}

// At most one frame is main: a new one takes the mark from the old and releases its fixation.
// Turning off a frame that isn't main leaves the main one alone.
void Wallpaper::setMain(bool on)
{
    mainMark = on ? 1 : 0;
    if (on) {
        if (mainWallpaper && mainWallpaper != this) {
            mainWallpaper->mainMark = 0;
            mainWallpaper->fixation.set(false, 7, vec3d());
        }
        mainWallpaper = this;
    } else if (mainWallpaper == this) {
        mainWallpaper = nullptr;
    }
}

void Wallpaper::setFlyTarget(bool on)
{
    flyTargetMark = on ? 1 : 0;
    if (on) {
        if (flyTarget && flyTarget != this)
            flyTarget->flyTargetMark = 0;
        flyTarget = this;
    } else if (flyTarget == this) {
        // Losing the fly target leaves camera mode 2 for mode 1, but not once the shared mesh has
        // been released.
        if (frameMesh().ready && cameraMode && cameraMode() == 2 && setCameraMode)
            setCameraMode(1);
        flyTarget = nullptr;
    }
}

// Reads the same file again in the background at the present resolution limit, and shows it
// through the usual fade.
void Wallpaper::reload()
{
    stopWatcher();
    // A running fade draws from newPicture, which is emptied next, so it jumps to its end first.
    if (isFading())
        endFade();
    newPicture.clear();
    pendingPath = currentPath;
    if (pendingPath.isEmpty())
        return;
    // One pass that loads the current picture again; a cycling frame takes it at its interval.
    reloadRequested = 1;
    pictureReady.store(0);
    startWatcher();
}

// ---- Shared

void Wallpaper::setMaxResolution(int pixels)
{
    if (pixels == maxResolution)
        return;
    maxResolution = pixels;
    reloadAll();
}

void Wallpaper::setMaxSizeExtend(bool on)
{
    const int flag = on ? 1 : 0;
    if (flag == sizeExtend)
        return;
    sizeExtend = flag;
    const float limit = on ? 6.0f : 4.0f;
    for (Wallpaper* frame : all) {
        frame->setScaleLimits(1.0f, limit);
        // Going from 6 to 4, a frame at 5 shrinks to 4 and one at 3 stays. The main wallpaper
        // always takes the limit, so it also grows from 4 to 6.
        if (frame->getScale() > limit || frame == mainWallpaper) {
            frame->setScale(limit);
            frame->createBody(true);
        }
    }
    if (redraw)
        redraw();
}

void Wallpaper::reloadAll()
{
    ++reloads;
    for (Wallpaper* frame : all)
        frame->reload();
}

void Wallpaper::createFrameMesh()
{
    mesh();
    frameMesh().ready = 1;
}

void Wallpaper::releaseFrameMesh()
{
    // A later call of mesh() would build the box again, but ready stays 0 until createFrameMesh.
    frameMesh().mesh.reset();
    frameMesh().ready = 0;
}

// ---- The wallpaper view

void Wallpaper::focus(Wallpaper* wallpaper, bool cameraAlreadySet)
{
    // Set before the camera changes, so that currentMaxResolution already answers for this frame
    // when mode 2 begins.
    focused = wallpaper;
    if (cameraAlreadySet)
        return;
    if (keepCameraSide)
        keepCameraSide();
    if (setCameraMode) {
        // Mode 1 comes first so that a view already in mode 2, on another frame, is left and
        // entered anew for this one.
        setCameraMode(1);
        setCameraMode(2);
    }
    if (TutorialHooks::current)
        TutorialHooks::current->onWallpaperFocused(wallpaper);
}

void Wallpaper::unfocus()
{
    // The tutorial is told while focused still names the frame.
    if (TutorialHooks::current)
        TutorialHooks::current->onWallpaperUnfocused();
    focused = nullptr;
}

matrix3d Wallpaper::viewCamera(float fieldOfView, float aspectHeightByWidth) const
{
    // The frame's face towards the room, at the distance where it fills the view.
    vec3d x(worldMatrix.m11, worldMatrix.m12, worldMatrix.m13);
    vec3d y(worldMatrix.m21, worldMatrix.m22, worldMatrix.m23);
    vec3d z(worldMatrix.m31, worldMatrix.m32, worldMatrix.m33);
    const vec3d position(worldMatrix.m41, worldMatrix.m42, worldMatrix.m43);
    // The z axis is made to point away from the room's origin, so stepping back along it puts the
    // eye on the room's side. x is turned with it to keep the axes' handedness.
    if (z.x * position.x + z.y * position.y + z.z * position.z < 0.0f) {
        x = vec3d(-x.x, -x.y, -x.z);
        z = vec3d(-z.x, -z.y, -z.z);
    }
    // The lengths are taken before normalizing, as they carry the frame's scaled width and height.
    const float width = x.length();
    const float height = y.length();
    x.normalize();
    y.normalize();
    z.normalize();
    const float halfY = tanf(fieldOfView * 0.5f);
    const float halfX = aspectHeightByWidth > 0.0f ? halfY / aspectHeightByWidth : halfY;
    // The larger of the two distances fits both edges. A 2 by 2 frame seen at 90 degrees with a
    // height to width ratio of 0.5 needs 0.5 for the width and 1 for the height, giving 1.0125
    // with half the box's depth.
    const float distance = std::max(width * 0.5f / halfX, height * 0.5f / halfY) + 0.0125f;
    matrix3d m;
    m.setIdentity();
    const vec3d eye(position.x - z.x * distance, position.y - z.y * distance, position.z - z.z * distance);
    m.setAxes(x, y, z, eye);
    return m;
}
