// The weather jobs against this program's own HTTP test server (replies of the service's
// shape, the request log) and against scripted misbehaving peers.
#include "HttpTestServer.h"
#include "NetworkTestSupport.h"

#include "core/String.h"
#include "online/LocalWeather.h"

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <float.h>
#include <functional>
#include <memory>
#include <string>
#include <time.h>

namespace
{
    // Well above the exchange deadline of 3000 in peerSettings, so a job that fails by its
    // deadline still ends within this wait.
    const unsigned jobWait = 15000;

    // Returns false when the wait runs out. Callers wrap it in ASSERT_TRUE, so results are not
    // read while a worker may still be filling them.
    template<class Job>
    bool finish(Job& job)
    {
        return waitFor([&] { return job.isDone(); }, jobWait);
    }

    std::string number(int64_t value)
    {
        return std::to_string(value);
    }

    // Both texts are pasted in raw: rain holds the members of an object and weather the elements
    // of an array, each without its brackets, and either may be empty. Temperatures are in kelvin,
    // so 293.15 has to be read as 20 degrees Celsius.
    std::string currentReply(const std::string& rain, const std::string& weather, int64_t dt)
    {
        return "{\"coord\":{\"lon\":13.41,\"lat\":52.52},\"weather\":[" + weather +
               "],\"base\":\"stations\",\"main\":{\"temp\":293.15,\"pressure\":1012,\"humidity\":81,"
               "\"temp_min\":288.15,\"temp_max\":298.15},\"wind\":{\"speed\":4.6,\"deg\":250},\"rain\":{" +
               rain + "},\"clouds\":{\"all\":75},\"dt\":" + number(dt) + ",\"id\":2950159,\"name\":\"Berlin\"}";
    }

    // The temperature is a whole number of kelvin: 280 has to come out as 6.85 degrees Celsius.
    std::string forecastEntry(int64_t dt, int temp, const std::string& weather)
    {
        return "{\"dt\":" + number(dt) + ",\"main\":{\"temp\":" + number(temp) +
               ",\"temp_min\":270,\"temp_max\":280,\"humidity\":60,\"pressure\":1000},\"weather\":[" + weather +
               "],\"wind\":{\"speed\":2.5,\"deg\":90}}";
    }

    // The local "%Y-%m-%d" of a time stamp, as the readers convert it.
    void localDate(int64_t stamp, int& year, int& month, int& day)
    {
        const __time64_t seconds = stamp;
        struct tm local;
        _localtime64_s(&local, &seconds);
        // struct tm counts years from 1900 and months from 0.
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
    }

    class WeatherTest : public ::testing::Test
    {
    protected:
        // A new server for each test starts with an empty request log and reply table. The fatal
        // assertion keeps the test body from running without a server.
        void SetUp() override
        {
            server.reset(new HttpTestServer());
            ASSERT_TRUE(server->isRunning()) << "the test HTTP server did not start";
        }
        void TearDown() override
        {
            // A test may have put its own clock in place; savedClock was taken when the fixture
            // was built, before the test body ran.
            LocalWeather::clock = savedClock;
            server.reset();
        }

        std::unique_ptr<HttpTestServer> server;
        uint32_t (*savedClock)() = LocalWeather::clock;
    };
}

TEST_F(WeatherTest, CurrentWeatherFillsItsRecord)
{
    const int64_t now = int64_t(_time64(nullptr));
    struct Case
    {
        const char* label;
        std::string rain;
        std::string weather;
        int32_t expectedRain;
        // Slots that no condition fills are expected to hold 0.
        int32_t conditions[4];
    } cases[] = {
        {"both rain values: 3h / 3 wins", "\"1h\":2,\"3h\":9", "{\"id\":500,\"icon\":\"10d\"}", 3, {500, 0, 0, 0}},
        {"3h alone, integer division", "\"3h\":2", "{\"id\":500}", 0, {500, 0, 0, 0}},
        {"1h alone", "\"1h\":7", "{\"id\":501}", 7, {501, 0, 0, 0}},
        {"an element without id takes no slot", "",
         "{\"main\":\"Rain\"},{\"id\":300},{\"id\":301},{\"id\":302},{\"id\":303},{\"id\":304}", 0,
         {300, 301, 302, 303}},
    };
    int city = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Cities 101 to 104 give each case a path of its own in the server's reply table.
        ++city;
        server->reply("/data/2.5/weather?id=" + number(city), currentReply(c.rain, c.weather, now - 600));
        LocalWeather::Current current;
        current.request(city);
        ASSERT_TRUE(finish(current));
        const LocalWeather::Current::Data& data = current.getData();
        EXPECT_TRUE(current.hasData());
        // The three-hour amount is divided as an integer and replaces the one-hour amount: 9 / 3
        // gives 3, and 2 / 3 gives 0.
        EXPECT_EQ(data.rain, c.expectedRain);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(data.conditions[k], c.conditions[k]) << "slot " << k;
        EXPECT_FLOAT_EQ(data.latitude, 52.52f);
        EXPECT_FLOAT_EQ(data.longitude, 13.41f);
        EXPECT_NEAR(data.temperature, 20.0f, 1e-4);
        EXPECT_NEAR(data.minimumTemperature, 15.0f, 1e-4);
        EXPECT_NEAR(data.maximumTemperature, 25.0f, 1e-4);
        EXPECT_EQ(data.humidity, 81);
        EXPECT_EQ(data.pressure, 1012);
        EXPECT_FLOAT_EQ(data.windSpeed, 4.6f);
        EXPECT_EQ(data.windDirection, 250);
        EXPECT_EQ(data.clouds, 75);
        int year, month, day;
        localDate(now - 600, year, month, day);
        EXPECT_EQ(data.date.getYear(), year);
        EXPECT_EQ(data.date.getMonth(), month);
        EXPECT_EQ(data.date.getDay(), day);
        // Ten minutes old: fresh for another 80 minutes.
        EXPECT_TRUE(current.isFresh());
        // The unsigned subtraction followed by the signed cast stays right when the clock wraps
        // between the two values. The record is due 90 minutes after its "dt", which leaves 80;
        // the lower bound allows a minute for a slow run, the upper one a second because "dt" has
        // whole seconds.
        const int32_t left = int32_t(current.getNextRefresh() - LocalWeather::clock());
        EXPECT_GT(left, 79 * 60000);
        EXPECT_LE(left, 80 * 60000 + 1000);
    }
    // A log entry is the method, the path with its query, and the host the client named; the first
    // comes from city 101.
    EXPECT_EQ(server->requests().front(), "GET /data/2.5/weather?id=101 127.0.0.1");
}

TEST_F(WeatherTest, CurrentWeatherRefreshTimes)
{
    const int64_t now = int64_t(_time64(nullptr));
    // Two hours old: due 30 minutes ago.
    server->reply("/data/2.5/weather?id=1", currentReply("", "{\"id\":800}", now - 7200));
    // Without "dt": no data, fresh for 135 minutes.
    server->reply("/data/2.5/weather?id=2", "{\"main\":{\"temp\":273.15}}");
    LocalWeather::Current stale;
    stale.request(1);
    ASSERT_TRUE(finish(stale));
    EXPECT_TRUE(stale.hasData());
    EXPECT_FALSE(stale.isFresh());
    // The operands are swapped against the other tests because the due time has already passed:
    // 120 minutes of age less 90 of validity make 30.
    const int32_t late = int32_t(LocalWeather::clock() - stale.getNextRefresh());
    EXPECT_GE(late, 30 * 60000 - 1000);
    EXPECT_LT(late, 31 * 60000);

    LocalWeather::Current noTime;
    noTime.request(2);
    ASSERT_TRUE(finish(noTime));
    EXPECT_FALSE(noTime.hasData());
    EXPECT_TRUE(noTime.isFresh());
    // 273.15 kelvin is 0 degrees Celsius.
    EXPECT_NEAR(noTime.getData().temperature, 0.0f, 1e-4);
    // With no time stamp to count from, the 135 minutes run from the moment the reply was handled.
    const int32_t left = int32_t(noTime.getNextRefresh() - LocalWeather::clock());
    EXPECT_GT(left, 134 * 60000);
    EXPECT_LE(left, 135 * 60000);

    // After reset() the record has to be due at once, although the 135 minutes are not over.
    noTime.reset();
    EXPECT_FALSE(noTime.isFresh());
    EXPECT_NEAR(noTime.getData().temperature, 0.0f, 1e-6);
}

TEST_F(WeatherTest, RefreshTimesSurviveTheClocksWrap)
{
    // Static, so that the lambda can read it without a capture; a lambda with a capture would not
    // convert to the plain function pointer that clock is.
    static uint32_t fakeClock;
    LocalWeather::clock = [] { return fakeClock; };
    // 4096 ms before the 32-bit clock wraps to 0.
    fakeClock = 0xFFFFF000u;
    server->reply("/data/2.5/forecast?id=1&mode=daily_compact", "{\"list\":[]}");
    LocalWeather::Forecast forecast;
    // A forecast that was not requested yet is already due.
    EXPECT_FALSE(forecast.isFresh());
    forecast.request(1);
    ASSERT_TRUE(finish(forecast));
    // Set before the wrap, due after it.
    EXPECT_EQ(forecast.getNextRefresh(), 0xFFFFF000u + 5400000u);
    // Makes sure the sum really wrapped: 5400000 - 4096 = 5395904, a small number again.
    EXPECT_LT(forecast.getNextRefresh(), 0xFFFFF000u);
    EXPECT_TRUE(forecast.isFresh());
    // One millisecond before the due time it is still fresh; at the due time itself, one step
    // further, it no longer is.
    fakeClock += 5400000 - 1;
    EXPECT_TRUE(forecast.isFresh());
    fakeClock += 1;
    EXPECT_FALSE(forecast.isFresh());
    // More than 24 days on, still due.
    fakeClock += 0x7FFF0000u;
    // 0x7FFF0000 ms past the due time is just under half the clock's range. A signed difference
    // still has the right sign there; beyond half the range it would flip.
    EXPECT_FALSE(forecast.isFresh());
    forecast.invalidate();
    // As a signed number 0x90000000 is negative, so a plain signed comparison with a stored time
    // of 0 would take that time to lie ahead. An invalidated forecast has to be due at such a
    // clock value too.
    fakeClock = 0x90000000u;
    EXPECT_FALSE(forecast.isFresh());
}

TEST_F(WeatherTest, ForecastFillsSevenDays)
{
    const int64_t base = 1700000000;
    const int64_t day = 86400;
    // Fewer entries than the seven days: temperatures 280 to 282, conditions 600 to 602, icons
    // "00d" to "02d".
    std::string three = "{\"cod\":\"200\",\"list\":[";
    for (int i = 0; i < 3; ++i)
        three += (i ? "," : "") + forecastEntry(base + i * day, 280 + i, "{\"id\":" + number(600 + i) +
                                                                          ",\"icon\":\"0" + number(i) + "d\"}");
    three += "]}";
    // More entries than days, each with a first weather element that has no "id".
    std::string nine = "{\"list\":[";
    for (int i = 0; i < 9; ++i)
        nine += (i ? "," : "") + forecastEntry(base + i * day, 290 + i, "{\"main\":\"x\"},{\"id\":700}");
    nine += "]}";
    server->reply("/data/2.5/forecast?id=3&mode=daily_compact", three);
    server->reply("/data/2.5/forecast?id=9&mode=daily_compact", nine);

    LocalWeather::Forecast forecast;
    forecast.request(3);
    ASSERT_TRUE(finish(forecast));
    // The pointer is read again after the second request, so the test relies on the days being
    // refilled in place.
    const LocalWeather::Forecast::Day* days = forecast.getDays();
    for (int i = 0; i < 7; ++i) {
        // Days past the last entry repeat it: day 5 has no entry of its own and shows entry 2,
        // with temperature 282 - 273.15 and that entry's date.
        const int source = i < 3 ? i : 2;
        SCOPED_TRACE(i);
        EXPECT_NEAR(days[i].temperature, 280 + source - 273.15f, 1e-3);
        EXPECT_EQ(days[i].conditions[0], 600 + source);
        EXPECT_STREQ(days[i].icons[0].getText(), String().format(L"0%id", source).getText());
        int year, month, dayOfMonth;
        localDate(base + source * day, year, month, dayOfMonth);
        EXPECT_EQ(days[i].date.getDay(), dayOfMonth);
        EXPECT_EQ(days[i].date.getMonth(), month);
        EXPECT_EQ(days[i].date.getYear(), year);
        EXPECT_EQ(days[i].humidity, 60);
        EXPECT_EQ(days[i].windDirection, 90);
    }
    // 1700000000 is a Tuesday in UTC; the weekday is the C locale's name of the local day.
    const wchar_t* names[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    // Which local day the stamp falls on depends on the machine's time zone, so any of the seven
    // names will do.
    bool known = false;
    for (const wchar_t* name : names)
        known = known || wcscmp(days[0].weekday.getText(), name) == 0;
    EXPECT_TRUE(known) << "weekday text";
    EXPECT_TRUE(forecast.isFresh());

    // Nine entries: the first seven; an element without "id" uses up slot 0, which keeps
    // its value from before.
    forecast.request(9);
    ASSERT_TRUE(finish(forecast));
    for (int i = 0; i < 7; ++i) {
        EXPECT_NEAR(days[i].temperature, 290 + i - 273.15f, 1e-3);
        // The 700 lands in slot 1 because the element before it took slot 0. The current weather
        // differs: there an element without "id" takes no slot.
        EXPECT_EQ(days[i].conditions[1], 700);
    }
    // Left over from the first request: day 0 held entry 0, and day 6 held the repeated entry 2.
    EXPECT_EQ(days[0].conditions[0], 600);
    EXPECT_EQ(days[6].conditions[0], 602);
}

// The lookup takes two requests. locate() fetches the position text; poll() then sees the found
// position, clears that state and starts the city search with it, so each of the two steps needs
// its own finish().
TEST_F(WeatherTest, PositionLookupAndItsFollowUp)
{
    LocalWeather::CitySearch search;
    // The position reply is plain text, not JSON: latitude and longitude stand between the markers
    // "|$La:", "|$Lo:" and "|$E:".
    server->reply("/mylatlon.php", "ip|$La:52.5|$Lo:13.4|$E:");
    // Of the five entries, the one without a name and the one without an id are dropped, which
    // leaves three cities.
    server->reply("/data/2.5/find/city?lat=52.5&lon=13.4",
                  "{\"list\":[{\"id\":2950159,\"name\":\"Berlin\",\"main\":{\"temp\":280.15},\"sys\":{\"country\":"
                  "\"DE\"}},{\"id\":1,\"name\":\"Nowhere\"},{\"id\":2},{\"name\":\"x\"},{\"id\":3,\"name\":\"Cold\","
                  "\"main\":{\"temp\":263.15},\"sys\":{}}]}");
    search.locate();
    ASSERT_TRUE(finish(search));
    EXPECT_EQ(search.getMode(), LocalWeather::CitySearch::locating);
    EXPECT_TRUE(search.isPositionFound());
    EXPECT_STREQ(search.getLatitude().getText(), L"52.5");
    EXPECT_STREQ(search.getLongitude().getText(), L"13.4");
    search.poll();
    ASSERT_TRUE(finish(search));
    EXPECT_FALSE(search.isPositionFound());
    EXPECT_EQ(server->requests(),
              (std::vector<std::string>{"GET /mylatlon.php 127.0.0.1", "GET /data/2.5/find/city?lat=52.5&lon=13.4 127.0.0.1"}));
    // Copies the element pointers for access by index; the list keeps the cities, so the vector
    // must not be used after the next search.
    std::vector<const LocalWeather::CitySearch::City*> cities;
    for (const SCList<LocalWeather::CitySearch::City>::Node* at = search.getResults().getHead(); at; at = at->next)
        cities.push_back(at->element);
    ASSERT_EQ(cities.size(), 3u);
    EXPECT_EQ(cities[0]->id, 2950159);
    EXPECT_STREQ(cities[0]->country.getText(), L"DE");
    // 280.15 - 273.15 = 7.
    EXPECT_NEAR(cities[0]->temperature, 7.0f, 1e-4);
    // Without "main" the temperature of the entry before; without "sys" no country.
    EXPECT_STREQ(cities[1]->name.getText(), L"Nowhere");
    EXPECT_STREQ(cities[1]->country.getText(), L"");
    EXPECT_NEAR(cities[1]->temperature, 7.0f, 1e-4);
    EXPECT_NEAR(cities[2]->temperature, -10.0f, 1e-4);

    // The markers with nothing between them: Berlin, and no second request.
    server->clearLog();
    // The old replies go as well, so the same path can be given a new text.
    server->clearTable();
    server->reply("/mylatlon.php", "|$La:|$Lo:|$E:");
    search.locate();
    ASSERT_TRUE(finish(search));
    search.poll();
    ASSERT_TRUE(finish(search));
    ASSERT_NE(search.getResults().getHead(), nullptr);
    const LocalWeather::CitySearch::City* berlin = search.getResults().getHead()->element;
    EXPECT_EQ(berlin->id, 2950159);
    EXPECT_STREQ(berlin->name.getText(), L"Berlin");
    EXPECT_STREQ(berlin->country.getText(), L"DE");
    // Berlin is the single result.
    EXPECT_EQ(search.getResults().getHead()->next, nullptr);
    EXPECT_FALSE(search.isPositionFound());

    // Without "|$E:": nothing at all.
    server->clearTable();
    server->reply("/mylatlon.php", "|$La:52.5|$Lo:13.4");
    search.locate();
    ASSERT_TRUE(finish(search));
    EXPECT_EQ(search.getResults().getHead(), nullptr);
    EXPECT_FALSE(search.isPositionFound());
    // The log was not cleared again, so it holds one lookup for the empty markers and one for this
    // reply, and no city search for either.
    EXPECT_EQ(server->requests().size(), 2u);
}

TEST_F(WeatherTest, PositionTextsOutsideNumbersSendNothing)
{
    LocalWeather::CitySearch search;
    // The latitude carries a line break and a further line, which would end up in the request's
    // head if the text were pasted into the path unchecked.
    server->reply("/mylatlon.php", "|$La:52.5\r\nX: y|$Lo:13.4|$E:");
    search.locate();
    ASSERT_TRUE(finish(search));
    // poll() is where the city search would start; the log below shows the lookup alone.
    search.poll();
    ASSERT_TRUE(finish(search));
    EXPECT_EQ(server->requests(), (std::vector<std::string>{"GET /mylatlon.php 127.0.0.1"}));

    // Accepted are an optional sign, digits and a fraction. Exponents, blanks, a lone sign and an
    // empty text are refused. The two long numbers mark the length limit: 16 characters pass, 17
    // do not.
    struct Case
    {
        const wchar_t* text;
        bool accepted;
    } cases[] = {
        {L"52.5", true},      {L"-13.4", true},          {L"+0", true},         {L"1234567890.12345", true},
        {L"", false},         {L"-", false},             {L"1e5", false},       {L"52.5 ", false},
        {L"52.5&x=1", false}, {L"1234567890.123456", false}, {L"52.5\r\nX: y", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalWeather::CitySearch::isPositionText(String(c.text)), c.accepted)
            << std::string(c.text, c.text + wcslen(c.text));
    // One call has a bad latitude, the other a bad longitude: one unfit value is enough to stop
    // the request. The search counts as done, and the log stays at the one lookup.
    search.searchByPosition(String(L"52.5\r\nX: y"), String(L"13.4"));
    search.searchByPosition(String(L"52.5"), String(L"13.4?q=1"));
    ASSERT_TRUE(finish(search));
    EXPECT_EQ(server->requests().size(), 1u);
}

// A request made while the same object is still busy is dropped, not queued, whereas two different
// objects may run side by side.
TEST_F(WeatherTest, SearchNameIsEscapedAndOneRequestRunsAtATime)
{
    server->writeFile("slow.json", "{\"list\":[{\"id\":5,\"name\":\"a b&c\"}]}");
    // The slow reply keeps the search running while the second call is made. The path has the name
    // escaped: the blank as %20 and the ampersand as %26, since a bare one would begin a new query
    // parameter.
    server->addRule("/data/2.5/find?q=a%20b%26c&type=like&mode=json trickle 30 slow.json");
    LocalWeather::CitySearch search;
    search.searchByName(String(L"a b&c"));
    EXPECT_FALSE(search.isDone());
    // Dropped, as the first search is still running; the log has no request for "other".
    search.searchByName(String(L"other"));
    LocalWeather::Current current;
    server->addRule("/data/2.5/weather?id=7 trickle 30 slow.json");
    current.request(7);
    // Dropped in the same way: city 8 does not appear in the log.
    current.request(8);
    ASSERT_TRUE(finish(search));
    ASSERT_TRUE(finish(current));
    ASSERT_NE(search.getResults().getHead(), nullptr);
    EXPECT_STREQ(search.getResults().getHead()->element->name.getText(), L"a b&c");
    std::vector<std::string> log = server->requests();
    // The two jobs run at the same time, so their order in the log is not fixed.
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"GET /data/2.5/find?q=a%20b%26c&type=like&mode=json 127.0.0.1",
                                             "GET /data/2.5/weather?id=7 127.0.0.1"}));
}

// ---- Misbehaving peers, scripted in process.

namespace
{
    // Reads byte by byte up to the blank line that ends the request's head, so nothing after it is
    // consumed. An empty receive ends the loop as well, and the size limit stops a head that has
    // no end.
    std::string readRequest(uintptr_t connection)
    {
        std::string head;
        while (head.size() < 65536 && head.find("\r\n\r\n") == std::string::npos) {
            const std::string byte = TestPeer::receive(connection, 1);
            if (byte.empty())
                break;
            head += byte;
        }
        return head;
    }

    // Sends both services to the local peer and shortens the time limits, so that failures show
    // within seconds. The read timeout covers a single wait, the exchange deadline the whole
    // request.
    std::string peerSettings(uint16_t port)
    {
        return "HttpPort = " + std::to_string(port) +
               "\r\nWeatherHost = 127.0.0.1\r\nWebHost = 127.0.0.1\r\nSocketExchangeDeadline = 3000\r\n"
               "SocketReadTimeout = 2000\r\n";
    }

    // One reply made of head and body, then close.
    std::function<void(uintptr_t)> replying(const std::string& head, const std::string& body)
    {
        // Captured by value, because the script runs after the arguments of replying() are gone.
        return [head, body](uintptr_t connection) {
            readRequest(connection);
            TestPeer::sendAll(connection, head + body);
        };
    }

    // The length is announced as given and not checked against a body, which lets a test announce
    // more than it sends.
    std::string okHead(size_t length)
    {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\nConnection: close\r\n\r\n";
    }
}

TEST(WeatherPeer, CutRepliesKeepTheMembersBeforeTheCut)
{
    // Breaks off inside the number of "deg", with its objects left open.
    const std::string body = "{\"main\":{\"temp\":283.15,\"humidity\":50},\"wind\":{\"speed\":3.5,\"deg\":1";
    {
        // Ended by closing the connection: what came is read.
        TestPeer peer(replying("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", body));
        // The peer has to exist first, as the settings need its port. Destruction runs in reverse,
        // so the job ends before its settings and its peer go.
        ScopedServiceSettings settings(peerSettings(peer.getPort()));
        LocalWeather::Current current;
        current.request(1);
        ASSERT_TRUE(finish(current));
        EXPECT_NEAR(current.getData().temperature, 10.0f, 1e-4);
        EXPECT_EQ(current.getData().humidity, 50);
        EXPECT_FLOAT_EQ(current.getData().windSpeed, 3.5f);
        // The "1" might be the start of a longer number such as 150, so the unfinished value is
        // not stored.
        EXPECT_EQ(current.getData().windDirection, 0);
    }
    {
        // One byte short of its announced length: nothing.
        TestPeer peer(replying(okHead(body.size() + 1), body));
        ScopedServiceSettings settings(peerSettings(peer.getPort()));
        LocalWeather::Current current;
        current.request(1);
        ASSERT_TRUE(finish(current));
        EXPECT_EQ(current.getData().humidity, 0);
        // 0 means no refresh time was set: a failed transfer does not even get the 135 minutes of
        // a reply without "dt".
        EXPECT_EQ(current.getNextRefresh(), 0u);
    }
}

TEST(WeatherPeer, ErrorStatusesStoreNothing)
{
    // Holds values that would be stored if the status were ignored, so humidity 9 would give the
    // mistake away.
    const std::string body = "{\"list\":[{\"id\":5,\"name\":\"X\"}],\"dt\":1700000000,\"main\":{\"humidity\":9}}";
    // The 301 comes without a Location header, so there is nowhere to follow it to and it counts
    // as a failure.
    for (const char* status : {"404 Not Found", "500 Internal Server Error", "301 Moved Permanently"}) {
        SCOPED_TRACE(status);
        TestPeer peer(replying(std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n",
                               body));
        ScopedServiceSettings settings(peerSettings(peer.getPort()));
        LocalWeather::Current current;
        current.request(1);
        ASSERT_TRUE(finish(current));
        EXPECT_FALSE(current.hasData());
        EXPECT_EQ(current.getData().humidity, 0);
        EXPECT_EQ(current.getNextRefresh(), 0u);
    }
}

TEST(WeatherPeer, WrongTypesAndHugeValues)
{
    // A text where a number belongs reads as 0, and the conversion from kelvin turns that into
    // -273.15. A missing "temp" leaves the field at 0 without a conversion. Numbers too big for
    // the field stop at its limit: 12345678901234567890 becomes INT32_MAX, and -99999999999
    // becomes INT32_MIN.
    struct Case
    {
        const char* label;
        std::string body;
        bool hasData;
        float temperature;
        int32_t humidity;
    } cases[] = {
        {"text for a number", "{\"main\":{\"temp\":\"warm\",\"humidity\":\"x\"},\"dt\":\"soon\"}", false, -273.15f, 0},
        {"object for dt", "{\"dt\":{},\"main\":{\"humidity\":{\"a\":1}}}", false, 0, 0},
        {"20-digit dt", "{\"dt\":98765432109876543210,\"main\":{\"humidity\":12345678901234567890}}", false, 0,
         INT32_MAX},
        {"huge numbers", "{\"main\":{\"temp\":1e400,\"humidity\":-99999999999,\"pressure\":" + std::string(400, '9') +
                             "}}",
         false, FLT_MAX, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TestPeer peer(replying(okHead(c.body.size()), c.body));
        ScopedServiceSettings settings(peerSettings(peer.getPort()));
        LocalWeather::Current current;
        current.request(1);
        ASSERT_TRUE(finish(current));
        EXPECT_EQ(current.hasData(), c.hasData);
        // Near FLT_MAX neighbouring floats lie far more than 1e-3 apart, so in that case the check
        // demands the exact value.
        EXPECT_NEAR(current.getData().temperature, c.temperature, 1e-3);
        EXPECT_EQ(current.getData().humidity, c.humidity);
        // No usable "dt": fresh for 135 minutes.
        EXPECT_TRUE(current.isFresh());
    }

    // A name of 1 MB and 100,000 entries.
    std::string list = "{\"list\":[{\"id\":1,\"name\":\"" + std::string(1 << 20, 'n') + "\"}";
    // Starts at 2, because the entry with the long name is number 1.
    for (int i = 2; i <= 100000; ++i)
        list += ",{\"id\":" + std::to_string(i) + ",\"name\":\"c\"}";
    list += "]}";
    TestPeer peer(replying(okHead(list.size()), list));
    ScopedServiceSettings settings(peerSettings(peer.getPort()));
    LocalWeather::CitySearch search;
    search.searchByName(String(L"n"));
    ASSERT_TRUE(finish(search));
    int count = 0;
    for (const SCList<LocalWeather::CitySearch::City>::Node* at = search.getResults().getHead(); at; at = at->next)
        ++count;
    EXPECT_EQ(count, 100000);
    EXPECT_EQ(search.getResults().getHead()->element->name.getLength(), 1 << 20);
    // The last entry sent is also the last in the list, so the order of the reply is kept.
    EXPECT_EQ(search.getResults().getTail()->element->id, 100000);
}

TEST(WeatherPeer, TricklingPeerFailsWithinTheDeadline)
{
    // Tells the peer's script to stop. It is declared before the peers because the script holds a
    // reference to it, and it is atomic because the script reads it while the test sets it.
    std::atomic<bool> done(false);
    auto trickle = [&done](uintptr_t connection) {
        readRequest(connection);
        // A valid object padded with 100,000 blanks. At 100 ms a byte it would take hours, yet no
        // single wait reaches the read timeout of 2000, so it is the exchange deadline of 3000
        // that has to end it.
        const std::string body = "{\"main\":{\"humidity\":5}," + std::string(100000, ' ') + "}";
        TestPeer::sendAll(connection, okHead(body.size()));
        const uint64_t start = nowMs();
        // The 20 seconds are a second way out, for when done is not set because an assertion ended
        // the test early.
        for (size_t i = 0; i < body.size() && !done && nowMs() - start < 20000; ++i) {
            // Fails once the client has closed its end, which also stops the script.
            if (send(SOCKET(connection), body.data() + i, 1, 0) != 1)
                break;
            Sleep(100);
        }
    };
    {
        TestPeer peer(trickle);
        ScopedServiceSettings settings(peerSettings(peer.getPort()));
        LocalWeather::Current current;
        const uint64_t start = nowMs();
        current.request(1);
        ASSERT_TRUE(finish(current));
        // Twice the deadline, to leave room for a slow machine.
        EXPECT_LT(nowMs() - start, 6000u);
        // The 23 bytes up to the end of "main" take about 2.3 seconds, so the humidity had
        // probably arrived by the deadline; a transfer that fails still stores nothing.
        EXPECT_EQ(current.getData().humidity, 0);
        // Set inside the block, before the peer is destroyed, so that its script is already on its
        // way out.
        done = true;
    }
    // Cleared again, or the second peer's script would leave its loop before the first byte.
    done = false;
    {
        TestPeer peer(trickle);
        ScopedServiceSettings settings(peerSettings(peer.getPort()));
        // Declared outside the inner block, so it can still be read after the forecast's
        // destructor has run.
        uint64_t start = 0;
        {
            LocalWeather::Forecast forecast;
            forecast.request(1);
            // Gives the worker time to connect and start reading, so that the destructor meets a
            // transfer in progress.
            Sleep(300);
            start = nowMs();
        }
        // The destructor closed the socket and joined the worker.
        EXPECT_LT(nowMs() - start, 3000u);
        done = true;
    }
}
