// The sky of a render view: the dome's sun angles, recolour rate, colour model and patch
// recolouring; the sky object's states and camera; the sky box, stars and cloud layers.
#include "SkyViewFixture.h"

#include "core/Timer.h"
#include "nature/Sky.h"
#include "render/FrameStatistics.h"
#include "render/SwapChain.h"
#include "render/ViewSun.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const float kPi = 3.14159265f;

vec3d fromAngles(float elevationDegrees, float azimuthDegrees)
{
    const float e = elevationDegrees * kPi / 180.0f;
    const float a = azimuthDegrees * kPi / 180.0f;
    return vec3d(std::cos(e) * std::cos(a), std::sin(e), std::cos(e) * std::sin(a));
}

int red(uint32_t c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}
int green(uint32_t c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
int blue(uint32_t c)
{
    return static_cast<int>(c & 0xFF);
}

} // namespace

TEST(AnimatedSkyAngles, FollowTheSunDirection)
{
    struct Case {
        const char* name;
        vec3d sun;
        float azimuth, elevation, brightness, dusk;
    };
    const Case cases[] = {
        {"zenith", vec3d(0.0f, 1.0f, 0.0f), 0.5f, 1.0f, 1.0f, 0.2f},
        {"horizon east", vec3d(1.0f, 0.0f, 0.0f), 0.25f, 0.0f, 0.51f, 1.0f},
        {"horizon north", vec3d(0.0f, 0.0f, 1.0f), 0.0f, 0.0f, 0.51f, 1.0f},
        {"horizon west", vec3d(-1.0f, 0.0f, 0.0f), 0.75f, 0.0f, 0.51f, 1.0f},
        {"horizon south", vec3d(0.0f, 0.0f, -1.0f), 0.5f, 0.0f, 0.51f, 1.0f},
        {"nadir", vec3d(0.0f, -1.0f, 0.0f), 0.5f, -1.0f, 0.0f, 0.0f},
        {"thirty degrees up", fromAngles(30.0f, 0.0f), 0.25f, 1.0f / 3.0f, 0.87666667f, 1.0f - 0.8f / 3.0f},
        {"thirty degrees down", fromAngles(-30.0f, 0.0f), 0.25f, -1.0f / 3.0f, 0.14333333f, 0.29629630f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vec3d sun = c.sun;
        AnimatedSky dome(&sun);
        dome.refreshElevation();
        EXPECT_NEAR(c.azimuth, dome.azimuth, 1e-5f);
        EXPECT_NEAR(c.elevation, dome.sunElevation, 1e-5f);
        EXPECT_NEAR(c.brightness, dome.brightness, 1e-5f);
        EXPECT_NEAR(c.dusk, dome.dusk, 1e-5f);
    }
}

TEST(AnimatedSkyRate, StaysZeroForAStillSunJumpsWithAMoveAndDecays)
{
    vec3d sun(0.0f, 1.0f, 0.0f);
    AnimatedSky dome(&sun);
    for (int i = 0; i < 10; ++i)
        dome.update();
    EXPECT_EQ(0.0f, dome.rate);
    EXPECT_EQ(10, dome.frameCounter);

    // A move of 0.005 radians: (0.005 * 130 + 0) / 2.
    sun = vec3d(std::sin(0.005f), std::cos(0.005f), 0.0f);
    dome.update();
    EXPECT_NEAR(0.325f, dome.rate, 2e-3f);
    const float raised = dome.rate;
    dome.update();
    EXPECT_NEAR(raised * 0.99f, dome.rate, 1e-6f);

    // A large jump is held at 1.
    sun = vec3d(1.0f, 0.0f, 0.0f);
    dome.update();
    EXPECT_EQ(1.0f, dome.rate);
}

TEST(AnimatedSkyColour, FollowsDayDuskAndNight)
{
    struct Case {
        const char* name;
        vec3d sun;
        vec3d direction;
        // Expected relations of the channels.
        bool blueSky;
        bool warm;
        bool dark;
    };
    const Case cases[] = {
        {"overhead at noon", fromAngles(30.0f, 0.0f), vec3d(0.0f, 1.0f, 0.0f), true, false, false},
        {"horizon at noon, away from the sun", fromAngles(60.0f, 0.0f), fromAngles(3.0f, 180.0f), true, false, false},
        {"horizon towards the sun at sunset", fromAngles(1.0f, 0.0f), fromAngles(3.0f, 20.0f), false, true, false},
        {"horizon away from the sun at sunset", fromAngles(1.0f, 0.0f), fromAngles(6.0f, 180.0f), true, false, false},
        {"overhead at night", fromAngles(-60.0f, 0.0f), vec3d(0.0f, 1.0f, 0.0f), false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vec3d sun = c.sun;
        AnimatedSky dome(&sun);
        dome.refreshElevation();
        ColorValue colour = dome.colourOf(c.direction);
        EXPECT_EQ(0.0f, colour.a);
        if (c.blueSky) {
            EXPECT_GT(colour.b, colour.g);
            EXPECT_GT(colour.g, colour.r);
        }
        if (c.warm) {
            EXPECT_GT(colour.r, colour.g);
            EXPECT_GT(colour.g, colour.b);
            EXPECT_GT(colour.r - colour.b, 0.2f);
        }
        if (c.dark) {
            EXPECT_LT(colour.r, 0.05f);
            EXPECT_LT(colour.g, 0.05f);
            EXPECT_LT(colour.b, 0.05f);
        }
    }
}

namespace {

class RecordingReceiver : public AnimatedSky::LightReceiver
{
public:
    void setSunLight(const ColorValue& colour) override { sun = colour; }
    void setHorizon(const ColorValue& colour) override { horizon = colour; }
    ColorValue sun, horizon;
};

} // namespace

TEST(AnimatedSkyReceiver, SunLightTurnsOrangeAroundTheHorizonAndTheHorizonFollowsTheView)
{
    D3D::Device::SwapChain viewer(0, nullptr, nullptr, nullptr);
    D3D::Device::SwapChain* saved = D3D::Device::currentView;
    D3D::Device::currentView = &viewer;
    struct Case {
        float elevation;
        float red, green, blue;
    };
    // k = 0.65 sin((0.15 - e) x 3.33 pi): white outside +-0.15, 0.35 + 0.65 C1 at the horizon.
    const Case cases[] = {
        {30.0f, 1.0f, 1.0f, 1.0f},
        {0.0f, 0.35f + 0.65f * 209.0f / 255.0f, 0.35f + 0.65f * 121.0f / 255.0f, 0.35f + 0.65f * 38.0f / 255.0f},
        {-30.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elevation);
        vec3d sun = fromAngles(c.elevation, 90.0f);
        AnimatedSky dome(&sun);
        RecordingReceiver receiver;
        dome.lightReceiver = &receiver;
        dome.update();
        EXPECT_NEAR(c.red, receiver.sun.r, 1e-5f);
        EXPECT_NEAR(c.green, receiver.sun.g, 1e-5f);
        EXPECT_NEAR(c.blue, receiver.sun.b, 1e-5f);
    }

    // At sunset in the north, the horizon ahead glows; turned south it is blue.
    vec3d sun = fromAngles(1.0f, 90.0f);
    AnimatedSky dome(&sun);
    RecordingReceiver receiver;
    dome.lightReceiver = &receiver;
    vec3d north(0.0f, 0.0f, 1.0f), south(0.0f, 0.0f, -1.0f);
    viewer.camera.setOrientation(&north, vec3d(0.0f, 1.0f, 0.0f));
    viewer.camera.update();
    dome.update();
    EXPECT_GT(receiver.horizon.r, receiver.horizon.b);
    viewer.camera.setOrientation(&south, vec3d(0.0f, 1.0f, 0.0f));
    viewer.camera.update();
    dome.update();
    EXPECT_GT(receiver.horizon.b, receiver.horizon.r);
    D3D::Device::currentView = saved;
}

TEST(SkyObject, FollowsTheCurrentViewsCameraWithoutTurning)
{
    D3D::Device::SwapChain owner(0x10, nullptr, nullptr, nullptr);
    D3D::Device::SwapChain other(0, nullptr, nullptr, nullptr);
    D3D::Device::SwapChain* saved = D3D::Device::currentView;
    owner.camera.position = vec3d(1.0f, 2.0f, 3.0f);
    other.camera.position = vec3d(-40.0f, 5.0f, 900.0f);
    owner.sky->world.setRotationY(30.0f);

    D3D::Device::currentView = &other;
    owner.sky->update();
    EXPECT_EQ(-40.0f, owner.sky->world.m41);
    EXPECT_EQ(5.0f, owner.sky->world.m42);
    EXPECT_EQ(900.0f, owner.sky->world.m43);
    EXPECT_EQ(1.0f, owner.sky->world.m11);
    EXPECT_EQ(0.0f, owner.sky->world.m13);
    EXPECT_EQ(&owner.sky->world, owner.sky->matrixPointer);

    D3D::Device::currentView = &owner;
    owner.sky->update();
    EXPECT_EQ(1.0f, owner.sky->world.m41);
    EXPECT_EQ(3.0f, owner.sky->world.m43);
    D3D::Device::currentView = saved;
}

class SkyViewTest : public SkyViewFixture
{
protected:
    void SetUp() override
    {
        RenderViewFixture::SetUp();
        if (IsSkipped())
            return;
        if (!view->sky || !view->skyTextures || !view->animatedSky || !view->stars || !view->cloudLayers)
            GTEST_SKIP() << "the view has no sky parts";
        savedLight = view->light.direction;
        resetDome();
        SkyCloudLayer::resetCamera();
        D3D::releaseInterface(&view->skyTextures->vertexBuffer);
        D3D::releaseInterface(&view->stars->vertexBuffer);
        view->cloudLayers->deleteAll();
        view->camera.fogEnabled = 0;
        Timer::frameFactor = 1.0f;
    }

    void TearDown() override
    {
        if (view && view->animatedSky) {
            view->light.direction = savedLight;
            resetDome();
            D3D::releaseInterface(&view->skyTextures->vertexBuffer);
            D3D::releaseInterface(&view->stars->vertexBuffer);
            view->cloudLayers->deleteAll();
            view->sky->matrixPointer = &view->sky->world;
            view->camera.fogEnabled = 0;
        }
        RenderViewFixture::TearDown();
    }

    void resetDome()
    {
        delete view->animatedSky;
        view->animatedSky = new AnimatedSky(&view->light.direction);
    }

    // One frame of the sky alone: its update and its render inside a scene.
    void skyFrame()
    {
        view->sky->update();
        device->BeginScene();
        view->sky->render();
        device->EndScene();
    }

    // The dome's vertex colours.
    std::vector<DWORD> domeColours()
    {
        std::vector<DWORD> colours;
        AnimatedSky* dome = view->animatedSky;
        void* locked = nullptr;
        D3DVERTEXBUFFER_DESC desc;
        if (FAILED(dome->vertexBuffer->GetDesc(&desc)) || FAILED(dome->vertexBuffer->Lock(0, 0, &locked, 0)))
            return colours;
        const AnimatedSky::Vertex* vertices = static_cast<const AnimatedSky::Vertex*>(locked);
        for (UINT i = 0; i < desc.Size / sizeof(AnimatedSky::Vertex); ++i)
            colours.push_back(vertices[i].colour);
        dome->vertexBuffer->Unlock();
        return colours;
    }

    void clearDomeColours()
    {
        void* locked = nullptr;
        D3DVERTEXBUFFER_DESC desc;
        AnimatedSky* dome = view->animatedSky;
        if (FAILED(dome->vertexBuffer->GetDesc(&desc)) || FAILED(dome->vertexBuffer->Lock(0, 0, &locked, 0)))
            return;
        AnimatedSky::Vertex* vertices = static_cast<AnimatedSky::Vertex*>(locked);
        for (UINT i = 0; i < desc.Size / sizeof(AnimatedSky::Vertex); ++i)
            vertices[i].colour = 0;
        dome->vertexBuffer->Unlock();
    }

    vec3d savedLight;
};

// Records the states the sky leaves on while the sun disc draws.
class StateRecordingDisc : public ViewSun::Object
{
public:
    void draw() override
    {
        IDirect3DDevice9* d3d = D3D::Device::device;
        DWORD value = 0;
        d3d->GetRenderState(D3DRS_ZENABLE, &value);
        zEnable.push_back(value);
        d3d->GetRenderState(D3DRS_ZWRITEENABLE, &value);
        zWrite.push_back(value);
        d3d->GetRenderState(D3DRS_FOGENABLE, &value);
        fog.push_back(value);
    }
    std::vector<DWORD> zEnable, zWrite, fog;
};

TEST_F(SkyViewTest, SkyWithoutPartsSwitchesDepthAndFogOffAndBackEveryFrame)
{
    ASSERT_NE(nullptr, view->sun);
    StateRecordingDisc* disc = new StateRecordingDisc();
    view->sun->disc = disc;
    view->camera.fogEnabled = 1;
    for (int frame = 0; frame < 2; ++frame) {
        device->SetRenderState(D3DRS_ZENABLE, TRUE);
        device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
        device->SetRenderState(D3DRS_FOGENABLE, TRUE);
        skyFrame();
        DWORD z = 0, write = 0, fog = 0;
        device->GetRenderState(D3DRS_ZENABLE, &z);
        device->GetRenderState(D3DRS_ZWRITEENABLE, &write);
        device->GetRenderState(D3DRS_FOGENABLE, &fog);
        EXPECT_EQ(static_cast<DWORD>(TRUE), z);
        EXPECT_EQ(static_cast<DWORD>(TRUE), write);
        EXPECT_EQ(static_cast<DWORD>(TRUE), fog);
    }
    EXPECT_EQ((std::vector<DWORD>{FALSE, FALSE}), disc->zEnable);
    EXPECT_EQ((std::vector<DWORD>{FALSE, FALSE}), disc->zWrite);
    EXPECT_EQ((std::vector<DWORD>{FALSE, FALSE}), disc->fog);
    view->sun->disc = nullptr;
    delete disc;
}

TEST_F(SkyViewTest, SkyDrawsWithTheMatrixItsPointerNames)
{
    ViewSun* sun = view->sun;
    view->sun = nullptr;
    matrix3d mirrored;
    mirrored.setRotationX(180.0f);
    mirrored.m42 = -25.0f;
    view->sky->matrixPointer = &mirrored;
    device->BeginScene();
    view->sky->render();
    device->EndScene();
    D3DMATRIX world;
    device->GetTransform(D3DTS_WORLD, &world);
    EXPECT_EQ(0, memcmp(&world, &mirrored, sizeof(world)));
    view->sun = sun;
}

TEST_F(SkyViewTest, SkyBoxFacesShowInTheirDirections)
{
    const uint32_t colours[5] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu};
    ASSERT_TRUE(loadSkyBox(*view->skyTextures, 10.0f, colours));
    struct Case {
        vec3d direction;
        uint32_t colour;
    };
    const Case cases[] = {
        {vec3d(0.0f, 0.0f, 1.0f), 0xFF0000u}, {vec3d(1.0f, 0.0f, 0.0f), 0x00FF00u},
        {vec3d(0.0f, 0.0f, -1.0f), 0x0000FFu}, {vec3d(-1.0f, 0.0f, 0.0f), 0xFFFF00u},
        {vec3d(0.0f, 1.0f, 0.0f), 0x00FFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.direction.x << ", " << c.direction.y << ", " << c.direction.z);
        // Far from the origin: the box travels with the camera.
        look(vec3d(500.0f, 20.0f, -300.0f), c.direction);
        EXPECT_EQ(c.colour, frameAndPixel(0.5f, 0.5f));
        EXPECT_EQ(10, D3D::FrameStatistics::triangles);
    }
}

TEST_F(SkyViewTest, SkyBoxWithoutItsBufferDrawsNothing)
{
    const uint32_t colours[5] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu};
    ASSERT_TRUE(loadSkyBox(*view->skyTextures, 10.0f, colours));
    D3D::releaseInterface(&view->skyTextures->vertexBuffer);
    look(vec3d(0.0f, 0.0f, 0.0f), vec3d(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(0x000000u, frameAndPixel(0.5f, 0.5f));
    EXPECT_EQ(0, D3D::FrameStatistics::triangles);
}

TEST_F(SkyViewTest, CapturedDomeShowsSkyHaloAndSunsetGlow)
{
    ASSERT_TRUE(loadDome(*view->animatedSky, 100.0f, 16, 16, 8));
    view->light.direction = fromAngles(30.0f, 0.0f);
    look(vec3d(0.0f, 0.0f, 0.0f), vec3d(0.0f, 1.0f, 0.0f));
    const uint32_t overhead = frameAndPixel(0.5f, 0.5f);
    SCOPED_TRACE(testing::Message() << std::hex << "overhead " << overhead);
    EXPECT_GT(blue(overhead), green(overhead));
    EXPECT_GT(green(overhead), red(overhead));

    look(vec3d(0.0f, 0.0f, 0.0f), fromAngles(30.0f, 0.0f));
    const uint32_t sun = frameAndPixel(0.5f, 0.5f);
    SCOPED_TRACE(testing::Message() << std::hex << "towards the sun " << sun);
    EXPECT_GT(red(sun), red(overhead) + 100);
    EXPECT_GT(green(sun), green(overhead) + 100);

    // The sun's jump recolours each patch from where its last pass stopped to its end; the next
    // frame covers the rest.
    view->light.direction = fromAngles(1.0f, 0.0f);
    look(vec3d(0.0f, 0.0f, 0.0f), fromAngles(3.0f, 20.0f));
    frameAndPixel(0.5f, 0.5f);
    const uint32_t sunset = frameAndPixel(0.5f, 0.5f);
    SCOPED_TRACE(testing::Message() << std::hex << "sunset " << sunset);
    EXPECT_GT(red(sunset), green(sunset));
    EXPECT_GT(green(sunset), blue(sunset));
    EXPECT_GT(red(sunset) - blue(sunset), 50);
}

TEST_F(SkyViewTest, PatchesAreRecolouredWholeOnlyWhenTheyComeIntoView)
{
    ASSERT_TRUE(loadDome(*view->animatedSky, 100.0f, 8, 4, 4));
    AnimatedSky* dome = view->animatedSky;
    view->light.direction = vec3d(0.0f, 1.0f, 0.0f);
    const unsigned count = dome->patches[0].vertexCount;
    auto patchZeroColoured = [&](const std::vector<DWORD>& colours) {
        unsigned coloured = 0;
        for (unsigned i = 0; i < count; ++i)
            coloured += colours[dome->patches[0].firstVertex + i] != 0 ? 1u : 0u;
        return coloured;
    };

    // Patch 0 spans azimuths 0 to 45 degrees.
    look(vec3d(0.0f, 0.0f, 0.0f), fromAngles(10.0f, 22.0f));
    skyFrame();
    EXPECT_EQ(count, patchZeroColoured(domeColours()));
    EXPECT_EQ(0.0f, dome->rate);

    // Seen again in the next frame with a still sun: nothing is recoloured.
    clearDomeColours();
    skyFrame();
    EXPECT_EQ(0u, patchZeroColoured(domeColours()));

    // Away for a frame (level, so that the patch's box lies behind the camera) and back:
    // coloured whole again.
    look(vec3d(0.0f, 0.0f, 0.0f), fromAngles(0.0f, 225.0f));
    skyFrame();
    EXPECT_EQ(0u, patchZeroColoured(domeColours()));
    look(vec3d(0.0f, 0.0f, 0.0f), fromAngles(10.0f, 22.0f));
    skyFrame();
    EXPECT_EQ(count, patchZeroColoured(domeColours()));
}

TEST_F(SkyViewTest, AMovingSunRecoloursPatchesProgressively)
{
    ASSERT_TRUE(loadDome(*view->animatedSky, 100.0f, 8, 4, 4));
    AnimatedSky* dome = view->animatedSky;
    view->light.direction = vec3d(0.0f, 1.0f, 0.0f);
    look(vec3d(0.0f, 0.0f, 0.0f), fromAngles(10.0f, 22.0f));
    skyFrame();
    clearDomeColours();

    // A small move: a fraction of the patch per frame, continuing where the last pass stopped.
    view->light.direction = vec3d(std::sin(0.002f), std::cos(0.002f), 0.0f);
    skyFrame();
    const float rate = dome->rate;
    ASSERT_GT(rate, 0.0f);
    ASSERT_LT(rate, 1.0f);
    const unsigned count = dome->patches[0].vertexCount;
    const unsigned first = static_cast<unsigned>(static_cast<float>(count) * rate);
    EXPECT_EQ(first, dome->patches[0].progress);
    std::vector<DWORD> colours = domeColours();
    for (unsigned i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(i < first, colours[dome->patches[0].firstVertex + i] != 0);
    }
}

TEST_F(SkyViewTest, StarsFadeInAsTheDomeDarkens)
{
    ASSERT_TRUE(loadStars(*view->stars, 40, 50.0f, 20.0f));
    struct Case {
        float brightness;
        int alpha;
        bool drawn;
    };
    const Case cases[] = {{0.0f, 255, true}, {0.25f, 127, true}, {0.49f, 5, true}, {0.5f, 0, false}, {0.9f, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        D3D::FrameStatistics::startFrame();
        device->BeginScene();
        view->stars->render(c.brightness);
        device->EndScene();
        EXPECT_EQ(c.alpha, view->stars->alpha);
        EXPECT_EQ(c.drawn ? 40 : 0, D3D::FrameStatistics::triangles);
    }

    // Through the sky: a sun below the horizon darkens the dome to 0.
    view->light.direction = fromAngles(-60.0f, 0.0f);
    skyFrame();
    EXPECT_EQ(255, view->stars->alpha);
}

TEST_F(SkyViewTest, CloudsScrollByWindAndCameraMovement)
{
    struct Case {
        const char* name;
        vec3d move;
        float windX, windZ, speed, scale;
        float du, dv;
    };
    const Case cases[] = {
        {"still camera, no wind", vec3d(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f},
        {"wind only", vec3d(0.0f, 0.0f, 0.0f), 1.0f, -0.5f, 0.5f, 2.0f, 0.25f, -0.125f},
        {"camera 1000 along x", vec3d(1000.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0.0f, 1.0f, 0.06f, 0.0f},
        {"camera move, scale 4, height ignored", vec3d(1000.0f, 500.0f, -2000.0f), 0.0f, 0.0f, 0.0f, 4.0f, 0.015f,
         -0.03f},
        {"wind and camera", vec3d(-1000.0f, 0.0f, 0.0f), 0.0f, 1.0f, 0.1f, 0.5f, -0.12f, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->cloudLayers->deleteAll();
        SkyCloudLayer::resetCamera();
        SkyCloudLayer* layer = loadCloudLayer(*view->cloudLayers, 50.0f, 30.0f);
        ASSERT_NE(nullptr, layer);
        layer->windX = c.windX;
        layer->windZ = c.windZ;
        layer->speed = c.speed;
        layer->scale = c.scale;
        look(vec3d(300.0f, 10.0f, 300.0f), vec3d(0.0f, 0.0f, 1.0f));
        SkyCloudLayer::updateAll(view, *view->cloudLayers);
        const float u0 = layer->textureMatrix.m41;
        const float v0 = layer->textureMatrix.m42;
        vec3d moved(300.0f + c.move.x, 10.0f + c.move.y, 300.0f + c.move.z);
        look(moved, vec3d(0.0f, 0.0f, 1.0f));
        SkyCloudLayer::updateAll(view, *view->cloudLayers);
        EXPECT_NEAR(c.du, layer->textureMatrix.m41 - u0, 1e-5f);
        EXPECT_NEAR(c.dv, layer->textureMatrix.m42 - v0, 1e-5f);
    }
}

TEST_F(SkyViewTest, CloudVerticesFaceTheSunAndKeepTheirAlpha)
{
    SkyCloudLayer* layer = loadCloudLayer(*view->cloudLayers, 50.0f, 30.0f);
    ASSERT_NE(nullptr, layer);
    struct Case {
        vec3d light;
        uint32_t rgb;
    };
    const Case cases[] = {
        {vec3d(0.28f, 0.7f, 0.96f), 0xA37FF9u},
        {vec3d(-0.96f, 2.0f, 0.28f), 0x057FA3u},
        {vec3d(0.0f, 1.0f, 0.0f), 0x7F7F7Fu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.rgb);
        void* locked = nullptr;
        ASSERT_EQ(D3D_OK, layer->vertexBuffer->Lock(0, 0, &locked, 0));
        uint8_t* bytes = static_cast<uint8_t*>(locked);
        const DWORD alphas[4] = {0xFF000000u, 0x40000000u, 0x00000000u, 0x80123456u};
        for (int i = 0; i < 4; ++i)
            memcpy(bytes + i * 24 + 12, &alphas[i], 4);
        layer->vertexBuffer->Unlock();

        view->light.direction = c.light;
        SkyCloudLayer::updateAll(view, *view->cloudLayers);

        ASSERT_EQ(D3D_OK, layer->vertexBuffer->Lock(0, 0, &locked, 0));
        bytes = static_cast<uint8_t*>(locked);
        for (int i = 0; i < 4; ++i) {
            DWORD colour;
            memcpy(&colour, bytes + i * 24 + 12, 4);
            EXPECT_EQ((alphas[i] & 0xFF000000u) | c.rgb, colour);
        }
        layer->vertexBuffer->Unlock();
    }
}

TEST(SkyCloudLayerTint, SunsetTintAndBrightness)
{
    struct TintCase {
        float elevation, cover;
        uint32_t rgb;
    };
    // m = 0.9^7 = 0.4783: below the horizon only the orange scaled by m, above it white fills in.
    const TintCase tints[] = {
        {-0.1f, 1.0f, 0x793B17u}, {0.1f, 1.0f, 0xFFC09Cu}, {-0.1f, 0.75f, 0x3C1D0Bu},
        {0.1f, 0.5f, 0x000000u},  {1.0f, 1.0f, 0xFFFFFFu}, {-1.0f, 1.0f, 0x000000u},
    };
    for (const TintCase& c : tints) {
        SCOPED_TRACE(testing::Message() << c.elevation << " cover " << c.cover);
        const DWORD tint = SkyCloudLayer::tintColour(c.elevation, c.cover);
        EXPECT_EQ(0u, tint >> 24);
        EXPECT_NEAR(static_cast<int>(c.rgb >> 16), static_cast<int>((tint >> 16) & 0xFF), 1);
        EXPECT_NEAR(static_cast<int>((c.rgb >> 8) & 0xFF), static_cast<int>((tint >> 8) & 0xFF), 1);
        EXPECT_NEAR(static_cast<int>(c.rgb & 0xFF), static_cast<int>(tint & 0xFF), 1);
    }

    struct GreyCase {
        float brightness, cover;
        int grey;
    };
    const GreyCase greys[] = {{1.0f, 1.0f, 235}, {1.0f, 0.5f, 108}, {0.0f, 1.0f, 11}, {1.0f, 0.0f, 0}};
    for (const GreyCase& c : greys) {
        SCOPED_TRACE(testing::Message() << c.brightness << " cover " << c.cover);
        EXPECT_EQ(c.grey, SkyCloudLayer::brightnessGrey(c.brightness, c.cover));
    }
}

TEST_F(SkyViewTest, CloudLayersDrawOnlyWithAMeshAndBelowFullFade)
{
    struct Case {
        const char* name;
        float fade0, fade1;
        bool withMesh;
        int triangles;
    };
    const Case cases[] = {
        {"visible", 0.0f, 0.5f, true, 2},
        {"first fade at 1", 1.0f, 0.0f, true, 0},
        {"second fade above 1", 0.0f, 1.5f, true, 0},
        {"no mesh", 0.0f, 0.0f, false, 0},
    };
    look(vec3d(0.0f, 0.0f, 0.0f), vec3d(0.0f, 1.0f, 0.0f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view->cloudLayers->deleteAll();
        SkyCloudLayer* layer = loadCloudLayer(*view->cloudLayers, 50.0f, 30.0f);
        ASSERT_NE(nullptr, layer);
        layer->fade[0] = c.fade0;
        layer->fade[1] = c.fade1;
        if (!c.withMesh)
            D3D::releaseInterface(&layer->vertexBuffer);
        D3D::FrameStatistics::startFrame();
        skyFrame();
        EXPECT_EQ(c.triangles, D3D::FrameStatistics::triangles);
        if (!c.triangles)
            continue;
        // A drawn layer writes its brightness into the four texels.
        const DWORD grey = static_cast<DWORD>(SkyCloudLayer::brightnessGrey(view->animatedSky->brightness, layer->cover));
        IDirect3DTexture9* texture = layer->brightnessTexture.getD3DTexture();
        D3DLOCKED_RECT rect;
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                EXPECT_EQ(0xFF000000u | grey * 0x010101u,
                          reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rect.pBits) + y * rect.Pitch)[x]);
        texture->UnlockRect(0);
    }
}
