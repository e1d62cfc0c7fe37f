// The least workspace: its key, its rest clock, its physics and the room surface.
#include "workspace/Workspace.h"

#include "workspace/Icon.h"
#include "workspace/QVCamera.h"
#include "workspace/TutorialHooks.h"
#include "workspace/Wallpaper.h"

#include "platform/Registry.h"
#include "render/Device.h"
#include "scene/EntityManager.h"
#include "scene/PhysicsManager.h"
#include "scene/Shadow.h"

#include <math.h>
#include <mmsystem.h>

class Workspace::RoomObjects : public Workspace::Surface::Objects
{
public:
    explicit RoomObjects(Workspace& owner) : workspace(owner) {}

    int objectCount() override { return int(workspace.icons.size()); }

    vec3d objectPosition(int index) override
    {
        const matrix3d& m = workspace.icons[size_t(index)]->worldMatrix;
        return vec3d(m.m41, m.m42, m.m43);
    }

    bool isObjectPinned(int index) override { return workspace.icons[size_t(index)]->isPinned(); }

    // Pinned objects onto their sides' new planes; every body woken to settle against the
    // moved walls.
    void afterRoomRebuilt(Surface& room) override
    {
        if (&room != &workspace.surface)
            return;
        QVEntity::roomBox = room.getInnerBox();
        workspace.realignFixations();
        for (QVEntity* object : workspace.icons)
            if (object->physics) {
                object->physics->setActive(true);
                object->physics->wake();
            }
    }

private:
    Workspace& workspace;
};

Workspace::Workspace()
    : menuClicks(0), heldClicks(0), layoutSaves(0), frames(0), refreshes(0), snapshotLoads(0), surface(*new Surface),
      lightColour(0xFFFFFFFFu), lightIntensity(70), lightMode(1), lightAngles{30, 45}, lastPicked(nullptr), host(nullptr),
      drop(nullptr), selection(*new Selection(*this)), leftDown(0), rightDown(0), leftPressedAt(0), rightPressedAt(0),
      controlDown(0), shiftDown(0),
      dragging(0), savingSuspended(0), deletePending(0), deleting(0), mouse{0.0f, 0.0f}, pressPoint{0.0f, 0.0f},
      rayDirection(0.0f, 0.0f, 1.0f), shellMenus(0), extraMenus(0), generation(-1), notifyHandle(0), lastCheck(0),
      checkedOnce(0), scene(nullptr), hasContextRay(0), camera(nullptr), cameraAtRest(1),
      key(WinShell::openProgramKey(L"Quorvel", false, HKEY_CURRENT_USER)), firstRun(0), ready(0),
      lastMotion(motionClock()), reflectionDue(0), roomObjects(new RoomObjects(*this))
{
    idleCursor.x = idleCursor.y = 0;
    // 0: the idle clock has not started.
    idleLast = 0;
    idleTime = 0;
    surface.objects = roomObjects;
    if (!key) {
        key = WinShell::openProgramKey(L"Quorvel", true, HKEY_CURRENT_USER);
        firstRun = 1;
    }
    migrateAnsiValues(key);
}

Workspace::~Workspace()
{
    // The shared icon state (its reflection map draws through this room) goes with it.
    if (ready)
        free();
    stopWatching();
    clearIcons();
    stopPlacement();
    delete &selection;
    delete &surface;
    delete roomObjects;
    forgetWallpaperHooks();
    WinShell::closeRegistryKey(key);
}

DWORD(WINAPI* Workspace::motionClock)() = timeGetTime;

bool Workspace::setup()
{
    D3D::Device::SwapChain* view = D3D::getDevice()->getMainSwapChain();
    if (view && view->entities && view->entities->physics && !view->entities->physics->getSimulator()) {
        view->entities->physics->init(256, 16, 256, false);
        view->entities->physics->setGravity(vec3d(0.0f, 0.0f, 9.8f));
    }
    surface.create(view);
    TakenInPoint::instance().setCellSize(1.0f, 1.0f);
    placeTakenInPoint();
    surface.setShadow(surface.shadow);
    // The desktop's items as objects: a fresh grid on the first run, stacked afterwards.
    scene = view ? view->entities : nullptr;
    Icon::initShared();
    // The icons reflect the room: it draws their shared map.
    Icon::createReflection(view, this);
    Icon::Style::set(Icon::Style::number, true);
    startPlacement();
    TakenInPoint::instance().restartGrid();
    refresh(false, firstRun ? 0 : 2);
    Wallpaper::createFrameMesh();
    loadWallpapers();
    // Every object back where it was saved; saving starts only after this.
    loadLayout();
    ready = 1;
    Icon::updateReflection(0);
    lastMotion = motionClock();
    return true;
}

void Workspace::placeTakenInPoint()
{
    const bbox3d& inner = surface.getInnerBox();
    TakenInPoint& point = TakenInPoint::instance();
    point.setRoomBox(inner);
    surface.takenInPoint = vec3d(point.point.x, point.point.y, inner.max.z);
}

void Workspace::free()
{
    saveLayout();
    saveWallpapers();
    stopWatching();
    clearIcons();
    Wallpaper::releaseFrameMesh();
    Icon::releaseShared();
    stopPlacement();
    surface.release();
    ready = 0;
}

int Workspace::updateFrame(int physics, DWORD now)
{
    // The rest clock runs from the set-up and the last click.
    ++frames;
    D3D::Device::SwapChain* view = ready ? D3D::getDevice()->getMainSwapChain() : nullptr;
    frameTimer.update();
    if (ready)
        updateMouse();
    inputFrame(physics);
    if (physics && view && view->entities && view->entities->physics && view->entities->physics->getSimulator())
        view->entities->physics->step();
    if (ready) {
        // Another process's changes reach the folder's watch, not the shell's notifications.
        if (pollFolderWatch()) {
            lastMotion = motionClock();
            if (host)
                host->wakeLoop();
        }
        periodicCheck(false);
        Icon::checkShellIcons(9000);
        waitForWallpaper(now);
        tickObjects();
        // Frames go on while an object still moves or flies.
        for (QVEntity* object : icons)
            if (!object->isResting() || object->isBusy()) {
                lastMotion = motionClock();
                break;
            }
    }
    if (host && host->gameRunning()) {
        host->gameFrame();
        host->gameLateFrame();
    }
    advanceCamera();
    // The icons reflect the room as the camera sees it while it moves.
    if (ready && reflectionDue) {
        reflectionDue = 0;
        Icon::updateReflection(0);
    } else if (ready && !cameraAtRest) {
        Icon::updateReflection(85);
    }
    if (view && view->userInterface)
        view->userInterface->update(0);
    return 1;
}

void Workspace::renderAfterUi()
{
    if (ready)
        selection.draw();
}

void Workspace::setLightColour(uint32_t colour, int intensity, int)
{
    lightColour = colour;
    lightIntensity = intensity;
}

void Workspace::setLightDirection(int mode, const uint16_t* angles, int)
{
    if (mode < 0 || mode > 3)
        return;
    lightMode = mode;
    if (mode == 3 && angles) {
        lightAngles[0] = angles[0];
        lightAngles[1] = angles[1];
    }
    D3D::Device* device = D3D::getDevice();
    D3D::Device::SwapChain* view = device ? device->getMainSwapChain() : nullptr;
    if (!view || (mode == 3 && !angles))
        return;
    // Towards the light: above the floor (negative z) for every mode.
    static const vec3d presets[3] = {vec3d(-0.7f, -0.5f, -1.0f), vec3d(-0.2f, -0.2f, -1.0f),
                                     vec3d(-0.4f, 0.4f, -1.0f)};
    vec3d direction;
    if (mode < 3) {
        direction = presets[mode];
    } else {
        const float a = float(angles[0]) * 3.14159265f / 180.0f;
        const float b = float(angles[1]) * 3.14159265f / 180.0f;
        direction = vec3d(sinf(a) * cosf(b), cosf(a) * cosf(b), -sinf(b));
    }
    direction.normalize();
    view->light.direction = direction;
    // The shadows follow the light at the next frame; their strength at once.
    surface.setShadow(surface.shadow);
    if (host && host->gameRunning())
        host->gameLightChanged();
}

void Workspace::renderBegin()
{
    D3D::Device* device = D3D::getDevice();
    if (!device || !device->d3dDevice)
        return;
    device->d3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET, roomColour, 1.0f, 0);
    if (!ready)
        return;
    // The objects' shadows aimed and drawn for this frame, then the room that receives them.
    D3D::Device::SwapChain* view = device->getMainSwapChain();
    if (view && view->entities)
        if (EntityManager::ShadowManager* shadows = view->entities->getShadowManager())
            shadows->update();
    surface.render(1, 1, 1);
}

void Workspace::renderEnvMap()
{
    D3D::Device* device = D3D::getDevice();
    // Not while a reset restores the device: the room is rebuilt after it (afterReset) and the
    // map drawn again at the next frame.
    if (!device || !device->d3dDevice || !ready || device->released) {
        reflectionDue = 1;
        return;
    }
    device->d3dDevice->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    surface.render(1, 0, 0);
}

bool Workspace::applyIconCommand(UINT command)
{
    Icon* picked = lastPicked && lastPicked->isIcon() ? static_cast<Icon*>(lastPicked) : nullptr;
    switch (command) {
    case 30011:
        for (QVEntity* object : icons)
            if (object->isSelected())
                object->setScale(WidgetEntity::defaultScale);
        break;
    case 30012:
        for (QVEntity* object : icons)
            if (object->isIcon() && object->isSelected())
                static_cast<Icon*>(object)->startTurnUpright();
        break;
    case 30015:
    case 30019: {
        // A lesson may ask that the command be skipped once.
        if ((TutorialHooks::current && TutorialHooks::current->takeSkipCommand()) || !picked)
            break;
        const int32_t value = command == 30015 ? !picked->captionShown : !picked->captionForced;
        for (QVEntity* object : icons)
            if (object->isIcon() && object->isSelected()) {
                Icon* icon = static_cast<Icon*>(object);
                (command == 30015 ? icon->captionShown : icon->captionForced) = value;
            }
        break;
    }
    default:
        return false;
    }
    if (host)
        host->wakeLoop();
    return true;
}

void Workspace::afterReset()
{
    if (!ready)
        return;
    surface.rebuild();
    placeTakenInPoint();
    QVEntity::roomBox = surface.getInnerBox();
}

// ---- The user camera

void Workspace::advanceCamera()
{
    cameraAtRest = !camera || !camera->advanceFlight() ? 1 : 0;
}

bool Workspace::isCameraBusy() const
{
    return !cameraAtRest || (camera && camera->panelWantsFrames());
}

bool Workspace::isCameraPanelShown() const
{
    return camera && camera->isPanelShown();
}
