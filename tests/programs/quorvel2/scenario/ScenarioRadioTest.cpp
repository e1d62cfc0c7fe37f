// The web radio in the running program: a radio built in the test tree (four knobs: Play, Stop,
// Stations, Volume) is put into the room; the station count of the suite's HTTP server differs
// from the empty list, the question is answered Yes and the list lands in the cache. The
// station popup, the volume slider and the suggest dialog open from the decoration, and the
// station, volume and playing flag are found again after a restart (Wine plays no stream).
#include "ScenarioFixture.h"

#include "HttpTestServer.h"
#include "PackageFiles.h"
#include "SyntheticInput.h"

#include <commctrl.h>

#include <algorithm>

namespace scenario {

namespace {

HttpTestServer* server = nullptr;
const char* const packageName = "RadioTest";
// The knobs: unit triangles turned over about x, side by side along x from their offsets.
const char* const knobNames[4] = {"Play", "Stop", "Stations", "Volume"};
const float knobOffsets[4] = {-2.0f, -1.0f, 0.0f, 1.0f};
const int stationsKnob = 2, volumeKnob = 3;
const int yesButton = 6, sendButton = 1308, suggestCountry = 1302, suggestName = 1172, suggestUrl = 1306;

// The list steps once every 128 frames; a busy machine draws a few frames a second.
const DWORD roundWait = 240000;

const char* const listReply =
    "LST::||C$DE||N$Test One||U$http://127.0.0.1:9/one||||C$AT||N$Test Two||U$mms://127.0.0.1/two||";

// A mesh record of the knob with its own internal name.
Bytes knobRecord(int index)
{
    Bytes mesh = meshRecord(knobNames[index], "ABCDEFGHIJ", knobOffsets[index], 0.5f, 0.0f, 180.0f);
    const std::string internal = "Internal01";
    auto at = std::search(mesh.v.begin(), mesh.v.end(), internal.begin(), internal.end());
    if (at != mesh.v.end())
        *(at + long(internal.size()) - 1) = uint8_t('1' + index);
    return mesh;
}

std::vector<uint8_t> radioPackage()
{
    PackageFile file = PackageFile::typical();
    file.record(5) = Bytes().i32(4);
    Bytes meshes;
    for (int i = 0; i < 4; ++i)
        meshes.raw(knobRecord(i));
    file.record(6) = meshes;
    file.record(11) = Bytes().i32(0).i32(0).i32(0);
    // A grey 2 x 2 BMP for the knobs, so that they draw and pick as textured bodies.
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
        } else if (tag == 33) {
            // Tags 3 and 4 carry Volume before Stations; a display above the knobs (a radio
            // without one takes no presses), no sound.
            functions.i32(1).i32(1).str("Play").i32(2).str("Stop").i32(3).str("Volume").i32(4).str("Stations");
            functions.i32(5).i32(1).i32(1).vec(0.0f, 1.5f, 0.0f).i32(2).vec(0.0f, 0.0f, 0.0f).i32(3).vec(1.0f, 1.0f, 1.0f);
            functions.i32(0).i32(6).i32(0).i32(0).i32(0);
        } else {
            functions.i32(tag == 30 ? 1 : 0);
        }
    }
    file.record(10) = functions.i32(0);
    return file.bytes();
}

void placeRadioPackage()
{
    placePackage(L"RadioTest.dec", radioPackage());
}

// The radio as a room of before kept it: Austria's "Test Two" at volume 40, playing.
std::vector<uint8_t> decorationRecord(float x, float y, float z)
{
    PlacedRecord record(packageName, x, y, z);
    record.text9 = "AT";
    record.text10 = "Test Two";
    record.value13 = 40;
    record.value14 = 0;
    record.option16 = 1;
    return record.bytes();
}

const EntityRecord* radioRecord(const RoomFile& room)
{
    for (const EntityRecord& record : room.records)
        if (record.name == packageName)
            return &record;
    return nullptr;
}

// The screen point of the middle of a knob as the decoration stands (and its point on the
// picture when asked for); false off the picture.
bool knobOnScreen(HWND window, const Frame& frame, const EntityRecord& record, int knob, POINT& screen,
                  POINT* onPicture = nullptr)
{
    // The turned triangle's corners: (o, 0.5), (o + 1, 0.5), (o, -0.5); its middle (o + 1/3, 1/6).
    const float local[3] = {knobOffsets[knob] + 1.0f / 3.0f, 1.0f / 6.0f, 0.0f};
    float at[3];
    for (int i = 0; i < 3; ++i)
        at[i] = record.matrix[12 + i] +
                record.scale * (local[0] * record.matrix[i] + local[1] * record.matrix[4 + i] + local[2] * record.matrix[8 + i]);
    float px = 0.0f, py = 0.0f;
    if (!frame.project(at[0], at[1], at[2], px, py) || px < 0.0f || py < 0.0f || px >= float(frame.picture.width) ||
        py >= float(frame.picture.height))
        return false;
    screen = {LONG(px), LONG(py)};
    if (onPicture)
        *onPicture = screen;
    ClientToScreen(window, &screen);
    return true;
}

bool hasRequest(const std::string& target)
{
    for (const std::string& line : server->requests())
        if (line.compare(0, 4 + target.size(), "GET " + target) == 0)
            return true;
    return false;
}

std::wstring windowText(HWND window)
{
    wchar_t text[256] = {};
    SendMessageW(window, WM_GETTEXT, 256, LPARAM(text));
    return text;
}

// A visible popup of the program of the class, polled; null after the time.
HWND awaitPopup(DWORD process, const wchar_t* className, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    for (;;) {
        if (HWND found = visibleWindowOf(process, className))
            return found;
        if (GetTickCount() - start > milliseconds)
            return nullptr;
        Sleep(100);
    }
}

} // namespace

class ScenarioRadio : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        server = new HttpTestServer();
        server->reply("/RadioStations/getID.php", "CNT::2$$");
        server->reply("/RadioStations/getData.php", listReply);
        httpPort = server->getPort();
        prepareData = placeRadioPackage;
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

    static void restart()
    {
        program.reset(new ProgramProcess);
        if (program->start(capturePath()))
            program->waitForWindow(view, 90000);
    }

    // Moves the cursor onto the knob, waits until it glows (the radio takes a press on the
    // knob it hovers; a loaded machine draws few frames a second), presses the left button.
    static void pressKnob(const Frame& frame, const EntityRecord& record, int knob)
    {
        POINT screen, point;
        ASSERT_TRUE(knobOnScreen(program->window(), frame, record, knob, screen, &point))
            << "the knob is off the picture";
        CursorFront front;
        mouseTo(screen.x, screen.y);
        Frame now;
        std::string why;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 15000) {
            ASSERT_TRUE(program->requestFrame(now, 30000, why)) << why;
            if (glowPixels(now.picture, frame.picture, float(point.x), float(point.y), 45) > 20)
                break;
            Sleep(200);
        }
        mouseButton(true);
        Sleep(60);
        mouseButton(false);
        Sleep(400);
    }
};

TEST_F(ScenarioRadio, Step1_TheRadioComesIntoTheRoom)
{
    ASSERT_TRUE(server && server->isRunning()) << "the suite's HTTP server";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    // The radio on the free floor beside the items, on the side with more room.
    const std::vector<const EntityRecord*> items = room.itemRecords();
    ASSERT_FALSE(items.empty());
    float left = items[0]->x(), right = items[0]->x(), y = 0;
    for (const EntityRecord* item : items) {
        left = std::min(left, item->x());
        right = std::max(right, item->x());
        y += item->y() / float(items.size());
    }
    const RoomBox box = RoomBox::forView(frame.picture.width, frame.picture.height);
    const float x = box.maxX - right > left - box.minX ? std::min(right + 3.0f, box.maxX - 2.5f)
                                                        : std::max(left - 3.0f, box.minX + 2.5f);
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
}

TEST_F(ScenarioRadio, Step1b_YesBringsTheServersStationsIntoTheCache)
{
    ASSERT_TRUE(program && program->running() && program->window());
    // The count differs from the empty list: the question, answered Yes.
    const HWND question = waitForDialogOf(program->id(), yesButton, roundWait);
    ASSERT_TRUE(question) << "no question about new stations";
    EXPECT_EQ(L"Download new radio stations?", windowText(question));
    EXPECT_TRUE(hasRequest("/RadioStations/getID.php"));
    ASSERT_TRUE(pressDialogButton(question, yesButton));

    // The list comes, the cache is written, and the program says so.
    const HWND told = waitForDialogOf(program->id(), IDOK, roundWait);
    ASSERT_TRUE(told) << "no message after the download";
    EXPECT_EQ(L"Radio stations updated", windowText(told));
    ASSERT_TRUE(pressDialogButton(told, IDOK));
    EXPECT_TRUE(hasRequest("/RadioStations/getData.php"));
    const std::vector<uint8_t> cache = readBytes(dataFolder() + L"Data\\RadioStations.dat");
    ASSERT_GE(cache.size(), 12u) << "no station cache";
    EXPECT_EQ(std::string("v1.0"), std::string(cache.begin(), cache.begin() + 4));
    EXPECT_EQ(1, cache[4]);
    EXPECT_EQ(2, cache[8]) << "two stations";
    const std::string all(cache.begin(), cache.end());
    EXPECT_NE(std::string::npos, all.find("Test Two"));
    EXPECT_NE(std::string::npos, all.find("mms://127.0.0.1/two"));
}

TEST_F(ScenarioRadio, Step2_StationPopupVolumeSliderAndSuggestDialogOpenFromTheDecoration)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    const EntityRecord* found = radioRecord(room);
    ASSERT_TRUE(found) << "the radio's record";
    const EntityRecord record = *found;

    // Stations: two lists, the countries in the list's order.
    pressKnob(frame, record, stationsKnob);
    const HWND stations = awaitPopup(program->id(), L"ClassComboBox", 15000);
    if (!stations)
        keep("radio2", frame.picture, "no station popup");
    ASSERT_TRUE(stations) << "no station popup from the Stations knob";
    const HWND countries = FindWindowExW(stations, nullptr, L"ComboBox", nullptr);
    ASSERT_TRUE(countries);
    EXPECT_EQ(2, int(SendMessageW(countries, CB_GETCOUNT, 0, 0)));
    EXPECT_EQ(1, int(SendMessageW(countries, CB_GETCURSEL, 0, 0))) << "Austria, the radio's country";
    PostMessageW(stations, WM_CLOSE, 0, 0);
    EXPECT_TRUE(awaitGone(stations, 10000));

    // Volume: the slider at the radio's volume, moved to 70.
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    found = radioRecord(room);
    ASSERT_TRUE(found);
    // A press on a knob is the knob's: the radio was not picked up and moved.
    EXPECT_NEAR(record.x(), found->x(), 0.05f);
    EXPECT_NEAR(record.y(), found->y(), 0.05f);
    pressKnob(frame, *found, volumeKnob);
    const HWND slider = awaitPopup(program->id(), L"ClassSlider", 15000);
    ASSERT_TRUE(slider) << "no volume slider from the Volume knob";
    const HWND trackbar = FindWindowExW(slider, nullptr, TRACKBAR_CLASSW, nullptr);
    ASSERT_TRUE(trackbar);
    EXPECT_EQ(100, int(SendMessageW(trackbar, TBM_GETRANGEMAX, 0, 0)));
    EXPECT_EQ(40, int(SendMessageW(trackbar, TBM_GETPOS, 0, 0)));
    SendMessageW(trackbar, TBM_SETPOS, TRUE, 70);
    SendMessageW(slider, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, 70), LPARAM(trackbar));
    InvalidateRect(trackbar, nullptr, TRUE);
    UpdateWindow(trackbar);
    Sleep(300);
    PostMessageW(slider, WM_CLOSE, 0, 0);
    EXPECT_TRUE(awaitGone(slider, 10000));

    // The menu's first entry: the suggest dialog; Send opens the page in the browser.
    POINT screen;
    ASSERT_TRUE(knobOnScreen(program->window(), frame, *found, stationsKnob, screen));
    {
        CursorFront front;
        mouseTo(screen.x, screen.y);
        Sleep(400);
        rightClick(60);
    }
    const HWND menu = waitForWindowOf(program->id(), L"#32768", 15000);
    ASSERT_TRUE(menu) << "no menu on the radio";
    for (WORD key : {WORD(VK_DOWN), WORD(VK_RETURN)}) {
        PostMessageW(menu, WM_KEYDOWN, key, 1);
        PostMessageW(menu, WM_KEYUP, key, 0xC0000001);
        Sleep(100);
    }
    const HWND dialog = waitForDialogOf(program->id(), sendButton, 15000);
    ASSERT_TRUE(dialog) << "the menu's first entry opened no suggest dialog";
    EXPECT_EQ(L"Web radio - Suggest radio station", windowText(dialog));
    ASSERT_TRUE(setControlText(dialog, suggestCountry, L"AT"));
    ASSERT_TRUE(setControlText(dialog, suggestName, L"Test Three"));
    ASSERT_TRUE(setControlText(dialog, suggestUrl, L"http://radio.test/three"));
    ASSERT_TRUE(pressDialogButton(dialog, sendButton));
    EXPECT_TRUE(awaitGone(dialog, 10000)) << "Send left the dialog open";
    // Python: urllib.parse.quote(base64.b64encode(b"AT&Test Three&http://radio.test/three&"), safe="").
    const std::string page = "/page-suggest-station_QVQmVGVzdCBUaHJlZSZodHRwOi8vcmFkaW8udGVzdC90aHJlZSY%3D.php";
    bool opened = false;
    const DWORD start = GetTickCount();
    while (!opened && GetTickCount() - start < 20000) {
        for (const std::string& line : openedAddresses())
            opened = opened || (line.find("http://") == 0 && line.find(page) != std::string::npos);
        if (!opened)
            Sleep(200);
    }
    EXPECT_TRUE(opened) << "the suggest page did not reach the browser";
}

TEST_F(ScenarioRadio, Step3_StationVolumeAndPlayingFlagSurviveARestart)
{
    ASSERT_TRUE(program && program->running() && program->window());
    ASSERT_TRUE(program->quit(60000)) << "the program did not end";
    std::vector<std::wstring> files = roomFiles();
    ASSERT_EQ(1u, files.size());
    RoomFile saved;
    std::string why;
    ASSERT_TRUE(saved.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why)) << why;
    const EntityRecord* record = radioRecord(saved);
    ASSERT_TRUE(record) << "the radio's record";
    EXPECT_EQ("AT", record->text);
    EXPECT_EQ("Test Two", record->text2);
    EXPECT_EQ(70, record->value) << "the volume the slider set";
    EXPECT_EQ(1, record->option) << "the radio was to play";

    restart();
    ASSERT_TRUE(program->running() && program->window()) << "the program did not come back";
    Frame frame;
    RoomFile room;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    record = radioRecord(room);
    ASSERT_TRUE(record);
    EXPECT_EQ("AT", record->text);
    EXPECT_EQ("Test Two", record->text2);
    EXPECT_EQ(70, record->value);
    EXPECT_EQ(1, record->option);
}

} // namespace scenario
