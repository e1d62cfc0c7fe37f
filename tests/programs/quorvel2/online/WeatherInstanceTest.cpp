// The weather decoration's instance against this program's own HTTP server: finding the city,
// the refresh timing on the replaceable clock, the request log, the preview and the stored
// fields.
#include "WeatherInstanceFixture.h"

#include "Bytes.h"

#include "core/FileArray.h"

#include <windows.h>

namespace
{
    // Follows a weather instance from its construction to the texts it shows, with the server's
    // request log as the witness of what it asked. Without a stored record it looks up the
    // position, then the nearby cities, then the weather of the first one; with a stored id it
    // goes straight to the weather. Timing is tested by setting now and calling update, while
    // stepUntil waits in real time for the replies. The remaining tests cover the today window,
    // the preview, and the way of the fields through a saved record.
    const char* const position = "ip|$La:52.5|$Lo:13.4|$E:";
    // The second city has neither temperature nor country; the test expects the first entry to be
    // taken.
    const char* const nearby = "{\"list\":[{\"id\":2950159,\"name\":\"Berlin\",\"main\":{\"temp\":280.15},\"sys\":"
                               "{\"country\":\"DE\"}},{\"id\":2,\"name\":\"Potsdam\"}]}";
    // The reply's 293.15 K less 273.15. The literal is split because a C right after \x00B0 would
    // be read as another hexadecimal digit.
    const std::wstring twenty = L" 20.0 \x00B0"
                                L"C";
}

TEST_F(WeatherInstanceTest, AFirstPlacementLocatesAndShowsTheFirstNearbyCity)
{
    server->reply("/mylatlon.php", position);
    server->reply("/data/2.5/find/city?lat=52.5&lon=13.4", nearby);
    server->reply("/data/2.5/weather?id=2950159", currentReply(600));
    std::unique_ptr<WeatherInstance> instance = make(nullptr);
    // Asked before any step: locating begins in the constructor when there is no record.
    EXPECT_EQ(WeatherInstance::progressLocating, instance->getProgress());
    ASSERT_TRUE(stepUntil(*instance, [&] { return text(instance->getTemperatureText()) == twenty; }))
        << "temperature text: " << std::string(text(instance->getTemperatureText()).begin(),
                                               text(instance->getTemperatureText()).end());
    EXPECT_EQ(L"Berlin", text(instance->getCityText()));
    EXPECT_EQ(2950159, instance->getCityId());
    EXPECT_EQ(WeatherInstance::progressIdle, instance->getProgress());
    // The whole log is compared, so an additional or repeated request fails the test as well as a
    // wrong order.
    EXPECT_EQ(server->requests(),
              (std::vector<std::string>{"GET /mylatlon.php 127.0.0.1", "GET /data/2.5/find/city?lat=52.5&lon=13.4 127.0.0.1",
                                        "GET /data/2.5/weather?id=2950159 127.0.0.1"}));
    // The animation follows the data: by day or night, cloud cover 75 gives two clouds and
    // code 500 one rain sprite.
    EXPECT_EQ(2, instance->getAnimation().getState().clouds);
    EXPECT_EQ(1, instance->getAnimation().getState().precipitation);
}

TEST_F(WeatherInstanceTest, NoPositionLeavesItWithoutCity)
{
    server->reply("/mylatlon.php", "nothing here");
    std::unique_ptr<WeatherInstance> instance = make(nullptr);
    ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
    EXPECT_EQ(0, instance->getCityId());
    EXPECT_EQ(L"", text(instance->getCityText()));
    // The prefix covers both the city search and the weather address; without a position neither
    // may be asked.
    EXPECT_EQ(0, requestsTo("/data/2.5/"));
}

TEST_F(WeatherInstanceTest, AStoredIdWithAnEmptyNameRequestsAtOnce)
{
    server->reply("/data/2.5/weather?id=7", currentReply(600));
    BaseEntityData data;
    data.value = 7;
    std::unique_ptr<WeatherInstance> instance = make(&data);
    // With an id at hand the locating step is left out, even though the name is empty.
    EXPECT_EQ(WeatherInstance::progressWaiting, instance->getProgress());
    ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
    EXPECT_EQ(server->requests(), (std::vector<std::string>{"GET /data/2.5/weather?id=7 127.0.0.1"}));
    // The reply names Berlin, but the shown city comes from the record and is not filled in from
    // the weather data.
    EXPECT_EQ(L"", text(instance->getCityText())) << "the empty name is shown";
    EXPECT_EQ(twenty, text(instance->getTemperatureText()));
}

TEST_F(WeatherInstanceTest, RefreshWhileARequestRunsSendsNothing)
{
    server->writeFile("slow.json", currentReply(600));
    // The slow reply keeps the first request, sent by the constructor, unfinished while the two
    // refresh commands arrive.
    server->addRule("/data/2.5/weather?id=7 trickle 3 slow.json");
    BaseEntityData data;
    data.value = 7;
    data.text = L"Somewhere";
    std::unique_ptr<WeatherInstance> instance = make(&data);
    instance->onCommand(WeatherInstance::commandRefresh, nullptr);
    instance->onCommand(WeatherInstance::commandRefresh, nullptr);
    ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
    EXPECT_EQ(1, requestsTo("/data/2.5/weather?id=7"));
    EXPECT_EQ(L"Somewhere", text(instance->getCityText()));
    // Once the reply is in, Refresh asks again.
    instance->onCommand(WeatherInstance::commandRefresh, nullptr);
    ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
    EXPECT_EQ(2, requestsTo("/data/2.5/weather?id=7"));
}

TEST_F(WeatherInstanceTest, AReplyWithoutDataIsRetriedAfterAMinute)
{
    server->addRule("/data/2.5/weather?id=7 status 500");
    BaseEntityData data;
    data.value = 7;
    std::unique_ptr<WeatherInstance> instance = make(&data);
    ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
    // Can be compared exactly because the clock stands still while the request runs.
    EXPECT_EQ(now + WeatherInstance::retryDelay, instance->getRefreshTimer());
    EXPECT_EQ(L"", text(instance->getTemperatureText()));
    // Puts the clock exactly on the timer's value, which is not yet enough; the request goes out
    // one millisecond later.
    now += WeatherInstance::retryDelay;
    instance->update();
    EXPECT_EQ(1, requestsTo("/data/2.5/weather")) << "not before the minute is over";
    now += 1;
    instance->update();
    EXPECT_EQ(WeatherInstance::progressWaiting, instance->getProgress());
    ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
    EXPECT_EQ(2, requestsTo("/data/2.5/weather"));
}

TEST_F(WeatherInstanceTest, StaleDataIsAskedAfterHalfAnHourThenHourly)
{
    // Measured two hours ago: stale as soon as it arrives.
    server->reply("/data/2.5/weather?id=7", currentReply(7200));
    BaseEntityData data;
    data.value = 7;
    // The first delay counts from the construction, so the clock's value is noted before the
    // instance is made.
    const uint32_t created = now;
    std::unique_ptr<WeatherInstance> instance = make(&data);
    ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
    EXPECT_EQ(twenty, text(instance->getTemperatureText()));
    // A timer fires only once the clock is past it. The second request goes out at 1,800,001 after
    // the start, which sets the next timer to 5,400,001: at 5,400,000 nothing is sent, at
    // 5,400,002 the third request follows.
    struct Step
    {
        uint32_t at;
        int requests;
    } steps[] = {
        {created + 1800000 - 1, 1},
        {created + 1800000 + 1, 2},
        {created + 1800000 + 3600000, 2},
        {created + 1800000 + 3600000 + 2, 3},
    };
    for (const Step& step : steps) {
        now = step.at;
        instance->update();
        // Lets a request that was just sent finish before the next step, since a running one would
        // keep another from being sent. Where none was sent the instance is idle and the wait ends
        // at once.
        ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
        EXPECT_EQ(step.requests, requestsTo("/data/2.5/weather")) << "at " << step.at - created;
    }
    // Fresh data (measured a minute ago: fresh for 89 minutes) is not asked for when the
    // timer runs out.
    server->clearTable();
    // The old reply was removed first, so the refresh below can bring only the fresh measurement.
    server->reply("/data/2.5/weather?id=7", currentReply(60));
    instance->onCommand(WeatherInstance::commandRefresh, nullptr);
    ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
    // The refresh set the timer an hour ahead and this passes it by one millisecond, so the update
    // does find the timer run out.
    now += 3600000 + 1;
    instance->update();
    EXPECT_EQ(WeatherInstance::progressIdle, instance->getProgress());
    // Three from the steps above and one from the refresh command.
    EXPECT_EQ(4, requestsTo("/data/2.5/weather"));
}

TEST_F(WeatherInstanceTest, TodayOpenedWhileLocatingStillFindsTheCity)
{
    server->writeFile("position.txt", position);
    // Delays the position reply, so that the window is opened while locating is still under way.
    server->addRule("/mylatlon.php trickle 20 position.txt");
    server->reply("/data/2.5/find/city?lat=52.5&lon=13.4", nearby);
    server->reply("/data/2.5/weather?id=2950159", currentReply(600));
    std::unique_ptr<WeatherInstance> instance = make(nullptr);
    instance->onCommand(WeatherInstance::commandToday, nullptr);
    ASSERT_NE(nullptr, instance->hwnd) << "the today window";
    EXPECT_EQ(WeatherInstance::modeToday, instance->getMode());
    EXPECT_EQ(WeatherInstance::progressLocating, instance->getProgress());
    // Opening the window changes the mode but not the progress; the chain from position to city to
    // weather has to run to its end behind it.
    ASSERT_TRUE(stepUntil(*instance, [&] { return text(instance->getTemperatureText()) == twenty; }));
    EXPECT_EQ(L"Berlin", text(instance->getCityText()));
    EXPECT_EQ(WeatherInstance::modeToday, instance->getMode()) << "the window stays";
    // SendMessageW returns after the window has handled the button, so the closed state can be
    // checked right away.
    SendMessageW(instance->hwnd, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(nullptr, instance->hwnd);
    EXPECT_EQ(WeatherInstance::modeIdle, instance->getMode());
}

TEST_F(WeatherInstanceTest, ThePreviewShowsItsTextsAndAsksNothing)
{
    // Without decoration and record the instance serves as the preview, and its weather is made up
    // rather than fetched.
    WeatherInstance preview(definition, nullptr, nullptr, nullptr);
    definition.setPreview(&preview);
    EXPECT_EQ(L"City name", text(preview.getCityText()));
    EXPECT_EQ(L"10.0 \x00B0"
              L"C",
              text(preview.getTemperatureText()));
    // Gives a request sent by mistake about 200 ms to reach the server before its log is found
    // empty.
    for (int i = 0; i < 20; ++i) {
        preview.update();
        Sleep(10);
    }
    EXPECT_TRUE(server->requests().empty());
    // The same 1, 3 and 3 as the preview row of the animation's table: sun, three clouds, three
    // rain sprites.
    EXPECT_EQ(1, preview.getAnimation().getState().sky);
    EXPECT_EQ(3, preview.getAnimation().getState().clouds);
    EXPECT_EQ(3, preview.getAnimation().getState().precipitation);
    // The preview is a local object and is destroyed before the definition, which must not go on
    // holding its address.
    definition.setPreview(nullptr);
}

// Each case takes the fields from a record into an instance, out into a second record, through its
// written bytes into a third, and from there into a second instance, where they are compared.
TEST_F(WeatherInstanceTest, CityIdAndUnitsSurviveSaveAndLoad)
{
    struct Case
    {
        const wchar_t* city;
        int32_t id;
        uint8_t temperatureUnit, speedUnit;
        // The name as it comes back through the record's 8-bit text (code page 1252).
        const wchar_t* expected;
        // Kept apart from the unit put in, because a value outside the range does not come back: 7
        // returns as 0.
        int32_t expectedTemperatureUnit;
    } cases[] = {
        {L"Z\x00FCrich", 2657896, 1, 1, L"Z\x00FCrich", 1},
        // Outside the code page: the Polish l with stroke is written as the code page's
        // nearest letter.
        {L"\x0141\x00F3\x0064\x017A", 3093133, 0, 1, L"L\x00F3" L"dz", 0},
        // A stored unit other than 0 or 1 reads as 0.
        {L"Oslo", 3143244, 7, 0, L"Oslo", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.city, c.city + wcslen(c.city)));
        // Serves both instances of the case, as each asks for the weather of the stored id on its
        // own.
        server->reply("/data/2.5/weather?id=" + std::to_string(c.id), currentReply(600));
        BaseEntityData first;
        first.text = c.city;
        first.value = c.id;
        first.option = c.temperatureUnit;
        first.option2 = c.speedUnit;
        std::unique_ptr<WeatherInstance> instance = make(&first);
        instance->setTemperatureUnit(c.temperatureUnit);
        BaseEntityData record;
        instance->writeData(record);
        FileArray file(512);
        record.write(file);
        std::vector<uint8_t> bytes = contentOf(file);
        FileArray in = viewOf(bytes);
        BaseEntityData loaded;
        loaded.read(in);
        std::unique_ptr<WeatherInstance> again = make(&loaded);
        EXPECT_EQ(std::wstring(c.expected), std::wstring(again->getCityName().getText()));
        EXPECT_EQ(c.id, again->getCityId());
        EXPECT_EQ(c.expectedTemperatureUnit, again->getTemperatureUnit());
        EXPECT_EQ(int32_t(c.speedUnit), again->getSpeedUnit());
        // Both instances have a request under way by now. Waiting for them here ends the pass with
        // no transfer left running when they are destroyed and the next case begins.
        ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
        ASSERT_TRUE(stepUntil(*again, [&] { return again->getProgress() == WeatherInstance::progressIdle; }));
    }
}
