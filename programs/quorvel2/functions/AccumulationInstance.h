// A placed accumulation: the box-shaped area of a decoration in which icon bodies gather; the
// filter of its contents and taking icons out of it.
#pragma once

#include "items/IconFunctions.h"
#include "functions/Accumulation.h"
#include "items/DelimiterInterface.h"

class Decoration;
class ItemIDList;

class DecoManager::Functions::Accumulation::Instance : public PileArea, public DelimiterInterface
{
public:
    // Null when it cannot be allocated.
    static Instance* create(Accumulation& definition, Decoration* decoration);
    Instance(Accumulation& definition, Decoration* decoration);

    void onCommand(int, Window*) override {}
    void addMenuItems(EntityManager::SubEntity*, Window*, DialogMenu&) override {}
    // Opens the contents; always taken.
    bool onClick(EntityManager::SubEntity* hit, Window* window) override;
    void writeData(BaseEntityData&) override {}

    // An item of the room whose body lies in this decoration's area (the key is not used).
    bool accepts(const ItemIDList& item, void* key) override;
    // The space shows the room's folder.
    bool appliesToFolder(const FolderManager& folder) override;
    bool isAccumulation() const override { return true; }

    // A space on the room's folder listing the area's icons.
    void openContents() override;
    // The area in the world.
    void getWorldBox(OrientedBox& out) const override;
    Decoration* getDecoration() const override { return decoration; }
    // The listed icons of the area are placed anew in the room and leave it; 1 (the key is
    // not used).
    int takeOut(const ItemIDList* items, int count, void* key) override;
    // Items dropped into the area's space from elsewhere are refused: 0.
    int dropInto(const ItemIDList*, int, void*) override { return 0; }

private:
    Accumulation& definition;
    Decoration* decoration;
};
