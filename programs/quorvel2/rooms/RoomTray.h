// A tray as the room's objects see it: its identifier, its slots (sub-entities of its
// decoration) and the icons they hold. The tray function implements it.
#pragma once

#include "core/String.h"
#include "decorations/FuncInstInterface.h"

class Decoration;

class RoomTray : public FuncInstInterface
{
public:
    // The decoration's tray, or null (also for a null decoration).
    static RoomTray* of(Decoration* decoration);

    virtual const String& getIdentifier() const = 0;
    virtual EntityManager::SubEntity* getFirstFillMesh() const = 0;
    // The slot that takes the room's new items, or null.
    virtual EntityManager::SubEntity* getDefaultMesh() const = 0;
    // Icons of the room held by the sub-entity; -1 for null.
    virtual int countIcons(const EntityManager::SubEntity* subEntity) const = 0;
    // Every selected icon of the room goes into the sub-entity.
    virtual void putSelected(EntityManager::SubEntity* subEntity) = 0;
    // The next step recomputes the fill levels; the window wakes.
    virtual void refreshFillLevel() = 0;
    // Glow on the sub-entity.
    virtual void flash(EntityManager::SubEntity* subEntity) = 0;
};
