// Calendar dates and times of day: clamping, parsing, formatting, the build date.
#pragma once

#include <cstdint>

class String;

class Date {
public:
    // 1.1.2000.
    Date();
    Date(int day, int month, int year) { set(day, month, year); }

    // Month 0 becomes 1 and above 12 becomes 12; day 0 becomes 1 and above 31 becomes 31
    // (negative values count as 0). The year is taken as it is.
    void set(int day, int month, int year);
    // The local date of today.
    void today();
    // Reads dd.mm.yyyy: day from characters 0-1, month from 3-4, year from 6 on, without
    // clamping. Missing characters read as 0.
    void parseDotted(const String& text);
    // "dd.mm.yyyy".
    String format() const;

    int getDay() const { return day; }
    int getMonth() const { return month; }
    int getYear() const { return year; }
    // True when day, month or year differ.
    bool differs(const Date& other) const;
    // 1 for 1 January; counts 29 February in leap years.
    int dayOfYear() const;

    // Minutes from 1 January of baseYear, 01:00, to the given local time, every month counted
    // as 31 days (the upload numbers' count): ((year - baseYear) x 8928 + month x 744 +
    // day x 24 + hour - 769) x 60 + minute.
    static int32_t minutesSinceYear(int baseYear, int year, int month, int day, int hour, int minute);
    // The same for the local time now.
    static int32_t minutesSinceYear(int baseYear);

private:
    uint8_t day;
    uint8_t month;
    uint16_t year;
};

// A time of day; set keeps every field in range.
struct TimeOfDay {
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint16_t milliseconds = 0;

    // Hour at most 23, minute and second at most 59, milliseconds at most 999 (negative
    // values count as 0).
    void set(int hour, int minute, int second, int milliseconds);
    // Milliseconds since 0:00.
    int totalMilliseconds() const {
        return ((hour * 60 + minute) * 60 + second) * 1000 + milliseconds;
    }
};

// The engine's build date, from the compiler's date text.
const Date& getBuildDate();
// Parts of a compile date text such as "May 15 2016": the day from characters 3-5, the
// month's position among "Jan" .. "Dec" (12 when none matches), the year from character 6.
int buildDateDay(const wchar_t* text);
int buildDateMonth(const wchar_t* text);
int buildDateYear(const wchar_t* text);

// Reads "yyyy-mm-dd hh:mm:ss" into date (clamped as Date::set) and time (milliseconds 0).
// Both stay unchanged when one of the five separators is missing.
void parseDateTime(const String& text, Date& date, TimeOfDay& time);
// Reads "yyyy-mm-dd" into date; unchanged when a separator is missing.
void parseDate(const String& text, Date& date);
// "Time: dd.mm.yyyy at hh:mm:ss\r\n" of the local time.
String formatLocalTime();
