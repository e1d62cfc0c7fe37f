// Test tool: a scene of the render view's entity manager filled with probe entities that record
// their hooks and draws, and draw as flat quads coloured through the texture factor.
#pragma once

#include "RenderViewFixture.h"
#include "engine/scene/SceneMeshes.h"
#include "scene/Entity.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"

#include <memory>
#include <string>
#include <vector>

// An entity that writes "<hook> <name>" into the scene's log for every hook the scene calls.
class ProbeEntity : public EntityManager::Entity
{
public:
    ProbeEntity(D3D::Device::SwapChain* view, std::string entityName, std::vector<std::string>& sceneLog,
                uint32_t quadColour)
        : Entity(view, -1), name(std::move(entityName)), log(sceneLog), colour(quadColour)
    {
    }

    void frame() override { log.push_back("frame " + name); }
    void preRender() override { log.push_back("pre " + name); }
    void postRender() override { log.push_back("post " + name); }
    bool drawShadow(EntityManager::SubEntity*) override { return changesStateInShadow; }
    void onPick(EntityManager::SubEntity* hit, EntityManager::PickEvent& event) override
    {
        ++picks;
        pickedSub = hit;
        lastPick = event;
    }

    std::string name;
    std::vector<std::string>& log;
    uint32_t colour;
    bool changesStateInShadow = false;
    int picks = 0;
    EntityManager::SubEntity* pickedSub = nullptr;
    EntityManager::PickEvent lastPick = {};
};

class EntityScene : public RenderViewFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    EntityManager& scene() { return *view->entities; }

    // A new probe entity at the identity.
    ProbeEntity* addEntity(const std::string& name, uint32_t colour = 0xFFFFFFFFu);
    // A quad mesh of the name from (x0, y0) to (x1, y1) in the plane z (facing the camera at the
    // origin), added to the entity; the entity's bounds are updated.
    EntityManager::SubEntity* addQuad(ProbeEntity* e, const wchar_t* meshName, float x0, float y0, float x1, float y1,
                                      float z, bool ownMatrix = false);
    // Moves the entity to the translation and updates it.
    static void moveTo(ProbeEntity* e, float x, float y, float z);

    // A frame cleared to clearColour in which the scene renders (classify set); the pixel (x, y).
    uint32_t renderFrame(uint32_t clearColour, int x, int y);
    // Log entries that start with the prefix, in order.
    std::vector<std::string> entries(const std::string& prefix) const;

    int width() const { return static_cast<int>(view->presentParameters().BackBufferWidth); }
    int height() const { return static_cast<int>(view->presentParameters().BackBufferHeight); }

    std::vector<std::string> log;
    std::vector<std::unique_ptr<ProbeEntity>> owned;
    std::vector<std::unique_ptr<EntityMesh>> meshes;
};
