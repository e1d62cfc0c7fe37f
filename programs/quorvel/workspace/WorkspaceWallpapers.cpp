// The room's wallpaper frames: made, restored at the set-up, hung on the wall, saved.
#include "workspace/Workspace.h"

#include "workspace/QVCamera.h"
#include "workspace/Wallpaper.h"

namespace {

// The room whose camera the frames ask for.
Workspace* cameraRoom = nullptr;

// The four functions below go into Wallpaper's function pointers through hookWallpapers. Without a
// hooked room, or while that room has no camera, this one answers 0 and the others do nothing, so
// callers need no test of their own.
int cameraMode()
{
    return cameraRoom && cameraRoom->camera ? cameraRoom->camera->getMode() : 0;
}

void setCameraMode(int mode)
{
    if (cameraRoom && cameraRoom->camera)
        cameraRoom->camera->setMode(mode, 0);
}

void keepCameraSide()
{
    if (cameraRoom && cameraRoom->camera)
        cameraRoom->camera->keepSideReturn();
}

// The mode to go back to comes from the camera's takeReturnMode, not from the caller.
void returnCamera()
{
    if (cameraRoom && cameraRoom->camera)
        cameraRoom->camera->setMode(cameraRoom->camera->takeReturnMode(), 0);
}

// Into the wallpaper view the frame leaves the selection; into and out of it, the frame shown
// loads again at the resolution of where it is seen.
void cameraModeChanged(int from, int to)
{
    // The frame is reloaded when exactly one of the two modes is the wallpaper view. A change
    // between two other modes leaves its picture as it is.
    Wallpaper* frame = Wallpaper::focused;
    if (!frame)
        return;
    // No test for being selected is needed, as remove does nothing for an object that is not in
    // the selection.
    if (to == QVCamera::modeWallpaper && Wallpaper::flyTarget && cameraRoom)
        cameraRoom->selection.remove(frame);
    // A frame without a picture yet, or with a new one waiting, keeps what comes.
    if ((from == QVCamera::modeWallpaper) != (to == QVCamera::modeWallpaper) && !frame->getPicturePath().isEmpty() &&
        !frame->holdsNewPicture())
        frame->reload();
}

bool wallpaperTarget(matrix3d& out)
{
    return cameraRoom && cameraRoom->wallpaperView(out);
}

// Lets Wallpaper::Data::loadAll create and hang frames without knowing the room. It holds a plain
// reference and lives on loadWallpapers' stack, so it must not be kept after the load.
class Maker : public Wallpaper::Data::Maker
{
public:
    explicit Maker(Workspace& room) : room(room) {}
    Wallpaper* makeWallpaper(const ItemIDList& picture, int mode, const String& name) override
    {
        // Null when the room has no scene.
        return room.createWallpaperEntity(picture, mode, name);
    }
    void hangOnWall(Wallpaper& frame) override { room.hangOnWall(frame); }

    Workspace& room;
};

} // namespace

Wallpaper* Workspace::createWallpaperEntity(const ItemIDList& picture, int mode, const String& name)
{
    if (!scene)
        return nullptr;
    // The hooks are set before the frame exists, so they are in place for whatever its constructor
    // or attach asks of the camera.
    hookWallpapers();
    Wallpaper* frame = new Wallpaper(scene, picture, mode, name, key);
    frame->owner = this;
    frame->attach();
    return frame;
}

// Runs again for each frame made, which is harmless: the same functions are stored. With several
// rooms, the one that made a frame last answers for the camera.
void Workspace::hookWallpapers()
{
    cameraRoom = this;
    Wallpaper::cameraMode = ::cameraMode;
    Wallpaper::setCameraMode = ::setCameraMode;
    Wallpaper::keepCameraSide = ::keepCameraSide;
    Wallpaper::returnCamera = ::returnCamera;
    QVCamera::modeTargets[QVCamera::modeWallpaper] = wallpaperTarget;
    QVCamera::modeChanged = cameraModeChanged;
}

void Workspace::forgetWallpaperHooks()
{
    // Another room may have taken the hooks over since; they are then in use and must stay.
    // Otherwise clearing them keeps a room that goes away from being called through cameraRoom.
    if (cameraRoom != this)
        return;
    cameraRoom = nullptr;
    Wallpaper::cameraMode = nullptr;
    Wallpaper::setCameraMode = nullptr;
    Wallpaper::keepCameraSide = nullptr;
    Wallpaper::returnCamera = nullptr;
    QVCamera::modeTargets[QVCamera::modeWallpaper] = nullptr;
    QVCamera::modeChanged = nullptr;
}

bool Workspace::wallpaperView(matrix3d& out) const
{
    // The focused frame goes first; the fly target serves while none has the focus.
    Wallpaper* frame = Wallpaper::focused ? Wallpaper::focused : Wallpaper::flyTarget;
    if (!frame || !camera)
        return false;
    // The scene camera's field of view (degrees) and the view's proportions.
    float fieldOfView = 45.0f;
    if (camera->view)
        fieldOfView = camera->view->camera.fieldOfView;
    // The proportion is height over width: 1920 by 1080 gives 0.5625. A view without a size yet
    // counts as 4:3, which is 0.75 and avoids a division by zero.
    const intvec2d size = camera->getViewSize();
    const float aspect = size.x > 0 && size.y > 0 ? float(size.y) / float(size.x) : 0.75f;
    out = frame->viewCamera(fieldOfView * 3.14159265f / 180.0f, aspect);
    return true;
}

// Adds up the time between calls while the mouse rests, no button is down and the view window is
// active; anything else sets the count back to 0. The count starts the wallpaper view, and its
// return to 0 ends a view that was started this way.
void Workspace::waitForWallpaper(DWORD now)
{
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    const bool still = cursor.x == idleCursor.x && cursor.y == idleCursor.y;
    const bool buttons = (buttonState(VK_LBUTTON) & 0x8000) || (buttonState(VK_RBUTTON) & 0x8000);
    const bool active = host && host->viewWindowActive();
    if (still && !buttons && active && idleLast)
        idleTime += now - idleLast;
    else
        idleTime = 0;
    idleCursor = cursor;
    // 0 in idleLast means that there was no earlier call to measure from, so a clock value of
    // exactly 0 is stored as 1.
    idleLast = now ? now : 1;
    // The count above is kept up to date even when this returns, so time spent idle before waiting
    // is switched on counts too.
    if (!camera || !host || host->gameRunning() || !host->wallpaperWaitingOn())
        return;
    const int seconds = host->wallpaperWaitingSeconds();
    // With 30 seconds the view starts at the first call that finds more than 30000 ms. A setting
    // of 0 or less does not start it.
    if (seconds > 0 && idleTime > DWORD(seconds) * 1000u) {
        Wallpaper* target = Wallpaper::flyTarget;
        if (!target) {
            // With no frame to fly to, the full waiting time runs again before the next try.
            idleTime = 0;
            return;
        }
        if (camera->getMode() == QVCamera::modeWallpaper)
            return;
        camera->keepSideReturn();
        // Focus comes before the mode change because wallpaperView and cameraModeChanged both look
        // at Wallpaper::focused. Mode value 1 marks a view started by idling; the branch below
        // tests it, so a moved mouse does not end a view opened with value 0.
        Wallpaper::focus(target, true);
        camera->setMode(QVCamera::modeWallpaper, 1);
    } else if (idleTime == 0 && camera->getMode() == QVCamera::modeWallpaper && camera->getModeValue() == 1 &&
               Wallpaper::focused && Wallpaper::focused == Wallpaper::flyTarget) {
        camera->setMode(camera->takeReturnMode(), 0);
    }
}

void Workspace::hangOnWall(Wallpaper& frame)
{
    frame.setScale(frame.maxScale);
    const bbox3d& room = surface.getInnerBox();
    const vec3d at = Wallpaper::wallPosition(room.max.y);
    // The picture's face towards the room: across in x, upwards (-z) in its own y.
    matrix3d m;
    m.setIdentity();
    // The axes form a right-handed set (x cross y gives the third, 0, 1, 0), so the picture is
    // turned and not mirrored.
    m.setAxes(vec3d(1.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, -1.0f), vec3d(0.0f, 1.0f, 0.0f), at);
    if (frame.physics) {
        frame.physics->setTransform(m);
        frame.physics->forceSync = 1;
        frame.physics->syncFromBody();
    }
    frame.createBody(false);
    frame.update();
    frame.fixation.set(true, 2, vec3d());
    selection.remove(&frame);
}

void Workspace::loadWallpapers()
{
    if (!key)
        return;
    Maker maker(*this);
    Wallpaper::Data::loadAll(key, host ? host->programVersion() : 0.0f, maker);
}

void Workspace::saveWallpapers()
{
    // Before the room is ready nothing is saved, since the icon list at that point would replace
    // the stored frames.
    if (ready && key)
        Wallpaper::Data::saveAll(key, icons);
}

// True means that the key was used. Leaving the view works even with the setting off, because
// keystrokeOn is tested after that branch.
bool Workspace::wallpaperKey(bool keystrokeOn, bool gameRunning)
{
    if (!camera || !Wallpaper::flyTarget || gameRunning)
        return false;
    if (camera->getMode() == QVCamera::modeWallpaper) {
        // The mode changes before the focus is dropped: cameraModeChanged reloads the focused
        // frame and would find none the other way round.
        camera->setMode(camera->takeReturnMode(), 0);
        Wallpaper::unfocus();
        // Without this a mouse at rest past the waiting time would bring the view back at the next
        // waitForWallpaper.
        idleTime = 0;
        return true;
    }
    if (!keystrokeOn)
        return false;
    Wallpaper::focus(Wallpaper::flyTarget, false);
    return true;
}
