// The room's wallpaper frames: made, restored at the set-up, hung on the wall, saved.
#include "workspace/Workspace.h"

#include "workspace/QVCamera.h"
#include "workspace/Wallpaper.h"

namespace {

// The room whose camera the frames ask for.
Workspace* cameraRoom = nullptr;

int cameraMode()
{
    return cameraRoom && cameraRoom->camera ? cameraRoom->camera->getMode() : 0;
}

void setCameraMode(int mode)
{
    if (cameraRoom && cameraRoom->camera)
        cameraRoom->camera->setMode(mode, 0);
}

class Maker : public Wallpaper::Data::Maker
{
public:
    explicit Maker(Workspace& room) : room(room) {}
    Wallpaper* makeWallpaper(const ItemIDList& picture, int mode, const String& name) override
    {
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
    cameraRoom = this;
    Wallpaper::cameraMode = ::cameraMode;
    Wallpaper::setCameraMode = ::setCameraMode;
    Wallpaper* frame = new Wallpaper(scene, picture, mode, name, key);
    frame->owner = this;
    frame->attach();
    return frame;
}

void Workspace::hangOnWall(Wallpaper& frame)
{
    frame.setScale(frame.maxScale);
    const bbox3d& room = surface.getInnerBox();
    const vec3d at = Wallpaper::wallPosition(room.max.y);
    // The picture's face towards the room: across in x, upwards (-z) in its own y.
    matrix3d m;
    m.setIdentity();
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
    if (ready && key)
        Wallpaper::Data::saveAll(key, icons);
}
