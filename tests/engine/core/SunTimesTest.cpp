// Sunrise and sunset against almanac values, polar day and night, and the daytime test.
#include "core/SunTimes.h"

#include "core/Date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <time.h>

namespace {

int secondsOfDay(const TimeOfDay& time) {
    return (time.hour * 60 + time.minute) * 60 + time.second;
}

// Seconds from b to a on the circle of one day, in -43200..43199.
int circularDifference(int a, int b) {
    int d = (a - b) % 86400;
    if (d < -43200)
        d += 86400;
    if (d >= 43200)
        d -= 86400;
    return d;
}

struct Place {
    const char* name;
    float latitude;
    float longitude;  // east positive
    int day, month, year;
    int riseHour, riseMinute;  // UTC
    int setHour, setMinute;
};

}  // namespace

TEST(SunTimes, AgreeWithAlmanacWithinAMinute) {
    // Published almanac values, in UTC, rounded to the minute.
    const Place places[] = {
        {"Sydney", -33.8688f, 151.2093f, 21, 12, 2023, 18, 41, 9, 5},
        {"Singapore", 1.3521f, 103.8198f, 20, 3, 2024, 23, 9, 11, 15},
        {"Cape Town", -33.9249f, 18.4241f, 21, 6, 2023, 5, 51, 15, 45},
        {"Quito", -0.1807f, -78.4678f, 15, 1, 2024, 11, 19, 23, 27},
        {"Honolulu", 21.3069f, -157.8583f, 21, 6, 2023, 15, 50, 5, 16},
        {"New York", 40.7128f, -74.0060f, 23, 9, 2023, 10, 44, 22, 52},
        {"Nairobi", -1.2921f, 36.8219f, 21, 6, 2023, 3, 33, 15, 36},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        TimeOfDay sunrise;
        TimeOfDay sunset;
        EXPECT_EQ(SunCycle::RisesAndSets,
                  getSunTimes(Date(p.day, p.month, p.year), p.latitude, p.longitude, sunrise, sunset));
        int rise = (p.riseHour * 60 + p.riseMinute) * 60;
        int set = (p.setHour * 60 + p.setMinute) * 60;
        EXPECT_LE(std::abs(circularDifference(secondsOfDay(sunrise), rise)), 60)
            << "sunrise " << int(sunrise.hour) << ":" << int(sunrise.minute) << ":" << int(sunrise.second);
        EXPECT_LE(std::abs(circularDifference(secondsOfDay(sunset), set)), 60)
            << "sunset " << int(sunset.hour) << ":" << int(sunset.minute) << ":" << int(sunset.second);
        EXPECT_EQ(0, sunrise.milliseconds);
    }
}

TEST(SunTimes, MidLatitudeSummerDayOfTheFormula) {
    TimeOfDay sunrise;
    TimeOfDay sunset;
    getSunTimes(Date(21, 6, 2016), 50.0f, 8.0f, sunrise, sunset);
    EXPECT_EQ(3, sunrise.hour);
    EXPECT_EQ(19, sunrise.minute);
    EXPECT_EQ(19, sunset.hour);
    EXPECT_EQ(39, sunset.minute);
}

TEST(SunTimes, SunriseComesBeforeSunsetInMinutesOfTheDay) {
    // In minutes after 0:00 UTC of the day, before wrapping into the day.
    float rise = sunEventMinutes(true, 173, 50.0f, -8.0f);
    float set = sunEventMinutes(false, 173, 50.0f, -8.0f);
    EXPECT_NEAR(3 * 60 + 19.5f, rise, 1.0f);
    EXPECT_NEAR(19 * 60 + 39.7f, set, 1.0f);
    // West of Greenwich the sunset falls after midnight UTC: above 1440 before wrapping.
    EXPECT_GT(sunEventMinutes(false, 172, 21.3069f, 157.8583f), 1440.0f);
}

TEST(SunTimes, PolarDayAndNightAreReportedWithoutNaN) {
    struct Case {
        const char* name;
        float latitude;
        float longitude;
        int day, month;
        SunCycle expected;
    } cases[] = {
        {"Tromso in June", 69.6492f, 18.9553f, 21, 6, SunCycle::AllDay},
        {"Tromso in December", 69.6492f, 18.9553f, 21, 12, SunCycle::AllNight},
        {"McMurdo in December", -77.85f, 166.67f, 21, 12, SunCycle::AllDay},
        {"McMurdo in June", -77.85f, 166.67f, 21, 6, SunCycle::AllNight},
        {"North Pole in June", 90.0f, 0.0f, 21, 6, SunCycle::AllDay},
        {"South Pole in June", -90.0f, 0.0f, 21, 6, SunCycle::AllNight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SunCycle riseCycle = SunCycle::RisesAndSets;
        Date date(c.day, c.month, 2023);
        float rise = sunEventMinutes(true, date.dayOfYear(), c.latitude, -c.longitude, &riseCycle);
        EXPECT_TRUE(std::isfinite(rise));
        EXPECT_EQ(c.expected, riseCycle);

        TimeOfDay sunrise;
        TimeOfDay sunset;
        EXPECT_EQ(c.expected, getSunTimes(date, c.latitude, c.longitude, sunrise, sunset));
        // Both events fall at solar noon in polar night and at solar midnight in polar day
        // (within the equation of time, at most about 17 minutes).
        int solarNoon = static_cast<int>((720.0f - 4.0f * c.longitude) * 60.0f);
        int expected = c.expected == SunCycle::AllNight ? solarNoon : solarNoon + 43200;
        EXPECT_LE(std::abs(circularDifference(secondsOfDay(sunrise), expected)), 17 * 60);
        EXPECT_LE(std::abs(circularDifference(secondsOfDay(sunset), secondsOfDay(sunrise))), 60);

        EXPECT_EQ(c.expected == SunCycle::AllDay ? 1 : 0, isDaytime(c.latitude, c.longitude, date));
    }
}

TEST(SunTimes, LastDayOfPolarNightEndsWithSunrise) {
    // At Tromso the sun is back above the horizon in the middle of January.
    TimeOfDay sunrise;
    TimeOfDay sunset;
    EXPECT_EQ(SunCycle::AllNight, getSunTimes(Date(5, 1, 2024), 69.6492f, 18.9553f, sunrise, sunset));
    EXPECT_EQ(SunCycle::RisesAndSets, getSunTimes(Date(25, 1, 2024), 69.6492f, 18.9553f, sunrise, sunset));
    EXPECT_LT(secondsOfDay(sunrise), secondsOfDay(sunset));
}

TEST(SunTimes, IsDaytimeAtSolarNoonAndNotAtSolarMidnight) {
    __time64_t now = _time64(nullptr);
    struct tm utc = *_gmtime64(&now);
    Date today(utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900);
    float hours = utc.tm_hour + utc.tm_min / 60.0f;
    // On the equator the day lasts about twelve hours all year, so these places are
    // about six hours away from sunrise and sunset.
    float noonLongitude = (12.0f - hours) * 15.0f;
    if (noonLongitude < -180.0f)
        noonLongitude += 360.0f;
    float midnightLongitude = noonLongitude > 0.0f ? noonLongitude - 180.0f : noonLongitude + 180.0f;
    EXPECT_EQ(1, isDaytime(0.0f, noonLongitude, today)) << "longitude " << noonLongitude;
    EXPECT_EQ(0, isDaytime(0.0f, midnightLongitude, today)) << "longitude " << midnightLongitude;
}
