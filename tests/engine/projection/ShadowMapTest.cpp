// Shadow maps: the shadow a flat map casts in a captured frame, the freeze after a still
// moment and what ends it, the cube maps' shared target, and the map around a device reset.
#include "ProjectionScene.h"

#include "core/String.h"
#include "render/RenderTexture.h"
#include "render/TextureData.h"

#include <gtest/gtest.h>

namespace {

// A caster covering the left half of a light at the origin looking along +z, at z = 5.
const FakeCasters::Quad kLeftHalf = {-50.0f, -50.0f, 0.0f, 50.0f, 5.0f};

} // namespace

class ShadowMapFrame : public ProjectionFrame
{
protected:
    // A frame of the wall under the light with its shadow map.
    void drawLitWall(LightProj& light)
    {
        // ShadowMap::render must have run in an earlier scene, since this one only reads the
        // finished map.
        ASSERT_EQ(D3D_OK, device->BeginScene());
        drawWall();
        drawWallUnder(light, &light.shadowMap);
        device->EndScene();
    }
    // Twelve pixels to either side of the centre stay inside the cone but fall on different sides
    // of the caster's edge at x = 0.
    uint32_t leftOfAim() { return pixel(width() / 2 - 12, height() / 2); }
    uint32_t rightOfAim() { return pixel(width() / 2 + 12, height() / 2); }
};

TEST_F(ShadowMapFrame, FlatMapDarkensTheShadowedHalfOfThePlane)
{
    LightProj light(TextureProj::kindSpot, 256, 0.0f);
    ASSERT_EQ(ShadowMap::layoutFlat, light.shadowMap.layout);
    ASSERT_NE(nullptr, light.shadowMap.boundTexture) << "no render texture for the map";
    // The projected texture is white throughout, so a difference between the two sides can come
    // only from the map.
    makeSplitTexture(light.texture, 0xFFFFFFFFu, 0xFFFFFFFFu);
    aimAlongZ(light, 20.0f);
    // The caster at z = 5 stands between the light at 0 and the wall at 10. Its edge at x = 0 lies
    // on the axis, so the shadow ends in the middle of the picture.
    casters.quads.push_back(kLeftHalf);
    ASSERT_EQ(D3D_OK, device->BeginScene());
    EXPECT_TRUE(light.shadowMap.render(view));
    device->EndScene();
    drawLitWall(light);
    // In the shadow the alpha is 0 and the wall keeps its grey 0x404040; on the lit side the white
    // texture replaces it.
    EXPECT_EQ(0x404040u, leftOfAim());
    EXPECT_EQ(0xFFFFFFu, rightOfAim());

    // Without casters the whole cone is lit.
    casters.quads.clear();
    light.changed = 1;
    ASSERT_EQ(D3D_OK, device->BeginScene());
    // The result is false because nothing cast a shadow. The white pixel on the left then shows
    // that the old shadow was wiped and not kept.
    EXPECT_FALSE(light.shadowMap.render(view));
    device->EndScene();
    drawLitWall(light);
    EXPECT_EQ(0xFFFFFFu, leftOfAim());
}

TEST_F(ShadowMapFrame, StillSceneFreezesAfterTheDelayAndStopsRendering)
{
    LightProj light(TextureProj::kindSpot, 256, 0.0f);
    makeSplitTexture(light.texture, 0xFFFFFFFFu, 0xFFFFFFFFu);
    aimAlongZ(light, 20.0f);
    casters.quads.push_back(kLeftHalf);
    ShadowMap& map = light.shadowMap;
    ASSERT_EQ(D3D_OK, device->BeginScene());
    // The light just changed: it counts as changed for two steps, so the third render is the
    // first still one and sets the freeze 300 ms ahead.
    DWORD stillSince = 0;
    // The clock reads 1000, 1016 and 1032 for the three renders, so stillSince ends at 1032 and a
    // delay of 300 gives a freeze time of 1332.
    for (int frame = 0; frame < 3; ++frame) {
        stillSince = FakeClock::now;
        map.render(view);
        light.stepChanged();
        if (frame < 2) {
            // While the light still counts as changed no freeze is planned, and 0 stands for that.
            EXPECT_EQ(0u, map.freezeTime) << frame;
        }
        FakeClock::now += 16;
    }
    EXPECT_EQ(ShadowMap::modeDynamic, map.getMode());
    EXPECT_EQ(3, casters.renders);
    EXPECT_EQ(stillSince + ShadowMap::freezeDelay, map.freezeTime);
    // The loop has already moved the clock past the third render, so it is set back to count the
    // delay from exactly that moment.
    FakeClock::now = stillSince;
    FakeClock::now += ShadowMap::freezeDelay;
    map.render(view);
    // At exactly 1332 the map is still dynamic; it freezes only once the clock is past the freeze
    // time, at 1333.
    EXPECT_EQ(ShadowMap::modeDynamic, map.getMode()) << "froze before the delay had passed";
    FakeClock::now += 1;
    map.render(view);
    EXPECT_EQ(ShadowMap::modeStatic, map.getMode());
    // Once frozen, the map is read from its own still copy instead of the render texture.
    EXPECT_EQ(&map.staticTexture, map.boundTexture);
    EXPECT_FALSE(map.staticTexture.isEmpty());
    const int rendersWhenFrozen = casters.renders;
    for (int frame = 0; frame < 10; ++frame) {
        FakeClock::now += 16;
        // The result stays true although nothing is drawn, because the frozen copy still holds a
        // shadow.
        EXPECT_TRUE(map.render(view));
    }
    device->EndScene();
    EXPECT_EQ(rendersWhenFrozen, casters.renders) << "a frozen map rendered again";
    EXPECT_GT(casters.counts, 0);
    // The frozen copy still shadows the left half.
    drawLitWall(light);
    EXPECT_EQ(0x404040u, leftOfAim());
    EXPECT_EQ(0xFFFFFFu, rightOfAim());
}

TEST_F(ShadowMapFrame, FrozenMapRendersAgainInTheSameCallWhenTheSceneChanges)
{
    struct Case {
        const char* what;
        void (*change)(FakeCasters& casters, LightProj& light);
    };
    // Each row disturbs one thing only. The added caster, for example, leaves settled at 1, so
    // just the count going from 1 to 2 can give it away.
    const Case cases[] = {
        {"caster moves", [](FakeCasters& c, LightProj&) { c.settled = 0; }},
        {"caster added", [](FakeCasters& c, LightProj&) { c.quads.push_back({0.5f, 0.5f, 1.0f, 1.0f, 5.0f}); }},
        {"light changed", [](FakeCasters&, LightProj& l) { l.changed = 1; }},
        {"insects arrive", [](FakeCasters& c, LightProj&) { c.insects = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The changes of one row stay in the shared casters, so they are reset here before the
        // next row.
        casters.quads.assign(1, kLeftHalf);
        casters.settled = 1;
        casters.insects = false;
        LightProj light(TextureProj::kindSpot, 256, 0.0f);
        aimAlongZ(light, 20.0f);
        // A new light starts out as changed. Clearing that by hand makes the very first render a
        // still one, which sets the freeze time at once.
        light.changed = 0;
        ShadowMap& map = light.shadowMap;
        ASSERT_EQ(D3D_OK, device->BeginScene());
        map.render(view);
        // One millisecond more than the delay, because the map is not yet frozen at the freeze
        // time itself.
        FakeClock::now += ShadowMap::freezeDelay + 1;
        map.render(view);
        ASSERT_EQ(ShadowMap::modeStatic, map.getMode());
        const int renders = casters.renders;
        c.change(casters, light);
        map.render(view);
        device->EndScene();
        EXPECT_EQ(ShadowMap::modeDynamic, map.getMode());
        // Exactly one more render shows that the thaw and the new drawing happen within one call,
        // so no frame is shown with the outdated shadow.
        EXPECT_EQ(renders + 1, casters.renders);
        EXPECT_NE(&map.staticTexture, map.boundTexture);
    }
}

TEST_F(ShadowMapFrame, MovingCastersOrInsectsKeepTheMapDynamic)
{
    struct Case {
        const char* what;
        int settled;
        bool insects;
    };
    const Case cases[] = {{"moving caster", 0, false}, {"insects", 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        casters.quads.assign(1, kLeftHalf);
        casters.settled = c.settled;
        casters.insects = c.insects;
        LightProj light(TextureProj::kindSpot, 256, 0.0f);
        aimAlongZ(light, 20.0f);
        light.changed = 0;
        ASSERT_EQ(D3D_OK, device->BeginScene());
        // The renders come 0, 200, 400, 600 and 800 ms after the start. A still scene would have
        // frozen on the way, as 300 ms are enough.
        for (int frame = 0; frame < 5; ++frame) {
            light.shadowMap.render(view);
            FakeClock::now += 200;
        }
        device->EndScene();
        EXPECT_EQ(ShadowMap::modeDynamic, light.shadowMap.getMode());
        // Not only did the map stay dynamic, no freeze was planned either.
        EXPECT_EQ(0u, light.shadowMap.freezeTime);
    }
}

TEST_F(ShadowMapFrame, DisabledMapRendersAndBindsNothingUntilMadeAgain)
{
    LightProj light(TextureProj::kindSpot, 256, 0.0f);
    aimAlongZ(light, 20.0f);
    casters.quads.push_back(kLeftHalf);
    ShadowMap& map = light.shadowMap;
    // Disabling gives up the bound texture, and enabling only sets the mode back. That is why the
    // render after it still returns false and draws no casters.
    map.setEnabled(false);
    EXPECT_EQ(ShadowMap::modeOff, map.getMode());
    EXPECT_EQ(nullptr, map.boundTexture);
    ASSERT_EQ(D3D_OK, device->BeginScene());
    EXPECT_FALSE(map.render(view));
    map.setEnabled(true);
    EXPECT_EQ(ShadowMap::modeDynamic, map.getMode());
    EXPECT_FALSE(map.render(view));
    EXPECT_EQ(0, casters.renders);
    // A smoothing change makes the device objects again and renders.
    map.setSmoothing(7.0f, view);
    device->EndScene();
    // The smoothing is held between 0 and 5: 7 becomes 5 here, and -1 becomes 0 below.
    EXPECT_FLOAT_EQ(5.0f, map.smoothing);
    // No render call succeeded before, so this single one was made by setSmoothing itself.
    EXPECT_EQ(1, casters.renders);
    EXPECT_NE(nullptr, map.boundTexture);
    map.setSmoothing(-1.0f, view);
    EXPECT_FLOAT_EQ(0.0f, map.smoothing);
}

TEST_F(ShadowMapFrame, MapOfSizeMinusOneHasNoDeviceObjects)
{
    // With a size of -1 the map reports the dynamic mode but makes neither a render texture nor a
    // cube target, so render returns false in spite of the caster.
    LightProj light(TextureProj::kindPoint, -1, 2.0f);
    aimAlongZ(light, 20.0f);
    casters.quads.push_back(kLeftHalf);
    EXPECT_EQ(ShadowMap::modeDynamic, light.shadowMap.getMode());
    EXPECT_EQ(nullptr, light.shadowMap.renderTexture);
    EXPECT_TRUE(light.shadowMap.cubeTarget.isEmpty());
    EXPECT_FALSE(light.shadowMap.render(view));
    EXPECT_EQ(0, casters.renders);
}

TEST_F(ShadowMapFrame, PointLightsOfOneSizeShareTheCubeTargetAndRenderSixFaces)
{
    LightProj first(TextureProj::kindPoint, 128, 0.0f);
    LightProj second(TextureProj::kindPoint, 128, 0.0f);
    LightProj other(TextureProj::kindPoint, 64, 0.0f);
    ASSERT_FALSE(first.shadowMap.cubeTarget.isEmpty());
    EXPECT_EQ(ShadowMap::layoutCube, first.shadowMap.layout);
    // The record is shared by size: both maps of 128 use the one named CubeShadowMap128, while the
    // map of 64 has its own.
    EXPECT_EQ(first.shadowMap.cubeTarget.getRecord(), second.shadowMap.cubeTarget.getRecord());
    EXPECT_NE(first.shadowMap.cubeTarget.getRecord(), other.shadowMap.cubeTarget.getRecord());
    EXPECT_EQ(std::wstring(L"CubeShadowMap128"), first.shadowMap.cubeTarget.getRecord()->name->getText());
    EXPECT_NE(nullptr, first.shadowMap.cubeTarget.getCubeTexture());

    first.local.setIdentity();
    first.setRange(10.0f);
    // The range is set first so that the frustum is computed with it.
    first.updateFrustum();
    ASSERT_EQ(D3D_OK, device->BeginScene());
    first.shadowMap.render(view);
    device->EndScene();
    // One render call draws the casters once for each of the cube's faces.
    EXPECT_EQ(6, casters.renders);
    // The shared target must be free again after rendering, as another light of the same size uses
    // it too.
    EXPECT_EQ(0, first.shadowMap.cubeTarget.getRecord()->busy);
    // Each face looks along its own axis: the +x face sees a point on +x, the -x face does not.
    bbox3d onPlusX;
    onPlusX.min = vec3d(4.9f, -0.1f, -0.1f);
    onPlusX.max = vec3d(5.1f, 0.1f, 0.1f);
    // Faces 0 and 1 look along +x and -x, faces 4 and 5 along +z and -z. The check asks only for
    // not outside, since a box may also be cut by a plane.
    EXPECT_NE(Relation::Outside, ViewFrustrum::testBox(onPlusX, first.shadowMap.faceFrustums[0]));
    EXPECT_EQ(Relation::Outside, ViewFrustrum::testBox(onPlusX, first.shadowMap.faceFrustums[1]));
    bbox3d onMinusZ;
    onMinusZ.min = vec3d(-0.1f, -0.1f, -5.1f);
    onMinusZ.max = vec3d(0.1f, 0.1f, -4.9f);
    EXPECT_NE(Relation::Outside, ViewFrustrum::testBox(onMinusZ, first.shadowMap.faceFrustums[5]));
    EXPECT_EQ(Relation::Outside, ViewFrustrum::testBox(onMinusZ, first.shadowMap.faceFrustums[4]));
}

TEST_F(ShadowMapFrame, DeviceResetRecordsTheBlocksAgainAndRemakesTheMap)
{
    LightProj light(TextureProj::kindSpot, 256, 0.0f);
    aimAlongZ(light, 20.0f);
    casters.quads.push_back(kLeftHalf);
    // Makes the first render a still one, so the map freezes at the second and the reset meets a
    // frozen map.
    light.changed = 0;
    ASSERT_EQ(D3D_OK, device->BeginScene());
    light.shadowMap.render(view);
    FakeClock::now += ShadowMap::freezeDelay + 1;
    light.shadowMap.render(view);
    device->EndScene();
    ASSERT_EQ(ShadowMap::modeStatic, light.shadowMap.getMode());
    ASSERT_TRUE(D3D::getDevice()->reset(nullptr));
    EXPECT_NE(nullptr, light.savedStates);
    EXPECT_NE(nullptr, light.projectionStates);
    EXPECT_NE(nullptr, TextureProj::sharedCapture);
    EXPECT_NE(nullptr, light.shadowMap.renderTexture);
    EXPECT_NE(nullptr, light.shadowMap.depthSurfaces[0]);
    // The reset marks the light as changed, so the next render finds it not still and cannot go on
    // using the frozen copy.
    EXPECT_EQ(1, light.changed);
    // The first frame after the reset renders the casters again.
    const int renders = casters.renders;
    // A device reset loses the transforms, so the camera is set up again before drawing.
    lookAlongZ(view);
    ASSERT_EQ(D3D_OK, device->BeginScene());
    light.shadowMap.render(view);
    device->EndScene();
    EXPECT_EQ(renders + 1, casters.renders);
    EXPECT_EQ(ShadowMap::modeDynamic, light.shadowMap.getMode());
}

TEST_F(ShadowMapFrame, BoxPassMarksOnlyBoxesWithACasterInTheirVolume)
{
    LightProj light(TextureProj::kindSpot, 256, 0.0f);
    aimAlongZ(light, 20.0f);
    ShadowMap::BoxObject object;
    // Seen from the light at the origin, the box spans x from 0.5 / 10.5 to 1.5 / 9.5 of the
    // depth. At z = 5 that is about 0.24 to 0.79, which the caster from 0.5 to 1.5 partly covers.
    object.box.center = vec3d(1.0f, 0.0f, 10.0f);
    object.box.half1 = object.box.half2 = object.box.half3 = 0.5f;
    object.world = nullptr;
    object.entity = nullptr;
    struct Case {
        const char* what;
        bool withCaster;
        bool enabled;
        int shadowed;
    };
    const Case cases[] = {{"caster between", true, true, 1}, {"no caster", false, true, 0},
                          {"map off", true, false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        casters.quads.clear();
        if (c.withCaster)
            casters.quads.push_back({0.5f, -0.5f, 1.5f, 0.5f, 5.0f});
        light.shadowMap.setEnabled(c.enabled);
        // The value -1 is neither answer, so finding it unchanged shows that a disabled map does
        // not judge the box at all.
        light.shadowMap.boxShadowed = -1;
        ASSERT_EQ(D3D_OK, device->BeginScene());
        light.shadowMap.markBox(object, view);
        device->EndScene();
        EXPECT_EQ(c.shadowed, light.shadowMap.boxShadowed);
    }
    // The grown box lies inside its volume, and the rectangle covers its picture in the map.
    light.shadowMap.setSmoothing(0.0f, view);
    // The last row left the map switched off, and markBox does nothing in that state.
    light.shadowMap.setEnabled(true);
    casters.quads.assign(1, {0.5f, -0.5f, 1.5f, 0.5f, 5.0f});
    ASSERT_EQ(D3D_OK, device->BeginScene());
    light.shadowMap.markBox(object, view);
    device->EndScene();
    const ShadowMap::RectVertex* rect = light.shadowMap.boxRect;
    // The map is 256 wide with its centre at 128. The box lies on the +x side and is centred on y
    // = 0, so its rectangle stays right of the centre and reaches above and below it.
    EXPECT_GT(rect[0].x, 128.0f);
    EXPECT_LT(rect[0].y, 128.0f);
    EXPECT_GT(rect[3].y, 128.0f);
    EXPECT_LT(rect[3].x, 256.0f);
}

TEST(ShadowMapVolume, VolumeFromTheLightEnclosesTheBoxCorners)
{
    // The size -1 keeps the map from making device objects, as only the geometry is tested here.
    LightProj light(TextureProj::kindSpot, -1, 0.0f);
    light.local.setIdentity();
    light.updateFrustum();
    struct Case {
        vec3d centre;
        bool valid;
    };
    // Far enough beyond the near plane, and one box that reaches no deeper than the near plane.
    const Case cases[] = {{vec3d(1, 0, 10), true}, {vec3d(-2, 1, 20), true}, {vec3d(0, 0, -5), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.centre.z);
        vec3d corners[8];
        // The three lowest bits of i choose the side on x, y and z: i = 5 is binary 101 and gives
        // +0.5, -0.5, +0.5.
        for (int i = 0; i < 8; ++i)
            corners[i].set(c.centre.x + ((i & 1) ? 0.5f : -0.5f), c.centre.y + ((i & 2) ? 0.5f : -0.5f),
                           c.centre.z + ((i & 4) ? 0.5f : -0.5f));
        ViewFrustrum volume;
        EXPECT_EQ(c.valid, light.shadowMap.buildBoxVolume(corners, volume));
        // All six planes are filled in even when the box is refused, so this check comes before
        // the invalid row is skipped.
        ASSERT_EQ(6, volume.count);
        if (!c.valid)
            continue;
        // A distance of 0 or more means the inner side of a plane. Plane 0 is left out, and the
        // other five must each have all eight corners on that side.
        for (int p = 1; p < 6; ++p)
            for (int i = 0; i < 8; ++i)
                EXPECT_GE(volume.planes[p].distanceTo(corners[i]), 0.0f) << p << " " << i;
    }
}
