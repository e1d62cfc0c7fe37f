// Sun events in single precision: fractional year, equation of time, declination and the
// hour angle for the 90.833 degree zenith, refined once at the time first found.
#include "core/SunTimes.h"

#include "core/Date.h"

#include <cmath>
#include <time.h>

namespace {

const float radiansPerDayOfYear = 0.017214206800068896f;  // 2 pi / 365
const float radiansPerDegree = 0.017453292f;
const float degreesPerRadian = 57.29578f;
const float zenith = 1.5853349f;  // 90.833 degrees: the disc's upper edge with refraction
const float minutesPerDay = 1440.0f;
// At the poles themselves cos(latitude) rounds to a tiny negative number in single precision.
const float maxLatitude = 89.99f;

// Minutes of one event for the fractional-year angle gamma; cycle tells whether the hour
// angle had to be held at its limit.
float eventMinutes(bool sunrise, float gamma, float phi, float longitude, SunCycle& cycle) {
    float equationOfTime =
        229.18f * (0.000075f + 0.001868f * std::cos(gamma) - 0.032077f * std::sin(gamma) -
                   0.014615f * std::cos(2.0f * gamma) - 0.040849f * std::sin(2.0f * gamma));
    float declination = 0.006918f - 0.399912f * std::cos(gamma) + 0.070257f * std::sin(gamma) -
                        0.006758f * std::cos(2.0f * gamma) + 0.000907f * std::sin(2.0f * gamma);
    float cosHourAngle = std::cos(zenith) / (std::cos(phi) * std::cos(declination)) -
                         std::tan(phi) * std::tan(declination);
    // Out of [-1, 1] the sun does not cross the horizon that day.
    cycle = SunCycle::RisesAndSets;
    if (cosHourAngle > 1.0f) {
        cosHourAngle = 1.0f;
        cycle = SunCycle::AllNight;
    } else if (cosHourAngle < -1.0f) {
        cosHourAngle = -1.0f;
        cycle = SunCycle::AllDay;
    }
    float hourAngle = std::acos(cosHourAngle);
    if (!sunrise)
        hourAngle = -hourAngle;
    return (longitude - hourAngle * degreesPerRadian) * 4.0f + 720.0f - equationOfTime;
}

// Minutes into a time of day; the fractions give seconds, milliseconds are 0.
TimeOfDay toTimeOfDay(float minutes) {
    if (!std::isfinite(minutes))
        minutes = 0.0f;
    if (minutes < 0.0f)
        minutes += minutesPerDay;
    if (minutes >= minutesPerDay)
        minutes -= minutesPerDay;
    float hours = minutes / 60.0f;
    int hour = static_cast<int>(hours);
    float minuteFraction = (hours - static_cast<float>(hour)) * 60.0f;
    int minute = static_cast<int>(minuteFraction);
    int second = static_cast<int>((minuteFraction - static_cast<float>(minute)) * 60.0f);
    TimeOfDay time;
    time.set(hour, minute, second, 0);
    return time;
}

}  // namespace

float sunEventMinutes(bool sunrise, int dayOfYear, float latitude, float longitude, SunCycle* cycle) {
    if (latitude > maxLatitude)
        latitude = maxLatitude;
    if (latitude < -maxLatitude)
        latitude = -maxLatitude;
    float phi = latitude * radiansPerDegree;
    SunCycle found;
    float gamma = static_cast<float>(sunrise ? dayOfYear - 1 : dayOfYear) * radiansPerDayOfYear;
    float minutes = eventMinutes(sunrise, gamma, phi, longitude, found);
    gamma = (minutes / 60.0f / 24.0f + static_cast<float>(dayOfYear - 1)) * radiansPerDayOfYear;
    minutes = eventMinutes(sunrise, gamma, phi, longitude, found);
    if (cycle)
        *cycle = found;
    return minutes;
}

SunCycle getSunTimes(const Date& date, float latitude, float longitude, TimeOfDay& sunrise,
                     TimeOfDay& sunset) {
    int day = date.dayOfYear();
    SunCycle riseCycle;
    SunCycle setCycle;
    sunrise = toTimeOfDay(sunEventMinutes(true, day, latitude, -longitude, &riseCycle));
    sunset = toTimeOfDay(sunEventMinutes(false, day, latitude, -longitude, &setCycle));
    // The two events are computed a day apart at most, so they never disagree in
    // opposite directions.
    return riseCycle != SunCycle::RisesAndSets ? riseCycle : setCycle;
}

int isDaytime(float latitude, float longitude, const Date& date) {
    __time64_t seconds = _time64(nullptr);
    struct tm* utc = _gmtime64(&seconds);
    if (utc == nullptr)
        return 0;
    TimeOfDay now;
    now.set(utc->tm_hour, utc->tm_min, utc->tm_sec, 0);

    TimeOfDay sunrise;
    TimeOfDay sunset;
    SunCycle cycle = getSunTimes(date, latitude, longitude, sunrise, sunset);
    if (cycle != SunCycle::RisesAndSets)
        return cycle == SunCycle::AllDay ? 1 : 0;

    int rise = sunrise.totalMilliseconds();
    int set = sunset.totalMilliseconds();
    int at = now.totalMilliseconds();
    if (rise < set)
        return rise < at && at < set ? 1 : 0;
    // The UTC day wraps between sunrise and sunset.
    return at > rise || at < set ? 1 : 0;
}
