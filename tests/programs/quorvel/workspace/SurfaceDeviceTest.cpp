// The room drawn on a real device and read back: materials, loads, the floor's reflection,
// the corner lights, the user's pictures and their tiling, the face focus and the camera.
#include "workspace/Surface.h"

#include "DeviceWindow.h"
#include "core/Resolution.h"
#include "render/SwapChain.h"
#include "scene/Entity.h"
#include "scene/EntityManager.h"
#include "scene/Mesh.h"
#include "scene/Shadow.h"
#include "scene/StoredMesh.h"
#include "scene/SubEntity.h"
#include "workspace/QVEntity.h"

#include <gtest/gtest.h>

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The 16:9 target makes the room 10 * 320 / 180 = 17.78 wide, which is where the 8.889 of the
// vertex test comes from. The sample points below are derived from this size, and at() uses the
// width as its row length.
const int width = 320;
const int height = 180;

// Channels are 0 to 255, so a sum runs from 0 to 765. They are signed ints because the tests
// subtract them from each other.
struct Rgb
{
    int r, g, b;
    int sum() const { return r + g + b; }
};

// Drops the top byte and splits the rest: 0xFFFF2020 gives 255, 32, 32. The shift binds tighter
// than the mask, so each channel is moved down before it is cut out.
Rgb rgb(uint32_t p)
{
    return {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
}

// A 24-bit BMP of edge x edge pixels: colour a in the left half, b in the right half.
void writeBmp(const std::wstring& path, int edge, uint32_t a, uint32_t b)
{
    // BMP rows are padded to a multiple of four bytes: edge 16 gives 48 bytes with no padding,
    // edge 5 gives 15 rounded up to 16.
    const int stride = (edge * 3 + 3) & ~3;
    // The headers take 14 + 40 = 54 bytes. The vector starts out zeroed, so the header fields not
    // written below, such as the compression, read as 0, and so does any row padding.
    std::vector<uint8_t> file(54 + size_t(stride) * edge);
    // Header numbers are stored lowest byte first, whatever their alignment: offset 2 is not a
    // multiple of four.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = uint8_t(v >> (8 * i));
    };
    file[0] = 'B';
    file[1] = 'M';
    put32(2, uint32_t(file.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(edge));
    // A positive height means rows stored from the bottom up. The rows here are all alike, so the
    // order makes no difference to the picture.
    put32(22, uint32_t(edge));
    // These two are 16-bit fields, one plane and 24 bits a pixel. Both values fit the low byte and
    // the high byte is already zero.
    file[26] = 1;
    file[28] = 24;
    for (int y = 0; y < edge; ++y)
        for (int x = 0; x < edge; ++x) {
            // For an odd edge the right half gets the extra column: of 5 columns, 0 and 1 take a.
            // The colour is 0xRRGGBB, while the file wants blue first, hence the low byte goes to
            // p[0].
            const uint32_t c = x < edge / 2 ? a : b;
            uint8_t* p = &file[54 + size_t(y) * stride + size_t(x) * 3];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
    FILE* out = _wfopen(path.c_str(), L"wb");
    // A fatal assertion leaves only this helper. The caller carries on, with the failure recorded.
    ASSERT_NE(nullptr, out);
    fwrite(file.data(), 1, file.size(), out);
    fclose(out);
}

// The window, the device and the pictures are made once for the suite, while each test gets its
// own room. Whatever a test changes on the view itself therefore outlasts it and has to be put
// back by that test.
class SurfaceDevice : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Leaving here keeps view null, which is the sign SetUp uses to skip each test.
        if (!openDeviceWindow(L"QuorvelRoomTest", L"Room", WS_POPUP, width, height, nullptr, 0x4, window, wrapper))
            return;
        view = D3D::getDevice()->getMainSwapChain();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // GetTempPathW returns a path ending in a backslash, so the name is appended directly. The
        // folder keeps its own trailing backslash for the file names added to it later.
        folder = std::wstring(temp) + L"QuorvelRoomTest\\";
        // The call fails when the folder exists from an earlier run. The result is not needed,
        // since opening with "wb" overwrites the pictures.
        CreateDirectoryW(folder.c_str(), nullptr);
        writeBmp(folder + L"red.bmp", 16, 0xFF2020, 0xFF2020);
        writeBmp(folder + L"halves.bmp", 16, 0x000000, 0xFFFFFF);
    }

    static void TearDownTestSuite()
    {
        closeDeviceWindow(window, wrapper);
        view = nullptr;
    }

    void SetUp() override
    {
        // A skip in SetUp leaves out the test body but still runs TearDown, which therefore has to
        // cope with an empty surface and box.
        if (!view)
            GTEST_SKIP() << "no Direct3D device on this display";
        surface = std::make_unique<Workspace::Surface>();
        surface->takenInPoint = vec3d(0.0f, 0.0f, 8.1f);
        surface->create(view);
        // The 1 forces the load. Each test thus starts with material 0 loaded, and the load
        // counter is compared with its value from here on.
        surface->setMaterial(0, 1);
    }

    // The box is emptied and dropped here while its mesh is still alive. Left to the destructor,
    // the order would be reversed: mesh is declared after box and would be destroyed first.
    void TearDown() override
    {
        surface.reset();
        if (box) {
            box->clear();
            box.reset();
        }
    }

    // One frame of the room alone, read back.
    std::vector<uint32_t> frame(int withLights, int withProjections, int withMirror)
    {
        // The device is shared, so the view is made the current target before the clear, and the
        // read-back at the end takes its picture.
        view->makeCurrent();
        IDirect3DDevice9* device = D3D::Device::device;
        // Colour, depth and stencil all start from the same values, so two frames differ only
        // through what the room draws. The black background also lets a test tell a drawn pixel
        // from a cleared one.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        surface->render(withLights, withProjections, withMirror);
        device->EndScene();
        return readRenderTarget(device);
    }

    // Rows lie one after another from the top: (6, 60) is index 60 * 320 + 6 = 19206. The
    // coordinates are not checked.
    static uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) { return pixels[size_t(y) * width + x]; }

    // A grey box standing on the floor, drawn by the view's entities.
    void addBox(const vec3d& centre, float edge)
    {
        // An earlier box is destroyed by this assignment, before the next line replaces the mesh
        // it was given.
        box = std::make_unique<EntityManager::Entity>(view, -1);
        mesh = std::make_unique<Mesh<EntityManager::MeshVertex, 274>>(String(L"RoomTestBox"));
        matrix3d placement;
        // The fourth row holds the translation, as points are multiplied as row vectors.
        placement.m41 = centre.x;
        placement.m42 = centre.y;
        placement.m43 = centre.z;
        mesh->addBox(placement, vec3d(edge, edge, edge), false, vec3d(1, 1, 1));
        mesh->updateBounds();
        box->addMesh(*mesh, false, true, false, false, EntityManager::Entity::ShaderCallback(),
                     EntityManager::Entity::DrawCallback());
        box->update();
    }

    // Pixels of the two frames whose colours differ by more than a little.
    static int differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
    {
        // The three channel differences are added: 8 in each gives 24 and is not counted, 9 in
        // each gives 27 and is. The top byte is ignored, and frames of unequal length are compared
        // over their common part.
        int n = 0;
        for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
            const Rgb x = rgb(a[i]), y = rgb(b[i]);
            n += abs(x.r - y.r) + abs(x.g - y.g) + abs(x.b - y.b) > 24;
        }
        return n;
    }

    static HWND window;
    static WinShell::Window* wrapper;
    static D3D::Device::SwapChain* view;
    static std::wstring folder;
    std::unique_ptr<Workspace::Surface> surface;
    std::unique_ptr<EntityManager::Entity> box;
    std::unique_ptr<Mesh<EntityManager::MeshVertex, 274>> mesh;
};

HWND SurfaceDevice::window = nullptr;
WinShell::Window* SurfaceDevice::wrapper = nullptr;
D3D::Device::SwapChain* SurfaceDevice::view = nullptr;
std::wstring SurfaceDevice::folder;

// Where the floor and the walls show in a 320 x 180 frame of the room's camera.
const int floorX = width / 2, floorY = height * 3 / 4;
// Columns 6 and 320 - 7 = 313 are equally far from their edges, and row 60 is a third of the way
// down. The floor point above is (160, 135).
const int leftWallX = 6, wallY = height / 3;
const int rightWallX = width - 7;
const int farWallX = width / 2, farWallY = 4;

// The last point, (160, 3), lies on the wall opposite the camera. A cleared pixel is black and
// fails the blue margins, so the test also shows that all four points are covered.
TEST_F(SurfaceDevice, MaterialZeroShowsItsBlueOnFloorAndWalls)
{
    const std::vector<uint32_t> pixels = frame(0, 0, 0);
    ASSERT_EQ(size_t(width * height), pixels.size());
    for (const auto& point : {std::make_pair(floorX, floorY), std::make_pair(leftWallX, wallY),
                              std::make_pair(rightWallX, wallY), std::make_pair(floorX, 3)}) {
        SCOPED_TRACE(testing::Message() << point.first << ", " << point.second);
        const Rgb c = rgb(at(pixels, point.first, point.second));
        EXPECT_GT(c.b, c.r + 30) << std::hex << at(pixels, point.first, point.second);
        EXPECT_GT(c.b, c.g + 20);
        EXPECT_GT(c.b, 40) << "textured, not cleared";
    }
}

// With N loads after SetUp, the counter goes N for the same material, N + 1 when forced, N + 2
// after the theme and N + 3 for material 2. The order matters, since each step is measured against
// the same N.
TEST_F(SurfaceDevice, TheSameMaterialAgainLoadsNothingButForceAndTheThemeReload)
{
    const int before = surface->getLoadCount();
    surface->setMaterial(0, 0);
    EXPECT_EQ(before, surface->getLoadCount());
    surface->setMaterial(0, 1);
    EXPECT_EQ(before + 1, surface->getLoadCount());
    const String files[6];
    const int tilings[6] = {1, 1, 1, 1, 1, 1};
    surface->applyTheme(files, tilings, 0, 0, 1);
    EXPECT_EQ(before + 2, surface->getLoadCount());
    // Another material loads and shows another colour.
    surface->setMaterial(2, 0);
    EXPECT_EQ(before + 3, surface->getLoadCount());
    // Yellow means red and green both well above blue. This also shows that the new picture
    // reached the screen and not just the counter.
    const Rgb yellow = rgb(at(frame(0, 0, 0), floorX, floorY));
    EXPECT_GT(yellow.r, yellow.b + 40);
    EXPECT_GT(yellow.g, yellow.b + 40);
}

TEST_F(SurfaceDevice, EveryMaterialLoadsItsPicture)
{
    // Indices 0 to 7 are the built-in materials; 8 is used further down for the user's pictures.
    // Loading is forced because SetUp already holds material 0.
    for (int index = 0; index < 8; ++index) {
        SCOPED_TRACE(index);
        surface->setMaterial(index, 1);
        // Face 4 is the floor and face 0 the wall at +x, so one of each kind is checked.
        EXPECT_FALSE(surface->getFaceTexture(4).isEmpty());
        EXPECT_FALSE(surface->getFaceTexture(0).isEmpty());
        const Rgb c = rgb(at(frame(0, 0, 0), floorX, floorY));
        EXPECT_GT(c.sum(), 60) << "the floor shows the picture";
    }
}

TEST_F(SurfaceDevice, ReflectionShowsABoxOnTheFloorOnlyWhenAboveZero)
{
    // Two frames are taken without the box and two with it, one at each reflection setting. The
    // plain ones come first, before the box joins the view's entities. frame() renders the room
    // alone, so the box can reach the picture only through the mirror.
    surface->setReflection(0);
    const std::vector<uint32_t> plainOff = frame(0, 0, 1);
    surface->setReflection(100);
    const std::vector<uint32_t> plainFull = frame(0, 0, 1);
    addBox(vec3d(0.0f, 1.0f, 7.1f), 2.0f);
    surface->setReflection(0);
    const std::vector<uint32_t> boxOff = frame(0, 0, 1);
    surface->setReflection(100);
    const std::vector<uint32_t> boxFull = frame(0, 0, 1);
    // Reflection 0 draws no mirror pass: the box does not show.
    EXPECT_EQ(0, differing(plainOff, boxOff));
    // Reflection 100 shows it in the floor, and only there (below the horizon of the walls).
    const int shown = differing(plainFull, boxFull);
    // The limit of 60 is low against the 57600 pixels of the frame; it asks only for a visible
    // reflection, not for an exact size.
    EXPECT_GT(shown, 60);
    int aboveFloor = 0;
    // Rows 0 to 59 are compared exactly, without the tolerance of differing(), so a single changed
    // bit above the floor counts.
    for (int y = 0; y < height / 3; ++y)
        for (int x = 0; x < width; ++x)
            aboveFloor += at(plainFull, x, y) != at(boxFull, x, y);
    EXPECT_EQ(0, aboveFloor);
    // Without the mirror argument nothing is reflected.
    EXPECT_EQ(0, differing(frame(0, 0, 0), plainOff));
}

TEST_F(SurfaceDevice, CornerLightingZeroSwitchesTheLightsOffAndAHundredLightsTheWalls)
{
    // The taken-in light goes off first, leaving the corner lights as the only source in the
    // frames that follow. The dark frame is drawn without lights and is the reference for the rest
    // of the test.
    surface->setTakenInLight(0);
    const std::vector<uint32_t> dark = frame(0, 0, 0);
    surface->setCornerLighting(0, 1);
    const std::vector<uint32_t> off = frame(1, 0, 0);
    EXPECT_EQ(0, differing(dark, off)) << "no light drawn at 0";
    surface->setCornerLighting(100, 1);
    const std::vector<uint32_t> lit = frame(1, 0, 0);
    int brighter = 0;
    // Rows 10, 20 and so on to 80 give eight samples on each side wall, 16 in all. At least five
    // must be brighter by more than 30 of 765, as a light's cone need not cover the whole wall.
    for (int x : {leftWallX, rightWallX})
        for (int y = 10; y < height / 2; y += 10)
            brighter += rgb(at(lit, x, y)).sum() > rgb(at(dark, x, y)).sum() + 30;
    EXPECT_GT(brighter, 4) << "the walls are lit";

    // The taken-in spotlight alone lights the floor beneath the taken-in point.
    surface->setCornerLighting(0, 1);
    surface->takenInPoint = vec3d(0.0f, 0.0f, 8.1f);
    // The corner lights are off by now, so any difference from the dark frame comes from this
    // light.
    surface->setTakenInLight(1);
    const std::vector<uint32_t> spot = frame(1, 0, 0);
    EXPECT_GT(differing(dark, spot), 100);
}

TEST_F(SurfaceDevice, TheLightsFallOnTheViewsObjectsAndLeaveThemWithTheRoom)
{
    // The five lights, each once among the view's projections, whatever the rebuilds.
    auto lightEntries = [&] {
        // Counts the pairs in which a projection of the view is the very projector of one of the
        // room's lights, by address. A light registered twice would make six, a forgotten one
        // four.
        int n = 0;
        for (auto* node = view->entities->projections.getHead(); node; node = node->next)
            for (auto* light = surface->getLights().getHead(); light; light = light->next)
                n += node->element->projection == &light->element->projector;
        return n;
    };
    // Reads the count anew at each call, so the same lambda serves before and after the rebuilds.
    auto entries = [&] { return *view->entities->projections.getCountRef(); };
    ASSERT_NE(nullptr, view->entities);
    EXPECT_EQ(5, lightEntries());
    const int before = entries();
    // Two rebuilds make a leak show clearly: lights left behind would raise the count by five each
    // time.
    surface->rebuild();
    surface->rebuild();
    EXPECT_EQ(5, lightEntries());
    EXPECT_EQ(before, entries()) << "the old lights left the view";

    // A switched-off light is off for the objects too.
    surface->setTakenInPointLight(0);
    // Only the fifth light is off at this point. Once the corner lighting is 0 too, all five must
    // be disabled, which the loop checks.
    EXPECT_TRUE(surface->getTakenInLight()->projector.disabled);
    surface->setCornerLighting(0, 1);
    for (auto* light = surface->getLights().getHead(); light; light = light->next)
        EXPECT_TRUE(light->element->projector.disabled);

    // Releasing takes out the room's five lights and leaves the view's other projections alone.
    surface->release();
    EXPECT_EQ(before - 5, entries());
}

TEST_F(SurfaceDevice, AnObjectsShadowDarkensTheFloorBeneathIt)
{
    // A box with the objects' shadow, registered with the room as a receiver: high above the
    // floor under a light from straight above, and resting on the floor under the program's
    // usual light from above and a little aside.
    const struct
    {
        const char* name;
        // The box has edge 1.5, so a centre at z = 7.35 puts its lower side at 7.35 + 0.75 = 8.1,
        // exactly the floor. At 6.1 it ends at 6.85, 1.25 above the floor.
        vec3d centre;
        // The direction points towards the light: z grows downwards to the floor, so (0, 0, -1) is
        // a light straight overhead.
        vec3d light;
        int resolution;
    } cases[] = {
        {"above the floor", vec3d(0.0f, 2.0f, 6.1f), vec3d(0.0f, 0.0f, -1.0f), 2},
        {"resting on the floor", vec3d(0.0f, 2.0f, 7.35f), vec3d(-0.2f, -0.2f, -1.0f), 2},
        // The wastebasket's double resolution.
        {"at double resolution", vec3d(0.0f, 2.0f, 7.35f), vec3d(-0.2f, -0.2f, -1.0f), 3},
    };
    // The view outlives this test, so its light is kept here and put back at the end.
    const vec3d keptLight = view->light.direction;
    surface->setCornerLighting(0, 1);
    surface->setTakenInLight(0);
    view->entities->getShadowManager()->setStrength(1.0f);
    // Differs from frame() in updating the shadows inside the scene, before the room draws with
    // their projections.
    auto shadowedFrame = [&](int withProjections) {
        view->makeCurrent();
        IDirect3DDevice9* device = D3D::Device::device;
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        view->entities->getShadowManager()->update();
        surface->render(1, withProjections, 1);
        device->EndScene();
        return readRenderTarget(device);
    };
    // The box is mirrored in the floor in both frames of a case, so the reflection cancels out and
    // only the shadow is left to compare.
    surface->setReflection(60);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vec3d light = c.light;
        // The table is const, hence the copy. (-0.2, -0.2, -1) has length 1.039 and becomes about
        // (-0.19, -0.19, -0.96).
        view->light.direction = light.normalize();
        addBox(c.centre, 1.5f);
        box->update();
        EntityManager::Shadow* shadow = box->createShadow(100.0f, -0.75f, 100.0f, 0.28f, 0.0f, 15, c.resolution);
        ASSERT_NE(nullptr, shadow);
        // Aimed after the light and the box are in place, and again for each case, as both change
        // from case to case.
        shadow->aim();
        surface->addTexProj(&shadow->projection);

        // Both frames show the same scene and differ only in whether the room draws its
        // projections. Pixels may turn darker by more than 24 of 765, but none lighter by that
        // much.
        const std::vector<uint32_t> plain = shadowedFrame(0);
        const std::vector<uint32_t> shaded = shadowedFrame(1);
        int darker = 0, lighter = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            darker += rgb(shaded[i]).sum() + 24 < rgb(plain[i]).sum();
            lighter += rgb(shaded[i]).sum() > rgb(plain[i]).sum() + 24;
        }
        EXPECT_GT(darker, 200) << "the shadow falls on the floor";
        EXPECT_EQ(0, lighter);

        // Removed from the room, it leaves the floor as it was.
        surface->removeTexProj(&shadow->projection);
        // The projection is out of the room before the box is cleared, since the room was given
        // its address and the shadow goes with the box.
        EXPECT_EQ(0, differing(plain, shadowedFrame(1)));
        box->clear();
        box.reset();
    }
    view->light.direction = keptLight;
}

// An object's shadow falls on the room while it is on, and leaves the room's projections when
// switched off and when the object goes with it on (the room then drew a freed projection).
TEST_F(SurfaceDevice, AnObjectsShadowLeavesTheRoomWhenSwitchedOffOrWhenTheObjectGoes)
{
    // A box standing on the floor in view, as the other shadow's.
    Mesh<EntityManager::MeshVertex, 274> shape(String(L"RoomTestShadowed"));
    shape.addBox(matrix3d(), vec3d(1.5f, 1.5f, 1.5f), false, vec3d(1, 1, 1));
    shape.updateBounds();
    // A minimal object for switching shadows. It takes the same place as the resting box above, at
    // y = 2 and z = 7.35, so its shadow has the floor within reach.
    struct Shadowed : QVEntity
    {
        Shadowed(D3D::Device::SwapChain* view, Mesh<EntityManager::MeshVertex, 274>& shape) : QVEntity(view, 3)
        {
            addMesh(shape, false, true, false, false, ShaderCallback(), DrawCallback());
            worldMatrix.m42 = 2.0f;
            worldMatrix.m43 = 7.35f;
            update();
        }
        void attach() override {}
        void detach() override {}
    };
    // The receiver is static and shared by all such objects, so the former one is kept and
    // restored for the tests that follow.
    TextureProj::Interface* const kept = QVEntity::shadowReceiver;
    QVEntity::shadowReceiver = surface.get();
    // A pointer to the live count: each check below reads the current value without asking again.
    const int* projections = surface->getProjections().getCountRef();
    {
        // The inner scope ends while both shadows are on, so the destructors themselves must take
        // the projections out before the count is read for the last time.
        Shadowed first(view, shape), second(view, shape);
        // The shadows' frames, as the program runs them: each shadow in range attaches its
        // projection once.
        auto update = [&] {
            view->makeCurrent();
            // An object whose shadow is off has none to aim and is passed over.
            for (Shadowed* object : {&first, &second})
                if (object->shadow)
                    object->shadow->aim();
            // Several updates in a row must not attach a projection again: two objects still make
            // two entries.
            for (int i = 0; i < 3; ++i)
                view->entities->getShadowManager()->update();
        };
        first.setShadow(true, 2, true);
        second.setShadow(true, 2, true);
        update();
        EXPECT_EQ(2, *projections);
        // Switching off takes effect at once, with no update between the call and the check.
        // Switching on again needs the update before the count is back at two.
        first.setShadow(false, 2, true);
        EXPECT_EQ(1, *projections);
        first.setShadow(true, 2, true);
        update();
        EXPECT_EQ(2, *projections);
    }
    EXPECT_EQ(0, *projections) << "objects gone with their shadows on left them in the room";
    QVEntity::shadowReceiver = kept;
}

TEST_F(SurfaceDevice, UserPicturesLeaveAnEmptyFaceUntexturedAndTileAsAsked)
{
    const std::wstring red = folder + L"red.bmp";
    // All six faces get the red picture, then the floor's name is emptied. Face 4 is thus the only
    // one without a picture, and the walls serve as the comparison.
    for (int face = 0; face < 6; ++face)
        surface->setFaceFile(face, String(red.c_str()));
    surface->setFaceFile(4, String());
    // Material 8 shows the user's pictures. No force is needed, as the room holds material 0 until
    // now.
    surface->setMaterial(8, 0);
    EXPECT_FALSE(surface->hasAllFaceFiles());
    EXPECT_TRUE(surface->getFaceTexture(4).isEmpty());
    EXPECT_FALSE(surface->getFaceTexture(0).isEmpty());
    std::vector<uint32_t> pixels = frame(0, 0, 0);
    const Rgb wall = rgb(at(pixels, farWallX, farWallY));
    EXPECT_GT(wall.r, wall.g + 60) << "the walls show the red picture";
    const Rgb floor = rgb(at(pixels, floorX, floorY));
    // The picture's red exceeds its green by 255 - 32 = 223, so a difference below 20 rules it out
    // on the floor.
    EXPECT_LT(abs(floor.r - floor.g), 20) << "the floor is untextured, not red";

    // A bare name is read from the data folder.
    surface->dataFolder = String(folder.c_str());
    surface->setFaceFile(4, String(L"red.bmp"));
    // Marks the names as changed; the forced load below uses them and sets faceFilesChanged back
    // to 0.
    surface->markFaceFilesChanged();
    surface->setMaterial(8, 1);
    EXPECT_TRUE(surface->hasAllFaceFiles());
    const Rgb redFloor = rgb(at(frame(0, 0, 0), floorX, floorY));
    EXPECT_GT(redFloor.r, redFloor.g + 60);
    EXPECT_EQ(0, surface->faceFilesChanged);

    // Tiling: 1 stretches the two halves once, 3 repeats them three times.
    const std::wstring halves = folder + L"halves.bmp";
    // Loads the halves picture on the floor with the given tiling and returns the larger number of
    // dark-light changes found along a row and along a column of the frame.
    auto bands = [&](int tiling) {
        surface->setFaceFile(4, String(halves.c_str()));
        surface->setFaceTiling(4, tiling);
        surface->setMaterial(8, 1);
        const std::vector<uint32_t> p = frame(0, 0, 0);
        int most = 0;
        // Along a row and a column through the floor's middle: changes between dark and light.
        for (int along = 0; along < 2; ++along) {
            int changes = 0, last = -1;
            const int n = along ? height : width;
            for (int i = 0; i < n; ++i) {
                const int x = along ? floorX : i, y = along ? i : floorY;
                // The upper third of the column, rows 0 to 59, is left out because it shows the
                // wall behind the floor.
                if (along && y < height / 3)
                    continue;
                // Only columns 64 to 256 are read, which keeps the side walls out of the row.
                if (!along && (x < width / 5 || x > width * 4 / 5))
                    continue;
                const int s = rgb(at(p, x, y)).sum();
                // Sums from 200 to 384 are blended edge pixels and are skipped, so one edge is not
                // counted twice. The samples 0, 300, 765 give dark, nothing, light: a single
                // change.
                const int light = s > 384 ? 1 : s < 200 ? 0 : -1;
                if (light < 0)
                    continue;
                // The first clear sample has no predecessor, as last is still -1, and only sets
                // the starting value.
                if (last >= 0 && light != last)
                    ++changes;
                last = light;
            }
            // The halves are split in one direction only, so just one of the two lines has to
            // cross the edges. The larger count is that line's, whichever way the picture lies on
            // the floor.
            most = std::max(most, changes);
        }
        return most;
    };
    EXPECT_EQ(1, bands(1));
    // Three repeats have six halves and five edges between them. Three are enough here, because
    // the line read may not span the whole floor.
    EXPECT_GE(bands(3), 3);
}

TEST_F(SurfaceDevice, FocusOnNoSideLeavesTheCameraAndASideMovesIt)
{
    const vec3d before = view->camera.position;
    // The sides are numbered 0 to 5, so 7 is none of them. The values are stored all the same, but
    // the camera must keep its position exactly.
    surface->focusFace(7, 1, vec3d(1, 2, 3));
    EXPECT_EQ(7, surface->getFocusedFace());
    EXPECT_EQ(1, surface->getFocusTowardsPoint());
    EXPECT_EQ(before.x, view->camera.position.x);
    EXPECT_EQ(before.y, view->camera.position.y);
    EXPECT_EQ(before.z, view->camera.position.z);
    surface->focusFace(2, 0, vec3d());
    const vec3d moved = view->camera.position;
    // Rows are counted from 1, so row 4 of the placement is its translation, the position the
    // camera is moved to.
    const vec3d expected = surface->getFaceCamera().getRow(4);
    EXPECT_FLOAT_EQ(expected.x, moved.x);
    EXPECT_FLOAT_EQ(expected.y, moved.y);
    EXPECT_FLOAT_EQ(expected.z, moved.z);
}

TEST_F(SurfaceDevice, TheRoomIsOneBufferOfTwentyFourVerticesAndThirtySixIndices)
{
    IDirect3DVertexBuffer9* vertices = surface->getVertexBuffer();
    ASSERT_NE(nullptr, vertices);
    D3DVERTEXBUFFER_DESC desc;
    ASSERT_EQ(D3D_OK, vertices->GetDesc(&desc));
    // 24 vertices of 32 bytes make 768. Each of the six sides has four vertices of its own because
    // the normals differ where two sides meet.
    EXPECT_EQ(24u * 32u, desc.Size);
    EXPECT_EQ(DWORD(274), desc.FVF);
    void* data = nullptr;
    // An offset and size of 0 lock the whole buffer, here for reading only. The data may be read
    // until the Unlock at the end.
    ASSERT_EQ(D3D_OK, vertices->Lock(0, 0, &data, D3DLOCK_READONLY));
    const Workspace::Surface::Vertex* v = static_cast<const Workspace::Surface::Vertex*>(data);
    // Quads: floor, face 1, face 0, face 3, face 2, ceiling, each facing into the room.
    const struct
    {
        int first;
        vec3d normal;
        float coordinate;
        // The axis the side stands across: 0 for x, 1 for y, 2 for z. All four vertices of a quad
        // share that coordinate.
        int axis;
    } quads[] = {{0, vec3d(0, 0, -1), 8.1f, 2},   {4, vec3d(1, 0, 0), -8.889f, 0}, {8, vec3d(-1, 0, 0), 8.889f, 0},
                 {12, vec3d(0, -1, 0), 5.0f, 1}, {16, vec3d(0, 1, 0), -5.0f, 1},  {20, vec3d(0, 0, 1), -1.9f, 2}};
    // Half the room's width from the real back buffer: 10 * 320 / 180 / 2 = 8.889. For the x sides
    // the table's coordinate supplies only the sign, so the check follows the actual buffer size.
    const float expectedWidth = 10.0f * float(view->presentParameters().BackBufferWidth) /
                                float(view->presentParameters().BackBufferHeight) / 2.0f;
    for (const auto& q : quads) {
        SCOPED_TRACE(q.first);
        for (int i = q.first; i < q.first + 4; ++i) {
            EXPECT_FLOAT_EQ(q.normal.x, v[i].normal.x);
            EXPECT_FLOAT_EQ(q.normal.y, v[i].normal.y);
            EXPECT_FLOAT_EQ(q.normal.z, v[i].normal.z);
            const float c = q.axis == 0 ? v[i].position.x : q.axis == 1 ? v[i].position.y : v[i].position.z;
            const float expected = q.axis == 0 ? (q.coordinate > 0 ? expectedWidth : -expectedWidth) : q.coordinate;
            EXPECT_NEAR(expected, c, 0.01f);
        }
    }
    vertices->Unlock();
}

// ---- A room object's display flag: a new value records its shaded sub-entity's states again.

struct FlaggedObject : QVEntity
{
    explicit FlaggedObject(D3D::Device::SwapChain* view) : QVEntity(view, 3) {}
    void attach() override {}
    void detach() override {}

    // Counts the recordings and notes the flag each one saw.
    static void shade(EntityManager::Entity* owner, void*, Shader&)
    {
        ++recordings;
        // The cast goes down in two steps and is valid only because the owner is a FlaggedObject,
        // the one kind of entity this callback is attached to.
        seen = static_cast<FlaggedObject*>(static_cast<GrabEntity*>(owner))->getShaderFlag();
    }
    // The callback is static and has no state of its own, so the counter lives here. It is not
    // reset, and the test compares it with earlier values.
    static int recordings;
    static int seen;
};
int FlaggedObject::recordings = 0;
int FlaggedObject::seen = -1;

TEST_F(SurfaceDevice, AChangedShaderFlagRecordsTheShadedSubEntityAgain)
{
    FlaggedObject object(view);
    Mesh<EntityManager::MeshVertex, 274> tile(String(L"FlaggedTile"));
    tile.addBox(matrix3d(), vec3d(1, 1, 0.1f), false, vec3d(1, 1, 1));
    tile.updateBounds();
    // setShaderFlag records again through shadedSubEntity, so the test has to fill it in itself.
    object.shadedSubEntity = object.addMesh(tile, false, true, false, false,
                                            EntityManager::Entity::ShaderCallback(FlaggedObject::shade, nullptr),
                                            EntityManager::Entity::DrawCallback());
    ASSERT_NE(nullptr, object.shadedSubEntity);
    // Makes the first recording, giving the test a count above zero to compare with.
    object.shadedSubEntity->updateShader();
    const int first = FlaggedObject::recordings;
    ASSERT_GT(first, 0) << "the callback records the states";

    // A new object's flag is already 0, so this sets the value it holds.
    object.setShaderFlag(0);
    EXPECT_EQ(first, FlaggedObject::recordings) << "the stored value records nothing";
    object.setShaderFlag(1);
    EXPECT_GT(FlaggedObject::recordings, first);
    // The callback read 1, so the new flag is stored before the states are recorded.
    EXPECT_EQ(1, FlaggedObject::seen);
    const int second = FlaggedObject::recordings;
    object.setShaderFlag(1);
    EXPECT_EQ(second, FlaggedObject::recordings);
    // The tile is declared after the object and is destroyed first, so the object is emptied while
    // the tile still exists.
    object.clear();
}

} // namespace

TEST_F(SurfaceDevice, TheThemesLightDirectionPointsTheSceneLight)
{
    const vec3d kept = view->light.direction;
    Workspace room;
    // In degrees: sin 90 * cos 30 = 0.866, cos 90 * cos 30 = 0 and -sin 30 = -0.5, the direction
    // expected for mode 3.
    const uint16_t angles[2] = {90, 30};
    const struct
    {
        // The rows run in order on one light: the last two expect the direction left by the row
        // with angles and would fail if moved ahead of it.
        int mode;
        const uint16_t* angles;
        vec3d expected;
    } cases[] = {
        {0, nullptr, vec3d(-0.7f, -0.5f, -1.0f)},
        {1, nullptr, vec3d(-0.2f, -0.2f, -1.0f)},
        {2, nullptr, vec3d(-0.4f, 0.4f, -1.0f)},
        // sin a cos b, cos a cos b, -sin b
        {3, angles, vec3d(0.8660254f, 0.0f, -0.5f)},
        // Without angles, or another mode: the direction stays.
        {3, nullptr, vec3d(0.8660254f, 0.0f, -0.5f)},
        {5, nullptr, vec3d(0.8660254f, 0.0f, -0.5f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        room.setLightDirection(c.mode, c.angles, 1);
        // The scene's light is stored with length 1, so the table's values are normalized before
        // comparing: (-0.7, -0.5, -1) has length 1.319 and becomes about (-0.53, -0.38, -0.76).
        vec3d expected = c.expected;
        expected.normalize();
        EXPECT_NEAR(expected.x, view->light.direction.x, 1e-5f);
        EXPECT_NEAR(expected.y, view->light.direction.y, 1e-5f);
        EXPECT_NEAR(expected.z, view->light.direction.z, 1e-5f);
    }
    // The light belongs to the shared view and not to this test's room.
    view->light.direction = kept;
}
