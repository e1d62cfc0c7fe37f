// One 3D desktop: walls, floor and ceiling showing one shell folder's items, with its
// decorations, sun, lens flare and camera; built while a window shows it.
#pragma once

#include "core/Color.h"
#include "core/Vector.h"

class Window;

class Room {
public:
    class Settings;
    class Camera;
    class Mesh;
    class EntityManager;
    class Sun;
    class LensFlare;
    class Preview;

    Room(const wchar_t* fileName, int isNew);
    ~Room();

    Camera* getCamera() { return camera; }
    Settings* getSettings() { return settings; }
    EntityManager* getEntityManager() { return entityManager; }
    Mesh* getMesh() { return mesh; }
    Sun* getSun() { return sun; }
    LensFlare* getLensFlare() { return lensFlare; }
    Window* getWindow() { return window; }
    void setWindow(Window* w) { window = w; }

private:
    Color designColor1;
    Color designColor2;
    Window* window = nullptr;
    Camera* camera = nullptr;
    Sun* sun = nullptr;
    Mesh* mesh = nullptr;
    LensFlare* lensFlare = nullptr;
    Settings* settings = nullptr;
    EntityManager* entityManager = nullptr;
};
