// A placed recycle bin: its trash mesh cut at the bin's fill level, the emptied sound, icons
// dragged over it glowing it and, let go there, deleted.
#pragma once

#include "decorations/FuncInstInterface.h"
#include "functions/RecycleBin.h"

#include <stdint.h>

class Decoration;

class DecoManager::Functions::RecycleBin::Instance : public FuncInstInterface
{
public:
    // Milliseconds between two queries of the recycle bin (at least).
    static const int32_t queryInterval = 1000;

    // Null when it cannot be allocated.
    static Instance* create(RecycleBin& definition, Decoration* decoration);
    // With a decoration: its first sub-entity showing the trash mesh draws with a clip plane
    // of its own. Without one (the editor preview) the instance does nothing.
    Instance(RecycleBin& definition, Decoration* decoration);

    // ---- FuncInstInterface.
    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    bool onClick(EntityManager::SubEntity*, Window*) override { return false; }
    void writeData(BaseEntityData&) override {}
    // The fill level (queried at most once a second), a drop onto the basket, the glow while
    // an icon is dragged over it and the trash's clip plane.
    void update() override;
    // While the window rests (the cursor moved over it): the fill level is still followed, at
    // most once a second; a change wakes the window.
    void onIdle() override;

    // The fill level of the recycle bins of all drives, 0 to 1.
    static float queryFillLevel();

    EntityManager::SubEntity* getTrashEntity() const { return trashEntity; }
    float getLevel() const { return level; }

    // The millisecond clock and the key state (timeGetTime, GetKeyState); tests replace them.
    static uint32_t (*clock)();
    static SHORT(WINAPI* keyState)(int key);

private:
    void showFillLevel();
    void dropOntoBasket();
    void glowWhileDragging();

    RecycleBin& definition;
    Decoration* decoration;
    EntityManager::SubEntity* trashEntity;
    float level;
    uint32_t lastQuery;
    // The glow is this instance's, started while an icon was dragged over the basket.
    bool dragGlow;
};
