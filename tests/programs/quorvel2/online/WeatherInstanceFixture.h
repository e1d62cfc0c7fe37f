// Shared set-up of the weather decoration's tests: this program's own HTTP server, one
// clock driving the instance's timers and the data's freshness, English texts, a decoration
// without room or view, and the replies of the service's shape.
#pragma once

#include "HttpTestServer.h"
#include "NetworkTestSupport.h"

#include "decorations/BaseEntityData.h"
#include "decorations/Decoration.h"
#include "online/WeatherInstance.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

typedef class DecoManager::Functions::Weather WeatherDefinition;
typedef WeatherDefinition::Instance WeatherInstance;

class WeatherInstanceTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The current weather of city id (Berlin's values: 293.15 K, wind 4.6 at 250 degrees,
    // clouds 75), measured age seconds ago.
    static std::string currentReply(int64_t age);
    // A made instance on the decoration, with the record or none.
    std::unique_ptr<WeatherInstance> make(BaseEntityData* data);
    // Steps the instance (and delivers the thread's messages) until the condition holds; false
    // after the time.
    bool stepUntil(WeatherInstance& instance, const std::function<bool()>& condition, unsigned milliseconds = 15000);
    // The requests the server logged whose target starts with prefix.
    int requestsTo(const std::string& prefix) const;
    static std::wstring text(UserInterface::Text* widget);

    static uint32_t now;
    static uint32_t fakeClock() { return now; }

    std::unique_ptr<HttpTestServer> server;
    WeatherDefinition definition{nullptr};
    Decoration decoration{nullptr, nullptr, nullptr, nullptr, nullptr, 0, false, false, nullptr};
    uint32_t (*savedWeatherClock)() = nullptr;
    uint32_t (*savedDataClock)() = nullptr;
};
