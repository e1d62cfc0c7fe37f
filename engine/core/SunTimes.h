// Sunrise and sunset by the NOAA solar equations, and whether it is day at a place.
#pragma once

class Date;
struct TimeOfDay;

// Whether the sun rises and sets on a day, or stays up or down all day (polar day, night).
enum class SunCycle { RisesAndSets, AllDay, AllNight };

// Minutes after 0:00 UTC of sunrise (sunrise set) or sunset; may lie outside 0..1440.
// longitude is passed negated (west positive). Where the sun does not rise or set that
// day the hour angle is held at its limit: both events then fall at the same moment
// (solar noon in polar night, solar midnight in polar day) and cycle tells which.
float sunEventMinutes(bool sunrise, int dayOfYear, float latitude, float longitude,
                      SunCycle* cycle = nullptr);

// Sunrise and sunset in UTC for a date and place (longitude east positive).
SunCycle getSunTimes(const Date& date, float latitude, float longitude, TimeOfDay& sunrise,
                     TimeOfDay& sunset);

// 1 when the present UTC time lies between that day's sunrise and sunset at the place
// (always in polar day, never in polar night), else 0.
int isDaytime(float latitude, float longitude, const Date& date);
