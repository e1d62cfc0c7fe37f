// The weather decoration tests' set-up: server, clock, texts and replies.
#include "WeatherInstanceFixture.h"
#include "EnglishTexts.h"

#include "core/Language.h"

#include <windows.h>
#include <commctrl.h>

#include <time.h>

// Gives the weather tests a clock they move by hand, a fresh server for each test and helpers to
// step an instance. SetUp points the clocks of both weather classes at now, counted in
// milliseconds, and TearDown restores them.
uint32_t WeatherInstanceTest::now = 1000000;

void WeatherInstanceTest::SetUpTestSuite()
{
    // Windows that use common controls can be created only after their classes are registered.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);
    selectEnglishTexts();
}

void WeatherInstanceTest::TearDownTestSuite()
{
    Language::deleteInstance();
}

void WeatherInstanceTest::SetUp()
{
    server.reset(new HttpTestServer());
    ASSERT_TRUE(server->isRunning()) << "the test HTTP server did not start";
    // now is static and tests move it forward, so each one starts again from the same value.
    now = 1000000;
    savedWeatherClock = WeatherDefinition::clock;
    savedDataClock = LocalWeather::clock;
    WeatherDefinition::clock = fakeClock;
    LocalWeather::clock = fakeClock;
}

void WeatherInstanceTest::TearDown()
{
    WeatherDefinition::clock = savedWeatherClock;
    LocalWeather::clock = savedDataClock;
    server.reset();
}

std::string WeatherInstanceTest::currentReply(int64_t age)
{
    // Taken from the system's time in seconds, not from now: an age of 7200 is a measurement two
    // hours old.
    const int64_t dt = int64_t(_time64(nullptr)) - age;
    return "{\"coord\":{\"lon\":13.41,\"lat\":52.52},\"weather\":[{\"id\":500,\"icon\":\"10d\"}],\"main\":{\"temp\":"
           "293.15,\"pressure\":1012,\"humidity\":81,\"temp_min\":288.15,\"temp_max\":298.15},\"wind\":{\"speed\":4.6,"
           "\"deg\":250},\"rain\":{\"1h\":2},\"clouds\":{\"all\":75},\"dt\":" +
           std::to_string(dt) + ",\"id\":2950159,\"name\":\"Berlin\"}";
}

std::unique_ptr<WeatherInstance> WeatherInstanceTest::make(BaseEntityData* data)
{
    return std::unique_ptr<WeatherInstance>(new WeatherInstance(definition, nullptr, &decoration, data));
}

bool WeatherInstanceTest::stepUntil(WeatherInstance& instance, const std::function<bool()>& condition,
                                    unsigned milliseconds)
{
    return waitFor(
        [&] {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            // Messages are delivered before the update, and the condition is asked after it, so
            // one update has run even when the condition already held.
            instance.update();
            return condition();
        },
        milliseconds);
}

int WeatherInstanceTest::requestsTo(const std::string& prefix) const
{
    int count = 0;
    for (const std::string& line : server->requests())
        if (line.compare(0, 4 + prefix.size(), "GET " + prefix) == 0)
            ++count;
    return count;
}

std::wstring WeatherInstanceTest::text(UserInterface::Text* widget)
{
    // Keeps a missing widget apart from one whose text is empty.
    return widget ? std::wstring(widget->getText()) : std::wstring(L"(no text)");
}
