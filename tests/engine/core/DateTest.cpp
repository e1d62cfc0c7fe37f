// Dates and times of day: clamping, day of year, parsing, formatting, the build date.
#include "core/Date.h"

#include "core/String.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Checks calendar dates and times of day against fixed inputs, and checks results that depend on
// the clock against a second reading or by their shape. Two helpers compare a value field by
// field. The cases keep two kinds of input apart: setting a date or time clamps each field into
// range, while reading dotted text stores the numbers as they stand. The dashed formats either
// apply completely or leave their outputs alone.
std::wstring text(const String& s) {
    return s.getText();
}

// These checks are non-fatal, so one call reports every wrong field. A failure points at these
// lines and not at the caller, so the table loops add a trace that names the case.
void expectDate(const Date& date, int day, int month, int year) {
    EXPECT_EQ(day, date.getDay());
    EXPECT_EQ(month, date.getMonth());
    EXPECT_EQ(year, date.getYear());
}

void expectTime(const TimeOfDay& time, int hour, int minute, int second, int milliseconds) {
    EXPECT_EQ(hour, time.hour);
    EXPECT_EQ(minute, time.minute);
    EXPECT_EQ(second, time.second);
    EXPECT_EQ(milliseconds, time.milliseconds);
}

}  // namespace

TEST(Date, DefaultIsFirstOfJanuary2000) {
    expectDate(Date(), 1, 1, 2000);
}

TEST(Date, SetClampsDayAndMonth) {
    struct Case {
        int day, month, year;
        int expectedDay, expectedMonth;
    } cases[] = {
        {0, 13, 2016, 1, 12}, {32, 0, 2016, 31, 1}, {-5, -1, 2016, 1, 1},
        {15, 6, 2016, 15, 6}, {31, 12, 1999, 31, 12},
    };
    for (const Case& c : cases) {
        Date date;
        date.set(c.day, c.month, c.year);
        // The trace covers only checks that run after it in this scope, so it has to come before
        // expectDate.
        SCOPED_TRACE(testing::Message() << c.day << "." << c.month);
        expectDate(date, c.expectedDay, c.expectedMonth, c.year);
    }
}

TEST(Date, FormatPadsDayMonthAndYear) {
    EXPECT_EQ(L"05.03.2016", text(Date(5, 3, 2016).format()));
    // The year is padded to four digits, so 33 becomes 0033 and the text keeps its ten characters.
    EXPECT_EQ(L"31.12.0033", text(Date(31, 12, 33).format()));
}

TEST(Date, DayOfYearCountsLeapDays) {
    // 1 March is day 31 + 29 + 1 = 61 in 2016 but 60 in 2015. 2000 is a leap year because it
    // divides by 400; 1900 divides by 100 only and has 365 days.
    struct Case {
        int day, month, year, expected;
    } cases[] = {
        {1, 1, 2016, 1},     {1, 3, 2016, 61},    {1, 3, 2015, 60},  {29, 2, 2016, 60},
        {28, 2, 2015, 59},   {31, 12, 2000, 366}, {31, 12, 1900, 365}, {31, 12, 2015, 365},
        {21, 6, 2016, 173},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Date(c.day, c.month, c.year).dayOfYear())
            << c.day << "." << c.month << "." << c.year;
}

TEST(Date, ParseDottedReadsFixedPositionsWithoutClamping) {
    Date date;
    date.parseDotted(String(L"24.12.2016"));
    expectDate(date, 24, 12, 2016);
    // Day 0 and month 13 are stored as read, where set would make them 1 and 12. The count below
    // is then the 334 days from January to November 2015 plus day 0.
    date.parseDotted(String(L"00.13.2015"));
    expectDate(date, 0, 13, 2015);
    // A month out of range counts as December for the day of the year.
    EXPECT_EQ(334, date.dayOfYear());
}

TEST(Date, ParseDottedOfShortTextReadsMissingPartsAsZero) {
    Date date;
    date.parseDotted(String(L"7"));
    expectDate(date, 7, 0, 0);
    // Empty text still writes all three fields: the 7 from the call before becomes 0.
    date.parseDotted(String());
    expectDate(date, 0, 0, 0);
}

TEST(Date, FormatAndParseDottedRoundTrip) {
    Date date(9, 11, 1989);
    Date read;
    // Works because format pads to the positions the parser reads: in 09.11.1989 the day starts at
    // 0, the month at 3 and the year at 6.
    read.parseDotted(date.format());
    EXPECT_FALSE(read.differs(date));
}

TEST(Date, DiffersWhenAnyFieldDiffers) {
    Date date(5, 3, 2016);
    EXPECT_FALSE(date.differs(Date(5, 3, 2016)));
    EXPECT_TRUE(date.differs(Date(6, 3, 2016)));
    EXPECT_TRUE(date.differs(Date(5, 4, 2016)));
    EXPECT_TRUE(date.differs(Date(5, 3, 2017)));
}

TEST(Date, TodayIsTheLocalDate) {
    SYSTEMTIME now;
    // Read before today(), so if midnight falls between the two, this is the stale reading and the
    // one to repeat.
    GetLocalTime(&now);
    Date date;
    date.today();
    // Tolerates a change of date between the two readings.
    if (date.getDay() != now.wDay)
        GetLocalTime(&now);
    expectDate(date, now.wDay, now.wMonth, now.wYear);
}

TEST(BuildDate, PartsOfTheCompileDateText) {
    EXPECT_EQ(15, buildDateDay(L"May 15 2016"));
    EXPECT_EQ(5, buildDateMonth(L"May 15 2016"));
    EXPECT_EQ(2016, buildDateYear(L"May 15 2016"));
    EXPECT_EQ(5, buildDateDay(L"Jan  5 2017"));  // the compiler pads one-digit days
    EXPECT_EQ(1, buildDateMonth(L"Jan  5 2017"));
    // A month name that matches nothing counts as December.
    EXPECT_EQ(12, buildDateMonth(L"Xyz 15 2016"));
}

TEST(BuildDate, ShortTextGivesZeroParts) {
    EXPECT_EQ(0, buildDateDay(L"Ma"));
    EXPECT_EQ(12, buildDateMonth(L"Ma"));
    EXPECT_EQ(0, buildDateYear(L"Ma"));
}

TEST(BuildDate, IsTheCompilersDate) {
    const Date& date = getBuildDate();
    // Both calls must return the same object, not merely equal dates.
    EXPECT_EQ(&date, &getBuildDate());
    EXPECT_GE(date.getYear(), 2000);
    // Weighting the year by 400, more than the 366 days a year can have, keeps the sums in
    // calendar order: 31 December 2016 gives 806766 and 1 January 2017 gives 806801.
    Date today;
    today.today();
    // Not after today.
    EXPECT_LE(date.getYear() * 400 + date.dayOfYear(), today.getYear() * 400 + today.dayOfYear());
}

TEST(TimeOfDay, SetClampsEveryField) {
    TimeOfDay time;
    // Each field is clamped by itself with no carry: 60 seconds become 59 and do not add a minute.
    time.set(25, 61, 60, 1500);
    expectTime(time, 23, 59, 59, 999);
    time.set(-1, -1, -1, -1);
    expectTime(time, 0, 0, 0, 0);
    time.set(13, 45, 30, 250);
    expectTime(time, 13, 45, 30, 250);
    EXPECT_EQ(((13 * 60 + 45) * 60 + 30) * 1000 + 250, time.totalMilliseconds());
}

TEST(ParseDateTime, ReadsDateAndTime) {
    Date date;
    TimeOfDay time;
    // Starts from non-zero fields so that the expected 0 milliseconds proves the parser resets
    // them; the text has none.
    time.set(1, 2, 3, 4);
    parseDateTime(String(L"2016-05-15 13:45:30"), date, time);
    expectDate(date, 15, 5, 2016);
    expectTime(time, 13, 45, 30, 0);
}

TEST(ParseDateTime, ClampsMonthAndTime) {
    Date date;
    TimeOfDay time;
    parseDateTime(String(L"2016-00-15 24:60:75"), date, time);
    expectDate(date, 15, 1, 2016);
    expectTime(time, 23, 59, 59, 0);
    // Day 40 is cut to 31 and month 13 to 12, unlike in parseDotted, which would keep both.
    parseDateTime(String(L"2016-13-40 00:00:00"), date, time);
    expectDate(date, 31, 12, 2016);
}

TEST(ParseDateTime, MissingSeparatorLeavesBothUnchanged) {
    // The last text contains every separator but in the wrong places, so their positions count and
    // not just their presence.
    const wchar_t* texts[] = {L"2016-05-15T13:45:30", L"2016-05-15 13:45", L"2016/05/15 13:45:30",
                              L"", L"13:45:30 2016-05-15"};
    for (const wchar_t* t : texts) {
        Date date(3, 4, 1999);
        TimeOfDay time;
        // Four different non-zero values make a write to any single field visible.
        time.set(1, 2, 3, 4);
        parseDateTime(String(t), date, time);
        SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(std::wstring(t)));
        expectDate(date, 3, 4, 1999);
        expectTime(time, 1, 2, 3, 4);
    }
}

TEST(ParseDate, ReadsYearMonthDay) {
    Date date;
    parseDate(String(L"1998-07-04"), date);
    expectDate(date, 4, 7, 1998);
    parseDate(String(L"1998-0704"), date);
    expectDate(date, 4, 7, 1998);  // unchanged
}

TEST(FormatLocalTime, HasTheFixedShape) {
    Date today;
    today.today();
    std::wstring line = text(formatLocalTime());
    // 6 for the label, 10 for the date, 4 for " at ", 8 for the time and 2 for the line end make
    // 30. The check is fatal because substr throws when its start lies past the end.
    ASSERT_EQ(30u, line.size()) << testing::PrintToString(line);
    EXPECT_EQ(L"Time: ", line.substr(0, 6));
    EXPECT_EQ(L" at ", line.substr(16, 4));
    EXPECT_EQ(L"\r\n", line.substr(28));
    EXPECT_EQ(L':', line[22]);
    EXPECT_EQ(L':', line[25]);
    Date printed;
    printed.parseDotted(String(line.substr(6, 10).c_str()));
    EXPECT_EQ(today.getMonth(), printed.getMonth());
    EXPECT_EQ(today.getYear(), printed.getYear());
}

TEST(MinutesSinceYear, CountsEveryMonthAsThirtyOneDays) {
    // The count is 0 at 01:00 on 1 January of the base year. 1 March is 62 days of 1440 minutes
    // later, 89280, and a whole year is 12 x 31 x 1440 = 535680.
    const struct { int year, month, day, hour, minute; int32_t minutes; } cases[] = {
        {2012, 1, 1, 1, 0, 0},
        {2012, 1, 1, 2, 5, 65},
        // No leap day: January and February count 31 days each.
        {2012, 3, 1, 1, 0, 89280},
        {2013, 1, 1, 1, 0, 535680},
        // Before the base hour the count is negative.
        {2012, 1, 1, 0, 59, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.minutes, Date::minutesSinceYear(2012, c.year, c.month, c.day, c.hour, c.minute))
            << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute;
}

TEST(MinutesSinceYear, NowIsTheLocalTimesCount) {
    SYSTEMTIME before, after;
    GetLocalTime(&before);
    // Taken between two clock readings, so a minute that turns during the test still leaves the
    // value within low and high.
    const int32_t now = Date::minutesSinceYear(2012);
    GetLocalTime(&after);
    const int32_t low = Date::minutesSinceYear(2012, before.wYear, before.wMonth, before.wDay, before.wHour, before.wMinute);
    const int32_t high = Date::minutesSinceYear(2012, after.wYear, after.wMonth, after.wDay, after.wHour, after.wMinute);
    EXPECT_GE(now, low);
    EXPECT_LE(now, high);
}
