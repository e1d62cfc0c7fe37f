// The weather animation as one table: codes, day or night and cloud cover give the sprites,
// their order and colours; a refresh clears them and the reply makes them again.
#include "WeatherInstanceFixture.h"

#include "scene/SpriteManager.h"

#include <initializer_list>

namespace
{
    // Checks the weather animation in two steps and then in use. The table test feeds condition
    // codes, cloud cover and flags to Animation::compute, compares the resulting state, and turns
    // it into a sprite list with Animation::plan. The second test lets a real instance fetch its
    // weather from the test server and looks at the sprites it holds before, during and after a
    // refresh.
    typedef WeatherInstance::Animation Animation;

    // A flat copy of a planned sprite, so that the table can be written in braces. Alpha stands
    // before red, green and blue.
    struct Sprite
    {
        int kind, slot, a, r, g, b;
        // Needed by the vector comparison in the test, which goes element by element; a right set
        // of sprites in the wrong order is therefore a failure.
        bool operator==(const Sprite& o) const
        {
            return kind == o.kind && slot == o.slot && a == o.a && r == o.r && g == o.g && b == o.b;
        }
    };

    std::vector<Sprite> planned(const Animation::State& state)
    {
        std::vector<Sprite> out;
        for (const Animation::Planned& p : Animation::plan(state))
            out.push_back(Sprite{p.kind, p.slot, p.colour.a, p.colour.r, p.colour.g, p.colour.b});
        return out;
    }

    // Prints kind, slot, alpha and red. Green and blue are left out, as the colours expected in
    // the table are greys with three equal parts.
    std::string describe(const std::vector<Sprite>& sprites)
    {
        std::string out;
        for (const Sprite& s : sprites)
            out += "(" + std::to_string(s.kind) + " " + std::to_string(s.slot) + " " + std::to_string(s.a) + " " +
                   std::to_string(s.r) + ")";
        return out;
    }

    const int sun = Animation::sun, moon = Animation::moon, cloud = Animation::cloud, rain = Animation::rain,
              snow = Animation::snow;
}

// Slot 0 belongs to sun or moon, 1 to 3 to the clouds and 4 to 6 to rain or snow. The place in the
// list is separate from the slot: in the preview the cloud of slot 1 comes before the sun of slot
// 0.
TEST(WeatherAnimation, WeatherGivesItsSpritesInOrder)
{
    struct Case
    {
        const char* label;
        // Decides the clouds when no cloud code is given: 10 gives none, 30 one, 60 two, and 80
        // three with the sky hidden. A code such as 801 or 802 overrides it, in both directions.
        int cover;
        // Order counts: with 501 and then 600 the snow of the later code replaces the rain.
        std::initializer_list<int> codes;
        bool day;
        bool hasData;
        bool preview;
        // sky is 0 for none, 1 for the sun and 2 for the moon. Precipitation 1 to 3 stands for
        // that many rain sprites and 4 to 6 for one to three snow sprites, so 5 means two of snow.
        int sky, clouds, precipitation;
        std::vector<Sprite> sprites;
    } cases[] = {
        {"clear night, cover 10: the moon alone", 10, {800}, false, true, false, 2, 0, 0, {{moon, 0, 255, 200, 200, 200}}},
        {"cover 90, code 802: the code wins", 90, {802}, true, true, false, 1, 2, 0,
         {{sun, 0, 255, 200, 200, 200}, {cloud, 1, 240, 128, 128, 128}, {cloud, 2, 200, 255, 255, 255}}},
        {"501 then 600: the later code, one snow", 0, {501, 600}, true, true, false, 1, 0, 4,
         {{sun, 0, 255, 200, 200, 200}, {snow, 4, 255, 200, 200, 200}}},
        {"a thunderstorm code alone: only the cover", 30, {211}, true, true, false, 1, 1, 0,
         {{sun, 0, 255, 200, 200, 200}, {cloud, 1, 210, 255, 255, 255}}},
        {"mist alone by night", 60, {741}, false, true, false, 2, 2, 0,
         {{moon, 0, 255, 200, 200, 200}, {cloud, 1, 240, 128, 128, 128}, {cloud, 2, 200, 255, 255, 255}}},
        {"overcast cover: no sky, three clouds", 80, {}, true, true, false, 0, 3, 0,
         {{cloud, 1, 255, 64, 64, 64}, {cloud, 2, 240, 128, 128, 128}, {cloud, 3, 200, 255, 255, 255}}},
        {"heavy rain under 804", 0, {804, 504}, true, true, false, 0, 3, 3,
         {{cloud, 1, 255, 64, 64, 64}, {cloud, 2, 240, 128, 128, 128}, {cloud, 3, 200, 255, 255, 255},
          {rain, 4, 255, 128, 128, 128}, {rain, 5, 240, 170, 170, 170}, {rain, 6, 200, 255, 255, 255}}},
        {"two rain sprites", 0, {302}, true, true, false, 1, 0, 2,
         {{sun, 0, 255, 200, 200, 200}, {rain, 4, 240, 170, 170, 170}, {rain, 5, 200, 255, 255, 255}}},
        {"two snow sprites", 0, {611}, false, true, false, 2, 0, 5,
         {{moon, 0, 255, 200, 200, 200}, {snow, 4, 240, 170, 170, 170}, {snow, 5, 200, 255, 255, 255}}},
        {"three snow sprites", 0, {612}, true, true, false, 1, 0, 6,
         {{sun, 0, 255, 200, 200, 200}, {snow, 4, 255, 170, 170, 170}, {snow, 5, 240, 210, 210, 210},
          {snow, 6, 200, 255, 255, 255}}},
        {"801 after cover 80 brings the sky back", 80, {801}, true, true, false, 1, 1, 0,
         {{sun, 0, 255, 200, 200, 200}, {cloud, 1, 210, 255, 255, 255}}},
        {"no data: nothing", 90, {500}, true, false, false, 0, 0, 0, {}},
        {"the preview: cloud A before the sun", 0, {}, false, false, true, 1, 3, 3,
         {{cloud, 1, 255, 64, 64, 64}, {sun, 0, 255, 200, 200, 200}, {cloud, 2, 240, 128, 128, 128},
          {cloud, 3, 200, 255, 255, 255}, {rain, 4, 255, 128, 128, 128}, {rain, 5, 240, 170, 170, 170},
          {rain, 6, 200, 255, 255, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Made anew for each case, so codes of a longer case cannot remain behind those of a
        // shorter one.
        LocalWeather::Current::Data data;
        data.clouds = c.cover;
        int k = 0;
        for (int code : c.codes)
            data.conditions[k++] = code;
        const Animation::State state = Animation::compute(data, c.day, c.hasData, c.preview);
        // State and sprites are compared separately, which tells a wrong choice in compute from a
        // wrong layout or colour in plan.
        EXPECT_EQ(c.sky, state.sky);
        EXPECT_EQ(c.clouds, state.clouds);
        EXPECT_EQ(c.precipitation, state.precipitation);
        const std::vector<Sprite> made = planned(state);
        EXPECT_TRUE(made == c.sprites) << describe(made);
    }
}

TEST_F(WeatherInstanceTest, ARefreshClearsTheSpritesAndTheReplyMakesThemAgain)
{
    server->reply("/data/2.5/weather?id=7", currentReply(600));
    BaseEntityData data;
    data.value = 7;
    std::unique_ptr<WeatherInstance> instance = make(&data);
    ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
    Animation& animation = instance->getAnimation();
    // Cover 75 and code 500: sky, two clouds, one rain sprite, made in that order.
    EXPECT_EQ(std::vector<int32_t>({0, 1, 2, 4}), animation.getOrder());
    for (int slot : {0, 1, 2, 4})
        EXPECT_NE(nullptr, animation.getSprite(slot)) << slot;
    // Slot 3 is the third cloud, which a cover of 75 does not bring.
    EXPECT_EQ(nullptr, animation.getSprite(3));
    // No step runs between the command and the loop below, so the sprites have to be gone when
    // onCommand returns and not just when the reply arrives.
    instance->onCommand(WeatherInstance::commandRefresh, nullptr);
    for (int slot = 0; slot < Animation::slotCount; ++slot)
        EXPECT_EQ(nullptr, animation.getSprite(slot)) << "cleared while waiting, slot " << slot;
    ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
    EXPECT_EQ(std::vector<int32_t>({0, 1, 2, 4}), animation.getOrder());
    // The sprites' settings: blended, alpha test at 75, no fog, the table's colour.
    auto* settings = static_cast<SpriteManager::Rendersettings*>(animation.getSprite(4)->ownShader);
    EXPECT_EQ(1, settings->alphaBlend);
    EXPECT_EQ(1, settings->alphaTest);
    EXPECT_EQ(75u, settings->alphaReference);
    EXPECT_EQ(0, settings->fog);
    EXPECT_EQ(200, settings->textureFactor.r);
}
