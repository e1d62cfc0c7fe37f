// Shared set-up of the clock tests: the test clock packages written into the decoration folder
// before the manager reads it, English texts, and the clock's local time and millisecond timer
// under the test's control.
#pragma once

#include "InstancesFixture.h"

#include "ClockPackages.h"

#include "functions/ClockInstance.h"

typedef class DecoManager::Functions::Clock ClockDefinition;
typedef DecoManager::Functions::Clock::Instance ClockInstance;

class ClockTest : public InstancesTest
{
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The loaded package of that title.
    DecoManager::Package* clockPackage(const wchar_t* title);
    // A clock of the package standing at x along the room's width.
    ClockInstance* placeClock(const wchar_t* title, float x);
    // The clock's time from now on.
    static void setTime(int hour, int minute, int second, int day = 1);

    // Packages written by the set-up: "TestAnalogClock", "TestDigitalClock", and two with
    // alarm sounds of their own, "TestSoundClockA" (analog) and "TestSoundClockB" (digital).
    static const std::vector<uint8_t>& soundA();
    static const std::vector<uint8_t>& soundB();

    static SYSTEMTIME now;
    static DWORD milliseconds;

private:
    void (*savedTime)(SYSTEMTIME&) = nullptr;
    DWORD (*savedMilliseconds)() = nullptr;
    static void readTime(SYSTEMTIME& out) { out = now; }
    static DWORD readMilliseconds() { return milliseconds; }
};
