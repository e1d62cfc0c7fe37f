// A placed tray: up to three fill-level meshes that hold desktop icons, clipped at a height
// that shows how full each is; its identifier, the room's default tray, menus and commands.
#pragma once

#include "core/String.h"
#include "functions/Tray.h"
#include "items/DelimiterInterface.h"
#include "platform/ItemIDList.h"
#include "rooms/RoomTray.h"

#include <stdint.h>

class Decoration;

class DecoManager::Functions::Tray::Instance : public DelimiterInterface, public RoomTray
{
public:
    static const int commandPutHere = 30709;
    static const int commandDefaultTray = 30710;
    static const int commandStyle = 30111;
    // Flag of the record: the only fill mesh is the room's default tray.
    static const int32_t flagDefaultTray = 0x1;
    static const int identifierLength = 12;

    struct Slot
    {
        // The level is unknown until the first check, which hides an empty slot.
        Slot() : subEntity(nullptr), level(-1.0f) {}
        EntityManager::SubEntity* subEntity;
        float level;
    };

    // Null when it cannot be allocated.
    static Instance* create(Tray& definition, Decoration* decoration, BaseEntityData* data);
    // The tray of a decoration, or null (also for a null decoration).
    static Instance* of(Decoration* decoration);
    // The stored identifier, else a new one unique in the room; the slots from the
    // decoration's sub-entities by mesh name; the default mesh from the record.
    Instance(Tray& definition, Decoration* decoration, BaseEntityData* data);

    // ---- FuncInstInterface.
    void onCommand(int command, Window* window) override;
    // "PutHere" (with something selected), "DefTray", the pile's "Style" sub-menu.
    void addMenuItems(EntityManager::SubEntity* hit, Window* window, DialogMenu& menu) override;
    // Always taken; on a fill mesh (or anywhere with one fill mesh) the glow stops.
    bool onClick(EntityManager::SubEntity* hit, Window* window) override;
    // Text 3 the identifier, text 4 the default mesh's name.
    void writeData(BaseEntityData& record) override;
    // The fill-level step.
    void postUpdate() override;
    void onRemove() override { releaseAll(); }

    // ---- DelimiterInterface (the key: the slot's sub-entity).
    bool accepts(const ItemIDList& item, void* key) override;
    // The space shows the room's folder.
    bool appliesToFolder(const FolderManager& folder) override;
    bool isTray() const override { return true; }
    // The icons of the slot key named by absolute or relative identifiers come back into the
    // room; 0 for a null slot, else 1.
    int takeOut(const ItemIDList* items, int count, void* key) override;
    // The room's icons named by the identifiers go into the slot key; 0 for a null slot.
    int dropInto(const ItemIDList* items, int count, void* key) override;
    Decoration* getDecoration() const override { return decoration; }

    // ---- The icon layer's and the room's operations.
    const String& getIdentifier() const override { return identifier; }
    // The slot's sub-entity for 0 to 2, else null.
    EntityManager::SubEntity* getFillMesh(int index) const;
    EntityManager::SubEntity* getFirstFillMesh() const override;
    // The one slot's sub-entity when exactly one slot has one, else null.
    EntityManager::SubEntity* getOnlyFillMesh() const;
    // 0 to 2, or -1.
    int getSlotIndex(const EntityManager::SubEntity* subEntity) const override;
    // One of the slots, or any mesh while fewer than two slots have a sub-entity.
    bool acceptsMesh(const EntityManager::SubEntity* subEntity) const;
    // The slot a click or menu on subEntity acts on: the only slot, else an accepted mesh
    // itself. A pile answers on every mesh: beside its slots and on an empty (hidden) slot it
    // acts on the first slot that holds icons (else its first slot). Null when nothing answers.
    EntityManager::SubEntity* clickTarget(EntityManager::SubEntity* subEntity) const;
    // Icons of the room held by the sub-entity; -1 for null.
    int countIcons(const EntityManager::SubEntity* subEntity) const override;
    float getFillLevel(const EntityManager::SubEntity* subEntity) const;
    // The slot that takes the room's new items, or null.
    EntityManager::SubEntity* getDefaultMesh() const override { return defaultMesh; }
    void setDefaultMesh(EntityManager::SubEntity* mesh) { defaultMesh = mesh; }
    // The first mesh name of the default sub-entity, or an empty text.
    String getDefaultMeshName() const;
    // The next step recomputes the levels; the window wakes.
    void refreshFillLevel() override;
    // Glow on the sub-entity (on the whole tray while fewer than two slots have one).
    void flash(EntityManager::SubEntity* subEntity) override;
    // Every selected icon of the room goes into the sub-entity.
    void putSelected(EntityManager::SubEntity* subEntity) override;
    // Every icon of the tray back into the room, around the tray's centre, each 0.1 further
    // along the third axis.
    void releaseAll();

    // The package's name of the mesh a sub-entity of the decoration shows, or an empty text.
    String meshName(const EntityManager::SubEntity* subEntity) const override;
    // The decoration's sub-entity showing the package mesh of that name, or null.
    EntityManager::SubEntity* findMesh(const String& name) const override;
    // Twelve letters and digits no other tray of the decoration's room carries.
    static String makeIdentifier(Decoration* decoration);

private:
    // Default tray command: no other tray of the room keeps its default mesh; this one's
    // toggles on the context mesh.
    void toggleDefault(EntityManager::SubEntity* contextMesh);

    Tray& definition;
    Decoration* decoration;
    EntityManager::SubEntity* defaultMesh;
    String identifier;
    Slot slots[slotCount];
    uint32_t lastCheck;
};
