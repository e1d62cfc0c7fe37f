// The weather kind's definition: its record (defaults kept for what a record leaves out, the
// uniform scale), and its editor object (pick order, pick boxes from the preview's plates,
// the handles acting on the selected element).
#include "Bytes.h"

#include "functions/Weather.h"

#include <gtest/gtest.h>

namespace
{
    typedef class DecoManager::Functions::Weather Weather;

    Bytes colour(uint8_t b, uint8_t g, uint8_t r, uint8_t a) { return Bytes().u8(b).u8(g).u8(r).u8(a); }

    bool readRecord(Weather& weather, Bytes bytes)
    {
        FileArray in = viewOf(bytes.v);
        return weather.read(in);
    }

    std::vector<uint8_t> written(Weather& weather)
    {
        FileArray out(256);
        EXPECT_TRUE(weather.write(out));
        return contentOf(out);
    }

    void expectVec(const vec3d& v, float x, float y, float z, const char* what)
    {
        EXPECT_FLOAT_EQ(v.x, x) << what;
        EXPECT_FLOAT_EQ(v.y, y) << what;
        EXPECT_FLOAT_EQ(v.z, z) << what;
    }

    bool sameColour(const Color& c, int a, int r, int g, int b)
    {
        return c.a == a && c.r == r && c.g == g && c.b == b;
    }

    // A preview whose two texts have fixed plates: the city's 1 wide and 0.2 high around
    // x = 0 at y = 0, the temperature's 0.4 wide and 0.1 high at y = 0.3 (as placed by its
    // element).
    struct FakePreview : Weather::Preview
    {
        bool hasTexts = true;
        int updates = 0;
        Color colours[2];
        void runUpdate() override { ++updates; }
        bool getPlate(int kind, vec3d corners[4]) const override
        {
            if (!hasTexts)
                return false;
            const float w = kind == 0 ? 0.5f : 0.2f, h = kind == 0 ? 0.2f : 0.1f, y = kind == 0 ? 0.0f : 0.3f;
            corners[0] = vec3d(w, y, 0.005f);
            corners[1] = vec3d(-w, y, 0.005f);
            corners[2] = vec3d(w, y + h, 0.005f);
            corners[3] = vec3d(-w, y + h, 0.005f);
            return true;
        }
        void setTextColour(int kind, const Color& colour) override { colours[kind] = colour; }
    };
}

TEST(WeatherDefinition, RecordsThatLeaveThingsOutKeepTheDefaults)
{
    const Bytes end = Bytes().i32(0);
    // Only tag 2 with flag 0: nothing read, every element at its default.
    {
        Weather weather(nullptr);
        const std::vector<uint8_t> defaults = written(weather);
        ASSERT_TRUE(readRecord(weather, Bytes().i32(2).i32(0).i32(0)));
        EXPECT_EQ(defaults, written(weather));
    }
    // A text record without tags 4 and 5 keeps its colours; position and scale are read.
    {
        Weather weather(nullptr);
        ASSERT_TRUE(readRecord(weather, Bytes().i32(1).i32(1).i32(1).vec(1, 2, 3).i32(3).vec(2, 2, 2).i32(0).i32(0)));
        Weather::Text* city = weather.getCityElement();
        expectVec(city->position, 1, 2, 3, "position");
        EXPECT_TRUE(sameColour(city->plateColour, 255, 0, 0, 0));
        EXPECT_TRUE(sameColour(city->textColour, 255, 180, 180, 180));
    }
    // Unknown tags carry no payload; the colours are stored blue, green, red, alpha.
    {
        Weather weather(nullptr);
        ASSERT_TRUE(readRecord(weather, Bytes().i32(7).i32(2).i32(1).i32(9).i32(4).raw(colour(1, 2, 3, 4)).i32(5)
                                            .raw(colour(5, 6, 7, 8)).i32(0).i32(0)));
        EXPECT_TRUE(sameColour(weather.getTemperatureElement()->plateColour, 4, 3, 2, 1));
        EXPECT_TRUE(sameColour(weather.getTemperatureElement()->textColour, 8, 7, 6, 5));
    }
}

TEST(WeatherDefinition, ScaleFollowsItsXComponent)
{
    Weather weather(nullptr);
    // Read: a stored (2, 5, 7) becomes (2, 2, 2) and is written so.
    ASSERT_TRUE(readRecord(weather, Bytes().i32(3).i32(1).i32(3).vec(2, 5, 7).i32(0).i32(0)));
    expectVec(weather.getAnimationElement()->scale, 2, 2, 2, "read");
    Bytes expected;
    expected.i32(1).i32(1).i32(1).vec(0, 0, 0).i32(2).vec(0, 0, 0).i32(3).vec(1, 1, 1).i32(4).raw(colour(0, 0, 0, 255));
    expected.i32(5).raw(colour(180, 180, 180, 255)).i32(0);
    expected.i32(2).i32(1).i32(1).vec(0, 0.3f, 0).i32(2).vec(0, 0, 0).i32(3).vec(1, 1, 1).i32(4);
    expected.raw(colour(0, 0, 0, 255)).i32(5).raw(colour(180, 180, 180, 255)).i32(0);
    expected.i32(3).i32(1).i32(1).vec(0, 0, 0).i32(2).vec(0, 0, 0).i32(3).vec(2, 2, 2).i32(0).i32(0);
    EXPECT_EQ(expected.v, written(weather));

    // The handles: y and z scales change nothing; x scales the whole placement.
    ASSERT_TRUE(weather.pick(vec3d(0, 0.3f, -5), vec3d(0, 0, 1)));
    weather.commitSelection();
    ASSERT_EQ(weather.getAnimationElement(), weather.getSelected());
    weather.setSizeY(9.0f);
    weather.setSizeZ(4.0f);
    expectVec(weather.getAnimationElement()->scale, 2, 2, 2, "y and z set");
    weather.setSizeX(3.0f);
    expectVec(weather.getAnimationElement()->scale, 3, 3, 3, "x set");
    const matrix3d& p = weather.getAnimationElement()->placement;
    expectVec(p.getRow(1), 3, 0, 0, "first row");
    expectVec(p.getRow(2), 0, 3, 0, "second row");
    // The animation's box stands on its position: centre 0.3 up the (scaled) second row.
    expectVec(weather.getAnimationElement()->box.center, 0, 0.9f, 0, "box centre");
}

TEST(WeatherDefinition, PickTestsTheElementsInTheirFixedOrder)
{
    Weather weather(nullptr);
    FakePreview preview;
    weather.setPreview(&preview);
    EXPECT_EQ(1, preview.updates);
    // The temperature's plate box is near the ray's start, the city's behind it: the city wins.
    weather.getTemperatureElement()->position = vec3d(0, 0.3f, -1.0f);
    weather.getTemperatureElement()->rebuild();
    // The ray passes both on a slant: the temperature box (0.3 to 0.4 high at z -1), then
    // the city's (0 to 0.2 high at z 0).
    const vec3d origin(0, 0.55f, -2.0f);
    const vec3d direction = vec3d(0, -0.45f, 2.0f).normalized();
    ASSERT_TRUE(weather.pick(origin, direction));
    EXPECT_EQ(weather.getCityElement(), weather.getCandidate());
    weather.commitSelection();
    EXPECT_EQ(weather.getCityElement(), weather.getSelected());
    EXPECT_EQ(nullptr, weather.getCandidate());
    EXPECT_STREQ(L"City name", weather.getName().getText());
    EXPECT_EQ(7, weather.getScaleAxes());
    // The city's box from the preview's plate: 1 wide, 0.2 high, standing on the position.
    OrientedBox box;
    weather.getBox(box);
    EXPECT_FLOAT_EQ(0.5f, box.half1);
    EXPECT_FLOAT_EQ(0.1f, box.half2);
    EXPECT_FLOAT_EQ(0.0025f, box.half3);
    expectVec(box.center, 0, 0.1f, 0.0025f, "city box centre");

    // A miss selects nothing new.
    EXPECT_FALSE(weather.pick(vec3d(5, 5, -3), vec3d(0, 0, 1)));
    weather.commitSelection();
    EXPECT_EQ(weather.getCityElement(), weather.getSelected());

    // The colours reach the preview's texts.
    weather.getCityElement()->textColour = Color::ColorARGB(255, 1, 2, 3);
    weather.refreshPreview();
    EXPECT_TRUE(sameColour(preview.colours[0], 255, 1, 2, 3));
    weather.setPreview(nullptr);
}

TEST(WeatherDefinition, TextBoxesStayWithoutAPreview)
{
    Weather weather(nullptr);
    FakePreview preview;
    weather.setPreview(&preview);
    const OrientedBox before = weather.getCityElement()->box;
    weather.setPreview(nullptr);
    // Moving the city without a preview: its box stays where the preview's plate put it.
    ASSERT_TRUE(weather.pick(vec3d(0, 0.1f, -3), vec3d(0, 0, 1)));
    weather.commitSelection();
    ASSERT_EQ(weather.getCityElement(), weather.getSelected());
    weather.setPosition(vec3d(4, 4, 4));
    expectVec(weather.getCityElement()->position, 4, 4, 4, "position");
    expectVec(weather.getCityElement()->box.center, before.center.x, before.center.y, before.center.z, "box");
    // A preview whose texts do not exist yet changes no box either.
    preview.hasTexts = false;
    weather.setPreview(&preview);
    expectVec(weather.getCityElement()->box.center, before.center.x, before.center.y, before.center.z, "no texts");
    weather.setPreview(nullptr);
}

TEST(WeatherDefinition, ElementsAnswerTheirNamesAndHandles)
{
    Weather weather(nullptr);
    EXPECT_STREQ(L"", weather.getName().getText());
    EXPECT_EQ(0, weather.getScaleAxes());
    weather.setPosition(vec3d(1, 1, 1));
    expectVec(weather.getCityElement()->position, 0, 0, 0, "no selection changes nothing");
    const struct {
        Weather::Element* element;
        const wchar_t* name;
        int axes;
    } cases[] = {
        {weather.getCityElement(), L"City name", 7},
        {weather.getTemperatureElement(), L"Temperature", 7},
        {weather.getAnimationElement(), L"Weather animation", 1},
    };
    for (const auto& c : cases) {
        EXPECT_STREQ(c.name, c.element->getName().getText());
        EXPECT_EQ(c.axes, c.element->getManipulators());
    }
    EXPECT_STREQ(L"", Weather::Element(&weather, 5).getName().getText());
}
