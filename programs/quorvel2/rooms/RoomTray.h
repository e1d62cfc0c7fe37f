// A tray as the room's objects see it: the icons side of a tray, with the icons its slots
// (sub-entities of its decoration) hold. The tray function implements it.
#pragma once

#include "core/String.h"
#include "items/IconFunctions.h"

class Decoration;

class RoomTray : public IconTray
{
public:
    // The decoration's tray, or null (also for a null decoration).
    static RoomTray* of(Decoration* decoration);

    virtual EntityManager::SubEntity* getFirstFillMesh() const = 0;
    // Icons of the room held by the sub-entity; -1 for null.
    virtual int countIcons(const EntityManager::SubEntity* subEntity) const = 0;
    // Every selected icon of the room goes into the sub-entity.
    virtual void putSelected(EntityManager::SubEntity* subEntity) = 0;
};
