// The window's frame: the update, the render with milk glass and environment map, the render
// view's callbacks, the device restore, the periodic tasks and the standby callbacks.
#include "shell/Window.h"
#include "shell/WindowSelection.h"

#include "base/GlobalSettings.h"
#include "shell/WindowManager.h"
#include "shell/MenuBar.h"
#include "shell/WindowSwitch.h"
#include "shell/WindowNotify.h"

#include "items/RoomGrab.h"
#include "items/FileImageManager.h"
#include "items/IconManager.h"
#include "items/Raster.h"
#include "rooms/Room.h"
#include "rooms/RoomCamera.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomLensFlare.h"
#include "rooms/RoomMesh.h"

#include "core/Timer.h"
#include "nature/InsectSystem.h"
#include "nature/ParticleSystem.h"
#include "platform/Desktop.h"
#include "render/UserInterface.h"
#include "scene/EntityManager.h"
#include "scene/PhysicsManager.h"
#include "scene/SpriteManager.h"

#include <commctrl.h>
#include <limits.h>

namespace {

// Milliseconds a room's physics stays paused after the scene was restored.
const int32_t physicsPause = 5000;
// Milliseconds between two snapshot copies for repaints.
const int32_t snapshotInterval = 1000;
// A face that took this many milliseconds or more has cost 1.
const float fullFaceCost = 23.0f;
// Frames of the physics-pause check (every 16th) and of the delayed preview (every 2048th).
const int pauseCheckFrames = 15;
const int previewFrames = 2047;
const int previewDelay = 3000;

Window::RoomHooks roomCalls;

bool shadowsOnObjects()
{
    return globalSettings && globalSettings->shadowOnObjects != 0;
}

} // namespace

Window::RoomHooks* Window::roomHooks = &roomCalls;

void Window::RoomHooks::render(Room* room, bool full, bool shadows)
{
    room->render(full, shadows);
}

void Window::RoomHooks::renderEnvMapFace(Room* room, D3D::Device::SwapChain* view)
{
    room->getMesh()->render(view, false, 30);
    room->getMesh()->renderTexProjs(view, *D3D::getDevice()->getView());
}

void Window::RoomHooks::setPhysicsMode(Room* room, int mode)
{
    room->getEntityManager()->setPhysicsMode(mode);
}

void Window::RoomHooks::adaptAspect(Room* room, float aspect)
{
    room->getMesh()->setAspect(aspect);
}

void Window::RoomHooks::relayout(Room* room)
{
    room->getEntityManager()->placeRoomLights();
    if (Raster* raster = room->getRaster())
        raster->rebuild();
}

void Window::RoomHooks::meshDeviceLost(Room* room)
{
    room->getMesh()->releaseStates();
}

void Window::RoomHooks::meshDeviceRestored(Room* room)
{
    room->refreshMesh();
}

void Window::RoomHooks::updateCamera(Room* room)
{
    room->getCamera()->frameUpdate();
}

void Window::RoomHooks::updateFrame(Room* room)
{
    room->frameUpdate();
}

void Window::RoomHooks::showLensFlare(Room* room, bool on)
{
    if (on)
        room->getLensFlare()->restoreFlaresAfterMirror();
    else
        room->getLensFlare()->hideFlaresForMirror();
}

namespace {

// A room object held with the cursor outside the window (and not over one of the program's
// tooltips) leaves the program as the shell's drag of the selected items.
void dragHeldOutOfWindow(Window& window)
{
    const Window::CursorState& cursor = window.getCursorState();
    Room* room = window.getRoom();
    if (cursor.overWindow || !room || !grab || !grab->isHoldingIn(room) || !room->getIconManager())
        return;
    wchar_t className[32] = {0};
    if (cursor.windowUnderCursor && GetClassNameW(cursor.windowUnderCursor, className, 32) &&
        wcscmp(className, TOOLTIPS_CLASSW) == 0)
        return;
    room->getIconManager()->startDragOut();
}

} // namespace

void Window::trackCursor(bool takeFocus)
{
    if (room && renderView) {
        Cursor::update(hWnd, &renderView->camera, cursor);
        roomHooks->updateCamera(room);
    }
    if (!cursor.overWindow)
        return;
    if (takeFocus) {
        const HWND focus = GetFocus();
        if (!focus || focus == Desktop::instance().hWndSysListView)
            SetFocus(hWnd);
    }
}

int Window::update()
{
    if (const int skipped = standby.step())
        return skipped;
    trackCursor(true);
    // Button releases the window did not see (the button went up over another window).
    if (cursor.leftDown && GetKeyState(VK_LBUTTON) >= 0)
        onLeftButtonUp();
    if (cursor.rightDown && GetKeyState(VK_RBUTTON) >= 0)
        onRightButtonUp();
    if (grab)
        hoverUnderCursor(this);
    if (renderView) {
        if (renderView->entities && renderView->entities->physics)
            renderView->entities->physics->step();
        renderView->update(true);
        if (renderView->userInterface)
            renderView->userInterface->update(1);
    }
    if (room)
        roomHooks->updateFrame(room);
    if (selection)
        selection->update();
    if (windowSwitch && !windowSwitch->step()) {
        delete windowSwitch;
        windowSwitch = nullptr;
    }
    // Captions of objects that did not move are not stepped by a frame: the first resting pass
    // after a frame runs them once more (see onIdle).
    lastCursorPos = POINT{INT_MIN, INT_MIN};
    changeNotify->process();
    // Virtual spaces: regions and drop targets; an item dragged out of the window is a shell drag.
    virtualSpaces.arrange();
    if (!virtualSpaces.dragOutOfWindow(cursor.overWindow != 0, cursor.windowUnderCursor))
        dragHeldOutOfWindow(*this);
    glow.update();
    if (renderView && clockDifference(clock(), lastSnapshot) >= snapshotInterval) {
        renderView->requestCapture();
        lastSnapshot = clock();
    }
    return 0;
}

int Window::envMapInterval(float cost)
{
    return static_cast<int>((1.0f - cost) * 7.0f + cost * 90.0f);
}

void Window::updateEnvMap(bool force)
{
    if (envMapTimer == -1) {
        envMapTimer = 0;
        force = true;
    }
    IDirect3DDevice9* device = D3D::Device::device;
    if (!device)
        return;
    const vec3d centre = room ? room->getRoomBox().center : vec3d();
    device->BeginScene();
    if (force)
        envMap.update(centre, 0, nullptr);
    else
        envMap.update(centre, envMapInterval(envMapCost), &envMapTimer);
    device->EndScene();
}

void Window::clearDepth()
{
    if (D3D::Device::device)
        D3D::Device::device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
}

void Window::renderMilkGlass()
{
    const bool needed = (menu && !menu->isClosed()) || isSwitching() || virtualSpaces.hasSpaces() || milkGlassRefresh;
    if (!needed) {
        milkGlassActive = 0;
        return;
    }
    milkGlass.update(*renderView, this, milkGlassActive ? 3 : 1);
    milkGlassActive = 1;
    milkGlassRefresh = 0;
}

void Window::render()
{
    if (!renderView)
        return;
    if (!refreshForced && standby.skipFrame()) {
        milkGlassActive = 0;
        return;
    }
    refreshForced = 0;
    renderView->makeCurrent();
    renderMilkGlass();
    updateEnvMap(false);
    // Without a room nothing covers the whole view, so the colour is cleared as well.
    if (D3D::Device::device)
        D3D::Device::device->Clear(0, nullptr, room ? D3DCLEAR_ZBUFFER : D3DCLEAR_ZBUFFER | D3DCLEAR_TARGET, 0,
                                   1.0f, 0);
    renderView->render(1, true, true, 0, shadowsOnObjects() ? 1 : 0, true, true, true, true);
    renderView->present();
    if (!firstFramePresented) {
        firstFramePresented = 1;
        RedrawWindow(hWnd, nullptr, nullptr, RDW_INTERNALPAINT);
    }
}

void Window::renderBegin()
{
    if (room)
        roomHooks->render(room, true, true);
}

void Window::renderAfterSprites()
{
    glow.draw();
}

void Window::renderRoomAndObjects(bool shadows)
{
    if (room)
        roomHooks->render(room, true, shadows);
    if (!renderView)
        return;
    if (renderView->insects)
        renderView->insects->render();
    if (renderView->entities)
        renderView->entities->render(false, true, true);
    SpriteManager::renderList(renderView->sprites);
}

void Window::renderForOverlay()
{
    clearDepth();
    renderRoomAndObjects(false);
    if (renderView && renderView->particles)
        renderView->particles->render(1);
    glow.draw();
}

void Window::renderAfterUi()
{
    if (selection)
        selection->draw();
    if (windowSwitch)
        windowSwitch->draw(monitor.workRect.right - monitor.workRect.left,
                           monitor.workRect.bottom - monitor.workRect.top);
    if (renderView)
        renderView->fillAlpha(255, 0.0f);
}

void Window::renderBeforeUi()
{
    virtualSpaces.render();
}

void Window::renderPickPass()
{
    renderRoomAndObjects(true);
}

void Window::renderBehindGlass() {}

void Window::renderEnvMap()
{
    const DWORD start = clock();
    clearDepth();
    if (room)
        roomHooks->renderEnvMapFace(room, renderView);
    if (renderView) {
        if (renderView->insects)
            renderView->insects->render();
        if (renderView->entities)
            renderView->entities->render(false, true, true);
        if (room)
            roomHooks->showLensFlare(room, false);
        SpriteManager::renderList(renderView->sprites);
        if (room)
            roomHooks->showLensFlare(room, true);
    }
    const float cost = static_cast<float>(clockDifference(clock(), start)) / fullFaceCost;
    envMapCost = cost > 1.0f ? 1.0f : cost;
}

void Window::onDeviceLost()
{
    if (renderView)
        renderView->releaseGdiCopy(snapshotTexture);
    if (room)
        roomHooks->meshDeviceLost(room);
}

void Window::onDeviceRestored()
{
    if (!room)
        return;
    if (sizeChanged) {
        restoreScene();
        sizeChanged = 0;
    }
    roomHooks->meshDeviceRestored(room);
    if (menu)
        menu->relayout();
    milkGlassActive = 0;
    milkGlassRefresh = 1;
    standby.requestShortWait();
}

void Window::restoreScene()
{
    if (!room || !renderView)
        return;
    const D3DPRESENT_PARAMETERS& parameters = renderView->presentParameters();
    if (parameters.BackBufferHeight)
        roomHooks->adaptAspect(room, float(parameters.BackBufferWidth) / float(parameters.BackBufferHeight));
    if (menu)
        menu->relayout();
    roomHooks->setPhysicsMode(room, 0);
    physicsPausedUntil = static_cast<int32_t>(clock() + physicsPause);
    roomHooks->relayout(room);
}

void Window::periodicTasks()
{
    const int frame = Timer::frameCounter.load();
    if ((frame & pauseCheckFrames) == pauseCheckFrames && physicsPausedUntil != -1 &&
        clockDifference(clock(), static_cast<DWORD>(physicsPausedUntil)) >= 0) {
        if (room)
            roomHooks->setPhysicsMode(room, 2);
        physicsPausedUntil = -1;
    }
    if ((frame & previewFrames) == previewFrames && room && windowManager)
        windowManager->scheduleRoomAction(room, previewDelay);
}

bool Window::onIdle()
{
    // Nothing moves while the window rests: with the cursor where the last pass found it, the
    // cursor, the menu bar and the objects' captions stay as that pass left them, so a resting
    // wake asks the system nothing more and a thousand icons cost no more than a few.
    const POINT at = standby.getCursorPosition();
    const bool cursorMoved = at.x != lastCursorPos.x || at.y != lastCursorPos.y;
    lastCursorPos = at;
    if (cursorMoved) {
        trackCursor(false);
        // The menu bar follows the cursor while the window rests.
        if (menu && menu->isVisible())
            menu->update();
    }
    const bool keepsTime = room && room->onIdle(cursorMoved);
    changeNotify->process();
    glow.update();
    return keepsTime;
}

int Window::wakeHandles(HANDLE* out, int max)
{
    int count = room ? room->collectWatchEvents(out, max) : 0;
    FileImageManager* images = FileImageManager::instance();
    if (images && images->resultsEvent() && count < max)
        out[count++] = images->resultsEvent();
    return count;
}

void Window::onState2() {}

void Window::onHidden()
{
    if (room)
        room->onHidden();
}
