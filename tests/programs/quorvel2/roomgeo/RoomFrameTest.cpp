// The room drawn on the real device: vertices, design surfaces, the floor mirror, a light's
// patch on the floor, the flares' occlusion, the sun on the device and the camera's easing.
#include "engine/core/SplitBitmap.h"
#include "RenderViewFixture.h"

#include "rooms/RoomCamera.h"
#include "rooms/RoomLensFlare.h"
#include "rooms/RoomMesh.h"
#include "rooms/RoomSun.h"

#include "core/FileArray.h"
#include "core/Resolution.h"
#include "core/String.h"
#include "core/Timer.h"
#include "render/TextureProjLight.h"
#include "scene/SpriteManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <vector>

namespace {

const vec3d kCentre(0.0f, 0.0f, 3.1f);

// Design images as memory files.
struct DesignImages
{
    std::vector<std::vector<uint8_t>> bytes;
    std::vector<FileArray*> files;

    FileArray* add(const std::vector<uint8_t>& image)
    {
        bytes.push_back(image);
        files.push_back(new FileArray(bytes.back().data(), uint32_t(bytes.back().size()), false));
        return files.back();
    }
    ~DesignImages()
    {
        for (FileArray* f : files)
            delete f;
    }
};

bool closeTo(uint32_t pixel, uint32_t expected, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = int((pixel >> shift) & 0xFF), b = int((expected >> shift) & 0xFF);
        if (a - b > tolerance || b - a > tolerance)
            return false;
    }
    return true;
}

class RoomFrame : public RenderViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        if (IsSkipped())
            return;
        mesh.create(view, kCentre, 1.0f);
        mesh.recordStateBlock();
    }

    // One frame of the room from the origin looking along +z at the floor; the room is lit by
    // the given ambient light alone.
    void drawRoom(bool mirror, int strength, uint32_t ambient = 0xFFFFFFFFu)
    {
        lookAlongZ(view);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        device->SetRenderState(D3DRS_LIGHTING, TRUE);
        device->SetRenderState(D3DRS_AMBIENT, ambient);
        device->LightEnable(0, FALSE);
        mesh.render(view, mirror, strength);
        if (afterRoom)
            afterRoom();
        device->EndScene();
    }
    uint32_t pixelAt(float fx, float fy)
    {
        const D3DPRESENT_PARAMETERS& p = view->presentParameters();
        return capturedPixel(view, int(fx * float(p.BackBufferWidth)), int(fy * float(p.BackBufferHeight)));
    }

    // A design whose floor is plain blue and whose other surfaces have no image.
    void applyBlueFloor(DesignImages& images)
    {
        Room::Mesh::DesignSurfaces design;
        design.formatVersion = 12;
        design.images[4] = images.add(splitBitmap(0x0000FFu, 0x0000FFu));
        mesh.applyDesign(design);
    }
    // The pixel showing the floor point (x, y).
    uint32_t floorPixel(float x, float y)
    {
        vec3d p(x, y, 8.1f);
        p.project(view->camera.viewProjection);
        return pixelAt(p.x, p.y);
    }

    Room::Mesh mesh{nullptr};
    std::function<void()> afterRoom;
};

} // namespace

TEST_F(RoomFrame, AspectZeroTakesTheViewsOwnAndTheVerticesTakeTheWallsX)
{
    Room::Mesh own(nullptr);
    own.create(view, kCentre, 0.0f);
    const D3DPRESENT_PARAMETERS& p = view->presentParameters();
    const float aspect = float(p.BackBufferWidth) / float(p.BackBufferHeight);
    EXPECT_NEAR(10.0f * aspect, own.getBoundingBox().getSizeX(), 1e-4f);

    own.setAspect(1.6f);
    IDirect3DVertexBuffer9* buffer = own.getVertexBuffer();
    ASSERT_NE(nullptr, buffer);
    void* data = nullptr;
    ASSERT_TRUE(SUCCEEDED(buffer->Lock(0, 0, &data, D3DLOCK_READONLY)));
    const Room::Mesh::Vertex* vertices = static_cast<const Room::Mesh::Vertex*>(data);
    const int atLeft[] = {0, 2, 4, 5, 6, 7, 12, 14, 17, 19, 21, 23};
    for (int i = 0; i < 24; ++i) {
        const bool left = std::find(std::begin(atLeft), std::end(atLeft), i) != std::end(atLeft);
        EXPECT_FLOAT_EQ(left ? -8.0f : 8.0f, vertices[i].position.x) << i;
        EXPECT_TRUE(vertices[i].diffuse == Color::ColorARGB(255, 40, 40, 40)) << i;
    }
    // The floor's quad: facing up into the room at the floor's z.
    EXPECT_FLOAT_EQ(8.1f, vertices[0].position.z);
    EXPECT_FLOAT_EQ(-1.0f, vertices[0].normal.z);
    buffer->Unlock();
}

TEST_F(RoomFrame, FloorImageRepeatsAndDesignsLoadAsDxt1)
{
    DesignImages images;
    Room::Mesh::DesignSurfaces design;
    design.mode = -1;
    design.formatVersion = 12;
    design.images[4] = images.add(splitBitmap(0xFF0000u, 0x0000FFu));
    design.images[1] = images.add(splitBitmap(0x00FF00u, 0x00FF00u));
    mesh.applyDesign(design);
    ASSERT_FALSE(mesh.getSurfaceTexture(4).isEmpty());
    EXPECT_EQ(D3DFMT_DXT1, mesh.getSurfaceTexture(4).getLevelDesc(0).Format);
    // With the other walls and the ceiling empty they share the left wall's image.
    EXPECT_EQ(mesh.getSurfaceTexture(1).getD3DTexture(), mesh.getSurfaceTexture(0).getD3DTexture());
    EXPECT_EQ(mesh.getSurfaceTexture(1).getD3DTexture(), mesh.getSurfaceTexture(5).getD3DTexture());

    // Stretched once: u runs along +x, red up to x = 0.
    drawRoom(false, 0);
    EXPECT_TRUE(closeTo(floorPixel(-2.5f, 0.0f), 0xFF0000u, 8)) << std::hex << floorPixel(-2.5f, 0.0f);
    EXPECT_TRUE(closeTo(floorPixel(2.5f, 0.0f), 0x0000FFu, 8)) << std::hex << floorPixel(2.5f, 0.0f);

    // Three times: the stripes are a third as wide.
    design.repeat[4] = 3;
    mesh.applyDesign(design);
    EXPECT_FLOAT_EQ(3.0f, mesh.getSurface(4).textureMatrix.m22);
    drawRoom(false, 0);
    const float centres[4] = {-4.17f, -2.5f, -0.83f, 0.83f};
    const uint32_t colours[4] = {0xFF0000u, 0x0000FFu, 0xFF0000u, 0x0000FFu};
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(closeTo(floorPixel(centres[i], 0.0f), colours[i], 8))
            << centres[i] << " " << std::hex << floorPixel(centres[i], 0.0f);

    // Render state 181 set to "SSAA" changes nothing on this device.
    EXPECT_EQ(D3D_OK, device->SetRenderState(D3DRENDERSTATETYPE(181), MAKEFOURCC('S', 'S', 'A', 'A')));
    drawRoom(false, 0);
    device->SetRenderState(D3DRENDERSTATETYPE(181), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(closeTo(floorPixel(centres[i], 0.0f), colours[i], 8)) << centres[i];

    // An image the loader refuses leaves its surface untextured.
    std::vector<uint8_t> broken = splitBitmap(0xFF0000u, 0x0000FFu);
    broken.resize(20);
    design.images[4] = images.add(broken);
    mesh.applyDesign(design);
    EXPECT_TRUE(mesh.getSurfaceTexture(4).isEmpty());

    // A design without images leaves every surface untextured with repeat 1.
    mesh.applyDesign(Room::Mesh::DesignSurfaces());
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(mesh.getSurfaceTexture(i).isEmpty()) << i;
        EXPECT_EQ(1, mesh.getSurface(i).repeat) << i;
    }
}

TEST_F(RoomFrame, PresetModeRecoloursTheFirstImageForEverySurface)
{
    DesignImages images;
    Room::Mesh::DesignSurfaces design;
    design.mode = 3;
    design.images[0] = images.add(splitBitmap(0x000000u, 0xFFFFFFu));
    design.images[4] = images.add(splitBitmap(0x00FF00u, 0x00FF00u));
    design.colourA = Color::ColorARGB(255, 200, 0, 0);
    design.colourB = Color::ColorARGB(255, 0, 0, 160);
    mesh.applyDesign(design);
    EXPECT_EQ(D3DFMT_A8R8G8B8, mesh.getSurfaceTexture(0).getLevelDesc(0).Format);
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(mesh.getSurfaceTexture(0).getD3DTexture(), mesh.getSurfaceTexture(i).getD3DTexture()) << i;

    // Black takes colour A, white colour B.
    drawRoom(false, 0);
    EXPECT_TRUE(closeTo(floorPixel(-2.5f, 0.0f), 0xC80000u, 3)) << std::hex << floorPixel(-2.5f, 0.0f);
    EXPECT_TRUE(closeTo(floorPixel(2.5f, 0.0f), 0x0000A0u, 3)) << std::hex << floorPixel(2.5f, 0.0f);
}

TEST_F(RoomFrame, FloorMirrorShowsTheReflectionUnderTheFloorsImageByStrength)
{
    DesignImages images;
    applyBlueFloor(images);

    // A red sprite above the floor, seen only in the reflection.
    SpriteManager::createQuad();
    SpriteManager::Sprite sprite(nullptr, view, String());
    sprite.texture.create(String(L"RoomMirrorWhite"), 4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    sprite.texture.fill(Color::ColorARGB(255, 255, 255, 255), 0, true);
    SpriteManager::Rendersettings& settings = *static_cast<SpriteManager::Rendersettings*>(sprite.ownShader);
    settings.textureFactor = Color::ColorARGB(255, 255, 0, 0);
    settings.twoSided = 1;
    settings.fog = 0;
    sprite.frame.m11 = sprite.frame.m22 = 4.0f;
    sprite.frame.m43 = 6.0f;

    struct Case
    {
        bool mirror;
        int strength;
        uint32_t centre;
    };
    // Strength 30: the floor at alpha 178 over the reflection.
    // The mirror's mask needs a stencil buffer.
    EXPECT_EQ(D3DFMT_D24S8, view->presentParameters().AutoDepthStencilFormat);
    const Case cases[] = {{false, 50, 0x0000FFu}, {true, 0, 0x0000FFu}, {true, 100, 0xFF0000u},
                          {true, 30, (77u << 16) | 178u}};
    for (const Case& c : cases) {
        drawRoom(c.mirror, c.strength);
        const uint32_t centre = pixelAt(0.5f, 0.5f);
        EXPECT_TRUE(closeTo(centre, c.centre, 3)) << c.strength << " " << std::hex << centre;
        // Beside the reflected sprite the floor is the floor.
        EXPECT_TRUE(closeTo(floorPixel(-4.0f, 0.0f), 0x0000FFu, 3)) << c.strength;
    }
}

TEST_F(RoomFrame, SpotLightLightsItsPatchOnTheFloorUnlessHidden)
{
    DesignImages images;
    applyBlueFloor(images);

    LightProj light(TextureProj::kindSpot, -1, 0.0f);
    light.shadowMap.setEnabled(false);
    light.texture.create(String(L"RoomSpotWhite"), 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    light.texture.fill(Color::ColorARGB(255, 255, 255, 255), 0, true);
    light.coneAngle = 40.0f;
    light.intensity = 0.5f;
    light.colour = Color::ColorARGB(255, 255, 255, 255);
    light.local.setDirection(vec3d(0.0f, 0.0f, 1.0f));
    light.local.m41 = 0.0f;
    light.local.m42 = 0.0f;
    light.local.m43 = 3.1f;
    light.updateFrustum();
    mesh.addTexProj(&light);

    afterRoom = [&]() { mesh.renderTexProjs(view, view->camera.view); };
    drawRoom(false, 0, 0xFF303030u);
    const uint32_t lit = floorPixel(0.0f, 0.0f), dark = floorPixel(-4.0f, 0.0f);
    EXPECT_GT(int(lit & 0xFF), int(dark & 0xFF) + 60) << std::hex << lit << " " << dark;
    EXPECT_TRUE(closeTo(dark, 0x000030u, 3)) << std::hex << dark;

    light.disabled = 1;
    drawRoom(false, 0, 0xFF303030u);
    EXPECT_TRUE(closeTo(pixelAt(0.5f, 0.5f), 0x000030u, 3)) << std::hex << pixelAt(0.5f, 0.5f);
    mesh.removeTexProj(&light);
}

TEST_F(RoomFrame, PointLightLightsTheFloorWithinItsRange)
{
    DesignImages images;
    applyBlueFloor(images);
    LightProj light(TextureProj::kindPoint, -1, 0.0f);
    light.shadowMap.setEnabled(false);
    light.texture.create(String(L"RoomPointWhite"), 8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    light.texture.fill(Color::ColorARGB(255, 255, 255, 255), 0, true);
    light.intensity = 0.8f;
    light.colour = Color::ColorARGB(255, 255, 255, 255);
    light.setRange(4.0f);
    light.local.m43 = 6.1f;
    light.updateFrustum();
    mesh.addTexProj(&light);

    afterRoom = [&]() { mesh.renderTexProjs(view, view->camera.view); };
    drawRoom(false, 0, 0xFF303030u);
    const uint32_t lit = floorPixel(0.0f, 0.0f), beyond = floorPixel(-4.5f, 0.0f);
    EXPECT_GT(int(lit & 0xFF), 0x30 + 60) << std::hex << lit;
    EXPECT_TRUE(closeTo(beyond, 0x000030u, 3)) << std::hex << beyond;
    mesh.removeTexProj(&light);
}

namespace {

// Frames of the flares: the visibility test's answer comes at most a ring of tests late.
void flareFrames(Room::LensFlare& flares)
{
    for (int i = 0; i <= D3D::PickReadBack::kRingSize; ++i)
        flares.update();
}

} // namespace

TEST_F(RoomFrame, FlareHidesWhileItsLightIsCoveredOrOff)
{
    Room::LensFlare flares;
    flares.joinScene(view);
    ASSERT_FALSE(flares.getFlareTexture().isEmpty());
    LightProj light(TextureProj::kindPoint, -1, 0.0f);
    light.local.m43 = 10.0f;
    flares.addTexProj(&light);
    ASSERT_EQ(1, flares.flareCount());

    lookAlongZ(view);
    flareFrames(flares);
    const Room::LensFlare::LightProjInfo& info = *flares.getFlare(0);
    EXPECT_EQ(0, info.flare.hidden);
    // Sized by the distance, facing the viewer, drawn at the light.
    EXPECT_NEAR(std::sqrt(10.0f) * 1.28f, info.flare.frame.getRow(3).length(), 1e-3f);
    EXPECT_NEAR(10.0f, info.flare.frame.m43, 1e-4f);

    recorder.onPickPass = [&]() {
        device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        drawQuad(-5.0f, -5.0f, 5.0f, 5.0f, 5.0f, 0xFF808080u);
    };
    flareFrames(flares);
    EXPECT_EQ(1, info.flare.hidden);

    // Uncovered, it shows again.
    recorder.onPickPass = nullptr;
    flareFrames(flares);
    EXPECT_EQ(0, info.flare.hidden);

    light.disabled = 1;
    flares.update();
    EXPECT_EQ(1, info.flare.hidden);
}

TEST_F(RoomFrame, FlaresOutliveTheirViewWithoutItDeletingTheirSprites)
{
    LightProj light(TextureProj::kindPoint, -1, 0.0f);
    D3D::Device::SwapChain* other = new D3D::Device::SwapChain(D3D::Device::SwapChain::featureSprites, nullptr, nullptr, nullptr);
    {
        Room::LensFlare::LightProjInfo info(other, &light, StructTexture(), StructTexture());
        EXPECT_EQ(2, *other->sprites->getCountRef());
        // The view goes first: its list drops both sprites without deleting them.
        delete other;
        other = nullptr;
        EXPECT_EQ(nullptr, info.flare.listNode);
        EXPECT_EQ(nullptr, info.glow.listNode);
    }
    // And the other way round: the record goes first and leaves the view's list.
    other = new D3D::Device::SwapChain(D3D::Device::SwapChain::featureSprites, nullptr, nullptr, nullptr);
    SpriteManager::Sprite* own = new SpriteManager::Sprite(nullptr, other, String());
    {
        Room::LensFlare::LightProjInfo info(other, &light, StructTexture(), StructTexture());
        EXPECT_EQ(3, *other->sprites->getCountRef());
    }
    ASSERT_EQ(1, *other->sprites->getCountRef());
    EXPECT_EQ(own, other->sprites->getHead()->element);
    // The list still deletes the sprites it holds alone.
    delete other;
}

TEST_F(RoomFrame, FlareAddsItsTintedPictureAndGlowsOnlyWhenAsked)
{
    Room::LensFlare flares;
    flares.joinScene(view);
    LightProj light(TextureProj::kindPoint, -1, 0.0f);
    light.colour = Color::ColorARGB(255, 255, 128, 0);
    light.local.m43 = 10.0f;
    flares.addTexProj(&light);
    SpriteManager::createQuad();
    auto drawSprites = [&]() {
        lookAlongZ(view);
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        device->BeginScene();
        SpriteManager::renderList(view->sprites);
        device->EndScene();
        vec3d aside(1.2f, 0.0f, 10.0f);
        aside.project(view->camera.viewProjection);
        return pixelAt(aside.x, aside.y);
    };
    flareFrames(flares);
    const uint32_t flare = drawSprites();
    // Away from its saturated middle the flare is orange: red over green, no blue.
    EXPECT_GT(int((flare >> 16) & 0xFF), 100) << std::hex << flare;
    EXPECT_GT(int((flare >> 16) & 0xFF), int((flare >> 8) & 0xFF)) << std::hex << flare;
    EXPECT_EQ(0, int(flare & 0xFF)) << std::hex << flare;

    // The mirror pass hides the flare; the glow shows only between showGlows and hideGlows.
    flares.hideFlaresForMirror();
    EXPECT_EQ(0u, drawSprites());
    flares.showGlows();
    EXPECT_NE(0u, drawSprites());
    flares.hideGlows();
    EXPECT_EQ(0u, drawSprites());
    flares.restoreFlaresAfterMirror();
    EXPECT_EQ(flare, drawSprites());
}

TEST_F(RoomFrame, SunGoesToTheDevicesFirstLight)
{
    Room::Sun sun;
    sun.setLight(view);
    ASSERT_TRUE(sun.update());
    D3DLIGHT9 light;
    ASSERT_TRUE(SUCCEEDED(device->GetLight(0, &light)));
    EXPECT_NEAR(0.04f, light.Diffuse.r, 1e-5f);
    EXPECT_NEAR(0.02f, light.Ambient.g, 1e-5f);
    EXPECT_EQ(D3DLIGHT_DIRECTIONAL, light.Type);
}

TEST_F(RoomFrame, CameraEasesToANewPresetAndArrives)
{
    Room::Camera camera(nullptr, &mesh);
    camera.setSwapChain(view);
    camera.reset();
    EXPECT_FLOAT_EQ(0.015f, view->camera.nearPlane);
    EXPECT_FLOAT_EQ(50.0f, view->camera.viewDistance);
    vec3d start = camera.getMatrix().getRow(4);
    EXPECT_NEAR(start.z, view->camera.position.z, 1e-4f);
    // Set up where it looks: nothing to ease towards, so the window may rest at once.
    camera.frameUpdate();
    EXPECT_TRUE(camera.hasArrived());
    EXPECT_EQ(start.x, view->camera.position.x);

    camera.setPreset(2);
    const vec3d goal = camera.getMatrix().getRow(4);
    int frames = 0;
    do {
        camera.frameUpdate();
    } while (!camera.hasArrived() && ++frames < 1000);
    EXPECT_LT(frames, 1000);
    EXPECT_GT(frames, 10);
    EXPECT_NEAR(goal.x, view->camera.position.x, 1e-3f);
    EXPECT_NEAR(goal.y, view->camera.position.y, 1e-3f);
    EXPECT_NEAR(goal.z, view->camera.position.z, 1e-3f);
}
