// Clocks in the running program: the analog and the digital test package, written into the data
// folder before the start, placed by the Decoration menu's command; the digital clock's menu
// switches it to 24 hours; the analog clock's alarm, set through its menu and dialog to the next
// minute, blinks its light in the captured frames; format, alarm and its time survive a restart.
#include "ScenarioFixture.h"

#include "ClockPackages.h"

#include <algorithm>
#include <cmath>

namespace scenario {
namespace {

// The Decoration menu's command of the first package of the program's list.
const int firstPackageCommand = 30450;
const char* const clockNames[2] = {"TestAnalogClock", "TestDigitalClock"};

// The light's place on the package: along the clock's own x, y and z.
const float lightOffset[3] = {0.35f, 0.35f, -0.12f};

bool reddish(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    return r > 150 && r > g + 60 && r > b + 60;
}

// Red pixels of the frame within radius of the point.
int redAround(const Frame& frame, float px, float py, int radius)
{
    int count = 0;
    for (int y = int(py) - radius; y <= int(py) + radius; ++y)
        for (int x = int(px) - radius; x <= int(px) + radius; ++x)
            count += reddish(frame.picture.at(x, y)) ? 1 : 0;
    return count;
}

const EntityRecord* findRecord(const RoomFile& room, const char* name)
{
    for (const EntityRecord& record : room.records)
        if (record.name == name && record.category == "Clock")
            return &record;
    return nullptr;
}

} // namespace

class ScenarioClock : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        Scenario::SetUpTestSuite();
        if (!program || !program->running() || !program->quit(60000))
            return;
        // Only the two clocks in the decoration folder: they lead the program's list (the
        // default packages are made again on first need, after them).
        const std::wstring decorations = dataFolder() + L"Decorations";
        CreateDirectoryW(decorations.c_str(), nullptr);
        emptyFolder(decorations);
        packagesWritten =
            ClockPackages::write(String((decorations + L"\\TestAnalogClock.dec").c_str()), false) &&
            ClockPackages::write(String((decorations + L"\\TestDigitalClock.dec").c_str()), true);
        program.reset(new ProgramProcess);
        if (program->start(capturePath()))
            program->waitForWindow(view, 90000);
    }

    // The clock's place on the frame, moved along its own rows by offset.
    static bool onFrame(const Frame& frame, const EntityRecord& clock, const float offset[3], float& px, float& py)
    {
        float point[3] = {clock.x(), clock.y(), clock.z()};
        for (int row = 0; row < 3; ++row) {
            const float* axis = clock.matrix + 4 * row;
            const float length = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
            const float scale = length > 0.0f ? clock.scale / length : 0.0f;
            for (int i = 0; i < 3; ++i)
                point[i] += offset[row] * axis[i] * scale;
        }
        return frame.project(point[0], point[1], point[2], px, py);
    }

    static bool packagesWritten;
};

bool ScenarioClock::packagesWritten = false;

TEST_F(ScenarioClock, Step1_ClocksFromTheDecorationMenuRingTheirAlarmWithABlinkingLight)
{
    ASSERT_TRUE(packagesWritten) << "the clock packages could not be written";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;

    // Both clocks placed by the menu's command.
    for (int i = 0; i < 2; ++i)
        PostMessageW(program->window(), WM_COMMAND, firstPackageCommand + i, 0);
    const EntityRecord* analog = nullptr;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 60000) {
        ASSERT_TRUE(restingRoom(frame, room, why)) << why;
        analog = findRecord(room, clockNames[0]);
        if (analog && findRecord(room, clockNames[1]))
            break;
    }
    ASSERT_NE(nullptr, analog) << "no analog clock in the room file";
    ASSERT_NE(nullptr, findRecord(room, clockNames[1])) << "no digital clock in the room file";
    const EntityRecord clock = *analog;
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    float cx = 0, cy = 0, lx = 0, ly = 0;
    ASSERT_TRUE(onFrame(frame, clock, centre, cx, cy) && cx > 20 && cy > 20 && cx < frame.picture.width - 20 &&
                cy < frame.picture.height - 20)
        << "the analog clock is off the picture";
    ASSERT_TRUE(onFrame(frame, clock, lightOffset, lx, ly));
    // Before the alarm: no light.
    keep("clock", frame.picture, "before-alarm");
    EXPECT_EQ(0, redAround(frame, lx, ly, 4)) << "a light before the alarm";

    POINT origin = {0, 0};
    ClientToScreen(program->window(), &origin);

    // The digital clock's menu: "Alarm", then "Format" with 12 and 24 hours; 24 chosen.
    {
        float dx = 0, dy = 0;
        ASSERT_TRUE(onFrame(frame, *findRecord(room, clockNames[1]), centre, dx, dy) && dx > 20 && dy > 20 &&
                    dx < frame.picture.width - 20 && dy < frame.picture.height - 20)
            << "the digital clock is off the picture";
        {
            CursorFront front;
            mouseTo(origin.x + LONG(dx), origin.y + LONG(dy));
            Sleep(400);
            rightClick(60);
        }
        ASSERT_TRUE(waitForWindowOf(program->id(), L"#32768", 10000)) << "no menu on the digital clock";
        for (WORD key : {VK_DOWN, VK_DOWN, VK_RIGHT, VK_DOWN, VK_RETURN}) {
            pressKey(key);
            Sleep(150);
        }
        const DWORD chosen = GetTickCount();
        const EntityRecord* digital = nullptr;
        while (GetTickCount() - chosen < 30000) {
            ASSERT_TRUE(restingRoom(frame, room, why)) << why;
            digital = findRecord(room, clockNames[1]);
            if (digital && digital->value == 1)
                break;
        }
        ASSERT_NE(nullptr, digital);
        ASSERT_EQ(1, digital->value) << "the 24-hour format did not reach the room file";
    }

    // The alarm through the clock's menu and dialog: the next minute, on.
    {
        CursorFront front;
        mouseTo(origin.x + LONG(cx), origin.y + LONG(cy));
        Sleep(400);
        rightClick(60);
    }
    const HWND menu = waitForWindowOf(program->id(), L"#32768", 10000);
    ASSERT_TRUE(menu) << "no menu on the clock";
    // "Alarm" is the clock's first entry.
    pressKey(VK_DOWN);
    pressKey(VK_RETURN);
    const HWND dialog = waitForDialogOf(program->id(), 1267, 10000);
    ASSERT_TRUE(dialog) << "no alarm dialog";
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Far from a minute's end, so that the setting is done before the alarm minute starts.
    while (now.wSecond > 50) {
        Sleep(500);
        GetLocalTime(&now);
    }
    const int alarmMinute = (now.wMinute + 1) % 60;
    const int alarmHour = alarmMinute == 0 ? (now.wHour + 1) % 24 : now.wHour;
    ASSERT_TRUE(setControlText(dialog, 1267, std::to_wstring(alarmHour)));
    ASSERT_TRUE(setControlText(dialog, 1269, std::to_wstring(alarmMinute)));
    SendMessageW(GetDlgItem(dialog, 1023), BM_SETCHECK, BST_CHECKED, 0);
    ASSERT_TRUE(pressDialogButton(dialog, IDOK));

    // In the alarm minute the light blinks: frames with it and frames without it.
    int lit = 0, dark = 0, frames = 0;
    const DWORD waited = GetTickCount();
    while (GetTickCount() - waited < 90000 && (lit == 0 || dark == 0)) {
        GetLocalTime(&now);
        if (now.wHour != alarmHour || now.wMinute != alarmMinute) {
            Sleep(200);
            continue;
        }
        ASSERT_TRUE(program->requestFrame(frame, 30000, why)) << why;
        ++frames;
        if (redAround(frame, lx, ly, 6) > 4) {
            if (!lit++)
                keep("clock", frame.picture, "light-on");
        } else {
            ++dark;
        }
        Sleep(170);
    }
    EXPECT_LT(0, lit) << "no frame of " << frames << " in the alarm minute showed the light";
    EXPECT_LT(0, dark) << "the light did not blink in " << frames << " frames";

    // The alarm is stored with the clock and survives a restart.
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    ASSERT_NE(nullptr, analog = findRecord(room, clockNames[0]));
    EXPECT_EQ(4, analog->flags & 4) << "the alarm's on flag in the room file";
    ASSERT_TRUE(program->quit(60000));
    program.reset(new ProgramProcess);
    ASSERT_TRUE(program->start(capturePath()));
    ASSERT_TRUE(program->waitForWindow(view, 90000));
    ASSERT_TRUE(restingRoom(frame, room, why)) << why;
    ASSERT_NE(nullptr, analog = findRecord(room, clockNames[0]));
    EXPECT_EQ(4, analog->flags & 4) << "the alarm's on flag after the restart";
    EXPECT_EQ(alarmMinute, int(analog->option)) << "the alarm's minute after the restart";
    EXPECT_EQ(alarmHour, int(analog->option2)) << "the alarm's hour after the restart";
    const EntityRecord* digital = findRecord(room, clockNames[1]);
    ASSERT_NE(nullptr, digital);
    EXPECT_EQ(1, digital->value) << "the 24-hour format after the restart";
}

} // namespace scenario
