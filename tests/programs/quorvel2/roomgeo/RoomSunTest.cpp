// The room sun from lights made in the test, and the flare intensity of cone lights.
#include "rooms/RoomLensFlare.h"
#include "rooms/RoomSun.h"

#include "render/SwapChain.h"
#include "render/TextureProjLight.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A light without device objects: white, power 1, the cone angle given, aimed along direction.
struct TestLight : LightProj
{
    // The base constructor gets only the kind, so the other values are set here. The direction is
    // the way the light shines, which the expected signs in the sun and flare tests depend on.
    TestLight(int kind, float cone, const vec3d& direction, float power) : LightProj(kind, -1, 0.0f)
    {
        coneAngle = cone;
        intensity = power;
        colour = Color::ColorARGB(255, 255, 255, 255);
        local.setDirection(direction);
    }
};

// A view record that only lends its light; no device objects.
struct LightOnlyView
{
    // The first argument is the set of feature bits; 0 asks for none, and the three null pointers
    // stand where a device-backed view would have its objects.
    D3D::Device::SwapChain view{0, nullptr, nullptr, nullptr};
};

} // namespace

TEST(RoomSun, WithoutLightsTheSunIsDimAndAppliedOnlyOnAChange)
{
    Room::Sun sun;
    // With no view set there is no light to write to, so update reports that nothing was applied.
    EXPECT_FALSE(sun.update());
    LightOnlyView v;
    sun.setLight(&v.view);
    EXPECT_TRUE(sun.update());
    const DirectionalLight& light = v.view.light;
    // The three colour channels are equal without lights, and ambient is half of diffuse: 0.04 x
    // 0.5 = 0.02.
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(0.04f, light.diffuse[k]);
        EXPECT_FLOAT_EQ(0.04f, light.specular[k]);
        EXPECT_FLOAT_EQ(0.02f, light.ambient[k]);
    }
    EXPECT_FLOAT_EQ(1.0f, light.diffuse[3]);
    // No cone light has contributed a direction, so the vector stays zero and must not be taken
    // for a unit vector.
    EXPECT_TRUE(light.direction.isZero());
    // Unchanged brightness: not applied again.
    EXPECT_FALSE(sun.update());
}

TEST(RoomSun, AWhiteLightAddsItsShareOfTheRemainingRoomAndNeverPassesOne)
{
    LightOnlyView v;
    Room::Sun sun;
    sun.setLight(&v.view);
    TestLight full(TextureProj::kindPoint, 360.0f, vec3d(0.0f, 0.0f, 1.0f), 1.0f);
    sun.addTexProj(&full);
    sun.update();
    // The dim base 0.04 leaves 0.96 up to full brightness, and a white light of power 1 takes 0.85
    // x 0.7 = 0.595 of that: 0.04 + 0.5712 = 0.6112.
    const float once = 0.04f + 0.96f * 0.85f * 0.7f;
    EXPECT_NEAR(once, v.view.light.diffuse[0], 1e-5f);
    EXPECT_NEAR(once * 0.5f, v.view.light.ambient[1], 1e-5f);

    TestLight others[6] = {{TextureProj::kindPoint, 360.0f, vec3d(0, 0, 1), 1.0f},
                           {TextureProj::kindPoint, 360.0f, vec3d(0, 0, 1), 1.0f},
                           {TextureProj::kindPoint, 360.0f, vec3d(0, 0, 1), 1.0f},
                           {TextureProj::kindPoint, 360.0f, vec3d(0, 0, 1), 1.0f},
                           {TextureProj::kindPoint, 360.0f, vec3d(0, 0, 1), 1.0f},
                           {TextureProj::kindPoint, 360.0f, vec3d(0, 0, 1), 1.0f}};
    float previous = once;
    // Simply summing 0.5712 per light would already pass 1 with the second one. Both comparisons
    // are strict, so each light must still add something while the total stays below 1.
    for (TestLight& l : others) {
        sun.addTexProj(&l);
        sun.update();
        EXPECT_GT(v.view.light.diffuse[2], previous);
        EXPECT_LT(v.view.light.diffuse[2], 1.0f);
        previous = v.view.light.diffuse[2];
    }
    for (TestLight& l : others)
        sun.removeTexProj(&l);
    // Back at the value for one light, which shows that removed lights leave no remainder in the
    // brightness.
    sun.update();
    EXPECT_NEAR(once, v.view.light.diffuse[0], 1e-5f);
}

TEST(RoomSun, TheDirectionIsTheMeanAgainstTheConeLights)
{
    LightOnlyView v;
    Room::Sun sun;
    sun.setLight(&v.view);
    TestLight down(TextureProj::kindSpot, 60.0f, vec3d(0.0f, 0.0f, 1.0f), 1.0f);
    TestLight side(TextureProj::kindSpot, 60.0f, vec3d(1.0f, 0.0f, 0.0f), 1.0f);
    TestLight point(TextureProj::kindPoint, 360.0f, vec3d(0.0f, 1.0f, 0.0f), 1.0f);
    sun.addTexProj(&down);
    sun.addTexProj(&side);
    sun.addTexProj(&point);
    sun.update();
    // The two cones sum to (1, 0, 1), which normalised and negated gives -0.7071 in x and z. The
    // point light is aimed along +y, so y would move off zero if its direction were counted.
    const float r = 1.0f / std::sqrt(2.0f);
    EXPECT_NEAR(-r, v.view.light.direction.x, 1e-3f);
    EXPECT_NEAR(0.0f, v.view.light.direction.y, 1e-3f);
    EXPECT_NEAR(-r, v.view.light.direction.z, 1e-3f);
    // A plain projection is no light.
    TextureProj slide(nullptr, TextureProj::kindSpot);
    // Adding it is allowed, but it must leave the brightness alone, because it is a TextureProj
    // and not a LightProj.
    sun.addTexProj(&slide);
    const float before = v.view.light.diffuse[0];
    sun.update();
    EXPECT_FLOAT_EQ(before, v.view.light.diffuse[0]);
}

TEST(RoomLensFlareIntensity, ConesFadeOutAtSevenTenthsOfTheirAngle)
{
    // The light shines along -z and the viewer looks along +z, so opposite vectors mean looking
    // straight into it. Power 0.5 then gives 0.5^0.22, about 0.859.
    TestLight cone(TextureProj::kindSpot, 40.0f, vec3d(0.0f, 0.0f, -1.0f), 0.5f);
    // The viewer looks along +z into the light: on its axis.
    EXPECT_NEAR(std::pow(0.5f, 0.22f), Room::LensFlare::flareIntensity(cone, vec3d(0.0f, 0.0f, 1.0f)), 1e-4f);
    // 30 degrees off the axis lies beyond 0.7 x 40.
    const float a = 30.0f * 3.1415927f / 180.0f;
    // The limit is 0.7 x 40 = 28 degrees, so 30 gives exactly zero and not just a small value.
    EXPECT_FLOAT_EQ(0.0f, Room::LensFlare::flareIntensity(cone, vec3d(std::sin(a), 0.0f, std::cos(a))));
    // Seen from behind: nothing.
    EXPECT_FLOAT_EQ(0.0f, Room::LensFlare::flareIntensity(cone, vec3d(0.0f, 0.0f, -1.0f)));
    // The power is low on purpose: the cone formula would give 0.1^0.22, about 0.60, while a point
    // light gives 1 whatever its power.
    TestLight point(TextureProj::kindPoint, 360.0f, vec3d(0.0f, 0.0f, 1.0f), 0.1f);
    EXPECT_FLOAT_EQ(1.0f, Room::LensFlare::flareIntensity(point, vec3d(0.0f, 0.0f, -1.0f)));
}

TEST(RoomLensFlare, OnlyLightsWithTheirFlareSwitchGetAFlare)
{
    Room::LensFlare flares;
    TestLight on(TextureProj::kindPoint, 360.0f, vec3d(0, 0, 1), 1.0f);
    TestLight off(TextureProj::kindPoint, 360.0f, vec3d(0, 0, 1), 1.0f);
    // The switch is cleared before the light is added, since adding is where it is decided whether
    // a flare is made.
    off.setting = 0;
    TextureProj slide(nullptr, TextureProj::kindSpot);
    flares.addTexProj(&on);
    flares.addTexProj(&off);
    flares.addTexProj(&slide);
    // This must be fatal, because the next lines dereference flare 0.
    ASSERT_EQ(1, flares.flareCount());
    EXPECT_EQ(&on, flares.getFlare(0)->light);
    EXPECT_EQ(1, flares.getFlare(0)->glow.hidden);
    flares.removeTexProj(&on);
    EXPECT_EQ(0, flares.flareCount());
}

TEST(RoomLensFlare, MirrorPassHidesFlaresAndRestoresEachOnesState)
{
    Room::LensFlare flares;
    TestLight a(TextureProj::kindPoint, 360.0f, vec3d(0, 0, 1), 1.0f);
    TestLight b(TextureProj::kindPoint, 360.0f, vec3d(0, 0, 1), 1.0f);
    flares.addTexProj(&a);
    flares.addTexProj(&b);
    // One flare is hidden beforehand so that the two differ. A restore that simply showed every
    // flare would pass for the first and fail for this one.
    flares.getFlare(1)->flare.hidden = 1;
    flares.hideFlaresForMirror();
    EXPECT_EQ(1, flares.getFlare(0)->flare.hidden);
    EXPECT_EQ(1, flares.getFlare(1)->flare.hidden);
    flares.restoreFlaresAfterMirror();
    EXPECT_EQ(0, flares.getFlare(0)->flare.hidden);
    EXPECT_EQ(1, flares.getFlare(1)->flare.hidden);
    // Glows are switched apart from flares: the second light's glow shows although its flare is
    // still hidden.
    flares.showGlows();
    EXPECT_EQ(0, flares.getFlare(1)->glow.hidden);
    flares.hideGlows();
    EXPECT_EQ(1, flares.getFlare(0)->glow.hidden);
}
