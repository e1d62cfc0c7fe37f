// The desk's soccer ball: a light sphere thrown and bounced through the room. At most eleven
// exist; the desktop menu offers a new one only below that.
#pragma once

#include "deskobjects/Decoration.h"

#include "render/StructTexture.h"

class Ball : public Decoration
{
public:
    static const int maxCount = 11;
    static const UINT newCommand = 30042;
    // The sphere's radius when its mesh is missing.
    static const float fallbackRadius;

    // mode: 1 restored, 2 new from the menu.
    Ball(EntityManager* scene, int mode, int variant, const String& name);
    ~Ball() override;

    int getKind() const override { return kindBall; }
    int getVariant() const override { return variant; }
    void onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event) override;

    // Fewer than maxCount balls exist.
    static bool canCreate() { return count < maxCount; }
    static int instances() { return count; }
    static void freeSharedResources();
    // The record's maker (kind 4).
    static Decoration* fromRecord(const DecorationRecord& record);

    int32_t variant;
    EntityManager::SubEntity* ballPart;

private:
    static int count;
};
