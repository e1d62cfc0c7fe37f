// Dates, times of day and their text forms.
#include "core/Date.h"

#include "core/String.h"

#include <windows.h>

#include <stdlib.h>
#include <wchar.h>

namespace {

// Index 0 is a filler, so a month from 1 to 12 indexes directly. February stands at 28, and
// dayOfYear adds the leap day.
const int monthLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const wchar_t* const monthNames[13] = {L"",    L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                       L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};

int clamp(int value, int low, int high) {
    return value < low ? low : (value > high ? high : value);
}

bool isLeapYear(int year) {
    // Century years need the 400 rule: 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// _wtoi of at most count units of text from start; 0 when start lies past the end.
int readNumber(const wchar_t* text, int length, int start, int count) {
    if (start >= length)
        return 0;
    wchar_t part[16];
    int n = 0;
    // At most 15 units are copied, which leaves room for the terminator; a count of 15 therefore
    // means the rest of the text. Copying keeps _wtoi from running on into digits behind the
    // field.
    while (n < count && n < 15 && start + n < length) {
        part[n] = text[start + n];
        ++n;
    }
    part[n] = 0;
    return _wtoi(part);
}

// Positions of the separators, each searched after the one before; false when one is missing.
bool findSeparators(const String& text, const wchar_t* const* separators, int count, int* positions) {
    int from = 0;
    for (int i = 0; i < count; ++i) {
        positions[i] = text.findCStr(separators[i], from);
        if (positions[i] < 0)
            return false;
        // Starting one past the last hit makes equal separators find different places: the two
        // dashes of "2016-05-15" give 4 and 7.
        from = positions[i] + 1;
    }
    return true;
}

int numberAfter(const String& text, int position) {
    // _wtoi stops at the first non-digit, so the field's end need not be known. The position must
    // be one that findSeparators found.
    return _wtoi(text.getText() + position + 1);
}

}  // namespace

Date::Date() : day(1), month(1), year(2000) {}

void Date::set(int newDay, int newMonth, int newYear) {
    // Clamping comes before the narrowing cast, as 300 would otherwise wrap to 44. The day is not
    // checked against the month, so 31 February is kept.
    day = static_cast<uint8_t>(clamp(newDay, 1, 31));
    month = static_cast<uint8_t>(clamp(newMonth, 1, 12));
    year = static_cast<uint16_t>(newYear);
}

int32_t Date::minutesSinceYear(int baseYear, int year, int month, int day, int hour, int minute) {
    // 744 is 31 x 24 and 8928 is 12 x 744. The 769 takes off month 1, day 1 and hour 1 (744 + 24 +
    // 1), so 1 January of baseYear gives 0 at 01:00 and -60 at 00:00.
    return (((year - baseYear) * 8928 + month * 744 + day * 24 + hour - 769) * 60) + minute;
}

int32_t Date::minutesSinceYear(int baseYear) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return minutesSinceYear(baseYear, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
}

void Date::today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    set(now.wDay, now.wMonth, now.wYear);
}

void Date::parseDotted(const String& text) {
    const wchar_t* units = text.getText();
    int length = text.getLength();
    // Positions are fixed and the dots are not checked, so leading zeros matter: "05.03.2016"
    // reads as expected, while "5.3.2016" gives day 5, month 0 and year 16.
    day = static_cast<uint8_t>(readNumber(units, length, 0, 2));
    month = static_cast<uint8_t>(readNumber(units, length, 3, 2));
    year = static_cast<uint16_t>(readNumber(units, length, 6, 15));
}

String Date::format() const {
    String text;
    text.format(L"%02i.%02i.%04i", day, month, year);
    return text;
}

bool Date::differs(const Date& other) const {
    return day != other.day || month != other.month || year != other.year;
}

int Date::dayOfYear() const {
    // A month out of range (possible after parseDotted) counts as the nearest valid one.
    int lastMonth = clamp(month, 1, 12);
    int days = day;
    for (int m = 1; m < lastMonth; ++m)
        days += monthLengths[m];
    // The leap day counts only once February is complete. 1 March 2016 gives 1 + 31 + 28 + 1 = 61,
    // and 29 February gives 29 + 31 = 60.
    if (lastMonth > 2 && isLeapYear(year))
        ++days;
    return days;
}

void TimeOfDay::set(int newHour, int newMinute, int newSecond, int newMilliseconds) {
    hour = static_cast<uint8_t>(clamp(newHour, 0, 23));
    minute = static_cast<uint8_t>(clamp(newMinute, 0, 59));
    second = static_cast<uint8_t>(clamp(newSecond, 0, 59));
    milliseconds = static_cast<uint16_t>(clamp(newMilliseconds, 0, 999));
}

int buildDateDay(const wchar_t* text) {
    // The compiler pads a one-digit day with a space, as in "May  5 2016"; the field starts at the
    // blank after the month, and _wtoi skips leading blanks.
    return readNumber(text, static_cast<int>(wcslen(text)), 3, 3);
}

int buildDateMonth(const wchar_t* text) {
    for (int m = 1; m <= 12; ++m) {
        if (wcsncmp(text, monthNames[m], 3) == 0)
            return m;
    }
    return 12;
}

int buildDateYear(const wchar_t* text) {
    return readNumber(text, static_cast<int>(wcslen(text)), 6, 15);
}

const Date& getBuildDate() {
    // The empty wide literal joins with __DATE__ into one wide literal. The date is that of
    // compiling this source file.
    static const wchar_t* const compileDate = L"" __DATE__;
    static const Date buildDate(buildDateDay(compileDate), buildDateMonth(compileDate),
                                buildDateYear(compileDate));
    return buildDate;
}

void parseDateTime(const String& text, Date& date, TimeOfDay& time) {
    static const wchar_t* const separators[5] = {L"-", L"-", L" ", L":", L":"};
    int at[5];
    // All separators are located before anything is stored, so a failure leaves both outputs
    // untouched. "2016-05-15 10:20:30" gives 4, 7, 10, 13 and 16: the month follows the first
    // position, the day the second.
    if (!findSeparators(text, separators, 5, at))
        return;
    date.set(numberAfter(text, at[1]), numberAfter(text, at[0]), text.toInt());
    time.set(numberAfter(text, at[2]), numberAfter(text, at[3]), numberAfter(text, at[4]), 0);
}

void parseDate(const String& text, Date& date) {
    static const wchar_t* const separators[2] = {L"-", L"-"};
    int at[2];
    if (!findSeparators(text, separators, 2, at))
        return;
    date.set(numberAfter(text, at[1]), numberAfter(text, at[0]), text.toInt());
}

String formatLocalTime() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    String text;
    text.format(L"Time: %02i.%02i.%02i at %02i:%02i:%02i\r\n", now.wDay, now.wMonth, now.wYear,
                now.wHour, now.wMinute, now.wSecond);
    return text;
}
