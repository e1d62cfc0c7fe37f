// The weather service client: three download jobs (current weather, forecast, city search
// with the position lookup) and the small JSON reader their replies go through.
#pragma once

#include "core/Date.h"
#include "core/SCList.h"
#include "core/String.h"
#include "platform/HTTPDownload.h"

#include <atomic>
#include <stdint.h>
#include <vector>

class FileArray;

class LocalWeather
{
public:
    class Json;
    class Current;
    class Forecast;
    class CitySearch;

    // Service setting of the weather service's host, with its built-in value.
    static const wchar_t weatherHostKey[];
    static const wchar_t defaultWeatherHost[];
    static String weatherHost();
    // The port of every HTTP host ("HttpPort", built in 80).
    static uint16_t httpPort();

    // The millisecond clock of the refresh times (timeGetTime); tests may replace it.
    static uint32_t (*clock)();
    // True while the clock has not reached deadline; a deadline of 0 is always due.
    // Compared on the signed difference, so the clock's wrap is harmless.
    static bool isBefore(uint32_t deadline);

    // Number conversions of the readers: the C library's, clamped to the field's range
    // (a missing or empty text gives 0; NaN gives 0).
    static int32_t toInt(const String& text);
    static int64_t toInt64(const String& text);
    static float toFloat(const String& text);
};

// Not a general JSON parser: members of objects become a tree of name/value nodes with
// every value as text, each object element of an array becomes a node named after the
// array, everything else is dropped. Reads in place on a writable zero-terminated UTF-16
// text (zeros are written into it) and never past its terminating zero. Objects nest at
// most maxDepth deep; deeper input ends the reading as a zero would.
class LocalWeather::Json
{
public:
    struct Node
    {
        String name;
        String value;
        SCList<Node> children;
    };
    typedef std::vector<const Node*> Results;

    static constexpr int maxDepth = 32;

    // Parses text in place into the top-level node list. The nodes' texts live in one
    // copy of the part of text that was read, owned by this object.
    explicit Json(wchar_t* text);
    ~Json();
    Json(const Json&) = delete;
    Json& operator=(const Json&) = delete;

    SCList<Node>& getNodes() { return nodes; }
    const SCList<Node>& getNodes() const { return nodes; }

    // Reads members from position into list (the nodes own copies of their texts); returns
    // where it stopped (a zero character or a closing brace). depth is the nesting level of
    // list (1 for the top level).
    static wchar_t* parse(wchar_t* position, SCList<Node>& list, int depth = 1);
    // The first node of list (not of its children) named name, or null.
    static const Node* find(const wchar_t* name, const SCList<Node>& list);
    // Appends every node of list named name to result, in order; returns result.
    static Results& findAll(Results& result, const wchar_t* name, const SCList<Node>& list);

private:
    struct Reader;

    // Points the texts of list's nodes from inside [from, from + count) to the same places
    // in to.
    static void moveTexts(SCList<Node>& list, const wchar_t* from, size_t count, wchar_t* to);

    SCList<Node> nodes;
    wchar_t* texts;
};

// The current weather of one city.
class LocalWeather::Current : public Network::HTTPDownload
{
public:
    struct Data
    {
        float latitude = 0;
        float longitude = 0;
        float temperature = 0;
        float minimumTemperature = 0;
        float maximumTemperature = 0;
        int32_t humidity = 0;
        int32_t pressure = 0;
        Date date;
        TimeOfDay time;
        float windSpeed = 0;
        int32_t windDirection = 0;
        int32_t rain = 0;
        int32_t clouds = 0;
        int32_t conditions[4] = {0, 0, 0, 0};
    };

    Current();
    // Stops the worker (flag, closed socket, join).
    ~Current() override;

    // GET "/data/2.5/weather?id=%i"; dropped while a request runs.
    void request(int32_t cityId);
    const Data& getData() const { return data; }
    bool isFresh() const { return isBefore(nextRefresh); }
    // Record back to zeros, 1.1.2000 00:00:00; refresh due.
    void reset();
    // True once a reply with a usable "dt" was read.
    bool hasData() const;
    // Whether the present moment lies between sunrise and sunset of the record's date at
    // its place.
    bool isDaytime() const;
    bool isDone() { return !isRunning(); }
    uint32_t getNextRefresh() const { return nextRefresh; }

    // The reply reader (worker thread); null changes nothing.
    void onDownloaded(FileArray* body) override;

private:
    Data data;
    uint32_t nextRefresh;
};

// Up to seven forecast days of one city.
class LocalWeather::Forecast : public Network::HTTPDownload
{
public:
    static const int dayCount = 7;
    struct Day
    {
        String weekday;
        Date date;
        float temperature = 0;
        float minimumTemperature = 0;
        float maximumTemperature = 0;
        int32_t humidity = 0;
        int32_t pressure = 0;
        float windSpeed = 0;
        int32_t windDirection = 0;
        int32_t conditions[4] = {0, 0, 0, 0};
        String icons[4];
    };

    Forecast();
    ~Forecast() override;

    // GET "/data/2.5/forecast?id=%i&mode=daily_compact"; dropped while a request runs.
    void request(int32_t cityId);
    const Day* getDays() const { return days; }
    bool isFresh() const { return isBefore(nextRefresh); }
    void invalidate() { nextRefresh = 0; }
    bool isDone() { return !isRunning(); }
    uint32_t getNextRefresh() const { return nextRefresh; }

    void onDownloaded(FileArray* body) override;

private:
    Day days[dayCount];
    uint32_t nextRefresh;
};

// The user's approximate position (the maker's web server) and city searches.
class LocalWeather::CitySearch : public Network::HTTPDownload
{
public:
    struct City
    {
        int32_t id = 0;
        String name;
        String country;
        float temperature = 0;
    };
    enum Mode { idle = 0, locating = 1, searching = 2 };

    CitySearch();
    ~CitySearch() override;

    // GET "/mylatlon.php" on the web host; results deleted, mode locating.
    void locate();
    // GET "/data/2.5/find?q=%s&type=like&mode=json" with the name escaped; mode searching.
    void searchByName(const String& name);
    // GET "/data/2.5/find/city?lat=%s&lon=%s"; mode searching. Texts that are not plain
    // numbers ([+-]?[0-9.]{1,16}) send nothing and change nothing.
    void searchByPosition(const String& latitude, const String& longitude);
    // While locating with a position found: clears the flag and searches by that position.
    void poll();
    void clearResults() { results.deleteAll(); }
    const SCList<City>& getResults() const { return results; }
    SCList<City>& getResults() { return results; }
    int32_t getMode() const { return mode; }
    const String& getLatitude() const { return latitude; }
    const String& getLongitude() const { return longitude; }
    bool isPositionFound() const { return positionFound.load() != 0; }
    bool isDone() { return !isRunning(); }

    // True for [+-]?[0-9.]{1,16}.
    static bool isPositionText(const String& text);

    void onDownloaded(FileArray* body) override;

private:
    void readPosition(const String& reply);
    void readCities(wchar_t* text);

    int32_t mode;
    SCList<City> results;
    String latitude;
    String longitude;
    std::atomic<int32_t> positionFound;
};
