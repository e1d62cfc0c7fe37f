// The weather windows: today, the forecast with its temperature graph, the city search and the
// units; and the formats the windows and the 3D temperature text share.
#include "online/WeatherInstance.h"

#include "base/LanguageManager.h"
#include "resources/WeatherResources.h"

#include "platform/ModuleInstance.h"

#include <math.h>

// Fills and runs four dialogs from what the instance holds: the current weather, the forecast, the
// search results, the city and the two units. A window that has to wait for data starts a 100 ms
// timer, asks isDone() on each tick, then stops the timer and fills its controls. Temperatures
// stay in Celsius and speeds in km/h until they are formatted; the graph is the exception and gets
// values already converted to the shown unit. Picking a city in the search changes cityId and
// cityName, refreshes the data and invalidates the forecast of the old city.
typedef DecoManager::Functions::Weather::Instance Instance;

namespace {

// The four window procedures answer this message by setting their language texts again. The web
// radio's dialog listens for the same number, so the two constants have to stay equal.
const UINT languageChanged = WM_USER + 20;
const UINT_PTR pollTimer = 0;
const UINT pollInterval = 100;
// Longest name of a search result line; longer names are cut to cutNameLength.
const int longNameLength = 23;
// The list pads names to 24 characters, so a name cut to 22 still leaves two spaces before the
// temperature.
const int cutNameLength = 22;

// One table row ties a dialog control to a language key. The same tables serve the opening of a
// window and a language change, so a label missing from its table would not follow the language.
struct ControlText
{
    int id;
    const wchar_t* key;
    // The language text is followed by ":".
    bool colon;
};

// Looks up the keys at the time of the call, so running it again is enough to switch a window to
// another language. The tables arrive as plain pointers, so the caller has to pass the row count.
void setWindowTexts(HWND window, const wchar_t* title, const ControlText* texts, int count)
{
    SetWindowTextW(window, LanguageManager::getText(title).getText());
    for (int i = 0; i < count; ++i) {
        String text = LanguageManager::getText(texts[i].key);
        if (texts[i].colon)
            text = text.concatText(L":");
        SetDlgItemTextW(window, texts[i].id, text.getText());
    }
}

void setItem(HWND window, int id, const String& text)
{
    SetDlgItemTextW(window, id, text.getText());
}

// An empty control gives 0; the search window enables its buttons by testing this against 0.
int textLength(HWND window, int id)
{
    return GetWindowTextLengthW(GetDlgItem(window, id));
}

String itemText(HWND window, int id, int capacity)
{
    // 261 places hold at most 260 characters and the closing zero. GetDlgItemTextW counts the zero
    // in its size argument, hence limit + 1 below, and it cuts longer input to fit.
    wchar_t buffer[261] = {0};
    const int limit = capacity < 260 ? capacity : 260;
    GetDlgItemTextW(window, id, buffer, limit + 1);
    return String(buffer);
}

const ControlText todayTexts[] = {
    {1355, L"Temperature", false}, {1347, L"Now", true},      {1349, L"TodayMax", true},
    {1354, L"TodayMin", true},     {1368, L"Clouds", false},  {1356, L"Overcast", true},
    {1367, L"Wind", false},        {1357, L"Speed", true},    {1358, L"Direction", true},
    {1366, L"LastMeasurement", false}, {1010, L"Date", true}, {1359, L"Time", true},
    {1360, L"City", true},         {1365, L"Rain", false},    {1361, L"Amount", true},
    {1364, L"Air", false},         {1362, L"Humidity", true}, {1363, L"Pressure", true},
};

const ControlText forecastTexts[] = {{1354, L"TodayMin", true}, {1349, L"TodayMax", true}};

const ControlText searchTexts[] = {
    {1360, L"City", true},     {1337, L"Search2", false}, {1060, L"Latitude", true},
    {1061, L"Longitude", true}, {1340, L"Search2", false}, {1058, L"Selection", true},
};

const ControlText settingsTexts[] = {{1404, L"Unit", false}, {1355, L"Temperature", true}, {1357, L"Speed", true}};

// Weekday, icon, minimum and maximum controls of the seven forecast days.
const int forecastControls[7][4] = {
    {1393, 1383, 1385, 1386}, {1394, 1387, 1345, 1346}, {1395, 1388, 1351, 1352}, {1396, 1389, 1360, 1361},
    {1397, 1390, 1365, 1366}, {1398, 1391, 1370, 1371}, {1399, 1392, 1375, 1376},
};

const Color white = Color::ColorARGB(255, 255, 255, 255);

// The row of a value: 20 + (v - low) / range x 140, truncated; mid height for range 0.
int rowOf(float v, float low, float range)
{
    // Written as a negation so that a NaN range is caught here too, together with zero, before the
    // division.
    if (!(range > 0.0f))
        return Instance::graphHeight / 2;
    // With low -5 and range 20, the value 5 gives 20 + 0.5 x 140 = 90. The lowest value lands on
    // row 20 and the highest on row 160, which leaves a margin for dots and scale lines.
    return int(20.0f + (v - low) / range * 140.0f);
}

// Curve points go straight to bitmap.line() and do not pass the bounds test in putPixel(), so they
// are limited here first.
int clampRow(int row)
{
    return row < 0 ? 0 : row >= Instance::graphHeight ? Instance::graphHeight - 1 : row;
}

// Dropping outside points lets horizontalLine() and dot() run over the border without tests of
// their own.
void putPixel(Draw<Color>& target, int x, int y, Color c)
{
    if (x < 0 || y < 0 || x >= target.getWidth() || y >= target.getHeight())
        return;
    // pixelAt() takes no arguments; the position has to be set on the target before it is called.
    target.x = x;
    target.y = y;
    *target.pixelAt() = c;
}

void horizontalLine(Draw<Color>& target, int row, Color c)
{
    for (int x = 0; x < Instance::graphWidth; ++x)
        putPixel(target, x, row, c);
}

// A filled dot of radius 4 whose edge fades over 1.2 pixels into white.
void dot(Draw<Color>& target, int cx, int cy, Color c)
{
    const float radius = 4.0f, soft = 1.2f;
    // The box of 6 pixels each way covers the dot and its soft edge, which end at 4 + 1.2 = 5.2.
    for (int y = cy - 6; y <= cy + 6; ++y)
        for (int x = cx - 6; x <= cx + 6; ++x) {
            const float d = sqrtf(float((x - cx) * (x - cx) + (y - cy) * (y - cy)));
            if (d > radius + soft)
                continue;
            // At distance 5 the weight is 1 - 1 / 1.2, about 0.17, so a red channel of 236 becomes
            // 252. The mix is with white and not with the pixel below, so the edge replaces the
            // line it covers.
            const float a = d <= radius ? 1.0f : 1.0f - (d - radius) / soft;
            auto mix = [&](int channel) { return int(255.0f + (float(channel) - 255.0f) * a + 0.5f); };
            putPixel(target, x, y, Color::ColorARGB(255, mix(c.r), mix(c.g), mix(c.b)));
        }
}

} // namespace

// Takes Celsius whatever the unit is; 20 becomes 68.0 with unit 1, as 20 x 1.8 + 32. A unit other
// than 0 or 1 gives an empty text.
String Instance::formatTemperature(float celsius) const
{
    String out;
    // The literals are split after the degree sign because C and F are hex digits: written in one
    // piece, they would be read as part of the \x escape.
    if (temperatureUnit == 0)
        out.format(L"%5.1f \x00B0"
                   L"C",
                   double(celsius));
    else if (temperatureUnit == 1)
        out.format(L"%5.1f \x00B0"
                   L"F",
                   double(celsius * 1.8f + 32.0f));
    return out;
}

// Takes km/h; 100 becomes 62.1 with unit 1, as 100 / 1.609344. A unit other than 0 or 1 gives an
// empty text.
String Instance::formatSpeed(float speed) const
{
    String out;
    if (speedUnit == 0)
        out.format(L"%4.1f km/h", double(speed));
    else if (speedUnit == 1)
        out.format(L"%4.1f mph", double(speed) / 1.609344);
    return out;
}

// Returns a language key, not a text to show. 66 is still Northeast and 67 is East. North has no
// row, because it spans the wrap at 360: 337 and up, 0 to 21 and values outside the circle reach
// the last return.
const wchar_t* Instance::windDirectionKey(int32_t degrees)
{
    // The sector edges 22, 67, ... belong to the sector after them.
    static const struct {
        int32_t first, last;
        const wchar_t* key;
    } sectors[] = {
        {22, 66, L"Northeast"}, {67, 111, L"East"},  {112, 156, L"Southeast"}, {157, 201, L"South"},
        {202, 246, L"Southwest"}, {247, 291, L"West"}, {292, 336, L"Northwest"},
    };
    for (const auto& s : sectors)
        if (degrees >= s.first && degrees <= s.last)
            return s.key;
    return L"Nord";
}

String Instance::windDirectionName(int32_t degrees)
{
    return LanguageManager::getText(windDirectionKey(degrees));
}

// Compares the whole code, including its last letter. A code without a row, such as 03n, gets the
// general bitmap, so the caller has a resource id to load in every case.
int Instance::iconBitmap(const String& icon)
{
    static const struct {
        const wchar_t* name;
        int bitmap;
    } icons[] = {
        {L"01d", IDB_WEATHER_01D}, {L"01n", IDB_WEATHER_01N}, {L"02d", IDB_WEATHER_02D}, {L"02n", IDB_WEATHER_02N},
        {L"03d", IDB_WEATHER_03D}, {L"04d", IDB_WEATHER_04D}, {L"09d", IDB_WEATHER_09D}, {L"10d", IDB_WEATHER_10D},
        {L"11d", IDB_WEATHER_11D}, {L"13d", IDB_WEATHER_13D}, {L"50d", IDB_WEATHER_50D},
    };
    for (const auto& entry : icons)
        if (wcscmp(icon.getText(), entry.name) == 0)
            return entry.bitmap;
    return IDB_WEATHER_OTHER;
}

// Chooses the scale lines of the graph: multiples of 5 if at least two of them fit, otherwise of
// 3, otherwise of 1. The rows returned are those of rowOf(), and the labels are left null for
// fillForecast() to create.
std::vector<Instance::Division> Instance::graphDivisions(float low, float high)
{
    std::vector<Division> out;
    const float range = high - low;
    // With equal or unusable limits there is no scale to divide, so one line at mid height carries
    // the rounded temperature. rowOf() puts the curves at the same height.
    if (!(range > 0.0f)) {
        out.push_back(Division{int32_t(floorf(low + 0.5f)), graphHeight / 2, nullptr});
        return out;
    }
    for (int step : {5, 3, 1}) {
        out.clear();
        // Rounding down rather than toward zero matters below zero: for low -7 and step 5 it
        // starts at -10, where truncation would start at -5.
        const int first = int(floorf(low / float(step))) * step;
        const int last = int(ceilf(high / float(step))) * step;
        for (int v = first; v <= last; v += step) {
            const int row = rowOf(float(v), low, range);
            // For low 2 and high 13 the step 5 starts at 0, whose row is -5 and is left out; 5 and
            // 10 follow at rows 58 and 121. Two lines are enough, so the smaller steps are not
            // tried.
            if (row >= 0 && row < graphHeight)
                out.push_back(Division{v, row, nullptr});
        }
        // If even step 1 yields fewer than two lines, its result is returned as it is, possibly
        // empty.
        if (out.size() > 1)
            break;
    }
    return out;
}

// Expects both arrays in the unit to be shown, because the values of the divisions become the
// label numbers. The result holds rows counted from the other edge than the drawing uses, ready
// for placing the labels.
std::vector<Instance::Division> Instance::drawGraph(Draw<Color>& bitmap, const float minima[7], const float maxima[7])
{
    // The start values lie outside real temperatures on the wrong side, so the first day replaces
    // both.
    float low = 500.0f, high = -500.0f;
    for (int i = 0; i < 7; ++i) {
        low = minima[i] < low ? minima[i] : low;
        high = maxima[i] > high ? maxima[i] : high;
    }
    const float range = high - low;
    bitmap.fill(white);
    std::vector<Division> divisions = graphDivisions(low, high);
    const Color scaleLine = Color::ColorARGB(255, 198, 212, 235);
    for (Division& d : divisions) {
        // The line of value 0 gets a darker colour and a second row, so that it stands out. With
        // Fahrenheit values this marks 0 degrees Fahrenheit, not the freezing point.
        if (d.value != 0) {
            horizontalLine(bitmap, d.row, scaleLine);
        } else {
            horizontalLine(bitmap, d.row, Color::ColorARGB(255, 177, 199, 232));
            horizontalLine(bitmap, d.row - 1, scaleLine);
        }
        // Has to follow the drawing of the line, which needs the unflipped row. Row 58 becomes 141
        // for the label.
        d.row = 199 - d.row;
    }
    const Color orange = Color::ColorARGB(255, 236, 101, 0);
    const Color blue = Color::ColorARGB(255, 54, 83, 131);
    auto dayX = [](int i) {
        // Seven days spread over 445 pixels from x 25; counted from 0, day 1 is at 99 and day 3 at
        // 247. The limit keeps the last day inside the bitmap.
        const int x = int(25.0f + float(i) * (445.0f / 6.0f));
        return x < graphWidth ? x : graphWidth - 1;
    };
    for (int i = 0; i < 6; ++i) {
        const int x0 = dayX(i), x1 = dayX(i + 1);
        const int max0 = clampRow(rowOf(maxima[i], low, range)), max1 = clampRow(rowOf(maxima[i + 1], low, range));
        const int min0 = clampRow(rowOf(minima[i], low, range)), min1 = clampRow(rowOf(minima[i + 1], low, range));
        bitmap.line(intvec2d(x0, max0), intvec2d(x1, max1), orange);
        // Each curve is two lines thick: the maximum grows toward smaller rows and the minimum
        // toward larger ones.
        bitmap.line(intvec2d(x0, max0 - 1), intvec2d(x1, max1 - 1), orange);
        bitmap.line(intvec2d(x0, min0), intvec2d(x1, min1), blue);
        bitmap.line(intvec2d(x0, min0 + 1), intvec2d(x1, min1 + 1), blue);
        // The dot of a day comes after the segments on both its sides, so it covers their ends.
        // The last day starts no segment of its own and gets its dots in the step below.
        dot(bitmap, x0, max0, orange);
        dot(bitmap, x0, min0, blue);
        if (i == 5) {
            dot(bitmap, x1, max1, orange);
            dot(bitmap, x1, min1, blue);
        }
    }
    return divisions;
}

// Shows the data as it is at the call; unlike the forecast window, this one does not poll. One
// text object is enough for all lines, because each result is handed to its control before the
// next format().
void Instance::fillToday(HWND window)
{
    const LocalWeather::Current::Data& data = current.getData();
    String text;
    setItem(window, 1340, formatTemperature(data.temperature));
    setItem(window, 1341, formatTemperature(data.maximumTemperature));
    setItem(window, 1342, formatTemperature(data.minimumTemperature));
    // The percent sign is passed as a character argument, so the format holds none that could be
    // taken for a conversion.
    setItem(window, 1348, text.format(L"%3i%c", data.clouds, L'%'));
    setItem(window, 1345, formatSpeed(data.windSpeed));
    setItem(window, 1346, windDirectionName(data.windDirection));
    setItem(window, 1351, text.format(L"%02i.%02i.%i", data.date.getDay(), data.date.getMonth(), data.date.getYear()));
    setItem(window, 1352, text.format(L"%02i:%02i", int(data.time.hour), int(data.time.minute)));
    setItem(window, 1353, cityName);
    setItem(window, 1350, text.format(L"%i mm/h", data.rain));
    setItem(window, 1343, text.format(L"%i %c", data.humidity, L'%'));
    setItem(window, 1344, text.format(L"%i hPa", data.pressure));
}

INT_PTR Instance::todayProc(HWND window, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        setWindowTexts(window, L"Today", todayTexts, int(sizeof todayTexts / sizeof *todayTexts));
        fillToday(window);
        return TRUE;
    case languageChanged:
        setWindowTexts(window, L"Today", todayTexts, int(sizeof todayTexts / sizeof *todayTexts));
        return TRUE;
    default: return 0;
    }
}

// Labels are child windows and may have gone with their parent, hence the IsWindow test. Clearing
// the list drops the handles so that they are not used again.
void Instance::clearDivisions()
{
    for (Division& d : divisions)
        if (d.label && IsWindow(d.label))
            DestroyWindow(d.label);
    divisions.clear();
}

void Instance::fillForecast(HWND window)
{
    const LocalWeather::Forecast::Day* days = forecast.getDays();
    float minima[7], maxima[7];
    for (int i = 0; i < 7; ++i) {
        minima[i] = days[i].minimumTemperature;
        maxima[i] = days[i].maximumTemperature;
        // The graph needs converted numbers so that its lines fall on round Fahrenheit values. The
        // days keep their Celsius values, since formatTemperature() below converts by itself.
        if (temperatureUnit == 1) {
            minima[i] = minima[i] * 1.8f + 32.0f;
            maxima[i] = maxima[i] * 1.8f + 32.0f;
        }
    }
    const wchar_t* symbol = temperatureUnit == 1 ? L"\x00B0"
                                                   L"F"
                                                 : L"\x00B0"
                                                   L"C";
    // Must come before divisions is assigned, because the old list holds the handles of the labels
    // to destroy.
    clearDivisions();
    HWND picture = GetDlgItem(window, 1400);
    // An existing bitmap is drawn over again. If none can be created, the list stays empty and no
    // labels appear, while the days are still filled in.
    if (graph.bitmap || graph.create(picture, false, graphWidth, graphHeight)) {
        divisions = drawGraph(graph, minima, maxima);
        graph.upload();
        SendMessageW(picture, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(graph.bitmap));
    }
    RECT place = {0, 0, 0, 0};
    if (picture) {
        GetWindowRect(picture, &place);
        // Labels are children of the dialog, so their places are needed in its client coordinates,
        // not in those of the screen.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    }
    const HFONT font = HFONT(SendMessageW(window, WM_GETFONT, 0, 0));
    for (Division& d : divisions) {
        String text;
        text.format(L"%i %s", d.value, symbol);
        // The label's middle on its line (the label position is 199 - row).
        const int top = place.top + d.row - 30;
        d.label = CreateWindowExW(0, L"Static", text.getText(), WS_CHILD | WS_VISIBLE | SS_RIGHT, place.left - 64, top,
                                  60, 20, window, nullptr, programModule(), nullptr);
        // A window made with CreateWindowExW does not take over the dialog's font by itself.
        if (d.label && font)
            SendMessageW(d.label, WM_SETFONT, WPARAM(font), FALSE);
    }
    for (int i = 0; i < 7; ++i) {
        const int* ids = forecastControls[i];
        setItem(window, ids[0], LanguageManager::getText(days[i].weekday.getText()));
        HANDLE icon = LoadImageW(programModule(), MAKEINTRESOURCEW(iconBitmap(days[i].icons[0])), IMAGE_BITMAP,
                                 0, 0, LR_DEFAULTCOLOR);
        // STM_SETIMAGE hands back the bitmap shown before, which the control no longer uses; it is
        // deleted here so that a second fill does not pile up handles.
        if (HANDLE old = HANDLE(SendDlgItemMessageW(window, ids[1], STM_SETIMAGE, IMAGE_BITMAP, LPARAM(icon))))
            DeleteObject(old);
        setItem(window, ids[2], formatTemperature(days[i].minimumTemperature));
        setItem(window, ids[3], formatTemperature(days[i].maximumTemperature));
    }
}

INT_PTR Instance::forecastProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        HDC screen = GetDC(nullptr);
        // Turns 12 points into pixels: at 96 dpi 12 x 96 / 72 = 16. The negative sign asks for the
        // character height without the internal leading.
        const int height = -MulDiv(12, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        titleFont = CreateFontW(height, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"MS Shell Dlg");
        SendDlgItemMessageW(window, 1401, WM_SETFONT, WPARAM(titleFont), FALSE);
        String title;
        setItem(window, 1401, title.format(L"%s %s", LanguageManager::getText(L"ForecastFor").getText(),
                                           cityName.getText()));
        setWindowTexts(window, L"Forecast", forecastTexts, int(sizeof forecastTexts / sizeof *forecastTexts));
        // Fresh data is shown at once. Otherwise the window opens with empty days, and the
        // WM_TIMER case fills it when the request is done.
        if (forecast.isFresh()) {
            fillForecast(window);
        } else {
            SetTimer(window, pollTimer, pollInterval, nullptr);
            forecast.request(cityId);
        }
        return TRUE;
    }
    case languageChanged:
        setWindowTexts(window, L"Forecast", forecastTexts, int(sizeof forecastTexts / sizeof *forecastTexts));
        return TRUE;
    case WM_TIMER:
        if (wParam == pollTimer && forecast.isDone()) {
            // Stopped before filling, so that the window is filled once for each request.
            KillTimer(window, pollTimer);
            fillForecast(window);
        }
        return TRUE;
    case WM_DESTROY:
        // These belong to the window but are kept in the instance, so they are released and reset
        // here, ready for the next time the window opens.
        clearDivisions();
        graph.release();
        if (titleFont) {
            DeleteObject(titleFont);
            titleFont = nullptr;
        }
        return 0;
    default: return 0;
    }
}

// The search by name needs text in 1335; the search by position needs both 1336 and 1338. It runs
// after each edit and again when a search ends.
void Instance::updateSearchButtons(HWND window)
{
    EnableWindow(GetDlgItem(window, 1337), textLength(window, 1335) > 0);
    EnableWindow(GetDlgItem(window, 1340), textLength(window, 1336) > 0 && textLength(window, 1338) > 0);
}

void Instance::fillSearchResults(HWND window)
{
    HWND list = GetDlgItem(window, 1023);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    SCList<LocalWeather::CitySearch::City>& results = search.getResults();
    for (SCList<LocalWeather::CitySearch::City>::Node* n = results.getHead(); n; n = n->next) {
        LocalWeather::CitySearch::City& city = *n->element;
        // A name of 23 characters is cut to 22, one of 22 stays. The cut is stored in the result,
        // so the selection field and the chosen cityName get the short form too.
        if (city.name.getLength() >= longNameLength)
            city.name = city.name.substring(cutNameLength, 0, false);
        String line;
        // The columns are made with spaces and line up because the list uses a fixed-pitch font.
        line.format(L"%-6s%-24s%s", city.country.getText(), city.name.getText(),
                    formatTemperature(city.temperature).getText());
        SendMessageW(list, LB_ADDSTRING, 0, LPARAM(line.getText()));
    }
    // This row stands for no city; walking the empty results by its index finds nothing.
    if (!results.getHead())
        SendMessageW(list, LB_ADDSTRING, 0, LPARAM(LanguageManager::getText(L"NoEntries").getText()));
}

INT_PTR Instance::searchProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        HDC screen = GetDC(nullptr);
        const int height = -MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72);
        ReleaseDC(nullptr, screen);
        listFont = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                               CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH, L"Courier New");
        SendDlgItemMessageW(window, 1023, WM_SETFONT, WPARAM(listFont), FALSE);
        EnableWindow(GetDlgItem(window, 1337), FALSE);
        EnableWindow(GetDlgItem(window, 1340), FALSE);
        EnableWindow(GetDlgItem(window, IDOK), textLength(window, 1339) > 0);
        setWindowTexts(window, L"SearchCity", searchTexts, int(sizeof searchTexts / sizeof *searchTexts));
        return TRUE;
    }
    case languageChanged:
        setWindowTexts(window, L"SearchCity", searchTexts, int(sizeof searchTexts / sizeof *searchTexts));
        return TRUE;
    case WM_TIMER:
        if (wParam != pollTimer)
            return 0;
        if (!search.isDone()) {
            // Repeated on each tick, because typing into a field during the search enables the
            // buttons again through EN_CHANGE.
            EnableWindow(GetDlgItem(window, 1337), FALSE);
            EnableWindow(GetDlgItem(window, 1340), FALSE);
            return TRUE;
        }
        KillTimer(window, pollTimer);
        fillSearchResults(window);
        updateSearchButtons(window);
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        if (code == EN_CHANGE && (id == 1335 || id == 1336 || id == 1338)) {
            updateSearchButtons(window);
            return TRUE;
        }
        if (code == BN_CLICKED && (id == 1337 || id == 1340)) {
            if (id == 1337)
                search.searchByName(itemText(window, 1335, 260));
            else
                search.searchByPosition(itemText(window, 1336, 260), itemText(window, 1338, 260));
            SetTimer(window, pollTimer, pollInterval, nullptr);
            // The old rows make way for one "Searching" line, which fillSearchResults() removes
            // when the timer sees the end of the search.
            SendDlgItemMessageW(window, 1023, LB_RESETCONTENT, 0, 0);
            SendDlgItemMessageW(window, 1023, LB_ADDSTRING, 0, LPARAM(LanguageManager::getText(L"Searching").getText()));
            return TRUE;
        }
        if (id == 1023 && code == LBN_SELCHANGE) {
            // Without a selection the index is -1, which the count from 0 never meets, so the
            // field keeps its text.
            const int index = int(SendDlgItemMessageW(window, 1023, LB_GETCURSEL, 0, 0));
            int i = 0;
            for (SCList<LocalWeather::CitySearch::City>::Node* n = search.getResults().getHead(); n; n = n->next, ++i)
                if (i == index)
                    setItem(window, 1339, n->element->name);
            EnableWindow(GetDlgItem(window, IDOK), textLength(window, 1339) > 0);
            return TRUE;
        }
        if (id == IDOK) {
            const int index = int(SendDlgItemMessageW(window, 1023, LB_GETCURSEL, 0, 0));
            int i = 0;
            for (SCList<LocalWeather::CitySearch::City>::Node* n = search.getResults().getHead(); n; n = n->next, ++i)
                if (i == index && index >= 0) {
                    // Copied out of the result before clearResults() below, and set before
                    // refresh() so that it works with the new city.
                    cityId = n->element->id;
                    cityName = n->element->name;
                    refresh();
                    break;
                }
            search.clearResults();
            forecast.invalidate();
        }
        return 0;
    }
    case WM_DESTROY:
        if (listFont) {
            DeleteObject(listFont);
            listFont = nullptr;
        }
        return 0;
    default: return 0;
    }
}

INT_PTR Instance::settingsProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        for (const wchar_t* entry : {L"Celcius", L"Fahrenheit"})
            SendDlgItemMessageW(window, 1403, CB_ADDSTRING, 0, LPARAM(entry));
        // Entry positions equal the unit numbers, so the order of the two strings above matters. A
        // unit other than 1 shows as the first entry.
        SendDlgItemMessageW(window, 1403, CB_SETCURSEL, WPARAM(temperatureUnit == 1 ? 1 : 0), 0);
        for (const wchar_t* entry : {L"km/h", L"mph"})
            SendDlgItemMessageW(window, 1402, CB_ADDSTRING, 0, LPARAM(entry));
        SendDlgItemMessageW(window, 1402, CB_SETCURSEL, WPARAM(speedUnit == 1 ? 1 : 0), 0);
        setWindowTexts(window, L"Settings", settingsTexts, int(sizeof settingsTexts / sizeof *settingsTexts));
        return TRUE;
    case languageChanged:
        setWindowTexts(window, L"Settings", settingsTexts, int(sizeof settingsTexts / sizeof *settingsTexts));
        return TRUE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        if (HIWORD(wParam) != CBN_SELCHANGE || (id != 1403 && id != 1402))
            return 0;
        // A choice takes effect at once; there is no separate step to accept it.
        const int index = int(SendDlgItemMessageW(window, id, CB_GETCURSEL, 0, 0));
        wchar_t entry[32] = {0};
        // The length test leaves room for 31 characters and the zero. If no entry can be read, the
        // text stays empty and the unit becomes 0.
        if (index >= 0 && SendDlgItemMessageW(window, id, CB_GETLBTEXTLEN, WPARAM(index), 0) < 32)
            SendDlgItemMessageW(window, id, CB_GETLBTEXT, WPARAM(index), LPARAM(entry));
        // Compares the entry's text, which has to stay the same as the string added in
        // WM_INITDIALOG.
        if (id == 1403)
            temperatureUnit = wcscmp(entry, L"Fahrenheit") == 0 ? 1 : 0;
        else
            speedUnit = wcscmp(entry, L"mph") == 0 ? 1 : 0;
        return TRUE;
    }
    default: return 0;
    }
}
