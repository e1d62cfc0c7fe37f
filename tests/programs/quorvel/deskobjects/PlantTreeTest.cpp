// The plants' trees: the generated tree files read by an independent reader, and on a real
// device every variant's plant loads its tree, which rises out of its pot and shows green
// leaves when drawn.
#include "deskobjects/Plant.h"

#include "DeviceWindow.h"
#include "ScenarioSession.h"
#include "core/Timer.h"
#include "nature/Tree.h"
#include "nature/TreeFoliage.h"
#include "render/SwapChain.h"
#include "scene/EntityManager.h"
#include "scene/PhysicsManager.h"
#include "scene/StoredMesh.h"
#include "workspace/Surface.h"
#include "workspace/TakenInPoint.h"

#include <gtest/gtest.h>

#include <math.h>

#include <string>
#include <vector>

namespace {

const int width = 320;
const int height = 320;

TEST(PlantTreeFiles, AreReadToTheEndByAnIndependentReader)
{
    // The test build's generated resources, as the native side sees them.
    const std::string folder = std::string(QUORVEL_BUILD_DIR).substr(2) + "/quorvel-resources-marked";
    const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/tree_file.py";
    EXPECT_TRUE(runNative("python3 '" + script + "' check '" + folder + "'", 60000));
}

class PlantTree : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!openDeviceWindow(L"QuorvelPlantTest", L"Plant", WS_POPUP, width, height, nullptr,
                              D3D::Device::SwapChain::featureEntities, window, wrapper))
            return;
        view = D3D::getDevice()->getMainSwapChain();
        if (view && view->entities && view->entities->physics && !view->entities->physics->getSimulator())
            view->entities->physics->init(64, 8, 64, false);
    }
    static void TearDownTestSuite()
    {
        Plant::freeSharedResources();
        closeDeviceWindow(window, wrapper);
        view = nullptr;
    }
    void SetUp() override
    {
        if (!view || !view->entities)
            GTEST_SKIP() << "no Direct3D device on this display";
        Timer::frameFactor = 1.0f;
    }

    // Green pixels of a frame that looks at the plant from its side.
    int greenPixels(Plant& plant)
    {
        const vec3d base(plant.worldMatrix.m41, plant.worldMatrix.m42, plant.worldMatrix.m43);
        vec3d forward(0.0f, 1.0f, 0.0f), up(0.0f, 0.0f, -1.0f);
        view->camera.position = vec3d(base.x, base.y - 2.4f, base.z - 0.55f);
        view->camera.setOrientation(&forward, up);
        view->camera.update();
        view->makeCurrent();
        view->update(true);
        D3D::Device::device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u,
                                   1.0f, 0);
        view->render(0, true, false, 0, 0, false, false, false, false);
        const std::vector<uint32_t> pixels = readRenderTarget(D3D::Device::device);
        int n = 0;
        for (uint32_t p : pixels) {
            const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
            n += g > r + 20 && g > b + 20;
        }
        return n;
    }

    static HWND window;
    static WinShell::Window* wrapper;
    static D3D::Device::SwapChain* view;
};

HWND PlantTree::window = nullptr;
WinShell::Window* PlantTree::wrapper = nullptr;
D3D::Device::SwapChain* PlantTree::view = nullptr;

TEST_F(PlantTree, EveryVariantStandsInItsPotWithBoughsAndLeaves)
{
    for (int variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(variant);
        Plant* plant = new Plant(view->entities, 2, variant, 0, String(L"Plant"));
        ASSERT_NE(nullptr, plant->tree);
        Tree& tree = *plant->tree;
        EXPECT_GT(tree.barkMeshOf(0)->vertexCount, 0);
        ASSERT_EQ(1, *tree.foliageList().getCountRef());
        Tree::Foliage& leaves = *tree.foliageList().getHead()->element;
        EXPECT_EQ(1, leaves.param.textureStored);
        EXPECT_FALSE(leaves.texture.isEmpty());
        EXPECT_GT(leaves.meshOf(0)->vertexCount, 0);
        // Up is -z: the plant's box reaches well above the pot's rim (0.32 at most).
        EXPECT_LT(plant->localBox.min.z, -0.32f - 0.3f);
        delete plant;
    }
}

TEST_F(PlantTree, TheSchaffleraShowsGreenLeavesAboveItsPot)
{
    Plant* plant = new Plant(view->entities, 2, 3, 2, String(L"Schafflera"));
    EXPECT_GT(greenPixels(*plant), 400);
    delete plant;
}

} // namespace

namespace {

// The room's floor met by the menu's ray at a fixed point.
struct MenuFloor : TakenInPoint::Room
{
    vec3d at;
    bool contextRay(vec3d& origin, vec3d& direction) override
    {
        origin = vec3d(at.x, at.y, 0.0f);
        direction = vec3d(0.0f, 0.0f, 1.0f);
        return true;
    }
    bool hitSide(const vec3d&, const vec3d&, vec3d& hit, int& side) override
    {
        hit = at;
        side = 4;
        return true;
    }
    vec3d keepInside(const bbox3d& box) override { return box.center; }
};

TEST_F(PlantTree, APlantMadeFromTheMenuFallsOntoTheFloorUnderItAndStandsInItsPot)
{
    EntityManager::PhysicsManager* manager = view->entities->physics;
    ASSERT_NE(nullptr, manager);
    manager->setGravity(vec3d(0.0f, 0.0f, 9.8f));
    // The program's room: its slabs, its materials.
    Workspace::Surface room;
    room.createFor(manager, 1920, 1080);
    const float floorZ = room.getInnerBox().max.z;
    const bbox3d savedRoom = QVEntity::roomBox;
    QVEntity::roomBox = room.getInnerBox();
    TakenInPoint& point = TakenInPoint::instance();
    MenuFloor floor;
    const TakenInPoint savedPoint = point;
    point.setRoomBox(room.getInnerBox());
    point.setRoom(&floor);
    QVEntity::placement = &point;

    // The slowest frames the loop steps (0.04 s) and regular ones; the Schafflera in each pot.
    const struct
    {
        int pot;
        float frame;
    } cases[] = {{2, 0.04f}, {2, 1.0f / 35.0f}, {0, 0.04f}, {1, 0.04f}};
    float x = -3.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pot " << c.pot << ", frame " << c.frame);
        x += 1.5f;
        floor.at = vec3d(x, 0.5f, floorZ);
        point.restartStack();
        point.requestDrop();
        Plant* plant = new Plant(view->entities, 2, 3, c.pot, String());
        ASSERT_NE(nullptr, plant->mainPiece);
        // The body is the box with the tree: far taller than the pot.
        EXPECT_LT(plant->localBox.min.z, -0.62f);
        EXPECT_NEAR(plant->mainPiece->size.z, plant->localBox.max.z - plant->localBox.min.z, 1e-4f);
        EXPECT_NEAR(plant->worldMatrix.m43, floorZ - 2.0f, 1e-3f) << "dropped from 2 above the floor";

        for (int i = 0; i < 200; ++i) {
            manager->stepBy(c.frame);
            plant->frame();
        }
        const matrix3d& m = plant->worldMatrix;
        // Its own -z is its up: the third row points straight down (+z) within 3 degrees.
        vec3d down(m.m31, m.m32, m.m33);
        down.normalize();
        EXPECT_GT(down.z, cosf(3.0f * 3.14159265f / 180.0f)) << "upright";
        EXPECT_NEAR(m.m41, floor.at.x, 0.05f);
        EXPECT_NEAR(m.m42, floor.at.y, 0.05f);
        // The pot's foot (the plant's origin) on the floor.
        EXPECT_NEAR(m.m43, floorZ, 0.03f);
        EXPECT_LT(plant->physics->getKitBody()->getVelocity().length(), 0.05f) << "at rest";
        delete plant;
    }
    point = savedPoint;
    QVEntity::placement = nullptr;
    QVEntity::roomBox = savedRoom;
}

} // namespace
