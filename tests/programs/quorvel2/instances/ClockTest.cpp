// Placed clocks at an injected local time: the hands' turns and what a frame shows of them, the
// digital texts in both formats, the menus and their commands, and what a room file keeps.
#include "ClockFixture.h"

#include "decorations/BaseEntityData.h"
#include "decorations/FunctionManager.h"

#include "core/FileArray.h"
#include "platform/DialogMenu.h"
#include "render/UIFont.h"
#include "resources/ClockResources.h"
#include "scene/SubEntity.h"

#include <math.h>

#include <string>

namespace {

// Places clocks from the test packages, sets the injected time and drives them with step() or
// onIdle(), then checks what came of it: hand matrices, pixels of an offscreen frame, texts, menu
// items and stored records. A new time shows only after such a call, so each check follows one.
// Expected angles are written out as arithmetic and compared both with handAngles and with the
// matrices. The last test leaves clocks aside and asks GDI about the digit font alone.
typedef DecoManager::Functions F;

std::wstring menuText(HMENU menu, int position)
{
    wchar_t text[128] = {};
    // Looked up by position because an item that opens a submenu has no command id of its own to
    // ask for. The zeroed buffer makes a failed lookup an empty string.
    GetMenuStringW(menu, UINT(position), text, 128, MF_BYPOSITION);
    return text;
}

bool menuChecked(HMENU menu, UINT id)
{
    // For an id that is not in the menu GetMenuState returns -1, which has every bit set and so
    // reads as checked. The format test expects each id to be unchecked in one of its two rounds,
    // so an absent item still fails there.
    return (GetMenuState(menu, id, MF_BYCOMMAND) & MF_CHECKED) != 0;
}

bool closeTo(uint32_t pixel, uint32_t colour, int tolerance = 24)
{
    // Compares the three low bytes one by one and leaves out the top byte, the alpha. With the
    // default tolerance a channel of 0x14 (20) accepts values up to 0x2C (44).
    for (int shift = 0; shift < 24; shift += 8) {
        int a = int(pixel >> shift & 0xFF), b = int(colour >> shift & 0xFF);
        if (a - b > tolerance || b - a > tolerance)
            return false;
    }
    return true;
}

TEST_F(ClockTest, HandsTurnClockwiseForTheLocalTimeThenTakeThePivot)
{
    ClockInstance* clock = placeClock(L"TestAnalogClock", 0.0f);
    ASSERT_NE(nullptr, clock);
    ClockDefinition& definition = clock->getDefinition();
    // Scale and offset come after the turn: the offset itself never turns.
    definition.handsScale = 2.0f;
    definition.handsOffset = vec3d(0.1f, 0.2f, 0.3f);
    definition.updateHandMatrix();
    for (int i = 0; i < ClockDefinition::handCount; ++i) {
        ASSERT_NE(nullptr, clock->getHandEntity(i)) << i;
        // Comparing each hand with the ones before it covers every pair, so no two hands may share
        // an entity.
        for (int j = 0; j < i; ++j)
            EXPECT_NE(clock->getHandEntity(j), clock->getHandEntity(i));
    }
    // Angles are in degrees, negative for clockwise. The hour hand turns 1/120 degree for each
    // second of the day, the minute hand 0.1 for each second of the hour, the second hand 6 for
    // each second. At 12:30:15 that gives -45015 / 120 = -375.125, -181.5 and -90. The hour angle
    // is not brought back under a full turn: 23:59:59 gives almost -720.
    const struct {
        int hour, minute, second;
        float angles[3];
    } cases[] = {
        {3, 0, 0, {-90.0f, 0.0f, 0.0f}},
        {12, 30, 15, {-float(15 + 1800 + 43200) * 0.008333334f, -float(15 + 1800) * 0.1f, -90.0f}},
        {23, 59, 59, {-float(59 + 3540 + 82800) * 0.008333334f, -float(59 + 3540) * 0.1f, -354.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hour << ":" << c.minute << ":" << c.second);
        setTime(c.hour, c.minute, c.second);
        clock->step();
        float angles[3];
        ClockDefinition::handAngles(c.hour, c.minute, c.second, angles);
        for (int i = 0; i < 3; ++i) {
            // Single precision: three o'clock is -90 within a unit of the last place.
            EXPECT_FLOAT_EQ(c.angles[i], angles[i]) << i;
            const matrix3d& m = clock->getHandEntity(i)->localMatrix;
            const float r = angles[i] * 3.14159265f / 180.0f;
            // Each matrix row is where an axis ends up, scaled by 2. For the hour hand at three
            // o'clock r is -90 degrees, so m11 is 0, m12 is -2 and m21 is 2.
            EXPECT_NEAR(2.0f * cosf(r), m.m11, 1e-5f) << i;
            EXPECT_NEAR(2.0f * sinf(r), m.m12, 1e-5f) << i;
            EXPECT_NEAR(-2.0f * sinf(r), m.m21, 1e-5f) << i;
            EXPECT_NEAR(2.0f, m.m33, 1e-6f) << i;
            // The offset is compared exactly, not within a tolerance: it must arrive as it was
            // set, neither turned nor multiplied by the scale of 2.
            EXPECT_EQ(0.1f, m.m41) << i;
            EXPECT_EQ(0.2f, m.m42) << i;
            EXPECT_EQ(0.3f, m.m43) << i;
        }
    }
    // At three o'clock the hour hand's 12 o'clock direction (+y) points along +x.
    setTime(3, 0, 0);
    clock->step();
    EXPECT_NEAR(2.0f, clock->getHandEntity(ClockDefinition::hourHand)->localMatrix.m21, 1e-5f);
}

TEST_F(ClockTest, AFrameShowsTheHourHandWhereTheTimeSays)
{
    // Three o'clock: the hour hand to the right of the centre, the other two up; nine o'clock
    // the other way round.
    const struct {
        int hour;
        float handX, faceX;
    } cases[] = {{3, 0.2f, -0.2f}, {9, -0.2f, 0.2f}};
    const uint32_t hand = 0xFF141414u, face = 0xFFE6E6DCu;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hour);
        ClockInstance* clock = placeClock(L"TestAnalogClock", 0.0f);
        ASSERT_NE(nullptr, clock);
        setTime(c.hour, 0, 0);
        clock->step();
        // The target starts out black, unlike both the hand and the face colour, so a frame that
        // draws nothing fails every pixel check.
        OffscreenTarget target(view, side, 0xFF000000u);
        ASSERT_TRUE(target.ok());
        ASSERT_TRUE(frame(target, clock->getDecoration(), false));
        // The sample points lie at z = 3.9, just short of the clock's own z of 4. On a full hour
        // the minute and second hands both point up, so the point below the centre must show bare
        // face.
        const vec3d onHand(c.handX, 0.0f, 3.9f), besideHand(c.faceX, 0.0f, 3.9f), below(0.0f, -0.2f, 3.9f);
        EXPECT_TRUE(closeTo(target.pixelAt(onHand), hand)) << std::hex << target.pixelAt(onHand);
        EXPECT_TRUE(closeTo(target.pixelAt(besideHand), face)) << std::hex << target.pixelAt(besideHand);
        EXPECT_TRUE(closeTo(target.pixelAt(below), face)) << std::hex << target.pixelAt(below);
        // Both rounds place their clock at x = 0, so the first is removed before the second
        // arrives.
        clock->getDecoration()->remove();
    }
}

TEST_F(ClockTest, DigitalTextsInTwelveAndTwentyFourHourFormat)
{
    ClockInstance* clock = placeClock(L"TestDigitalClock", 0.0f);
    ASSERT_NE(nullptr, clock);
    ASSERT_NE(nullptr, clock->getTimeText());
    ASSERT_NE(nullptr, clock->getPeriodText());
    EXPECT_NE(0, clock->getTimeText()->inScene);
    // Format 0 is the twelve-hour one and 1 the twenty-four-hour one; a null period means that its
    // text must be hidden. The rows sit at the edges of the conversion: hour 0 reads 12 AM, hour
    // 12 reads 12 PM, and hour 13 becomes 01 with its leading zero.
    const struct {
        int format, hour, minute;
        const wchar_t* time;
        const wchar_t* period;
    } cases[] = {
        {0, 0, 5, L"12:05", L"AM"},  {0, 11, 59, L"11:59", L"AM"}, {0, 12, 0, L"12:00", L"PM"},
        {0, 13, 0, L"01:00", L"PM"}, {0, 23, 9, L"11:09", L"PM"},  {1, 13, 0, L"13:00", nullptr},
        {1, 0, 5, L"00:05", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.hour << ":" << c.minute);
        clock->hourFormat = c.format;
        // The 30 seconds must leave no trace in the text, which holds hours and minutes only.
        setTime(c.hour, c.minute, 30);
        clock->step();
        EXPECT_STREQ(c.time, clock->getTimeText()->getText());
        EXPECT_EQ(1, clock->getTimeText()->visible);
        EXPECT_EQ(c.period ? 1 : 0, clock->getPeriodText()->visible);
        if (c.period) {
            EXPECT_STREQ(c.period, clock->getPeriodText()->getText());
        }
    }
    // Outside the view the time is not shown.
    clock->getDecoration()->visibility = EntityManager::visibleOutside;
    clock->step();
    EXPECT_EQ(0, clock->getTimeText()->visible);
    EXPECT_EQ(0, clock->getPeriodText()->visible);
}

TEST_F(ClockTest, MenusOfAnalogAndDigitalClocksAndTheFormatCommands)
{
    ClockInstance* analog = placeClock(L"TestAnalogClock", -1.0f);
    ClockInstance* digital = placeClock(L"TestDigitalClock", 1.0f);
    ASSERT_NE(nullptr, analog);
    ASSERT_NE(nullptr, digital);
    {
        DialogMenu menu;
        menu.reset();
        analog->getDecoration()->getFunctions().addMenuItems(nullptr, nullptr, menu);
        ASSERT_EQ(1, GetMenuItemCount(menu.getMenu()));
        // The literal texts match because the suite's set-up selected the English ones.
        EXPECT_EQ(L"Alarm", menuText(menu.getMenu(), 0));
        EXPECT_EQ(UINT(ClockInstance::commandAlarm), GetMenuItemID(menu.getMenu(), 0));
    }
    // The rounds depend on each other. The new clock must start in format 0; the first round's
    // command switches it to 1 and the second's back to 0, which is why 0 is still expected after
    // the loop.
    for (int format : {0, 1}) {
        SCOPED_TRACE(format);
        // A new menu for each round, since the check marks must follow the format the clock has
        // when the items are added.
        DialogMenu menu;
        menu.reset();
        digital->getDecoration()->getFunctions().addMenuItems(nullptr, nullptr, menu);
        ASSERT_EQ(2, GetMenuItemCount(menu.getMenu()));
        EXPECT_EQ(L"Alarm", menuText(menu.getMenu(), 0));
        EXPECT_EQ(L"Time format", menuText(menu.getMenu(), 1));
        HMENU formats = GetSubMenu(menu.getMenu(), 1);
        ASSERT_NE(nullptr, formats);
        ASSERT_EQ(2, GetMenuItemCount(formats));
        EXPECT_EQ(format == 0, menuChecked(formats, ClockInstance::commandFormat12));
        EXPECT_EQ(format == 1, menuChecked(formats, ClockInstance::commandFormat24));
        // The other format's command switches.
        digital->getDecoration()->getFunctions().onCommand(
            format == 0 ? ClockInstance::commandFormat24 : ClockInstance::commandFormat12, nullptr);
        EXPECT_EQ(1 - format, digital->hourFormat);
    }
    // Other commands change nothing.
    digital->getDecoration()->getFunctions().onCommand(30034, nullptr);
    EXPECT_EQ(0, digital->hourFormat);
}

TEST_F(ClockTest, FormatAndAlarmSurviveTheRoomFile)
{
    ClockInstance* clock = placeClock(L"TestDigitalClock", 0.0f);
    ASSERT_NE(nullptr, clock);
    clock->hourFormat = 1;
    clock->alarm.hour = 7;
    clock->alarm.minute = 30;
    clock->alarm.setOn(true);
    BaseEntityData stored;
    clock->getDecoration()->getFunctions().writeData(stored);
    // The record's general fields carry the clock's state: value holds the format, option the
    // alarm's minute, option2 its hour, and one bit of flags whether the alarm is on. Saving and
    // loading must agree on this layout.
    EXPECT_EQ(1, stored.value);
    EXPECT_EQ(ClockInstance::flagAlarmOn, stored.flags & ClockInstance::flagAlarmOn);
    EXPECT_EQ(30, stored.option);
    EXPECT_EQ(7, stored.option2);
    FileArray file(1024);
    stored.write(file);
    // Writing leaves the position behind the record, so it has to go back to the start before the
    // read.
    file.seek(0, SeekStart);
    BaseEntityData read;
    read.read(file);

    // This clock gets its state from the record passed in here; the test sets neither format nor
    // alarm on it before the checks.
    Decoration* again = new Decoration(view, room, clockPackage(L"TestDigitalClock"), nullptr, &read, 4, false, true,
                                       nullptr);
    ASSERT_TRUE(room->getEntityManager()->getEntities().append(again));
    ClockInstance* restored = ClockInstance::of(again);
    ASSERT_NE(nullptr, restored);
    EXPECT_EQ(1, restored->hourFormat);
    EXPECT_EQ(1, restored->alarm.on);
    EXPECT_EQ(7, restored->alarm.hour);
    EXPECT_EQ(30, restored->alarm.minute);

    // Off: the flag stays clear in a fresh record.
    restored->alarm.setOn(false);
    BaseEntityData off;
    again->getFunctions().writeData(off);
    EXPECT_EQ(0, off.flags & ClockInstance::flagAlarmOn);
}

TEST_F(ClockTest, AClockLetsItsWindowIdleAndKeepsTimeThere)
{
    ClockInstance* clock = placeClock(L"TestAnalogClock", 0.0f);
    ASSERT_NE(nullptr, clock);
    EXPECT_TRUE(clock->canIdle());
    run(2);
    EXPECT_TRUE(clock->getDecoration()->canIdle());
    // The resting window's pass without cursor motion still turns the hands.
    setTime(3, 0, 0);
    clock->getDecoration()->onIdle(false);
    // A reference into the hand entity, so the second check sees the newly written matrix without
    // fetching it again. The scale here is 1: three o'clock gives m21 = -sin(-90) = 1, six o'clock
    // gives m22 = cos(-180) = -1.
    const matrix3d& hour = clock->getHandEntity(ClockDefinition::hourHand)->localMatrix;
    EXPECT_NEAR(1.0f, hour.m21, 1e-5f);
    setTime(6, 0, 0);
    clock->getDecoration()->onIdle(true);
    EXPECT_NEAR(-1.0f, hour.m22, 1e-5f);
}

// The generated face as the system's font engine reads it: its family name, a glyph for every
// character the clock writes, and digits that differ from each other.
TEST(ClockFace, TheDigitalFaceHasItsNameAndTheClocksCharacters)
{
    // The font must be registered before CreateFontW. GDI does not fail on an unknown face name
    // but quietly picks another font, which is why the name is read back below.
    ASSERT_TRUE(UserInterface::UIFont::getShared().addFontResource(IDR_CLOCK_DIGITS_FONT));
    HFONT font = CreateFontW(-40, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_TT_ONLY_PRECIS,
                             CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, DEFAULT_PITCH, L"Quorvel Digits");
    ASSERT_NE(nullptr, font);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font);
    wchar_t face[64] = {};
    GetTextFaceW(dc, 64, face);
    EXPECT_STREQ(L"Quorvel Digits", face);
    const wchar_t text[] = L"0123456789:AMP";
    // Fourteen characters: ten digits, the colon, and the letters of AM and PM.
    WORD glyphs[14] = {};
    // With this flag a character the font lacks is reported as 0xFFFF rather than as the default
    // glyph.
    ASSERT_EQ(DWORD(14), GetGlyphIndicesW(dc, text, 14, glyphs, GGI_MARK_NONEXISTING_GLYPHS));
    for (int i = 0; i < 14; ++i)
        EXPECT_NE(0xFFFF, glyphs[i]) << char(text[i]);
    // Each digit's outline is its own: "8" lights every segment, "1" two of them.
    const MAT2 identity = {{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS metrics;
    // With no buffer the call returns the number of bytes the outline needs. More lit segments
    // mean more contour data, so the sizes alone tell the two digits apart.
    const DWORD eight = GetGlyphOutlineW(dc, L'8', GGO_NATIVE, &metrics, 0, nullptr, &identity);
    const DWORD one = GetGlyphOutlineW(dc, L'1', GGO_NATIVE, &metrics, 0, nullptr, &identity);
    EXPECT_GT(eight, one);
    EXPECT_GT(one, 0u);
    // The font has to leave the device context before it is deleted; GDI does not delete an object
    // that is still selected.
    SelectObject(dc, previous);
    DeleteDC(dc);
    DeleteObject(font);
}

} // namespace
