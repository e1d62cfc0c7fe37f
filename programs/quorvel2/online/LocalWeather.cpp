// The weather service's three download jobs: requests on the main thread, reply readers on
// each job's worker.
#include "online/LocalWeather.h"

#include "base/ProgramHost.h"
#include "core/FileArray.h"
#include "core/SunTimes.h"
#include "platform/ServiceSettings.h"

#include <windows.h>

#include <float.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

namespace
{
    // Turns the weather service's HTTP replies into the records that the getters hand out. A
    // request sets the path and starts the download; onDownloaded then converts the body to text,
    // has Json build a node tree from it, and copies the members it looks for into data, days or
    // results. Current and Forecast also work out nextRefresh there, which isFresh compares with
    // the shared clock. CitySearch works in two stages: locate stores a position and raises
    // positionFound, and a later poll starts the search for cities around it.
    uint32_t systemClock()
    {
        // Milliseconds since Windows started, in 32 bits: the value wraps after about 49.7 days,
        // so times taken from it are compared by difference and not by size.
        return timeGetTime();
    }

    // Never 0, which marks a refresh as due.
    uint32_t deadline(uint32_t value)
    {
        // A sum that lands exactly on 0 at the wrap moves one millisecond later, or isBefore would
        // report it as due at once.
        return value ? value : 1;
    }

    // Seconds of a "dt" text; false when it is absent or holds no number.
    bool timeStamp(const LocalWeather::Json::Node* node, int64_t& seconds)
    {
        if (!node)
            return false;
        const wchar_t* text = node->value.getText();
        wchar_t* end = nullptr;
        seconds = int64_t(_wcstoi64(text, &end, 10));
        // The conversion leaves end at the start when it read no digit, so "" and "abc" fail while
        // "12x" passes with 12.
        return end != text;
    }

    // Local time of a "dt" text; false when it is absent or the C library cannot convert it.
    bool localTime(const LocalWeather::Json::Node* node, struct tm& result, int64_t& seconds)
    {
        if (!timeStamp(node, seconds))
            return false;
        const __time64_t stamp = __time64_t(seconds);
        // Converts by the time zone of this PC, not that of the city. seconds is already set even
        // when this step fails.
        return _localtime64_s(&result, &stamp) == 0;
    }

    // Passing null through lets the readers look up a member of a member without checking the
    // outer one first.
    const LocalWeather::Json::Node* child(const LocalWeather::Json::Node* node, const wchar_t* name)
    {
        return node ? LocalWeather::Json::find(name, node->children) : nullptr;
    }

    // A missing node or member leaves field as it was; a member that is present without a number
    // writes 0.
    void readInt(const LocalWeather::Json::Node* node, const wchar_t* name, int32_t& field)
    {
        if (const LocalWeather::Json::Node* value = child(node, name))
            field = LocalWeather::toInt(value->value);
    }

    void readFloat(const LocalWeather::Json::Node* node, const wchar_t* name, float& field)
    {
        if (const LocalWeather::Json::Node* value = child(node, name))
            field = LocalWeather::toFloat(value->value);
    }

    // The service sends kelvin: "293.15" becomes 20. An absent member leaves field alone and is
    // not taken for 0 K.
    void readCelsius(const LocalWeather::Json::Node* node, const wchar_t* name, float& field)
    {
        if (const LocalWeather::Json::Node* value = child(node, name))
            field = LocalWeather::toFloat(value->value) - 273.15f;
    }

    // The body as text by its byte-order mark; false when there is none to read.
    bool bodyText(FileArray* body, String& text)
    {
        if (!body)
            return false;
        body->seek(0, SEEK_SET);
        // The callers hand charAt(0) to readers that write into the text, so a null there counts
        // as no body.
        return text.loadFromFileArray(*body) && text.charAt(0) != nullptr;
    }
}

const wchar_t LocalWeather::weatherHostKey[] = L"WeatherHost";
const wchar_t LocalWeather::defaultWeatherHost[] = L"api.openweathermap.org";

uint32_t (*LocalWeather::clock)() = systemClock;

String LocalWeather::weatherHost()
{
    return ServiceSettings::getText(weatherHostKey, defaultWeatherHost);
}

uint16_t LocalWeather::httpPort()
{
    const int32_t port = ServiceSettings::getInt(L"HttpPort", Network::HTTPClient::defaultPort);
    // The range is checked before narrowing, since 65616 cut to 16 bits would pass as port 80.
    return port > 0 && port <= 65535 ? uint16_t(port) : Network::HTTPClient::defaultPort;
}

bool LocalWeather::isBefore(uint32_t deadline)
{
    // With the clock at 4294967196 and a deadline of 100 set past the wrap, the signed difference
    // is -200, so the deadline still lies ahead. This holds for deadlines less than 2^31 ms, about
    // 24.8 days, away.
    return deadline != 0 && int32_t(clock() - deadline) < 0;
}

int64_t LocalWeather::toInt64(const String& text)
{
    // _wcstoi64 saturates at the 64-bit limits.
    return int64_t(_wcstoi64(text.getText(), nullptr, 10));
}

int32_t LocalWeather::toInt(const String& text)
{
    // Reading in 64 bits first makes the clamp possible: "3000000000" gives 2147483647. Reading
    // stops at a decimal point, so "12.7" gives 12.
    const int64_t value = toInt64(text);
    return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

float LocalWeather::toFloat(const String& text)
{
    const double value = wcstod(text.getText(), nullptr);
    // NaN is the one value that differs from itself.
    if (value != value)
        return 0;
    // A text such as "1e400" arrives as infinity and becomes FLT_MAX; the clamp comes before the
    // cast because a double outside the float range must not be cast.
    return value > FLT_MAX ? FLT_MAX : value < -FLT_MAX ? -FLT_MAX : float(value);
}

// ---- Current weather

LocalWeather::Current::Current() : Network::HTTPDownload(weatherHost(), httpPort()), nextRefresh(0)
{
    // Noon stands in until a reply brings a time. hasData goes by the date alone, so this does not
    // count as data.
    data.time.set(12, 0, 0, 0);
}

LocalWeather::Current::~Current()
{
    // The worker calls this class's onDownloaded and writes data, so it must have ended before the
    // members are destroyed; the base destructor would run too late for that.
    stop();
}

void LocalWeather::Current::request(int32_t cityId)
{
    // The path must not change under a running worker. A dropped request is not queued, so the
    // caller has to ask again.
    if (isRunning())
        return;
    setPath(String().format(L"/data/2.5/weather?id=%i", cityId));
    start();
}

void LocalWeather::Current::reset()
{
    nextRefresh = 0;
    data = Data();
    data.date.parseDotted(String(L"01.01.2000"));
    data.time = TimeOfDay();
}

bool LocalWeather::Current::hasData() const
{
    return data.date.differs(Date());
}

bool LocalWeather::Current::isDaytime() const
{
    // The leading :: is needed, because the plain name would find this member function, which
    // takes no arguments.
    return ::isDaytime(data.latitude, data.longitude, data.date) != 0;
}

void LocalWeather::Current::onDownloaded(FileArray* body)
{
    String text;
    if (!bodyText(body, text))
        return;
    Json json(text.charAt(0));
    const SCList<Json::Node>& top = json.getNodes();
    // 0 also serves as a marker inside this method: if it is still 0 at the end, no refresh time
    // could be derived from "dt".
    nextRefresh = 0;
    const Json::Node* main = Json::find(L"main", top);
    const Json::Node* dt = Json::find(L"dt", top);
    const Json::Node* coord = Json::find(L"coord", top);
    const Json::Node* wind = Json::find(L"wind", top);
    const Json::Node* rain = Json::find(L"rain", top);
    const Json::Node* clouds = Json::find(L"clouds", top);
    Json::Results weather;
    // "weather" is an array, and each object in it has its own node of that name, hence findAll
    // and not find.
    Json::findAll(weather, L"weather", top);

    readCelsius(main, L"temp", data.temperature);
    readInt(main, L"humidity", data.humidity);
    readInt(main, L"pressure", data.pressure);
    readCelsius(main, L"temp_min", data.minimumTemperature);
    readCelsius(main, L"temp_max", data.maximumTemperature);
    readFloat(coord, L"lat", data.latitude);
    readFloat(coord, L"lon", data.longitude);

    struct tm local;
    int64_t stamp = 0;
    if (localTime(dt, local, stamp)) {
        char measured[64];
        if (strftime(measured, sizeof measured, "%Y-%m-%d %H:%M:%S", &local) > 0)
            parseDateTime(String(measured), data.date, data.time);
        // 90 minutes after the measurement; held within the clock's signed range.
        const int64_t age = int64_t(_time64(nullptr)) - stamp;
        // A measurement 10 minutes old gives (3600 - 600) * 1000 + 1800000 = 4800000 ms, or 80
        // minutes from now. One two hours old gives -1800000, a time already past, so the data is
        // due at once.
        int64_t offset = (3600 - age) * 1000 + 1800000;
        // Half the signed range, about 12.4 days, keeps the deadline on the side of the clock
        // where isBefore judges it correctly, even some days later.
        const int64_t limit = int64_t(INT32_MAX) / 2;
        offset = offset > limit ? limit : offset < -limit ? -limit : offset;
        // A negative offset becomes its 32-bit unsigned counterpart, so the wrapping sum steps
        // back from the clock.
        nextRefresh = deadline(uint32_t(clock() + uint32_t(int32_t(offset))));
    }

    readFloat(wind, L"speed", data.windSpeed);
    readInt(wind, L"deg", data.windDirection);
    readInt(rain, L"1h", data.rain);
    // A three-hour amount replaces the one-hour one and is divided down in whole numbers: "7"
    // gives 7 / 3 = 2.
    if (const Json::Node* threeHours = child(rain, L"3h"))
        data.rain = toInt(threeHours->value) / 3;
    readInt(clouds, L"all", data.clouds);

    int slot = 0;
    for (const Json::Node* entry : weather) {
        if (slot == 4)
            break;
        // slot advances only for entries with an id, so the ids read here lie without gaps from
        // index 0.
        if (const Json::Node* id = child(entry, L"id"))
            data.conditions[slot++] = toInt(id->value);
    }

    // Without a usable "dt" the wait counts from now: 8100000 ms are 135 minutes.
    if (nextRefresh == 0)
        nextRefresh = deadline(clock() + 8100000);
}

// ---- Forecast

LocalWeather::Forecast::Forecast() : Network::HTTPDownload(weatherHost(), httpPort()), nextRefresh(0)
{
    for (Day& day : days)
        day.date.parseDotted(String(L"00.00.0000"));
}

LocalWeather::Forecast::~Forecast()
{
    stop();
}

void LocalWeather::Forecast::request(int32_t cityId)
{
    if (isRunning())
        return;
    setPath(String().format(L"/data/2.5/forecast?id=%i&mode=daily_compact", cityId));
    start();
}

void LocalWeather::Forecast::onDownloaded(FileArray* body)
{
    String text;
    if (!bodyText(body, text))
        return;
    Json json(text.charAt(0));
    Json::Results entries;
    Json::findAll(entries, L"list", json.getNodes());

    int count = 0;
    for (const Json::Node* entry : entries) {
        if (count == dayCount)
            break;
        Day& day = days[count++];
        struct tm local;
        int64_t stamp = 0;
        if (localTime(Json::find(L"dt", entry->children), local, stamp)) {
            char weekday[260];
            char date[64];
            // "%a" gives the short weekday name in the C library's current locale.
            if (strftime(weekday, sizeof weekday, "%a", &local) > 0)
                day.weekday = String(weekday);
            if (strftime(date, sizeof date, "%Y-%m-%d", &local) > 0)
                parseDate(String(date), day.date);
        }
        const Json::Node* main = Json::find(L"main", entry->children);
        readCelsius(main, L"temp", day.temperature);
        readCelsius(main, L"temp_min", day.minimumTemperature);
        readCelsius(main, L"temp_max", day.maximumTemperature);
        readInt(main, L"humidity", day.humidity);
        readInt(main, L"pressure", day.pressure);
        const Json::Node* wind = Json::find(L"wind", entry->children);
        readFloat(wind, L"speed", day.windSpeed);
        readInt(wind, L"deg", day.windDirection);
        Json::Results weather;
        Json::findAll(weather, L"weather", entry->children);
        // Slot k belongs to element k even if its id is missing, unlike in Current, so
        // conditions[k] and icons[k] describe the same element.
        for (size_t k = 0; k < weather.size() && k < 4; ++k) {
            readInt(weather[k], L"id", day.conditions[k]);
            if (const Json::Node* icon = child(weather[k], L"icon"))
                day.icons[k] = icon->value;
        }
    }
    // Days the reply did not cover repeat the last one read: with five entries, days[5] and
    // days[6] become copies of days[4]. The test for 0 avoids reading days[-1] and leaves the old
    // days in place.
    if (count > 0)
        for (int i = count; i < dayCount; ++i)
            days[i] = days[count - 1];
    // 90 minutes from now, set for every readable body, even one without "list" entries.
    nextRefresh = deadline(clock() + 5400000);
}

// ---- City search and position lookup

LocalWeather::CitySearch::CitySearch() : Network::HTTPDownload(String(), httpPort()), mode(idle), positionFound(0)
{
}

LocalWeather::CitySearch::~CitySearch()
{
    stop();
}

void LocalWeather::CitySearch::locate()
{
    if (isRunning())
        return;
    // Comes after the running check because the worker appends to results.
    results.deleteAll();
    // Has to be set before start, since onDownloaded chooses its reader by it.
    mode = locating;
    setHost(ProgramHost::webHost());
    setPath(String(L"/mylatlon.php"));
    start();
}

void LocalWeather::CitySearch::searchByName(const String& name)
{
    if (isRunning())
        return;
    results.deleteAll();
    mode = searching;
    setHost(weatherHost());
    setPath(String().format(L"/data/2.5/find?q=%s&type=like&mode=json", name.urlEscape().getText()));
    start();
}

void LocalWeather::CitySearch::searchByPosition(const String& latitudeText, const String& longitudeText)
{
    // Both texts go into the query unescaped, so they must pass the check first. Checking before
    // deleteAll keeps the old results when a text is refused.
    if (isRunning() || !isPositionText(latitudeText) || !isPositionText(longitudeText))
        return;
    results.deleteAll();
    mode = searching;
    setHost(weatherHost());
    setPath(String().format(L"/data/2.5/find/city?lat=%s&lon=%s", latitudeText.getText(), longitudeText.getText()));
    start();
}

void LocalWeather::CitySearch::poll()
{
    // The worker raises the flag before it has ended, and searchByPosition drops its request while
    // a worker runs. Waiting here keeps the position from being lost.
    if (mode != locating || !positionFound.load() || isRunning())
        return;
    positionFound = 0;
    searchByPosition(latitude, longitude);
}

bool LocalWeather::CitySearch::isPositionText(const String& text)
{
    const wchar_t* p = text.getText();
    if (*p == L'+' || *p == L'-')
        ++p;
    int count = 0;
    // The count test meets the 17th character after the sign and refuses it; "-12.5" counts 4.
    for (; *p; ++p, ++count)
        if (!((*p >= L'0' && *p <= L'9') || *p == L'.') || count == 16)
            return false;
    // The length comparison refuses a text with a zero inside, where the loop stops before the
    // real end. A lone sign fails on count.
    return count >= 1 && p == text.getText() + text.getLength();
}

void LocalWeather::CitySearch::onDownloaded(FileArray* body)
{
    String text;
    if (!bodyText(body, text))
        return;
    // mode cannot change during the download, because the methods that set it return while a
    // worker runs.
    if (mode == locating)
        readPosition(text);
    else if (mode == searching)
        readCities(text.charAt(0));
}

void LocalWeather::CitySearch::readPosition(const String& reply)
{
    const int la = reply.findCStr(L"|$La:", 0);
    if (la < 0)
        return;
    const int lo = reply.findCStr(L"|$Lo:", la);
    if (lo < 0)
        return;
    const int end = reply.findCStr(L"|$E:", lo);
    if (end < 0)
        return;
    String text(reply);
    // In "|$La:52.5|$Lo:13.4|$E:" la is 0 and lo is 9, so 9 - 5 = 4 characters from index 5 give
    // "52.5". The 5 is the length of the marker.
    latitude = text.substring(lo - (la + 5), la + 5, false);
    longitude = text.substring(end - (lo + 5), lo + 5, false);
    if (latitude.getLength() >= 3 || longitude.getLength() >= 3) {
        // Raised last, after both texts are stored: poll reads them on another thread once it sees
        // the flag.
        positionFound = 1;
        return;
    }
    // When both texts are shorter than three characters, a fixed entry for Berlin becomes the
    // result. positionFound stays unset, so poll starts no search.
    City* city = new (std::nothrow) City;
    if (!city)
        return;
    city->id = 2950159;
    city->name = L"Berlin";
    city->country = L"DE";
    if (!results.append(city))
        delete city;
}

void LocalWeather::CitySearch::readCities(wchar_t* text)
{
    Json json(text);
    Json::Results entries;
    Json::findAll(entries, L"list", json.getNodes());
    float temperature = 0;
    for (const Json::Node* entry : entries) {
        const Json::Node* id = Json::find(L"id", entry->children);
        const Json::Node* name = Json::find(L"name", entry->children);
        // An entry without an id or a name is passed over, and the rest are still read.
        if (!id || !name)
            continue;
        City* city = new (std::nothrow) City;
        if (!city)
            return;
        city->id = toInt(id->value);
        city->name = name->value;
        if (const Json::Node* country = child(Json::find(L"sys", entry->children), L"country"))
            city->country = country->value;
        readCelsius(Json::find(L"main", entry->children), L"temp", temperature);
        city->temperature = temperature;
        // The list owns the city only after a successful append; until then it must be deleted
        // here.
        if (!results.append(city)) {
            delete city;
            return;
        }
    }
}
