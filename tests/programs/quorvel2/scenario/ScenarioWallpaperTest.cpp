// The scenario's picture frames: a frame decoration built in the test tree is put into the
// room showing a picture of the scenario's folder, a second one cycles that folder, a third
// follows the desktop background's "Wallpaper" value; their path, options and waiting time
// survive a restart with the room.
#include "ScenarioFixture.h"

#include "PackageFiles.h"

namespace scenario {

namespace {

const char* const packageName = "WallpaperTest";
const int32_t cyclingFlag = 0x80;
const int32_t desktopFlag = 0x20;
const int32_t cycleWaitMs = 1000;

std::wstring picturesFolder()
{
    return dataFolder() + L"WallpaperPictures\\";
}

std::wstring desktopPictures()
{
    return dataFolder() + L"DesktopPictures\\";
}

// One colour, 64 x 64, as a bottom-up 24-bit BMP.
bool writePicture(const std::wstring& path, uint32_t colour)
{
    Picture picture;
    picture.width = picture.height = 64;
    picture.pixels.assign(64 * 64, colour);
    return picture.writeBmp(path);
}

// The typical test package with the picture frame, 2 x 2 units around the model's origin.
std::vector<uint8_t> wallpaperPackage()
{
    PackageFile file = PackageFile::typical();
    Bytes functions;
    for (int32_t tag = 1; tag <= 36; ++tag) {
        functions.i32(tag);
        if (tag == 5 || tag == 6 || tag == 10)
            functions.str("");
        else if (tag == 13)
            functions.i32(1).i32(1).vec(0, 0, 0).i32(2).f32(2.0f).i32(0);
        else
            functions.i32(tag == 30 ? 1 : 0);
    }
    file.record(10) = functions.i32(0);
    return file.bytes();
}

void prepareWallpaper()
{
    placePackage(L"WallpaperTest.dec", wallpaperPackage());
    CreateDirectoryW(picturesFolder().c_str(), nullptr);
    CreateDirectoryW(desktopPictures().c_str(), nullptr);
    writePicture(picturesFolder() + L"Magenta.bmp", 0xFF00FF);
    writePicture(picturesFolder() + L"Cyan.bmp", 0x00FFFF);
}

// A room-file record of the package at (x, y, z) with the frame's stored path, options and
// waiting time.
std::vector<uint8_t> frameRecord(float x, float y, float z, const std::wstring& path, int32_t flags, int32_t waitMs)
{
    PlacedRecord record(packageName, x, y, z);
    record.text9 = narrow(path);
    record.value13 = waitMs;
    record.value15 = flags;
    return record.bytes();
}

// The colour classes of the two pictures as the room lights them.
enum Shade { other, magenta, cyan };

Shade shadeOf(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    if (r > g + 50 && b > g + 50)
        return magenta;
    if (g > r + 50 && b > r + 50)
        return cyan;
    return other;
}

// The shade most of the pixels around the frame's centre have (other when none has half).
Shade shadeAt(const Frame& frame, const EntityRecord& record)
{
    float px = 0, py = 0;
    if (!frame.project(record.x(), record.y(), record.z(), px, py))
        return other;
    int counts[3] = {};
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            ++counts[shadeOf(frame.picture.at(int(px) + dx, int(py) + dy))];
    for (Shade shade : {magenta, cyan})
        if (counts[shade] * 2 > 49)
            return shade;
    return other;
}

const EntityRecord* frameWith(const RoomFile& room, int32_t flags)
{
    for (const EntityRecord& record : room.records)
        if (record.name == packageName && (record.flags & (cyclingFlag | desktopFlag)) == flags)
            return &record;
    return nullptr;
}

void writeWallpaperValue(const std::wstring& path)
{
    RegSetKeyValueW(HKEY_CURRENT_USER, desktopKey, L"Wallpaper", REG_SZ, path.c_str(),
                    DWORD((path.size() + 1) * sizeof(wchar_t)));
}

} // namespace

class ScenarioWallpaper : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        prepareData = prepareWallpaper;
        Scenario::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        Scenario::TearDownTestSuite();
        prepareData = nullptr;
    }

    static void restart()
    {
        program.reset(new ProgramProcess);
        if (program->start(capturePath()))
            program->waitForWindow(view, 90000);
    }

    // Quits, adds the frame's record beside the room's items and starts again.
    static void addFrame(float dx, const std::wstring& path, int32_t flags, int32_t waitMs)
    {
        Frame frame;
        RoomFile room;
        std::string why;
        // The program's first frames come slowly on a busy machine.
        bool resting = false;
        for (int attempt = 0; attempt < 3 && !resting; ++attempt)
            resting = restingRoom(frame, room, why);
        ASSERT_TRUE(resting) << why;
        float x = 0, y = 0;
        const std::vector<const EntityRecord*> items = room.itemRecords();
        for (const EntityRecord* item : items) {
            x += item->x() / float(items.size());
            y += item->y() / float(items.size());
        }
        ASSERT_TRUE(program->quit(60000)) << "the program did not end";
        std::vector<std::wstring> files = roomFiles();
        ASSERT_EQ(1u, files.size());
        std::vector<uint8_t> bytes = readBytes(dataFolder() + L"Rooms\\" + files[0]);
        ASSERT_TRUE(insertRecord(bytes, frameRecord(x + dx, y, floorZ - 1.0f, path, flags, waitMs), why)) << why;
        ASSERT_TRUE(writeBytes(dataFolder() + L"Rooms\\" + files[0], bytes));
        ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, programKey, files[0].c_str(), REG_BINARY,
                                                 bytes.data(), DWORD(bytes.size())));
        restart();
        ASSERT_TRUE(program->running() && program->window()) << "the program did not come back";
    }

    // Frames until the frame with the flags shows the shade; false after the time.
    static bool awaitShade(int32_t flags, Shade wanted, DWORD milliseconds, Frame& frame, std::string& why)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < milliseconds) {
            // The frame and the room saved with it; the icons need not rest (a frame changing
            // its picture re-applies its scale among them).
            if (!program->requestFrame(frame, 30000, why))
                return false;
            const std::vector<std::wstring> files = roomFiles();
            RoomFile room;
            if (files.size() != 1 || !room.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why)) {
                Sleep(300);
                continue;
            }
            const EntityRecord* record = frameWith(room, flags);
            if (record && shadeAt(frame, *record) == wanted)
                return true;
            why = record ? "the frame shows another picture" : "no frame in the room";
        }
        return false;
    }
};

TEST_F(ScenarioWallpaper, Step1_AFrameShowsItsPicture)
{
    ASSERT_TRUE(program && program->running() && program->window());
    addFrame(-2.5f, picturesFolder() + L"Magenta.bmp", 0, 7000);
    Frame frame;
    std::string why;
    const bool shown = awaitShade(0, magenta, 60000, frame, why);
    if (!shown)
        keep("wallpaper1", frame.picture, "frame");
    EXPECT_TRUE(shown) << why;
}

TEST_F(ScenarioWallpaper, Step2_ACyclingFrameChangesItsPicture)
{
    ASSERT_TRUE(program && program->running() && program->window());
    addFrame(0.0f, picturesFolder() + L"Magenta.bmp", cyclingFlag, cycleWaitMs);
    Frame frame;
    std::string why;
    // Both pictures of the folder show in turn.
    const bool first = awaitShade(cyclingFlag, cyan, 60000, frame, why);
    if (!first)
        keep("wallpaper2a", frame.picture, "frame");
    EXPECT_TRUE(first) << why;
    const bool second = awaitShade(cyclingFlag, magenta, 60000, frame, why);
    if (!second)
        keep("wallpaper2b", frame.picture, "frame");
    EXPECT_TRUE(second) << why;
}

TEST_F(ScenarioWallpaper, Step3_DesktopModeFollowsTheWallpaperValue)
{
    ASSERT_TRUE(program && program->running() && program->window());
    const std::wstring saved = readText(desktopKey, L"Wallpaper");
    const std::wstring first = desktopPictures() + L"First.bmp";
    ASSERT_TRUE(writePicture(first, 0xFF00FF));
    writeWallpaperValue(first);
    addFrame(2.5f, L"", desktopFlag, 7000);
    Frame frame;
    std::string why;
    bool shown = awaitShade(desktopFlag, magenta, 60000, frame, why);
    if (!shown)
        keep("wallpaper3a", frame.picture, "frame");
    EXPECT_TRUE(shown) << why;

    // A new value, and its file written afterwards (the folder watch hears the file).
    const std::wstring second = desktopPictures() + L"Second.bmp";
    writeWallpaperValue(second);
    ASSERT_TRUE(writePicture(second, 0x00FFFF));
    shown = awaitShade(desktopFlag, cyan, 60000, frame, why);
    if (!shown)
        keep("wallpaper3b", frame.picture, "frame");
    EXPECT_TRUE(shown) << why;
    writeWallpaperValue(saved);
}

TEST_F(ScenarioWallpaper, Step4_PathOptionsAndWaitSurviveARestart)
{
    ASSERT_TRUE(program && program->running() && program->window());
    ASSERT_TRUE(program->quit(60000)) << "the program did not end";
    std::vector<std::wstring> files = roomFiles();
    ASSERT_EQ(1u, files.size());
    RoomFile saved;
    std::string why;
    ASSERT_TRUE(saved.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why)) << why;
    const EntityRecord* single = frameWith(saved, 0);
    const EntityRecord* cycling = frameWith(saved, cyclingFlag);
    ASSERT_TRUE(single && cycling) << "the frames' records";
    EXPECT_EQ(narrow(picturesFolder() + L"Magenta.bmp"), single->text);
    EXPECT_EQ(7000, single->value);
    EXPECT_EQ(cycleWaitMs, cycling->value);
    EXPECT_NE(std::string::npos, cycling->text.find(narrow(picturesFolder()))) << cycling->text;
    EXPECT_NE(nullptr, frameWith(saved, desktopFlag));

    restart();
    ASSERT_TRUE(program->running() && program->window()) << "the program did not come back";
    Frame frame;
    const bool shown = awaitShade(0, magenta, 60000, frame, why);
    if (!shown)
        keep("wallpaper4", frame.picture, "frame");
    EXPECT_TRUE(shown) << why;
    RoomFile room;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    const EntityRecord* again = frameWith(room, cyclingFlag);
    ASSERT_TRUE(again);
    EXPECT_EQ(cycleWaitMs, again->value);
}

} // namespace scenario
