// The decoration functions as the desktop icons see them: an icon's caption, a tray's slots
// and a pile's area (a translate box answers through FuncInstInterface's pick test). The
// function kinds implement them; of() finds a decoration's instance of the kind (null for
// none, also for a null decoration).
#pragma once

#include "core/String.h"
#include "decorations/FuncInstInterface.h"

#include <stdint.h>

class Decoration;
struct OrientedBox;

// The caption under an icon.
class IconCaption : public FuncInstInterface
{
public:
    // The icon menu's commands that reach the caption.
    static const int commandShowFilename = 30747;
    static const int commandFadeOutFilename = 30791;

    static IconCaption* of(Decoration* decoration);

    // The text taken as it is (never a format).
    virtual void setText(const wchar_t* text) = 0;
    virtual bool isHidden() const = 0;
    virtual bool isFadeOff() const = 0;
    // The selected or the unselected look.
    virtual void setSelected(bool selected) = 0;
    // The width in pixels at which the caption wraps.
    virtual void setLabelSize(int32_t width) = 0;
};

// A tray: up to three slots (sub-entities of its decoration) that hold icons.
class IconTray : public FuncInstInterface
{
public:
    static IconTray* of(Decoration* decoration);

    virtual const String& getIdentifier() const = 0;
    // 0 to 2, or -1.
    virtual int getSlotIndex(const EntityManager::SubEntity* subEntity) const = 0;
    // The slot that takes the room's new items, or null.
    virtual EntityManager::SubEntity* getDefaultMesh() const = 0;
    // The next step recomputes the fill levels.
    virtual void refreshFillLevel() = 0;
    // Glow on the slot.
    virtual void flash(EntityManager::SubEntity* subEntity) = 0;
    // The package's name of the mesh a sub-entity shows, or an empty text.
    virtual String meshName(const EntityManager::SubEntity* subEntity) const = 0;
    // The sub-entity showing the package mesh of that name, or null.
    virtual EntityManager::SubEntity* findMesh(const String& name) const = 0;
};

// A pile: the area in which icon bodies gather.
class PileArea : public FuncInstInterface
{
public:
    static PileArea* of(Decoration* decoration);

    // The area in the world.
    virtual void getWorldBox(OrientedBox& out) const = 0;
};
