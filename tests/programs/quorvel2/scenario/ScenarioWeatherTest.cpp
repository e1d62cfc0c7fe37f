// The scenario's first online steps: a weather decoration built in the test tree is put into the
// room and fed by the suite's own HTTP server; its city and temperature show in the frame, and
// the city and units survive a restart with the room.
#include "ScenarioFixture.h"

#include "HttpTestServer.h"
#include "PackageFiles.h"

#include <algorithm>

#include <time.h>

namespace scenario {

namespace {

HttpTestServer* server = nullptr;
const char* const packageName = "WeatherTest";
const int32_t berlin = 2950159;
// The plates' colours in the frame (0xRRGGBB): the city's magenta, the temperature's cyan.
const uint32_t cityPlate = 0xFF00FF;
const uint32_t temperaturePlate = 0x00FFFF;

std::string currentReply()
{
    const long long dt = (long long)(_time64(nullptr)) - 600;
    return "{\"coord\":{\"lon\":13.41,\"lat\":52.52},\"weather\":[{\"id\":800,\"icon\":\"01d\"}],\"main\":{\"temp\":"
           "293.15,\"pressure\":1012,\"humidity\":81,\"temp_min\":288.15,\"temp_max\":298.15},\"wind\":{\"speed\":"
           "4.6,\"deg\":250},\"clouds\":{\"all\":10},\"dt\":" +
           std::to_string(dt) + ",\"id\":2950159,\"name\":\"Berlin\"}";
}

std::string forecastReply()
{
    std::string list;
    const long long start = (long long)(_time64(nullptr));
    for (int i = 0; i < 7; ++i)
        list += std::string(i ? "," : "") + "{\"dt\":" + std::to_string(start + i * 86400LL) +
                ",\"main\":{\"temp\":283.15,\"temp_min\":" + std::to_string(276.15 + i) +
                ",\"temp_max\":" + std::to_string(285.15 + i) + "},\"weather\":[{\"id\":500,\"icon\":\"10d\"}]}";
    return "{\"list\":[" + list + "]}";
}

// An element record: position, rotation, scale, and for a text its plate and text colours
// (stored blue, green, red, alpha).
Bytes element(int32_t tag, float x, float y, float scale, const uint32_t* plate)
{
    Bytes b;
    b.i32(tag).i32(1).i32(1).vec(x, y, -0.3f).i32(2).vec(0, 0, 0).i32(3).vec(scale, scale, scale);
    if (plate)
        b.i32(4).u8(uint8_t(*plate)).u8(uint8_t(*plate >> 8)).u8(uint8_t(*plate >> 16)).u8(255).i32(5).u8(255).u8(255)
            .u8(255).u8(255);
    return b.i32(0);
}

// The typical test package, upright, with the weather function: the city and the temperature
// beside the model's triangle (the plates take no clicks), the animation on its other side. The
// triangle's box is centred on the package's origin, the body's centre of mass: with the origin
// at a corner the body would stand on that corner and keep turning about it, never at rest.
// Turned over, the triangle faces the plates' side (-z): it shows and takes clicks as it lies.
std::vector<uint8_t> weatherPackage()
{
    PackageFile file = PackageFile::typical();
    file.record(6) = meshRecord("Body", "ABCDEFGHIJ", -0.5f, 0.5f, 0.0f, 180.0f);
    file.record(11) = Bytes().i32(0).i32(0).i32(0);
    // A real picture for the triangle's texture (a grey 2 x 2 BMP), so that it draws and picks
    // as a textured body.
    Bytes picture;
    picture.u8('B').u8('M').i32(70).i32(0).i32(54);
    picture.i32(40).i32(2).i32(2).u16(1).u16(24).i32(0).i32(16).i32(2835).i32(2835).i32(0).i32(0);
    for (int row = 0; row < 2; ++row)
        picture.u8(160).u8(160).u8(160).u8(160).u8(160).u8(160).u8(0).u8(0);
    file.record(4) = Bytes().i32(1).str("ABCDEFGHIJ").block(picture.v);
    Bytes functions;
    for (int32_t tag = 1; tag <= 36; ++tag) {
        functions.i32(tag);
        if (tag == 5 || tag == 6 || tag == 10) {
            functions.str("");
        } else if (tag == 35) {
            functions.i32(1).raw(element(1, 0.3f, -0.9f, 3.0f, &cityPlate));
            functions.raw(element(2, 0.3f, -0.6f, 3.0f, &temperaturePlate));
            functions.raw(element(3, 1.3f, 0.0f, 1.0f, nullptr)).i32(0);
        } else {
            functions.i32(tag == 30 ? 1 : 0);
        }
    }
    file.record(10) = functions.i32(0);
    return file.bytes();
}

void placeWeatherPackage()
{
    placePackage(L"WeatherTest.dec", weatherPackage());
}

// A room-file record of the package at (x, y, z), without stored city, in Fahrenheit and mph.
std::vector<uint8_t> decorationRecord(float x, float y, float z)
{
    PlacedRecord record(packageName, x, y, z);
    record.option16 = record.option17 = 1;
    return record.bytes();
}

bool alike(uint32_t pixel, uint32_t colour)
{
    for (int shift : {0, 8, 16}) {
        const int a = int(pixel >> shift & 0xFF), b = int(colour >> shift & 0xFF);
        if (a - b > 60 || b - a > 60)
            return false;
    }
    return true;
}

int count(const Picture& picture, uint32_t colour)
{
    int n = 0;
    for (uint32_t p : picture.pixels)
        n += alike(p, colour) ? 1 : 0;
    return n;
}

bool hasRequest(const std::string& target)
{
    for (const std::string& line : server->requests())
        if (line.compare(0, 4 + target.size(), "GET " + target) == 0)
            return true;
    return false;
}

const EntityRecord* weatherRecord(const RoomFile& room)
{
    for (const EntityRecord& record : room.records)
        if (record.name == packageName)
            return &record;
    return nullptr;
}

// The pixel of the middle of the model's triangle (corners (-0.5, 0.5, 0), (0.5, 0.5, 0),
// (-0.5, -0.5, 0)) as the decoration stands in the room; false when it is off the picture.
bool triangleMiddle(const Frame& frame, const EntityRecord& record, float& px, float& py)
{
    float at[3];
    for (int i = 0; i < 3; ++i)
        at[i] = record.matrix[12 + i] + record.scale * (record.matrix[4 + i] - record.matrix[i]) / 6.0f;
    return frame.project(at[0], at[1], at[2], px, py) && px >= 0.0f && py >= 0.0f &&
           px < float(frame.picture.width) && py < float(frame.picture.height);
}

} // namespace

class ScenarioWeather : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        server = new HttpTestServer();
        server->reply("/mylatlon.php", "ip|$La:52.5|$Lo:13.4|$E:");
        server->reply("/data/2.5/find/city?lat=52.5&lon=13.4",
                      "{\"list\":[{\"id\":2950159,\"name\":\"Berlin\",\"main\":{\"temp\":280.15},\"sys\":{\"country\":"
                      "\"DE\"}}]}");
        server->reply("/data/2.5/weather?id=2950159", currentReply());
        server->reply("/data/2.5/forecast?id=2950159&mode=daily_compact", forecastReply());
        httpPort = server->getPort();
        prepareData = placeWeatherPackage;
        Scenario::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        Scenario::TearDownTestSuite();
        httpPort = 0;
        prepareData = nullptr;
        delete server;
        server = nullptr;
    }

    // The menu of a right-click on the middle of the model's triangle, as the resting room's
    // matrix and the frame's camera place it (the plates take no clicks); null with the reason
    // when none came. A click that brought no menu is made once more on the room at rest.
    static HWND decorationMenu(std::string& why)
    {
        std::string tries;
        for (int attempt = 1; attempt <= 2; ++attempt) {
            Frame frame;
            RoomFile room;
            if (!restingRoom(frame, room, why))
                return nullptr;
            const EntityRecord* record = weatherRecord(room);
            float px = 0.0f, py = 0.0f;
            if (!record || !triangleMiddle(frame, *record, px, py)) {
                why = record ? "the decoration is off the picture" : "no record of the decoration";
                return nullptr;
            }
            POINT screen = {LONG(px), LONG(py)};
            ClientToScreen(program->window(), &screen);
            HWND menu = nullptr;
            {
                CursorFront front;
                mouseTo(screen.x, screen.y);
                Sleep(400);
                rightClick(60);
                menu = waitForWindowOf(program->id(), L"#32768", 10000);
            }
            if (menu)
                return menu;
            // A menu of the desktop's instead would take the next click: it is closed first.
            const HWND desktopMenu = visibleWindowOf(standIn->id(), L"#32768");
            if (desktopMenu) {
                PostMessageW(desktopMenu, WM_KEYDOWN, VK_ESCAPE, 1);
                awaitGone(desktopMenu, 5000);
            }
            Picture& p = frame.picture;
            for (int d = -6; d <= 6; ++d)
                for (const POINT& at : {POINT{LONG(px) + d, LONG(py)}, POINT{LONG(px), LONG(py) + d}})
                    if (at.x >= 0 && at.y >= 0 && at.x < p.width && at.y < p.height)
                        p.pixels[size_t(at.y) * p.width + at.x] = 0xFF0000;
            keep("weather1b", frame.picture, ("no menu, try " + std::to_string(attempt)).c_str());
            tries += " try " + std::to_string(attempt) + " at " + std::to_string(int(px)) + ", " +
                     std::to_string(int(py)) + (desktopMenu ? " (the desktop's menu came);" : ";");
        }
        why = "no menu on the weather decoration:" + tries;
        return nullptr;
    }

    static void restart()
    {
        program.reset(new ProgramProcess);
        if (program->start(capturePath()))
            program->waitForWindow(view, 90000);
    }
};

TEST_F(ScenarioWeather, Step1_TheWeatherDecorationShowsItsCityAndTemperature)
{
    ASSERT_TRUE(server && server->isRunning()) << "the suite's HTTP server";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    // The room gets the decoration on the free floor beside its items, at their middle depth, on
    // the side with more room, as a placed one is stored: among the items an item's body may
    // stand before the model and take the right-click.
    const std::vector<const EntityRecord*> items = room.itemRecords();
    ASSERT_FALSE(items.empty());
    float left = items[0]->x(), right = items[0]->x(), y = 0;
    for (const EntityRecord* item : items) {
        left = std::min(left, item->x());
        right = std::max(right, item->x());
        y += item->y() / float(items.size());
    }
    const RoomBox box = RoomBox::forView(frame.picture.width, frame.picture.height);
    const float x = box.maxX - right > left - box.minX ? std::min(right + 2.5f, box.maxX - 1.5f)
                                                        : std::max(left - 2.5f, box.minX + 1.5f);
    ASSERT_TRUE(program->quit(60000)) << "the program did not end";
    std::vector<std::wstring> files = roomFiles();
    ASSERT_EQ(1u, files.size());
    std::vector<uint8_t> bytes = readBytes(dataFolder() + L"Rooms\\" + files[0]);
    ASSERT_TRUE(insertRecord(bytes, decorationRecord(x, y, floorZ - 0.6f), why)) << why;
    ASSERT_TRUE(writeBytes(dataFolder() + L"Rooms\\" + files[0], bytes));
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, programKey, files[0].c_str(), REG_BINARY,
                                             bytes.data(), DWORD(bytes.size())));
    server->clearLog();
    restart();
    ASSERT_TRUE(program->running() && program->window()) << "the program did not come back";

    // It locates the user, takes the nearby city and asks for its weather.
    bool asked = false;
    const DWORD start = GetTickCount();
    int city = 0, temperature = 0;
    while (GetTickCount() - start < 90000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        asked = asked || hasRequest("/data/2.5/weather?id=2950159");
        city = count(frame.picture, cityPlate);
        temperature = count(frame.picture, temperaturePlate);
        if (asked && city > 20 && temperature > 20)
            break;
        Sleep(500);
    }
    EXPECT_TRUE(hasRequest("/mylatlon.php"));
    EXPECT_TRUE(hasRequest("/data/2.5/find/city?lat=52.5&lon=13.4"));
    EXPECT_TRUE(asked) << "no request for the city's weather";
    if (city <= 20 || temperature <= 20)
        keep("weather1", frame.picture, "frame");
    EXPECT_GT(city, 20) << "the city's plate";
    EXPECT_GT(temperature, 20) << "the temperature's plate";
}

TEST_F(ScenarioWeather, Step1b_TodayAndForecastOpenFromTheDecorationsMenu)
{
    ASSERT_TRUE(program && program->running() && program->window());
    // The menu's first two entries; each window names the located city.
    const struct
    {
        const char* what;
        int entry;
        int control;
        int cityControl;
    } windows[] = {{"Today", 0, 1347, 1353}, {"Forecast", 1, 1400, 1401}};
    for (const auto& w : windows) {
        SCOPED_TRACE(w.what);
        std::string why;
        const HWND menu = decorationMenu(why);
        ASSERT_TRUE(menu) << why;
        keepMenuShot("weather1b", menu, w.what);
        // The entry chosen with keys posted to the menu's queue: the test's window keeps the
        // front, so keys typed would not reach the menu.
        for (int i = 0; i <= w.entry + 1; ++i) {
            const WORD key = i <= w.entry ? VK_DOWN : VK_RETURN;
            PostMessageW(menu, WM_KEYDOWN, key, 1);
            PostMessageW(menu, WM_KEYUP, key, 0xC0000001);
            Sleep(100);
        }
        const HWND window = waitForDialogOf(program->id(), w.control, 15000);
        ASSERT_TRUE(window) << "the entry opened no window";
        std::wstring text;
        const DWORD start = GetTickCount();
        while ((text = controlText(window, w.cityControl)).find(L"Berlin") == std::wstring::npos &&
               GetTickCount() - start < 10000)
            Sleep(100);
        EXPECT_NE(text.find(L"Berlin"), std::wstring::npos) << "the window names no city: \"" << narrow(text) << "\"";
        ASSERT_TRUE(pressDialogButton(window, IDOK));
        EXPECT_TRUE(awaitGone(window, 10000)) << "OK left the window open";
    }
}

TEST_F(ScenarioWeather, Step2_CityAndUnitsSurviveARestartWithTheRoom)
{
    ASSERT_TRUE(program && program->running() && program->window());
    ASSERT_TRUE(program->quit(60000)) << "the program did not end";
    std::vector<std::wstring> files = roomFiles();
    ASSERT_EQ(1u, files.size());
    RoomFile saved;
    std::string why;
    ASSERT_TRUE(saved.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why)) << why;
    const EntityRecord* record = weatherRecord(saved);
    ASSERT_TRUE(record) << "the decoration's record";
    EXPECT_EQ("Berlin", record->text) << "the located city";
    EXPECT_EQ(berlin, record->value);
    EXPECT_EQ(1, record->option) << "Fahrenheit, as the room brought it";
    EXPECT_EQ(1, record->option2) << "mph, as the room brought it";

    // Started again, the stored city is asked for at once, without locating.
    server->clearLog();
    restart();
    ASSERT_TRUE(program->running() && program->window()) << "the program did not come back";
    Frame frame;
    const DWORD start = GetTickCount();
    while (!hasRequest("/data/2.5/weather?id=2950159") && GetTickCount() - start < 60000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        Sleep(500);
    }
    EXPECT_TRUE(hasRequest("/data/2.5/weather?id=2950159"));
    EXPECT_FALSE(hasRequest("/mylatlon.php"));
    RoomFile room;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    record = weatherRecord(room);
    ASSERT_TRUE(record);
    EXPECT_EQ("Berlin", record->text);
    EXPECT_EQ(berlin, record->value);
    EXPECT_EQ(1, record->option);
    EXPECT_EQ(1, record->option2);
}

} // namespace scenario
