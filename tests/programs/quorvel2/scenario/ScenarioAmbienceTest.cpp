// The ambience decorations in the running program: snow, fire, butterflies, a teddy bear and a
// tree with balls, written into the data folder before the start and placed by the Decoration
// menu's commands; the frames move (snow falls, flames flicker, butterflies fly), the bear lands
// on the floor, and snow switched off through its menu stays off after a restart.
#include "ScenarioFixture.h"

#include "FunctionPackages.h"

#include <cmath>

namespace scenario {
namespace {

// The Decoration menu's command of the first package of the program's list.
const int firstPackageCommand = 30450;
const char* const ambienceNames[5] = {"TestSnow", "TestFire", "TestButterflies", "TestBear", "TestTree"};

const EntityRecord* findRecord(const RoomFile& room, const char* name)
{
    for (const EntityRecord& record : room.records)
        if (record.name == name)
            return &record;
    return nullptr;
}

bool allPlaced(const RoomFile& room)
{
    for (const char* name : ambienceNames)
        if (!findRecord(room, name))
            return false;
    return true;
}

// Pixels whose colour differs clearly between two frames of the same size.
int changedPixels(const Frame& a, const Frame& b)
{
    if (a.picture.width != b.picture.width || a.picture.height != b.picture.height)
        return -1;
    int changed = 0;
    for (int y = 0; y < a.picture.height; ++y)
        for (int x = 0; x < a.picture.width; ++x) {
            const uint32_t p = a.picture.at(x, y), q = b.picture.at(x, y);
            int d = 0;
            for (int shift = 0; shift < 24; shift += 8)
                d += std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF));
            changed += d > 30 ? 1 : 0;
        }
    return changed;
}

// The room file of a room whose animals and flakes keep moving: saved while it lives, so its
// registry copy may lag a save behind (the resting checks compare the two).
bool readLiveRoom(RoomFile& room)
{
    const std::vector<std::wstring> files = roomFiles();
    std::string why;
    return files.size() == 1 && room.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why);
}

} // namespace

class ScenarioAmbience : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        Scenario::SetUpTestSuite();
        if (!program || !program->running() || !program->quit(60000))
            return;
        // Only the five in the decoration folder: they lead the program's list.
        const std::wstring decorations = dataFolder() + L"Decorations";
        CreateDirectoryW(decorations.c_str(), nullptr);
        emptyFolder(decorations);
        packagesWritten = FunctionPackages::writeAmbience(String((decorations + L"\\").c_str()));
        program.reset(new ProgramProcess);
        if (program->start(capturePath()))
            program->waitForWindow(view, 90000);
    }

    static bool packagesWritten;
};

bool ScenarioAmbience::packagesWritten = false;

TEST_F(ScenarioAmbience, Step1_SnowFireButterfliesBearAndBallsLiveAndSnowOffSurvivesARestart)
{
    ASSERT_TRUE(packagesWritten) << "the ambience packages could not be written";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    Frame before = frame;

    // The packages are listed by name: TestBear, TestButterflies, TestFire, TestSnow, TestTree.
    for (int i = 0; i < 5; ++i)
        PostMessageW(program->window(), WM_COMMAND, firstPackageCommand + i, 0);
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 90000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        if (readLiveRoom(room) && allPlaced(room))
            break;
        Sleep(500);
    }
    ASSERT_TRUE(allPlaced(room)) << "not all five ambience decorations in the room file";
    const EntityRecord* snow = findRecord(room, "TestSnow");
    EXPECT_EQ(8, snow->flags & 8) << "a new snow decoration snows";

    // The room lives: two frames a second apart differ (snow, flames, butterflies).
    Frame first, second;
    ASSERT_TRUE(program->requestFrame(first, 30000, why)) << why;
    Sleep(1000);
    ASSERT_TRUE(program->requestFrame(second, 30000, why)) << why;
    keep("ambience", first.picture, "first");
    keep("ambience", second.picture, "second");
    EXPECT_GT(changedPixels(first, second), 50) << "the frames do not move";
    EXPECT_GT(changedPixels(before, second), 200) << "the decorations do not show";

    // The bear lands and sits on the floor within a while.
    bool landed = false;
    const DWORD fall = GetTickCount();
    while (!landed && GetTickCount() - fall < 60000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        if (readLiveRoom(room)) {
            const EntityRecord* bear = findRecord(room, "TestBear");
            landed = bear && onFloor(*bear, RoomBox::forView(frame.picture.width, frame.picture.height));
        }
        Sleep(500);
    }
    EXPECT_TRUE(landed) << "the bear is not on the floor";
    keep("ambience", frame.picture, "bear-landed");

    // Snow off through its menu ("Snow" is its first entry), stored at once.
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    ASSERT_NE(nullptr, snow = findRecord(room, "TestSnow"));
    float sx = 0, sy = 0;
    ASSERT_TRUE(frame.project(snow->x(), snow->y(), snow->z(), sx, sy) && sx > 0 && sy > 0 &&
                sx < frame.picture.width && sy < frame.picture.height)
        << "the snow decoration is off the picture";
    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);
    {
        CursorFront front;
        mouseTo(origin.x + LONG(sx), origin.y + LONG(sy));
        Sleep(400);
        rightClick(60);
    }
    const HWND menu = waitForWindowOf(program->id(), L"#32768", 10000);
    ASSERT_TRUE(menu) << "no menu on the snow decoration";
    keepMenuShot("ambience", menu, "snow-menu");
    pressKey(VK_DOWN);
    pressKey(VK_RETURN);
    bool off = false;
    const DWORD asked = GetTickCount();
    while (!off && GetTickCount() - asked < 30000) {
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        off = readLiveRoom(room) && (snow = findRecord(room, "TestSnow")) && (snow->flags & 8) == 0;
        Sleep(300);
    }
    ASSERT_TRUE(off) << "the snow's flag stayed in the room file";

    ASSERT_TRUE(program->quit(60000));
    program.reset(new ProgramProcess);
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000));
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    ASSERT_NE(nullptr, snow = findRecord(room, "TestSnow"));
    EXPECT_EQ(0, snow->flags & 8) << "snow is on again after the restart";
    EXPECT_TRUE(allPlaced(room));
    keep("ambience", frame.picture, "after-restart");
}

} // namespace scenario
