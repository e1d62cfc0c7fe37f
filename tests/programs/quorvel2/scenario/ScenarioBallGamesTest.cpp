// The ball games in the running program: the goal wall, the basket, their balls and a block
// are written into the data folder before the start; placing the wall or the basket opens the
// game window with its ball in the room, "StartGame" starts the scoreboard's count-down, and
// "Exit" closes both, shows the block that the game hid again and gives the room its camera
// back (window state and captured frames).
#include "ScenarioFixture.h"

#include "FunctionPackages.h"

#include <algorithm>
#include <cmath>

namespace scenario {
namespace {

// Drives the running program from outside and plays one whole game per test. Packages are written
// through the prepareData hook, a package's place in the folder listing gives its menu command,
// and posted commands and button presses steer the program. The results are read from three sides:
// its windows, the room file and captured frames. Both tests go through play(), which first makes
// sure that a magenta block is in the room, as the mark that must be visible again at the end.
const int firstPackageCommand = 30450;
const int startCommand = 30741;
const int exitCommand = 30742;
const wchar_t gameClass[] = L"ClassGame";

void writeBallGamePackages()
{
    const std::wstring decorations = dataFolder() + L"Decorations";
    CreateDirectoryW(decorations.c_str(), nullptr);
    // Other packages would shift nothing in packageIndex(), which skips them, but would shift the
    // program's own list; hence the folder is emptied first.
    emptyFolder(decorations);
    for (const wchar_t* name : FunctionPackages::ballGameNames)
        FunctionPackages::writeFile(String(name), String((decorations + L"\\" + name + L".dec").c_str()));
}

// The package's place in the program's list: the files written before the start as the folder
// lists them (the defaults the program makes later come after them).
int packageIndex(const wchar_t* name)
{
    // Returns the zero-based place among the test's own packages, or -1 when the folder or the
    // package is not found. If the listing gives one of these packages, then a foreign file, then
    // the wanted one, the result is 1 and the command 30450 + 1 = 30451.
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dataFolder() + L"Decorations\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return -1;
    int index = 0, result = -1;
    const std::wstring wanted = std::wstring(name) + L".dec";
    do {
        std::wstring file = found.cFileName;
        bool written = false;
        for (const wchar_t* own : FunctionPackages::ballGameNames)
            written = written || _wcsicmp(file.c_str(), (std::wstring(own) + L".dec").c_str()) == 0;
        // In a do-while loop, continue goes on to the condition, so FindNextFileW still advances
        // past "." and ".." and foreign files without counting them.
        if (!written)
            continue;
        if (_wcsicmp(file.c_str(), wanted.c_str()) == 0)
            result = index;
        ++index;
    } while (result < 0 && FindNextFileW(search, &found));
    FindClose(search);
    return result;
}

bool magenta(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    // Red and blue must both exceed 120 and lie more than 70 above green, which lets darker shades
    // through: (150, 30, 150) passes since 100 < 150, while the pale (200, 150, 200) fails since
    // 220 is not below 200.
    return r > 120 && b > 120 && g + 70 < r && g + 70 < b;
}

int count(const Picture& picture, bool (*test)(uint32_t))
{
    int n = 0;
    for (uint32_t pixel : picture.pixels)
        n += test(pixel) ? 1 : 0;
    return n;
}

// The result points into room.records, so it must not be used after the room is read again or
// destroyed.
const EntityRecord* findRecord(const RoomFile& room, const char* name)
{
    for (const EntityRecord& record : room.records)
        if (record.name == name)
            return &record;
    return nullptr;
}

struct TimeSearch
{
    HWND found;
    std::wstring text;
};

BOOL CALLBACK timeChild(HWND child, LPARAM data)
{
    wchar_t text[32] = {};
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    GetWindowTextW(child, text, 32);
    int minutes = 0, seconds = 0;
    wchar_t rest = 0;
    // Exactly 2 conversions means a time and nothing after it. "1:30" gives 2; "1:305" gives 3,
    // because %2d stops after 30 and the 5 lands in rest.
    if (_wcsicmp(className, L"Static") == 0 && swscanf(text, L"%d:%2d%lc", &minutes, &seconds, &rest) == 2) {
        TimeSearch* search = reinterpret_cast<TimeSearch*>(data);
        search->found = child;
        search->text = text;
        // FALSE ends the enumeration, so the first matching child wins.
        return FALSE;
    }
    return TRUE;
}

struct PopupSearch
{
    DWORD process;
    TimeSearch time;
};

// Looks at visible popups of the wanted process only, and goes on to the next one until a popup
// has a child that shows a time.
BOOL CALLBACK scoreboardWindow(HWND window, LPARAM data)
{
    PopupSearch* search = reinterpret_cast<PopupSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (owner != search->process || wcscmp(className, L"ClassPopup") != 0 || !IsWindowVisible(window))
        return TRUE;
    EnumChildWindows(window, timeChild, reinterpret_cast<LPARAM>(&search->time));
    return search->time.found ? FALSE : TRUE;
}

// The time the scoreboard shows ("1:30"); empty while no scoreboard is shown.
std::wstring scoreboardTime(DWORD process)
{
    PopupSearch search = {process, {nullptr, std::wstring()}};
    EnumWindows(scoreboardWindow, reinterpret_cast<LPARAM>(&search));
    return search.time.text;
}

int secondsOf(const std::wstring& time)
{
    int minutes = 0, seconds = 0;
    // "1:30" gives 90. An empty text gives -1, which ends the wait for the count-down in play()
    // and then fails its lower bound.
    return swscanf(time.c_str(), L"%d:%d", &minutes, &seconds) == 2 ? minutes * 60 + seconds : -1;
}

// The largest difference between two matching elements of the view-projection matrices; 0 means
// the same camera.
float cameraDifference(const Frame& a, const Frame& b)
{
    float most = 0.0f;
    for (int i = 0; i < 16; ++i)
        most = std::max(most, std::fabs(a.viewProjection[i] - b.viewProjection[i]));
    return most;
}

} // namespace

class ScenarioBallGames : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        // Must be set before the base set-up, which starts the program; the hook is cleared after
        // the suite so that no later suite gets these packages.
        prepareData = writeBallGamePackages;
        Scenario::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        Scenario::TearDownTestSuite();
        prepareData = nullptr;
    }

    // The block placed once by its menu command; its record.
    static bool placeBlock(Frame& frame, EntityRecord& block, std::string& why)
    {
        RoomFile room;
        if (!restingRoom(frame, room, why))
            return false;
        // A block left by an earlier test is reused, so the second game does not add another one.
        if (const EntityRecord* placed = findRecord(room, "TestBlock")) {
            block = *placed;
            return true;
        }
        const int index = packageIndex(L"TestBlock");
        if (index < 0) {
            why = "no TestBlock package";
            return false;
        }
        PostMessageW(program->window(), WM_COMMAND, firstPackageCommand + index, 0);
        const DWORD start = GetTickCount();
        // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from
        // 0xFFFFFFF0 to 0x10 is 32 ms.
        while (GetTickCount() - start < 60000) {
            if (!restingRoom(frame, room, why))
                return false;
            if (const EntityRecord* placed = findRecord(room, "TestBlock")) {
                // Copied, since the record belongs to the local room and goes away with it.
                block = *placed;
                return true;
            }
        }
        why = "no block in the room file";
        return false;
    }

    // A whole game: the decoration placed, the window with its ball, "StartGame", the
    // count-down, "Exit", the block and the camera back.
    static void play(const char* step, const wchar_t* gameName, const char* ballName)
    {
        ASSERT_TRUE(program && program->running() && program->window());
        Frame before;
        EntityRecord block;
        std::string why;
        ASSERT_TRUE(placeBlock(before, block, why)) << why;
        // At rest: the camera settled too.
        ASSERT_TRUE(program->requestFrame(before, 30000, why)) << why;
        // The baseline for the check after the game, which asks for more than half of these
        // pixels.
        const int blockBefore = count(before.picture, magenta);
        keep(step, before.picture, "before");
        ASSERT_GT(blockBefore, 50) << "the block is not on the picture";

        const int index = packageIndex(gameName);
        ASSERT_GE(index, 0);
        PostMessageW(program->window(), WM_COMMAND, firstPackageCommand + index, 0);
        HWND game = waitForWindowOf(program->id(), gameClass, 30000);
        ASSERT_TRUE(game) << "no game window";
        HWND start = GetDlgItem(game, startCommand);
        HWND exit = GetDlgItem(game, exitCommand);
        ASSERT_TRUE(start && exit);
        EXPECT_TRUE(IsWindowVisible(start));
        EXPECT_TRUE(IsWindowEnabled(start)) << "the ball is there: the game can start";
        EXPECT_TRUE(GetWindowLongW(game, GWL_EXSTYLE) & WS_EX_LAYERED);

        Frame playing;
        RoomFile room;
        ASSERT_TRUE(restingRoom(playing, room, why)) << why;
        EXPECT_TRUE(findRecord(room, ballName)) << "the game's ball is in the room";
        // Both names are checked whichever game is played, because play() serves the two of them.
        EXPECT_FALSE(findRecord(room, "TestGoalWall") || findRecord(room, "TestBasket"))
            << "the game's own decoration is never stored";
        EXPECT_GT(cameraDifference(before, playing), 1e-3f) << "the camera follows the game";
        keep(step, playing.picture, "game");

        ASSERT_TRUE(pressDialogButton(game, startCommand));
        std::wstring shown;
        DWORD t0 = GetTickCount();
        // The deadline is tested first; shown keeps the first non-empty time, or stays empty when
        // time runs out.
        while (GetTickCount() - t0 < 20000 && (shown = scoreboardTime(program->id())).empty())
            Sleep(100);
        ASSERT_FALSE(shown.empty()) << "no scoreboard";
        // The count-down runs: 1:30 in the first second, then down from 1:29.
        int seconds = secondsOf(shown);
        // Allows for up to ten seconds between the start and the first sight of the scoreboard: 80
        // is 1:20.
        EXPECT_GE(seconds, 80);
        EXPECT_LE(seconds, 90);
        t0 = GetTickCount();
        // Waits until the time has dropped below 1:29, so that a clock standing at 1:30 or 1:29
        // fails the check further down.
        while (GetTickCount() - t0 < 20000 && secondsOf(scoreboardTime(program->id())) >= 89)
            Sleep(200);
        seconds = secondsOf(scoreboardTime(program->id()));
        EXPECT_GE(seconds, 70);
        EXPECT_LT(seconds, 89) << "the count-down did not run";
        EXPECT_FALSE(IsWindowVisible(start)) << "the start button hides while the game runs";

        ASSERT_TRUE(pressDialogButton(game, exitCommand));
        t0 = GetTickCount();
        while (GetTickCount() - t0 < 20000 && IsWindow(game))
            Sleep(100);
        EXPECT_FALSE(IsWindow(game)) << "the game window faded out and closed";
        t0 = GetTickCount();
        // The scoreboard is a window apart from the game window and gets its own wait; a hidden
        // one counts as closed.
        while (GetTickCount() - t0 < 20000 && !scoreboardTime(program->id()).empty())
            Sleep(100);
        EXPECT_TRUE(scoreboardTime(program->id()).empty()) << "the scoreboard closed";

        // The camera goes back to where it was; the block shows again.
        Frame after;
        // Starts above the tolerance so that at least one frame is requested and after is filled.
        float difference = 1.0f;
        t0 = GetTickCount();
        while (GetTickCount() - t0 < 30000 && difference > 1e-3f) {
            ASSERT_TRUE(program->requestFrame(after, 30000, why)) << why;
            difference = cameraDifference(before, after);
        }
        // Kept before the checks, so the picture is there even when the camera did not come back.
        keep(step, after.picture, "after");
        EXPECT_LE(difference, 1e-3f) << "the room's camera came back";
        // With 400 magenta pixels before the game, more than 200 are needed now.
        EXPECT_GT(count(after.picture, magenta), blockBefore / 2) << "the block shows again";
        ASSERT_TRUE(restingRoom(after, room, why)) << why;
        EXPECT_TRUE(findRecord(room, "TestBlock"));
    }
};

TEST_F(ScenarioBallGames, Step1_TheGoalWallOpensTheGameWindowAndExitGivesTheRoomBack)
{
    // The first argument only labels the kept pictures; the second picks the package to place and
    // the third is the record name of the ball expected in the room file.
    play("dazezoda", L"TestGoalWall", "Soccerball");
}

TEST_F(ScenarioBallGames, Step2_TheBasketOpensTheGameWindowAndExitGivesTheRoomBack)
{
    play("basketball", L"TestBasket", "Basketball");
}

} // namespace scenario
