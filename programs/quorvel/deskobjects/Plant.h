// A potted plant on the desk: a procedural tree of one of four variants in one of three pots.
// Its menu changes the pot.
#pragma once

#include "deskobjects/Decoration.h"

class Tree;

// A pot's shared mesh, texture and knock, made by the first plant in it.
struct PlantPot
{
    const wchar_t* name;
    EntityManager::Entity::SourceMesh* mesh;
    StructTexture* texture;
    Audio::File* sound;
};

class Plant : public Decoration
{
public:
    // The desktop menu's "Schafflera": variant 3 in pot 2.
    static const UINT newCommand = 30080;
    // The pot commands 30081 to 30083 (pots 0 to 2).
    static const UINT potCommand = 30081;

    // mode: 1 restored, 2 new; variant 0 to 3, pot 0 to 2 (others take 0).
    Plant(EntityManager* scene, int mode, int variant, int pot, const String& name);
    ~Plant() override;

    int getKind() const override { return kindPlant; }
    int getVariant() const override { return variant; }
    int getPot() const override { return pot; }
    void onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event) override;
    // The region near the pot: the object's box with its halves times 0.2, 0.2 and 0.1, its
    // centre moved along the box's z axis by 0.65 of the unscaled z half.
    void getBounds(OrientedBox& box) const override;

    // Takes the pot (0 to 2) and rebuilds the pot's part and knock.
    void setPot(int value);
    // Commands 30081 to 30083: the context object's pot, then every record rewritten. False
    // when the context object is no plant.
    static bool changeContextPot(int value);
    // The shared pot (made when missing); null outside 0 to 2.
    static PlantPot* sharedPot(int value);
    static void freeSharedResources();
    // The record's maker (kind 2).
    static Decoration* fromRecord(const DecorationRecord& record);

    int32_t variant;
    int32_t pot;
    EntityManager::SubEntity* potPart;
    // The variant's shared tree; null without a device or its resource.
    Tree* tree;
};
