// The weather windows under Wine: the shared formats, the compass sectors, the icons, the
// forecast graph's pixels, and the four windows filled from recorded replies.
#include "WeatherInstanceFixture.h"

#include "base/LanguageManager.h"
#include "resources/WeatherResources.h"

#include <windows.h>

#include <vector>

namespace
{
    // A plain picture as the graph draws into it: rows from the bottom.
    struct Canvas : Draw<Color>
    {
        // Both pixelAt() and at() index this as row * width + column without a bounds check, so
        // positions must stay inside graphWidth x graphHeight.
        std::vector<Color> pixels = std::vector<Color>(WeatherInstance::graphWidth * WeatherInstance::graphHeight);
        // The drawing code moves the inherited x and y and writes through this pointer, so its
        // pixels land in the vector that at() reads.
        Color* pixelAt() override { return &pixels[size_t(y) * WeatherInstance::graphWidth + size_t(x)]; }
        int getWidth() override { return WeatherInstance::graphWidth; }
        int getHeight() override { return WeatherInstance::graphHeight; }
        Color at(int px, int row) const { return pixels[size_t(row) * WeatherInstance::graphWidth + size_t(px)]; }
    };

    bool is(const Color& c, int r, int g, int b)
    {
        return c.r == r && c.g == g && c.b == b;
    }

    // The buffer starts zeroed, so a control that does not exist reads as an empty text, just like
    // an empty control.
    std::wstring itemText(HWND window, int id)
    {
        wchar_t buffer[256] = {};
        GetDlgItemTextW(window, id, buffer, 256);
        return buffer;
    }

    // LB_GETTEXT takes no buffer length, so a line must stay under 256 characters. For a row that
    // is not there yet the message fails and the text stays empty, which lets stepUntil() poll for
    // it.
    std::wstring listLine(HWND window, int index)
    {
        wchar_t buffer[256] = {};
        SendDlgItemMessageW(window, 1023, LB_GETTEXT, WPARAM(index), LPARAM(buffer));
        return buffer;
    }

    // The literal is split because C and F are hex digits: written in one piece, \x00B0C would be
    // read as a single character.
    const std::wstring degreeC = L"\x00B0"
                                 L"C";
    const std::wstring degreeF = L"\x00B0"
                                 L"F";
}

TEST_F(WeatherInstanceTest, FormatsFollowTheUnits)
{
    WeatherInstance instance(definition, nullptr, nullptr, nullptr);
    // One unit number drives both formats. With unit 1, 20 x 1.8 + 32 gives 68.0 and 10 km/h gives
    // 6.2 mph; a unit outside the table, such as 2, gives empty texts. The leading blanks belong
    // to the result: temperatures are padded to five characters, speeds to four.
    struct Case
    {
        int32_t unit;
        float value;
        std::wstring temperature, speed;
    } cases[] = {
        {0, 20.0f, L" 20.0 " + degreeC, L"10.0 km/h"},
        {1, 20.0f, L" 68.0 " + degreeF, L" 6.2 mph"},
        {0, -5.24f, L" -5.2 " + degreeC, L"-5.2 km/h"},
        {2, 20.0f, L"", L""},
    };
    for (const Case& c : cases) {
        instance.setTemperatureUnit(c.unit);
        instance.setSpeedUnit(c.unit);
        EXPECT_EQ(c.temperature, std::wstring(instance.formatTemperature(c.value).getText())) << c.unit;
        // The rows with 20 degrees expect the text for a speed of 10; the negative row uses its
        // value for both.
        const float speed = c.value == 20.0f ? 10.0f : c.value;
        EXPECT_EQ(c.speed, std::wstring(instance.formatSpeed(speed).getText())) << c.unit;
    }
}

TEST_F(WeatherInstanceTest, WindDirectionsAndIconsByTable)
{
    // Sectors are 45 degrees wide and centred on their direction, so the rows sit close to the
    // borders: 21 is still Nord and 23 is Northeast, around 22.5. Angles outside 0 to 359 wrap,
    // -20 to 340 and 720 to 0.
    const struct
    {
        int32_t degrees;
        const wchar_t* key;
    } winds[] = {
        {0, L"Nord"},       {10, L"Nord"},       {350, L"Nord"},       {-20, L"Nord"},   {21, L"Nord"},
        {23, L"Northeast"}, {45, L"Northeast"},  {66, L"Northeast"},   {68, L"East"},    {111, L"East"},
        {113, L"Southeast"}, {180, L"South"},    {203, L"Southwest"},  {270, L"West"},   {293, L"Northwest"},
        {336, L"Northwest"}, {338, L"Nord"},     {720, L"Nord"},
    };
    for (const auto& w : winds)
        EXPECT_STREQ(w.key, WeatherInstance::windDirectionKey(w.degrees)) << w.degrees;
    // The key for 5 degrees is "Nord"; the name is that key passed through the language texts, so
    // the two differ in English.
    EXPECT_STREQ(L"North", WeatherInstance::windDirectionName(5).getText());

    // Codes match exactly, including case. "13n", the empty code and "01D" have no picture of
    // their own and share 254.
    const struct
    {
        const wchar_t* icon;
        int bitmap;
    } icons[] = {
        {L"01d", 256}, {L"01n", 257}, {L"02d", 258}, {L"02n", 259}, {L"03d", 260}, {L"04d", 251},
        {L"09d", 261}, {L"10d", 253}, {L"11d", 262}, {L"13d", 252}, {L"50d", 255}, {L"13n", 254},
        {L"", 254},    {L"01D", 254},
    };
    for (const auto& i : icons)
        EXPECT_EQ(i.bitmap, WeatherInstance::iconBitmap(String(i.icon))) << std::wstring(i.icon).size();
    // Every bitmap the table names is in the resources, 50 x 50.
    for (int id = IDB_WEATHER_04D; id <= IDB_WEATHER_11D; ++id) {
        // Zero for width and height, without LR_DEFAULTSIZE, loads the bitmap at its stored size,
        // so the 50 x 50 check measures the resource and not a scaled copy. The loop relies on the
        // ids being consecutive.
        HBITMAP bitmap = HBITMAP(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, 0));
        ASSERT_NE(nullptr, bitmap) << id;
        BITMAP info = {};
        GetObjectW(bitmap, sizeof info, &info);
        EXPECT_EQ(50, info.bmWidth) << id;
        EXPECT_EQ(50, info.bmHeight) << id;
        // Loaded without LR_SHARED, the bitmap belongs to the caller and has to be deleted here.
        DeleteObject(bitmap);
    }
}

TEST_F(WeatherInstanceTest, GraphScaleLinesAndCurves)
{
    // Low 2, high 9: step 5 leaves only the line at 5 inside, so step 3 gives 3, 6 and 9.
    const float minima[7] = {2, 3, 4, 5, 4, 3, 2};
    const float maxima[7] = {6, 7, 9, 8, 7, 6, 5};
    Canvas canvas;
    std::vector<WeatherInstance::Division> lines = WeatherInstance::drawGraph(canvas, minima, maxima);
    ASSERT_EQ(3u, lines.size());
    // The range 2 to 9 spans rows 20 to 160, which makes 20 rows per degree: 3 lies on 20 + 1 x 20
    // = 40, 6 on 100 and 9 on 160.
    const int values[3] = {3, 6, 9};
    const int rows[3] = {40, 100, 160};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(values[i], lines[i].value);
        // Division rows count from the top for placing labels, canvas rows from the bottom, so row
        // 40 becomes 199 - 40 = 159.
        EXPECT_EQ(199 - rows[i], lines[i].row) << "label position";
        // The scale line across the picture, away from the curves.
        EXPECT_TRUE(is(canvas.at(490, rows[i]), 198, 212, 235)) << values[i];
        EXPECT_TRUE(is(canvas.at(0, rows[i]), 198, 212, 235)) << values[i];
    }
    EXPECT_TRUE(is(canvas.at(490, 10), 255, 255, 255)) << "background";
    // Day 2's maximum 9 sits on row 160 at x 25 + 2 x 445 / 6 = 173: a full dot of orange.
    EXPECT_TRUE(is(canvas.at(173, 160), 236, 101, 0));
    EXPECT_TRUE(is(canvas.at(176, 160), 236, 101, 0)) << "inside the dot's radius";
    // Day 0's minimum 2 on row 20 at x 25, in dark blue; the lowest row of the range.
    EXPECT_TRUE(is(canvas.at(25, 20), 54, 83, 131));
    // The last day's points have dots as well (x 470).
    EXPECT_TRUE(is(canvas.at(470, 20), 54, 83, 131));

    // A zero value gets its darker line and a second one below it.
    const float coldMin[7] = {-4, -3, -2, -1, -2, -3, -4};
    // The values run from -4 to 4 so that zero falls inside the range and gets a scale line.
    const float coldMax[7] = {1, 2, 3, 4, 3, 2, 1};
    Canvas cold;
    lines = WeatherInstance::drawGraph(cold, coldMin, coldMax);
    int zeroRow = -1;
    for (const auto& d : lines)
        if (d.value == 0)
            zeroRow = 199 - d.row;
    // -1 means that no division had the value 0. The row must be at least 1 because the row below
    // it is read next, and row 0 would index before the picture.
    ASSERT_GE(zeroRow, 1);
    EXPECT_TRUE(is(cold.at(490, zeroRow), 177, 199, 232));
    EXPECT_TRUE(is(cold.at(490, zeroRow - 1), 198, 212, 235));
}

TEST_F(WeatherInstanceTest, AGraphOfEqualValuesIsFlatAtMidHeight)
{
    // The same array serves as minima and maxima, so the range is zero and cannot be used as a
    // divisor for the scale.
    const float same[7] = {12, 12, 12, 12, 12, 12, 12};
    Canvas canvas;
    std::vector<WeatherInstance::Division> lines = WeatherInstance::drawGraph(canvas, same, same);
    // 12 is a multiple of 3 but the flat graph still gets just one line, for the value itself, on
    // row 90, halfway between 20 and 160.
    ASSERT_EQ(1u, lines.size());
    EXPECT_EQ(12, lines[0].value);
    EXPECT_EQ(199 - 90, lines[0].row);
    // Both curves lie on the middle row (maximum on it and one lower, minimum one higher).
    for (int x : {60, 250, 440}) {
        // Only "not white" is asked here, since the curves and the scale line meet around this
        // row. Thirty rows above and below must stay background.
        EXPECT_FALSE(is(canvas.at(x, 90), 255, 255, 255)) << x;
        EXPECT_TRUE(is(canvas.at(x, 120), 255, 255, 255)) << x;
        EXPECT_TRUE(is(canvas.at(x, 60), 255, 255, 255)) << x;
    }
}

TEST_F(WeatherInstanceTest, TodayShowsTheRecordedReply)
{
    server->reply("/data/2.5/weather?id=7", currentReply(600));
    BaseEntityData data;
    data.value = 7;
    data.text = L"Berlin";
    // This makes the speed appear in mph while the temperature stays in Celsius, so the two units
    // are seen to be independent.
    data.option2 = 1;
    std::unique_ptr<WeatherInstance> instance = make(&data);
    ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
    instance->onCommand(WeatherInstance::commandToday, nullptr);
    HWND window = instance->hwnd;
    ASSERT_NE(nullptr, window);
    // The expected date and time are formatted from the parsed record, so these rows check how the
    // window writes them, not how the reply was parsed.
    const LocalWeather::Current::Data& d = instance->getCurrent().getData();
    wchar_t date[32], time[16];
    swprintf(date, 32, L"%02i.%02i.%i", d.date.getDay(), d.date.getMonth(), d.date.getYear());
    swprintf(time, 16, L"%02i:%02i", int(d.time.hour), int(d.time.minute));
    const struct
    {
        int id;
        std::wstring text;
    } controls[] = {
        {1340, L" 20.0 " + degreeC}, {1341, L" 25.0 " + degreeC}, {1342, L" 15.0 " + degreeC},
        {1348, L" 75%"},             {1345, L" 2.9 mph"},          {1346, L"West"},
        {1351, date},                {1352, time},                 {1353, L"Berlin"},
        {1350, L"2 mm/h"},           {1343, L"81 %"},              {1344, L"1012 hPa"},
        {1347, L"Now:"},             {1355, L"Temperature"},       {1366, L"Last measurement"},
    };
    for (const auto& c : controls)
        EXPECT_EQ(c.text, itemText(window, c.id)) << c.id;
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_STREQ(L"Today", title);
    // SendMessageW returns after the window has handled the command, so the handle can be tested
    // on the next line without stepping.
    SendMessageW(window, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(WeatherInstanceTest, ForecastFillsItsDaysAndScaleAndFollowsTheUnit)
{
    // Seven days are built with minima of 275 + i and maxima of 282 + i Kelvin. Day 0's minimum is
    // 1.85 degrees Celsius, right on a rounding edge at one decimal, which is why the expected
    // texts below are formatted from the stored float.
    std::string list;
    const char* icons[7] = {"01d", "13n", "04d", "10d", "01n", "50d", "11d"};
    for (int i = 0; i < 7; ++i) {
        if (i)
            list += ",";
        const long long dt = 1700000000LL + i * 86400LL;
        list += "{\"dt\":" + std::to_string(dt) + ",\"main\":{\"temp\":280.15,\"temp_min\":" +
                std::to_string(275 + i) + ",\"temp_max\":" + std::to_string(282 + i) +
                "},\"weather\":[{\"id\":800,\"icon\":\"" + icons[i] + "\"}]}";
    }
    server->reply("/data/2.5/forecast?id=7&mode=daily_compact", "{\"list\":[" + list + "]}");
    server->reply("/data/2.5/weather?id=7", currentReply(600));
    BaseEntityData data;
    data.value = 7;
    data.text = L"Berlin";
    std::unique_ptr<WeatherInstance> instance = make(&data);
    ASSERT_TRUE(stepUntil(*instance, [&] { return instance->getProgress() == WeatherInstance::progressIdle; }));
    instance->onCommand(WeatherInstance::commandForecast, nullptr);
    HWND window = instance->hwnd;
    ASSERT_NE(nullptr, window);
    // The fields can still be empty when the window opens, so the test steps until the first
    // minimum appears. The window opened again later gets no such steps.
    ASSERT_TRUE(stepUntil(*instance, [&] { return !itemText(window, 1385).empty(); }));
    EXPECT_EQ(L"Forecast for Berlin", itemText(window, 1401));
    // This pointer is used again after the unit has changed: the stored values stay in Celsius and
    // only the shown text is converted.
    const LocalWeather::Forecast::Day* days = instance->getForecast().getDays();
    wchar_t expected[32];
    swprintf(expected, 32, L"%5.1f \x00B0"
                           L"C",
             double(days[0].minimumTemperature));
    EXPECT_EQ(std::wstring(expected), itemText(window, 1385));
    EXPECT_EQ(std::wstring(LanguageManager::getText(days[1].weekday.getText()).getText()), itemText(window, 1394));
    // Without this check a missing control and a missing translation would both be empty and
    // compare as equal.
    EXPECT_FALSE(itemText(window, 1394).empty());
    SendMessageW(window, WM_COMMAND, IDOK, 0);

    // Fahrenheit from the settings window changes the forecast at once.
    instance->onCommand(WeatherInstance::commandSettings, nullptr);
    window = instance->hwnd;
    ASSERT_NE(nullptr, window);
    // The test needs Celsius as the starting point; otherwise choosing entry 1 would change
    // nothing.
    ASSERT_EQ(0, SendDlgItemMessageW(window, 1403, CB_GETCURSEL, 0, 0));
    // CB_SETCURSEL does not notify the parent, so the CBN_SELCHANGE that a user's choice would
    // cause is sent by hand.
    SendDlgItemMessageW(window, 1403, CB_SETCURSEL, 1, 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(1403, CBN_SELCHANGE), LPARAM(GetDlgItem(window, 1403)));
    EXPECT_EQ(1, instance->getTemperatureUnit());
    SendMessageW(window, WM_COMMAND, IDOK, 0);
    instance->onCommand(WeatherInstance::commandForecast, nullptr);
    window = instance->hwnd;
    ASSERT_NE(nullptr, window);
    swprintf(expected, 32, L"%5.1f \x00B0"
                           L"F",
             double(days[0].minimumTemperature * 1.8f + 32.0f));
    EXPECT_EQ(std::wstring(expected), itemText(window, 1385)) << "fresh data: filled at once";
    // The scale labels beside the graph carry the unit.
    int labels = 0;
    // The scale labels are told apart by their control id 0; the numbered temperature fields also
    // show the unit and must not be counted.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t text[32] = {};
        GetWindowTextW(child, text, 32);
        if (GetDlgCtrlID(child) == 0 && std::wstring(text).find(degreeF) != std::wstring::npos)
            ++labels;
    }
    EXPECT_GE(labels, 2);
    SendMessageW(window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(1, requestsTo("/data/2.5/forecast")) << "the second window used the fresh forecast";
}

TEST_F(WeatherInstanceTest, SearchCutsLongNamesAndTellsOfNoEntries)
{
    const std::string longName = "Abcdefghijklmnopqrstuvwxyz1234";
    // The first name has 30 characters, more than the list shows. The second entry has neither a
    // temperature nor a country and must still get its line.
    server->reply("/data/2.5/find?q=Long&type=like&mode=json",
                  "{\"list\":[{\"id\":11,\"name\":\"" + longName +
                      "\",\"main\":{\"temp\":283.15},\"sys\":{\"country\":\"XY\"}},{\"id\":12,\"name\":\"Short\"}]}");
    server->reply("/data/2.5/find?q=None&type=like&mode=json", "{\"list\":[]}");
    server->reply("/data/2.5/weather?id=11", currentReply(600));
    WeatherInstance instance(definition, nullptr, &decoration, nullptr);
    ASSERT_TRUE(stepUntil(instance, [&] { return instance.getProgress() == WeatherInstance::progressIdle; }));
    instance.onCommand(WeatherInstance::commandSearch, nullptr);
    HWND window = instance.hwnd;
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, 1337)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(window, IDOK)));

    // A single-line edit control sends EN_CHANGE itself when its text is set, so the search button
    // follows without a further message.
    SetDlgItemTextW(window, 1335, L"None");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 1337)));
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(1337, BN_CLICKED), LPARAM(GetDlgItem(window, 1337)));
    ASSERT_TRUE(stepUntil(instance, [&] { return listLine(window, 0) == L"No entries found"; }));

    SetDlgItemTextW(window, 1335, L"Long");
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(1337, BN_CLICKED), LPARAM(GetDlgItem(window, 1337)));
    ASSERT_TRUE(stepUntil(instance, [&] { return listLine(window, 1).find(L"Short") != std::wstring::npos; }));
    const std::wstring cut(longName.begin(), longName.begin() + 22);
    // The name is cut to 22 characters, and 283.15 Kelvin is shown as 10.0 degrees. The blanks
    // form the columns and are part of the check.
    EXPECT_EQ(L"XY    " + cut + L"   10.0 " + degreeC, listLine(window, 0));
    // LB_SETCURSEL sends no notification either, so LBN_SELCHANGE follows by hand; it fills the
    // name field and enables OK.
    SendDlgItemMessageW(window, 1023, LB_SETCURSEL, 0, 0);
    SendMessageW(window, WM_COMMAND, MAKEWPARAM(1023, LBN_SELCHANGE), LPARAM(GetDlgItem(window, 1023)));
    EXPECT_EQ(cut, itemText(window, 1339));
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, IDOK)));
    SendMessageW(window, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(nullptr, instance.hwnd);
    // The id comes from the chosen entry, while the name is kept in its cut form. Accepting the
    // city then causes exactly one weather request.
    EXPECT_EQ(11, instance.getCityId());
    EXPECT_EQ(cut, std::wstring(instance.getCityName().getText()));
    ASSERT_TRUE(stepUntil(instance, [&] { return instance.getProgress() == WeatherInstance::progressIdle; }));
    EXPECT_EQ(1, requestsTo("/data/2.5/weather?id=11"));
}
