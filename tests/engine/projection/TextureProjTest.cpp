// Texture projections: receivers, the texture matrix, the light frusta, the flicker, and
// projected textures and lights in captured frames.
#include "ProjectionScene.h"

#include "render/Device.h"
#include "render/TextureProjScene.h"
#include "render/ViewScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Records every call it hears.
class RecordingReceiver : public TextureProj::Interface
{
public:
    // The log is held by reference, so it must outlive the receiver. Several receivers can share
    // one log, and their calls then stand in it in the order they arrived.
    explicit RecordingReceiver(std::vector<std::string>& log, const char* name) : calls(log), label(name) {}
    void addTexProj(TextureProj*) override { calls.push_back(label + ".add"); }
    void removeTexProj(TextureProj*) override { calls.push_back(label + ".remove"); }

private:
    std::vector<std::string>& calls;
    std::string label;
};

// Where a world point lands in the projected texture (u, v after the divide).
void projectToTexture(const matrix3d& m, const vec3d& p, float& u, float& v)
{
    // The point is multiplied as a row vector with an implied w of 1, so the translation comes
    // from the fourth row. The third column is skipped because depth plays no part in u and v. A
    // point with w = 0, level with the projector, would divide by zero; the callers here pass
    // points in front of it.
    const float x = p.x * m.m11 + p.y * m.m21 + p.z * m.m31 + m.m41;
    const float y = p.x * m.m12 + p.y * m.m22 + p.z * m.m32 + m.m42;
    const float w = p.x * m.m14 + p.y * m.m24 + p.z * m.m34 + m.m44;
    u = x / w;
    v = y / w;
}

} // namespace

TEST(TextureProjReceivers, NewProjectionReachesOnlyTheDeviceListOnce)
{
    D3D::Device::TexProjList& list = D3D::getDevice()->texProjList;
    // The device's list is shared, so the test compares against the count found at the start
    // instead of expecting an empty list.
    const int before = list.count();
    {
        TextureProj projection(nullptr, TextureProj::kindSpot);
        // One receiver is present before any addReceiver call.
        EXPECT_EQ(1, projection.receiverCount());
        projection.attachToReceivers();
        EXPECT_EQ(before + 1, list.count());
    }
    // Leaving the scope destroyed the projection without a detach call, so its destructor must
    // have taken it off the list.
    EXPECT_EQ(before, list.count());
}

TEST(TextureProjReceivers, ReceiversHearAttachDetachAndDestructionInListOrder)
{
    std::vector<std::string> calls;
    // Both receivers are declared outside the projection's scope because its destructor still
    // calls removeTexProj on them.
    RecordingReceiver first(calls, "first"), second(calls, "second");
    {
        TextureProj projection(nullptr, TextureProj::kindSpot);
        projection.addReceiver(&first);
        projection.addReceiver(&second);
        projection.attachToReceivers();
        projection.detachFromReceivers();
        // Detaching keeps the registrations: the built-in receiver plus the two added here make 3,
        // so the next attach reaches the same receivers again.
        EXPECT_EQ(3, projection.receiverCount());
        // The projection is left attached on purpose, so that the last two removes in the expected
        // log come from its destruction.
        projection.attachToReceivers();
    }
    EXPECT_EQ((std::vector<std::string>{"first.add", "second.add", "first.remove", "second.remove", "first.add",
                                        "second.add", "first.remove", "second.remove"}),
              calls);
}

TEST(TextureProjState, StepChangedKeepsAChangeVisibleForTwoSteps)
{
    struct Case {
        int start;
        int afterOne;
        int afterTwo;
    };
    // A change set as 1 reads 2 after one step and 0 after the next. A start of 2 is already on
    // its last step, and a value outside this cycle, such as 5, is left alone.
    const Case cases[] = {{1, 2, 0}, {2, 0, 0}, {0, 0, 0}, {5, 5, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        TextureProj projection(nullptr, TextureProj::kindSpot);
        projection.changed = c.start;
        projection.stepChanged();
        EXPECT_EQ(c.afterOne, projection.changed);
        projection.stepChanged();
        EXPECT_EQ(c.afterTwo, projection.changed);
    }
}

TEST(TextureProjMatrix, WorldPointsLandWhereTheProjectorSeesThem)
{
    // Projector at (0, 0, -5) looking along +z, 90 degrees, square.
    TextureProj projection(nullptr, TextureProj::kindSpot);
    projection.local.setIdentity();
    projection.local.m43 = -5.0f;
    // At 90 degrees the half width of the cone equals the distance, since tan 45 = 1.
    projection.projection.setPerspective(90.0f, 1.0f, 0.1f, 100.0f);
    projection.updateMatrix(matrix3d());
    struct Case {
        vec3d point;
        float u, v;
    };
    // At distance 10 the cone spans -10..10.
    const Case cases[] = {{vec3d(0, 0, 5), 0.5f, 0.5f},
                          {vec3d(10, 0, 5), 1.0f, 0.5f},
                          {vec3d(-10, 0, 5), 0.0f, 0.5f},
                          {vec3d(0, 10, 5), 0.5f, 0.0f},
                          {vec3d(5, -5, 5), 0.75f, 0.75f}};
    // With w = 10 for these points, u = 0.5 + x / 20 and v = 0.5 - y / 20, as v grows downwards.
    // The point (5, -5, 5) gives 0.5 + 0.25 = 0.75 for both.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.point.x * 100 + c.point.y);
        float u = 0, v = 0;
        projectToTexture(projection.textureMatrix, c.point, u, v);
        EXPECT_NEAR(c.u, u, 1e-4f);
        EXPECT_NEAR(c.v, v, 1e-4f);
    }
    // The parent moves the projector with it.
    matrix3d parent;
    // A default matrix3d serves as the identity here, so setting m41 alone makes a pure shift by 3
    // along x. The projector then stands at (3, 0, -5) and the point (3, 0, 5) lies on its axis.
    parent.m41 = 3.0f;
    projection.updateMatrix(parent);
    float u = 0, v = 0;
    projectToTexture(projection.textureMatrix, vec3d(3, 0, 5), u, v);
    EXPECT_NEAR(0.5f, u, 1e-4f);
}

TEST(TextureProjMatrix, DisabledProjectionKeepsItsMatrixAndAppliesNothing)
{
    TextureProj projection(nullptr, TextureProj::kindSpot);
    projection.projection.setPerspective(60.0f, 1.0f, 0.1f, 100.0f);
    projection.updateMatrix(matrix3d());
    const matrix3d before = projection.textureMatrix;
    const matrix3d appliedBefore = projection.appliedMatrix;
    projection.disabled = 1;
    // The projector is moved after the switch is set, so an update that ignored the switch would
    // show up as a different matrix.
    projection.local.m41 = 7.0f;
    projection.updateMatrix(matrix3d());
    projection.apply();
    // The comparison is bit for bit: even a recomputation that differed only by rounding would
    // fail.
    EXPECT_EQ(0, std::memcmp(&before, &projection.textureMatrix, sizeof before));
    EXPECT_EQ(0, std::memcmp(&appliedBefore, &projection.appliedMatrix, sizeof before));
    // updateMatrixFrom does not look at the switch.
    projection.updateMatrixFrom(projection.local, matrix3d());
    EXPECT_NE(0, std::memcmp(&before, &projection.textureMatrix, sizeof before));
}

TEST(LightProjFrustum, PointLightIsBoundedByTheCubeOfItsRange)
{
    LightProj light(TextureProj::kindPoint, -1, 2.0f);
    light.setRange(10.0f);
    light.local.setIdentity();
    light.updateFrustum();
    ASSERT_EQ(6, light.frustum.count);
    struct Case {
        vec3d normal;
        vec3d point;
    };
    // The normals point into the cube: the plane through (0, 0, 10) faces -z. The planes are
    // compared by index, so their order is checked as well.
    const Case expected[6] = {{vec3d(0, 0, -1), vec3d(0, 0, 10)}, {vec3d(0, 0, 1), vec3d(0, 0, -10)},
                              {vec3d(1, 0, 0), vec3d(-10, 0, 0)}, {vec3d(0, 1, 0), vec3d(0, -10, 0)},
                              {vec3d(-1, 0, 0), vec3d(10, 0, 0)}, {vec3d(0, -1, 0), vec3d(0, 10, 0)}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const plane3d& plane = light.frustum.planes[i];
        EXPECT_NEAR(expected[i].normal.x, plane.normal.x, 1e-6f);
        EXPECT_NEAR(expected[i].normal.y, plane.normal.y, 1e-6f);
        EXPECT_NEAR(expected[i].normal.z, plane.normal.z, 1e-6f);
        // A normal alone would fit a cube of any size; the zero distance to a point on the face
        // pins the plane at the range of 10.
        EXPECT_NEAR(0.0f, plane.distanceTo(expected[i].point), 1e-5f);
    }
    bbox3d inside, outside;
    // The two boxes lie half a unit either side of the face at x = 10, from 8.5 to 9.5 and from
    // 10.5 to 11.5.
    inside.min = vec3d(8.5f, -1, -1);
    inside.max = vec3d(9.5f, 1, 1);
    outside.min = vec3d(10.5f, -1, -1);
    outside.max = vec3d(11.5f, 1, 1);
    EXPECT_NE(Relation::Outside, ViewFrustrum::testBox(inside, light.frustum));
    EXPECT_EQ(Relation::Outside, ViewFrustrum::testBox(outside, light.frustum));
    EXPECT_EQ(1, light.changed);
}

TEST(LightProjFrustum, SpotLightReachesThirteenTenthsOfItsRange)
{
    LightProj light(TextureProj::kindSpot, -1, 2.0f);
    // The distances below are worked out from these defaults: 30 * 1.3 = 39. The test stops here
    // if they differ.
    ASSERT_FLOAT_EQ(30.0f, light.coneAngle);
    ASSERT_FLOAT_EQ(30.0f, light.range);
    // Placed at (1, 2, 3) looking along +x.
    light.local.set(0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1);
    light.updateFrustum();
    // The farthest box ends at 38.9 + 0.05 = 38.95, just short of 39, while the one below starts
    // at 39.1. The nearest, from 0.45 to 0.55, checks that the frustum starts close to the light.
    const float distances[] = {0.5f, 20.0f, 38.9f};
    for (float d : distances) {
        bbox3d box;
        box.min = vec3d(1 + d - 0.05f, 1.99f, 2.99f);
        box.max = vec3d(1 + d + 0.05f, 2.01f, 3.01f);
        EXPECT_NE(Relation::Outside, ViewFrustrum::testBox(box, light.frustum)) << d;
    }
    bbox3d beyond;
    beyond.min = vec3d(1 + 39.1f, 1.99f, 2.99f);
    beyond.max = vec3d(1 + 39.3f, 2.01f, 3.01f);
    EXPECT_EQ(Relation::Outside, ViewFrustrum::testBox(beyond, light.frustum));
    // The view is the placement's inverse; the light stands at the placement.
    matrix3d product;
    product.multiply(light.local, light.view);
    // The matrix is read as 16 consecutive floats from m11 on. In a 4 x 4 layout the diagonal sits
    // at 0, 5, 10 and 15, hence the i % 5 test for the ones.
    const float* m = &product.m11;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR((i % 5 == 0) ? 1.0f : 0.0f, m[i], 1e-5f) << i;
    EXPECT_FLOAT_EQ(1.0f, light.light.light.Position.x);
    EXPECT_FLOAT_EQ(3.0f, light.light.light.Position.z);
}

TEST(LightProjFlicker, WalksStepAtMostEvery200Milliseconds)
{
    // The clock is a static function pointer shared by every flicker, so the old one is kept and
    // put back at the end.
    DWORD (*saved)() = LightProj::Flicker::clock;
    LightProj::Flicker::clock = FakeClock::read;
    FakeClock::now = 10000;
    LightProj::Flicker flicker;
    flicker.update(1.0f);
    const float walkA = flicker.walkA, walkB = flicker.walkB;
    // The first update already takes a step of 0.2. Its direction may be either way, so the size
    // alone is checked.
    EXPECT_NEAR(0.2f, std::fabs(walkA), 1e-6f);
    const float angleA = flicker.angleA;
    // 150 ms is below the 200 ms limit: the walks hold their values while the angle still
    // advances.
    FakeClock::now += 150;
    flicker.update(1.0f);
    EXPECT_EQ(walkA, flicker.walkA);
    EXPECT_EQ(walkB, flicker.walkB);
    EXPECT_NE(angleA, flicker.angleA);
    // Now 250 ms have passed since the last walk step, so the next one is due. The 150 ms update
    // must not have restarted the wait.
    FakeClock::now += 100;
    flicker.update(1.0f);
    EXPECT_NE(walkA, flicker.walkA);
    // Brightness stays within 1 - 0.3 s .. 1 for strength s.
    EXPECT_GE(flicker.brightness, 0.7f - 1e-6f);
    EXPECT_LE(flicker.brightness, 1.0f + 1e-6f);
    EXPECT_LE(flicker.offset.length(), 0.1f + 1e-5f);
    // The checks above are EXPECTs, which carry on after a failure, so this line is reached and
    // later tests get the old clock back.
    LightProj::Flicker::clock = saved;
}

// ---- Frames

TEST_F(ProjectionFrame, ProjectedTextureLandsOnTheWallWhereTheProjectorAims)
{
    TextureProj projection(nullptr, TextureProj::kindSpot);
    makeSplitTexture(projection.texture, 0xFFFF0000u, 0xFF0000FFu);
    projection.createStateBlocks();
    projection.local.setIdentity();
    projection.projection.setPerspective(20.0f, 1.0f, 0.1f, 100.0f);
    projection.updateMatrix(matrix3d());
    ASSERT_EQ(D3D_OK, device->BeginScene());
    drawWall();
    drawWallUnder(projection, nullptr);
    device->EndScene();
    const int cx = width() / 2, cy = height() / 2;
    // Added to the grey wall: red on the left of the aim point, blue on the right.
    const uint32_t left = pixel(cx - 10, cy), right = pixel(cx + 10, cy);
    // Red adds up to 0x40 + 0xFF and saturates at 0xFF, while blue gets nothing added and stays
    // near the wall's 0x40.
    EXPECT_EQ(0xFF, redOf(left));
    EXPECT_NEAR(0x40, blueOf(left), 2);
    EXPECT_EQ(0xFF, blueOf(right));
    EXPECT_NEAR(0x40, redOf(right), 2);
    // Outside the projector's cone the wall is untouched.
    EXPECT_EQ(0x404040u, pixel(5, 5));
    EXPECT_EQ(0x404040u, pixel(width() - 5, height() - 5));
}

TEST_F(ProjectionFrame, ProjectionFollowsTheCameraView)
{
    // The camera looks from the side; the projected spot stays on the same world point.
    TextureProj projection(nullptr, TextureProj::kindSpot);
    // Both halves are red, so the result does not depend on which side of the aim point the
    // sampled pixel falls.
    makeSplitTexture(projection.texture, 0xFFFF0000u, 0xFFFF0000u);
    projection.createStateBlocks();
    projection.local.setIdentity();
    projection.local.m41 = 2.0f;
    projection.projection.setPerspective(10.0f, 1.0f, 0.1f, 100.0f);
    projection.updateMatrix(matrix3d());
    view->camera.position = vec3d(-3.0f, 1.0f, 0.0f);
    // The camera is updated after the move and before drawing, because the expected pixel is later
    // worked out from its viewProjection.
    view->camera.update();
    ASSERT_EQ(D3D_OK, device->BeginScene());
    drawWall();
    drawWallUnder(projection, nullptr);
    device->EndScene();
    // World point (2, 0, 10) on screen through the camera.
    vec3d spot(2.0f, 0.0f, 10.0f);
    // This overwrites the world point with its pixel position, so spot.x and spot.y are screen
    // coordinates from here on.
    spot.projectToScreen(view->camera.viewProjection, intvec2d(width(), height()));
    EXPECT_EQ(0xFF, redOf(pixel(int(spot.x), int(spot.y))));
    EXPECT_EQ(0x404040u, pixel(width() / 2 - 20, height() / 2));
}

TEST_F(ProjectionFrame, LightProjectionBrightensItsTarget)
{
    LightProj light(TextureProj::kindSpot, -1, 2.0f);
    // 0xE0 tells blending from adding: added to the wall's 0x40 it would saturate to 0xFF, whereas
    // the test expects 0xE0 itself.
    makeSplitTexture(light.texture, 0xFFE0E0E0u, 0xFFE0E0E0u);
    aimAlongZ(light, 20.0f);
    ASSERT_EQ(D3D_OK, device->BeginScene());
    drawWall();
    drawWallUnder(light, nullptr);
    device->EndScene();
    // The light blends its colour over the wall inside its cone only.
    EXPECT_EQ(0xE0E0E0u, pixel(width() / 2, height() / 2));
    EXPECT_EQ(0x404040u, pixel(5, height() / 2));
}

TEST_F(ProjectionFrame, SceneOfTheViewReceivesProjectionsAndReadsLights)
{
    ASSERT_NE(nullptr, view->entities);
    const int before = *view->entities->projections.getCountRef();
    // The receiver is declared outside the light's scope, so it is still alive when the light is
    // destroyed and removed from the scene.
    TextureProjSceneReceiver receiver(view);
    {
        LightProj light(TextureProj::kindSpot, 256, 0.0f);
        light.addReceiver(&receiver);
        light.attachToReceivers();
        EXPECT_EQ(before + 1, *view->entities->projections.getCountRef());
        aimAlongZ(light, 20.0f);

        // The scene's hooks describe the light to its sub-entities.
        const EntityManager::ProjectionCalls& calls = EntityManager::projectionCalls;
        ASSERT_NE(nullptr, calls.isOn);
        EXPECT_TRUE(calls.isOn(&light));
        EXPECT_TRUE(calls.isLight(&light));
        EXPECT_FALSE(calls.isPointLight(&light));
        light.disabled = 1;
        EXPECT_FALSE(calls.isOn(&light));
        light.disabled = 0;
        EntityManager::SubEntity::ProjectionInfo info;
        ASSERT_NE(nullptr, EntityManager::SubEntity::describeProjection);
        ASSERT_TRUE(EntityManager::SubEntity::describeProjection(&light, info));
        EXPECT_EQ(1, info.isLight);
        EXPECT_EQ(1, info.kind);
        EXPECT_FLOAT_EQ(0.6f, info.intensity);
        // The falloff is one over the range, here the default of 30.
        EXPECT_FLOAT_EQ(1.0f / 30.0f, info.falloff);
        EXPECT_EQ(245, info.green);
        // The description points into the light itself, so it must not be used after the light is
        // gone.
        EXPECT_EQ(&light.light, info.light);
        EXPECT_NE(nullptr, info.bindShadowMap);
        light.shadowMap.setEnabled(false);
        // A fresh description is filled, so the binder left by the first call cannot be mistaken
        // for the result of this one.
        EntityManager::SubEntity::ProjectionInfo withoutMap;
        EntityManager::SubEntity::describeProjection(&light, withoutMap);
        EXPECT_EQ(nullptr, withoutMap.bindShadowMap);
    }
    EXPECT_EQ(before, *view->entities->projections.getCountRef());
}

TEST_F(ProjectionFrame, IndexRangesShareFirstFitPoolsAndRefuseOversizedLists)
{
    // The scratch buffer is static and shared: indices are written there first, and fill(count,
    // stamp) copies the leading ones into the range.
    uint16_t* scratch = TextureProj::IndexRange::scratch();
    for (int i = 0; i < TextureProj::IndexRange::maxIndices; ++i)
        scratch[i] = uint16_t(i * 3);
    TextureProj::IndexRange first, second, tooLarge;
    ASSERT_TRUE(first.fill(100, 7));
    EXPECT_EQ(7, first.stamp);
    IDirect3DIndexBuffer9* firstPool = first.getBuffer();
    // First fit puts the 8000 indices straight after the first range's 100, so they start at index
    // 100 of the same buffer.
    ASSERT_TRUE(second.fill(8000, 9));
    EXPECT_EQ(first.getBuffer(), second.getBuffer()) << "the second range did not fit the first pool";
    EXPECT_EQ(100, second.getFirstIndex());
    // The copied indices are in the buffer at the range.
    void* bytes = nullptr;
    // Lock takes bytes, and an index is 2 bytes wide. The second index read is 3, which is
    // scratch[1]: the copy starts at the front of the scratch buffer. Had it started at the
    // range's own offset, the value would be 101 * 3 = 303.
    ASSERT_EQ(D3D_OK, second.getBuffer()->Lock(100 * 2, 4 * 2, &bytes, D3DLOCK_READONLY));
    EXPECT_EQ(3, static_cast<uint16_t*>(bytes)[1]);
    second.getBuffer()->Unlock();
    // A third range no longer fits and gets a pool of its own.
    TextureProj::IndexRange third;
    // The first pool already holds 100 + 8000 = 8100 indices, and 200 more exceed what is left.
    ASSERT_TRUE(third.fill(200, 1));
    EXPECT_NE(firstPool, third.getBuffer());
    EXPECT_FALSE(tooLarge.fill(TextureProj::IndexRange::maxIndices + 1, 3));
    // A refused fill leaves the range empty and the stamp at 0 instead of the 3 passed in.
    EXPECT_EQ(nullptr, tooLarge.range);
    EXPECT_EQ(0, tooLarge.stamp);
    // Refilling gives the old range back first: the freed start is taken again.
    first.release();
    EXPECT_EQ(nullptr, first.range);
    // The gap of 100 at the start of the first pool takes these 50, so the range moves back there
    // from the pool it had.
    ASSERT_TRUE(third.fill(50, 2));
    EXPECT_EQ(firstPool, third.getBuffer());
    EXPECT_EQ(0, third.getFirstIndex());
    // The ranges still held are given back before the pools themselves are released.
    third.release();
    second.release();
    TextureProj::IndexRange::releasePools();
    EXPECT_EQ(0, TextureProj::IndexRange::poolCount());
}
