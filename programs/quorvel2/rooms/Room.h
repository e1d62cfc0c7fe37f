// A room: what one window shows. This form holds the room's settings (its window's name), an
// entity manager at rest and a camera without moves; the room draws nothing.
#pragma once

#include "core/String.h"
#include "core/Vector.h"

class Window;

class Room
{
public:
    class Settings;
    class EntityManager;
    class Camera;

    // An empty room for the monitor of that device name.
    explicit Room(const String& windowName);
    ~Room();
    Room(const Room&) = delete;
    Room& operator=(const Room&) = delete;

    Settings& getSettings() { return *settings; }
    EntityManager* getEntityManager() const { return entities; }
    Camera* getCamera() const { return camera; }
    Window* getWindow() const { return window; }
    void setWindow(Window* shownIn) { window = shownIn; }

    // Sets the room up in its window's render view.
    void build(const vec3d& vector);
    // Per frame: camera and entities.
    void updateFrame();
    // Draws the room mesh.
    void render(bool full, bool shadows);

private:
    Settings* settings;
    EntityManager* entities;
    Camera* camera;
    Window* window;
};
