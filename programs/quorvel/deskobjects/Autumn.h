// A small seasonal desk object in one of three forms: 0 a wooden fungus, 1 a wooden hedgehog,
// 2 an autumn basket. The window makes them for the commands 30084 to 30086.
#pragma once

#include "deskobjects/Decoration.h"

class Autumn : public Decoration
{
public:
    static const UINT newCommand = 30084;

    // mode: 1 restored, 2 new; variant 0 to 2 (others take 0).
    Autumn(EntityManager* scene, int mode, int variant, const String& name);
    ~Autumn() override;

    int getKind() const override { return kindAutumn; }
    int getVariant() const override { return variant; }
    void onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event) override;

    // The collision sound's name of a form: "BasketHit" for the basket, else "WoodHit".
    static const wchar_t* soundName(int variant);
    static void freeSharedResources();
    // The record's maker (kind 16).
    static Decoration* fromRecord(const DecorationRecord& record);

    int32_t variant;
    EntityManager::SubEntity* autumnPart;
    // The form's knock (shared; null when its resource is missing).
    Audio::File* hitSound;
};
