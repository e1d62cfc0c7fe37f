// The empty room.
#include "rooms/Room.h"

#include "rooms/RoomCamera.h"
#include "rooms/RoomEntityManager.h"
#include "rooms/RoomSettings.h"

Room::Room(const String& windowName)
    : settings(new Settings(windowName)), entities(new EntityManager()), camera(new Camera()), window(nullptr)
{
}

Room::~Room()
{
    delete camera;
    delete entities;
    delete settings;
}

void Room::build(const vec3d&) {}

void Room::updateFrame() {}

void Room::render(bool, bool) {}

void Room::Settings::save(int) {}

void Room::Settings::backup() {}
