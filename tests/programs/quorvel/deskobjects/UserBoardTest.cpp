// The picture board against this test program's own HTTP server: the numbers it asks for, one
// picture every 20 seconds on an injected clock, the cross-fade of 20 steps with the picture
// swapped at half-way, the proportions of portrait and square pictures (JPEGs made by Pillow),
// replies that change nothing (garbage, 404, a body above 8 MB), a deletion during a slow
// download, its menu and the one-board rule.
#include "deskobjects/UserBoard.h"

#include "DeskFixture.h"
#include "HttpTestServer.h"
#include "NetworkTestSupport.h"
#include "ScenarioSession.h"

#include "core/Timer.h"

#include <stdlib.h>

#include <map>
#include <memory>
#include <string>

namespace {

// This is the time in milliseconds that the board sees. It moves only when a test adds to it, so
// no test waits for real seconds to pass. SetUp puts it back to 50000.
DWORD boardNow = 50000;
DWORD WINAPI boardClock()
{
    return boardNow;
}

// A JPEG of the size as Pillow writes it.
std::string jpeg(int width, int height)
{
    // Each size is made once per process and then served from the map. A failed run of the script
    // returns an empty string without storing it, so a later call tries again.
    static std::map<std::pair<int, int>, std::string> made;
    auto found = made.find({width, height});
    if (found != made.end())
        return found->second;
    const std::string path = unixBuildDir() + "/q18-board-" + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(width) + "x" + std::to_string(height) + ".jpg";
    // The source directory starts with a two-character drive prefix, which the native Python must
    // not see. Reading the result back adds "Z:" again, because that step runs through the Windows
    // file functions.
    const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/make_jpeg.py";
    if (!runNative("/usr/bin/python3 '" + script + "' '" + path + "' " + std::to_string(width) + " " +
                       std::to_string(height),
                   60000))
        return std::string();
    const std::vector<uint8_t> bytes = readFileBytes(L"Z:" + std::wstring(path.begin(), path.end()));
    runNative("rm -f '" + path + "'", 10000);
    return made[{width, height}] = std::string(bytes.begin(), bytes.end());
}

const char* const anyPicture = "/Zozazodor/get.php?id=*";

class UserBoardTest : public DeskFixture
{
protected:
    void SetUp() override
    {
        DeskFixture::SetUp();
        // The clock is a static function pointer shared by all boards of the process, so it is
        // saved here. TearDown puts it back only after the fixture has been torn down.
        savedClock = UserBoard::clock;
        UserBoard::clock = boardClock;
        boardNow = 50000;
    }
    void TearDown() override
    {
        DeskFixture::TearDown();
        UserBoard::clock = savedClock;
    }

    // The board, made after srand(seed); expected receives the first number asked for.
    UserBoard* makeBoard(unsigned seed, int& expected)
    {
        // Seeding twice rewinds the generator: the first rand() tells the test which number comes
        // next, and after the second srand the board draws that same number.
        srand(seed);
        expected = rand();
        srand(seed);
        return new UserBoard(&physics.scene, 2, String());
    }

    // Waits until the board's download has ended.
    static bool settled(UserBoard& board)
    {
        // The limit of 20 s is real time and has nothing to do with boardNow.
        return waitFor([&] { return !board.isRunning(); }, 20000);
    }

    // The picture numbers asked for so far.
    std::vector<std::string> asked() const
    {
        std::vector<std::string> out;
        // The protocol is cut off each request line, so "GET /a?id=5 HTTP/1.1" becomes "GET
        // /a?id=5" and can be compared with request(5).
        for (const std::string& line : server->requests())
            out.push_back(line.substr(0, line.find(" HTTP")).substr(0, line.rfind(' ')));
        return out;
    }

    static std::string request(int id) { return "GET /Zozazodor/get.php?id=" + std::to_string(id); }

    std::unique_ptr<HttpTestServer> server{new HttpTestServer()};
    DWORD(WINAPI* savedClock)() = nullptr;
};

TEST_F(UserBoardTest, AsksForTheSeededNumberThenOneMoreEveryTwentySeconds)
{
    ASSERT_TRUE(server->isRunning());
    // The rule has to stand before the board is made, because the constructor already starts the
    // first download; no frame is needed for it.
    server->reply(anyPicture, jpeg(64, 48));
    int first = 0;
    UserBoard* board = makeBoard(4711, first);
    ASSERT_TRUE(settled(*board));
    EXPECT_EQ(std::vector<std::string>{request(first)}, asked());

    // The change runs first; then the board waits 20 s from its end.
    for (int i = 0; i < 25; ++i)
        board->frame();
    EXPECT_EQ(1.0f, board->blend);
    // The comparison is strict: at 50000 + interval nothing is asked for, and one millisecond
    // later the request goes out.
    boardNow += UserBoard::interval;
    board->frame();
    EXPECT_EQ(1u, asked().size()) << "20 s to the millisecond are not past";
    boardNow += 1;
    board->frame();
    ASSERT_TRUE(settled(*board));
    EXPECT_EQ((std::vector<std::string>{request(first), request(first + 1)}), asked());
}

TEST_F(UserBoardTest, TheChangeTakesTwentyStepsAndSwapsThePictureAtHalfWay)
{
    ASSERT_TRUE(server->isRunning());
    server->reply(anyPicture, jpeg(60, 90));
    int first = 0;
    UserBoard* board = makeBoard(99, first);
    ASSERT_TRUE(settled(*board));
    EXPECT_EQ(-1, board->shownId);
    EXPECT_NEAR(0.74052f, board->aspect[1], 1e-5f) << "the built-in picture's proportions";

    board->frame();
    ASSERT_EQ(0.0f, board->blend) << "a ready picture starts the change";
    int steps = 0, swappedAt = 0;
    // The limit of 100 steps ends the loop when blend never reaches 1; the count of 20 below then
    // fails instead of the test hanging.
    while (board->blend < 1.0f && steps < 100) {
        board->frame();
        ++steps;
        if (!swappedAt && board->shownId == first)
            swappedAt = steps;
        // The expected value uses a share of 0.2, which is four twentieths, at the fifth step: 1 -
        // 0.3333 * 0.2 = 0.9333. The tolerance is tight enough to tell this from a share of 0.25,
        // which would give 0.9167.
        if (steps == 5) {
            // A quarter of the way from (1, 0.74052) to (2/3, 1).
            EXPECT_NEAR(1.0f + (60.0f / 90.0f - 1.0f) * 0.2f, board->aspect[0], 1e-4f);
        }
    }
    EXPECT_EQ(20, steps);
    EXPECT_EQ(10, swappedAt);
    EXPECT_NEAR(60.0f / 90.0f, board->shownAspect[0], 1e-5f);
    EXPECT_EQ(1.0f, board->shownAspect[1]);
}

TEST_F(UserBoardTest, ProportionsFollowTheLongerSide)
{
    ASSERT_TRUE(server->isRunning());
    struct Case
    {
        int width, height;
        float x, y;
    };
    // The longer side becomes 1 and the other side its fraction of it: 120 x 30 gives 1 and 30 /
    // 120 = 0.25.
    const Case cases[] = {{60, 90, 60.0f / 90.0f, 1.0f}, {80, 80, 1.0f, 1.0f}, {120, 30, 1.0f, 0.25f}};
    int first = 0;
    UserBoard* board = makeBoard(5, first);
    ASSERT_TRUE(settled(*board));
    for (const Case& c : cases) {
        // The rule of the previous size has to go first, so that only the new picture can answer.
        server->clearTable();
        server->reply(anyPicture, jpeg(c.width, c.height));
        // Thirty frames finish a change that may still be under way, which needs 21 at most,
        // before the next picture is asked for. boardNow never moves in this test, so no timed
        // request comes in between.
        for (int i = 0; i < 30; ++i)
            board->frame();
        board->nextPicture();
        ASSERT_TRUE(settled(*board));
        for (int i = 0; i < 30; ++i)
            board->frame();
        EXPECT_NEAR(c.x, board->shownAspect[0], 1e-5f) << c.width << " x " << c.height;
        EXPECT_NEAR(c.y, board->shownAspect[1], 1e-5f) << c.width << " x " << c.height;
    }
}

TEST_F(UserBoardTest, UnusableRepliesChangeNothingAndTheNextRequestFollowsTwentySecondsLater)
{
    ASSERT_TRUE(server->isRunning());
    const struct
    {
        const char* rule;
        const char* what;
    } replies[] = {
        {"status 404", "a 404"},
        {"huge 9437184", "a 9 MB body"},
        {"file garbage", "garbage"},
    };
    server->writeFile("garbage", "this is no picture at all, only words");
    // Only the first reply is set here. The loop puts in each later one before it lets the clock
    // pass the interval, because the frame after that sends the request at once.
    server->addRule(std::string(anyPicture) + " " + replies[0].rule);
    int first = 0;
    UserBoard* board = makeBoard(321, first);
    size_t count = 1;
    for (size_t i = 0; i < sizeof replies / sizeof replies[0]; ++i) {
        ASSERT_TRUE(settled(*board)) << replies[i].what;
        // This frame sees the ended download. No change may start from it: blend stays 1 and the
        // built-in picture, with id -1, stays shown.
        board->frame();
        EXPECT_EQ(1.0f, board->blend) << replies[i].what;
        EXPECT_EQ(-1, board->shownId) << replies[i].what;
        EXPECT_NEAR(0.74052f, board->shownAspect[1], 1e-5f) << replies[i].what;
        ASSERT_EQ(count, asked().size()) << replies[i].what;
        if (i + 1 < sizeof replies / sizeof replies[0]) {
            server->clearTable();
            server->addRule(std::string(anyPicture) + " " + replies[i + 1].rule);
        }
        // One millisecond short of the interval must stay quiet; the 2 added below lead to
        // interval + 1, the first moment at which a request is due.
        boardNow += UserBoard::interval - 1;
        board->frame();
        EXPECT_EQ(count, asked().size()) << "before 20 s after " << replies[i].what;
        boardNow += 2;
        board->frame();
        ASSERT_TRUE(settled(*board));
        ++count;
        // The number rises after a failed reply too. With count at 2 the request is for first + 1,
        // so a bad picture is passed over and not asked for again.
        EXPECT_EQ(request(first + int(count) - 1), asked().back()) << "after " << replies[i].what;
    }
}

TEST_F(UserBoardTest, DeletingTheBoardDuringASlowDownloadEndsAtOnce)
{
    ASSERT_TRUE(server->isRunning());
    server->writeFile("big", std::string(200000, 'x'));
    server->addRule(std::string(anyPicture) + " trickle 200 big");
    int first = 0;
    UserBoard* board = makeBoard(1, first);
    // The deletion must hit a download in progress, so the test waits until the request has
    // reached the server and then checks that the board is still running.
    ASSERT_TRUE(waitFor([&] { return !asked().empty(); }, 20000));
    ASSERT_TRUE(board->isRunning());
    const uint64_t start = nowMs();
    // The destructor has to break off the transfer rather than wait for the whole body, and it
    // must also free the place for the next board.
    delete board;
    EXPECT_LT(nowMs() - start, 5000u);
    EXPECT_TRUE(UserBoard::canCreate());
}

TEST_F(UserBoardTest, OneBoardAtATimeWithItsOwnMenu)
{
    server->reply(anyPicture, jpeg(64, 48));
    EXPECT_TRUE(UserBoard::canCreate());
    int first = 0;
    UserBoard* board = makeBoard(2, first);
    EXPECT_FALSE(UserBoard::canCreate());
    // Pick code 1 opens the menu. The fake host records its entries as key and command id, with
    // "-" for a separator.
    pick(*board, 1, vec3d(-5, 0, 0), vec3d(0, 0, 0));
    ASSERT_EQ(1u, host.menus.size());
    EXPECT_EQ((std::vector<std::wstring>{L"SubmitPic:30060", L"UpdatePic:30062", L"-", L"Delete:30036"}),
              host.menus[0]);
    ASSERT_TRUE(settled(*board));
    delete board;
    EXPECT_TRUE(UserBoard::canCreate());
}

} // namespace
