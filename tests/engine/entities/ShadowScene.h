// Test tool: the probe scene with the light shining along +z from behind the camera, boxes to
// cast shadows, and frames that draw only the linked projection pass over a grey background
// (the wall of the scene stands for the floor that receives).
#pragma once

#include "EntityScene.h"
#include "render/TextureProjScene.h"
#include "scene/Shadow.h"

class ShadowScene : public EntityScene
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A box mesh of the name from (x0, y0, z0) to (x1, y1, z1), faces turned outwards.
    EntityManager::SubEntity* addBox(ProbeEntity* e, const wchar_t* meshName, const vec3d& low, const vec3d& high);
    // A shadow as the previous desktop makes them (distance 100, top -0.75, depth 100, fade
    // 0.28, apex 0), drawn in white and received by the scene; aimed.
    EntityManager::Shadow* addShadow(ProbeEntity* e, int quality = 2);
    // One frame: grey background, the shadows' update, the linked pass, the links drawn.
    void frame();
    // frame, then the pixel.
    uint32_t framePixel(int x, int y);
    // Links of the sub-entity.
    static int linkCount(const EntityManager::SubEntity* sub);

    EntityManager::ShadowManager* shadows() { return scene().shadowManager; }

    TextureProjSceneReceiver receiver{nullptr};
    static constexpr uint32_t kGrey = 0xFF808080u;
};
