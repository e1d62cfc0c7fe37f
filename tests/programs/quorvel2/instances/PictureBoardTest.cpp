// The picture board on a placed decoration: its stored record, the picture cycle against the
// test program's own HTTP server (ids in the request log, the frame's proportions, the swap
// half-way through a change of 20 frames, the 20 seconds between changes, bodies that keep
// the picture), the submit dialog (e-mail test, size limit, preview, Send) and the upload to
// the local FTP server's accounts, and the bounded end of a board whose worker still runs.
#include "FunctionKindsFixture.h"

#include "HttpTestServer.h"
#include "NetworkTestSupport.h"
#include "ScenarioSession.h"

#include "base/ProgramHost.h"
#include "decorations/FunctionManager.h"
#include "functions/Zozazodor.h"
#include "online/ZozazodorInstance.h"
#include "resources/PictureBoardResources.h"
#include "rooms/RoomEntityManager.h"

#include "core/FileArray.h"
#include "core/Timer.h"
#include "platform/DialogMenu.h"
#include "scene/SubEntity.h"

#include <commctrl.h>
#include <commdlg.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

typedef DecoManager::Functions F;
// F::Zozazodor is also a value, used below as an index into the makers, so the class keyword is
// needed to name the type.
typedef class DecoManager::Functions::Zozazodor BoardDefinition;
typedef BoardDefinition::Instance Board;

// The board's time in milliseconds. It stands still unless a test moves it, so the 20 seconds
// between pictures are checked to within a millisecond or so without waiting.
uint32_t now = 0;
uint32_t testClock()
{
    return now;
}

// Addresses the board wanted to open, in order. recordPage reports success without starting a
// browser; a null address is kept as an empty string.
std::vector<std::wstring> pages;
bool recordPage(const wchar_t* address)
{
    pages.push_back(address ? address : L"");
    return true;
}

// The file the open dialog answers with; empty: Cancel.
std::wstring chosenFile;
// Stands in for the system's open dialog and returns at once. The path needs one character more
// than its length for the terminator, so a path that would not fit the caller's buffer is answered
// like Cancel, with FALSE and the buffer untouched.
BOOL WINAPI answerOpen(OPENFILENAMEW* request)
{
    if (chosenFile.empty() || chosenFile.size() + 1 > request->nMaxFile)
        return FALSE;
    wcscpy(request->lpstrFile, chosenFile.c_str());
    return TRUE;
}

// A program object whose registry key is a scratch key of this test program.
class ScratchProgram : public ProgramHost
{
public:
    ScratchProgram()
    {
        // The process id keeps two runs of the test program at the same time from sharing one key.
        path = L"Software\\QuorvelBoardTest-" + std::to_wstring(GetCurrentProcessId());
        RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    }
    ~ScratchProgram() override
    {
        // The handle is closed before the key is deleted by its path. If creating the key failed,
        // the handle is still null and there is nothing to close.
        if (key)
            RegCloseKey(key);
        RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
    }
    const String& getAppDataFolder() const override { return folder; }
    HKEY getRegistryKey() const override { return key; }
    void refreshMenuTexts() override {}
    const StructTexture* getEmptyIconPicture() override { return nullptr; }
    const String& getVersion() const override { return folder; }
    String newsIdRequestPath(Network::HTTPClient*) override { return String(); }
    String newsRequestPath(const String&, int, Network::HTTPClient*) override { return String(); }
    String versionRequestAddress(Network::HTTPClient*) override { return String(); }

    std::wstring path;
    HKEY key = nullptr;
    String folder;
};

// Cuts each wide character down to one char, which is exact for ASCII. It is used for upload names
// and for the text of failure messages.
std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Built from iterators and not from a C string, so zero bytes inside a picture survive and whole
// files can be compared with ==.
std::string bytesOf(const std::wstring& path)
{
    const std::vector<uint8_t> bytes = readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The test pictures (make_board_pictures.py), made once per program run.
std::string pictureFolder;

// Runs a real board with its surroundings replaced: clock, browser, open dialog and program object
// are swapped through static hooks, and pictures come from an HTTP server of the test. Time moves
// only when a test changes now, and the board steps only when a test calls update, so a change of
// pictures can be counted step by step.
class PictureBoard : public FunctionKindsTest
{
protected:
    static void SetUpTestSuite()
    {
        FunctionKindsTest::SetUpTestSuite();
        pictureFolder = unixBuildDir() + "/board-pictures-" + std::to_string(GetCurrentProcessId());
        // The script is started as a native Unix program, so the two characters of the drive
        // prefix are cut off. picture() goes the other way and puts "Z:" in front of a Unix path.
        const std::string script = std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/make_board_pictures.py";
        // An empty folder name is the sign of failure: SetUp then fails its test with a message,
        // and TearDownTestSuite has nothing to remove.
        if (!runNative("/usr/bin/python3 '" + script + "' '" + pictureFolder + "'", 60000))
            pictureFolder.clear();
    }
    static void TearDownTestSuite()
    {
        // Without this test an empty name would reach the rm command.
        if (!pictureFolder.empty())
            runNative("rm -rf '" + pictureFolder + "'", 30000);
        FunctionKindsTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        FunctionKindsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_FALSE(pictureFolder.empty()) << "the test pictures could not be made (Pillow)";
        server.reset(new HttpTestServer());
        ASSERT_TRUE(server->isRunning());
        // The pictures are copied to the server under their own names, so a rule such as "file
        // wide.jpg" can refer to them.
        for (const char* name : {"wide.jpg", "tall.jpg", "limit.jpg", "over.jpg", "zero.bmp", "garbage.bin"})
            server->writeFile(name, bytesOf(picture(name)));
        savedClock = BoardDefinition::clock;
        savedOpenPage = Board::openPage;
        savedOpenDialog = DialogTools::openFileDialog;
        // The maker table decides which instance a placed decoration gets for this function, so
        // Board::make has to be entered before place() is called.
        savedMaker = FunctionManager::makers[F::Zozazodor];
        savedProgram = ProgramHost::instance;
        BoardDefinition::clock = testClock;
        Board::openPage = recordPage;
        DialogTools::openFileDialog = answerOpen;
        FunctionManager::makers[F::Zozazodor] = Board::make;
        ProgramHost::instance = &program;
        savedFactor = Timer::frameFactor.load();
        // A factor of 1 makes one update one full step of the change between pictures; the tests
        // that count 20 steps depend on it.
        Timer::frameFactor.store(1.0f);
        now = 100000;
        pages.clear();
        chosenFile.clear();
        source = testPackage(FunctionPackages::pictureBoardName);
        ASSERT_NE(nullptr, source->getFunctions().getDefinition(F::Zozazodor));
        restored = true;
    }

    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. The saved pointers are then still null and
        // must not be written over the real hooks.
        if (restored) {
            // The boards go first, while the clock, the program object and the server they use are
            // still there. Deleting a board also ends its worker thread.
            room->getEntityManager()->clear();
            BoardDefinition::clock = savedClock;
            Board::openPage = savedOpenPage;
            DialogTools::openFileDialog = savedOpenDialog;
            FunctionManager::makers[F::Zozazodor] = savedMaker;
            ProgramHost::instance = savedProgram;
            Timer::frameFactor.store(savedFactor);
        }
        // The settings name the server's port, so they are taken back before the server stops.
        services.reset();
        server.reset();
        FunctionKindsTest::TearDown();
    }

    // The Windows path of a test picture.
    static std::wstring picture(const char* name)
    {
        const std::string unix = pictureFolder + "/" + name;
        return L"Z:" + std::wstring(unix.begin(), unix.end());
    }

    // A board standing in the room.
    Board* place()
    {
        // Builds the decoration 3 units along z and hands it to the room's entity list; the tests
        // delete it later by clearing that list. The returned board belongs to the decoration and
        // must not be used after the clear.
        BaseEntityData record;
        record.matrix.m43 = 3.0f;
        Decoration* made = new Decoration(view, room, source, nullptr, &record, 4, false, true, nullptr);
        room->getEntityManager()->getEntities().append(made);
        return Board::of(made);
    }

    // Every picture request's id, in order.
    std::vector<int> requestedIds()
    {
        std::vector<int> ids;
        for (const std::string& line : server->requests()) {
            const std::string prefix = "GET /Zozazodor/get.php?id=";
            // stoi stops at the first character that is no digit, so the rest of the request line
            // after the id does no harm. Other requests in the log fail the prefix test and are
            // passed over.
            if (line.compare(0, prefix.size(), prefix) == 0)
                ids.push_back(std::stoi(line.substr(prefix.size())));
        }
        return ids;
    }

    // Steps the board until its download has ended and its body was looked at.
    static bool settle(Board* board, DWORD most = 20000)
    {
        // The difference of two unsigned tick counts stays right even when the counter wraps round
        // to 0 in between.
        const DWORD start = GetTickCount();
        while (board->getDownload().isRunning()) {
            if (GetTickCount() - start > most)
                return false;
            Sleep(10);
        }
        // The worker only leaves bytes behind; it is this step on the calling thread that turns
        // them into a picture or rejects them. It is one step only, so a change that begins here
        // is still at fade 0 afterwards.
        board->update();
        return true;
    }

    static EntityManager::SubEntity* frameOf(Board* board) { return board->frameEntity(); }

    // Runs the messages of this thread until the condition holds.
    static bool pumpUntil(const std::function<bool()>& condition, DWORD most)
    {
        // Timer messages and messages posted by other threads reach the dialog only when this
        // thread dispatches them, so a plain Sleep loop would never let the dialog react. The
        // queue is emptied before the condition is asked, and the condition is asked at least
        // once, even with a limit of 0.
        const DWORD start = GetTickCount();
        for (;;) {
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            if (condition())
                return true;
            if (GetTickCount() - start > most)
                return false;
            Sleep(10);
        }
    }

    std::unique_ptr<HttpTestServer> server;
    std::unique_ptr<ScopedServiceSettings> services;
    ScratchProgram program;
    DecoManager::Package* source = nullptr;
    bool restored = false;
    uint32_t (*savedClock)() = nullptr;
    bool (*savedOpenPage)(const wchar_t*) = nullptr;
    BOOL(WINAPI* savedOpenDialog)(OPENFILENAMEW*) = nullptr;
    FunctionManager::Maker savedMaker = nullptr;
    ProgramHost* savedProgram = nullptr;
    float savedFactor = 1.0f;
};

// ---- The record.

TEST(PictureBoardRecord, UnknownTagsArePassedOverAndTheScaleIsUniform)
{
    // Position, an unknown tag without payload, scale 2.5, end.
    FileArray stored(64);
    // The stored record is a row of 4-byte tags, each followed by its payload: 1 with three
    // floats, 7 with nothing, 2 with one float, 0 as the end. That makes 4 + 12 + 8 + 4 + 4 = 32
    // bytes; without tag 7 the written copy has 28.
    const int32_t head[] = {1};
    const float position[] = {0.25f, -0.5f, 1.5f};
    const int32_t unknown[] = {7, 2};
    const float scale[] = {2.5f};
    const int32_t end[] = {0};
    stored.write(head, 4);
    stored.write(position, 12);
    stored.write(unknown, 8);
    stored.write(scale, 4);
    stored.write(end, 4);
    // Writing left the position at the end, so the file is wound back before the record is read.
    stored.seek(0, SeekStart);
    BoardDefinition board(nullptr);
    ASSERT_TRUE(board.read(stored));
    EXPECT_FLOAT_EQ(0.25f, board.position.x);
    EXPECT_FLOAT_EQ(1.5f, board.position.z);
    // One stored float sets all the axes: y and z both become 2.5, and the matrix row has that
    // length too, so the scale has reached the transform and not just the field.
    EXPECT_FLOAT_EQ(2.5f, board.scale.y);
    EXPECT_FLOAT_EQ(2.5f, board.scale.z);
    EXPECT_NEAR(2.5f, board.transform.getRow(2).length(), 1e-5f);
    EXPECT_FLOAT_EQ(1.5f, board.transform.m43);
    // Written back without the unknown tag, byte for byte.
    FileArray again(64);
    ASSERT_TRUE(board.write(again));
    std::vector<uint8_t> expected;
    auto add = [&](const void* p, size_t n) {
        expected.insert(expected.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    add(head, 4);
    add(position, 12);
    // Starts at the second element: the 2 is the scale's tag and stays, while the 7 before it is
    // the one that must be gone.
    add(&unknown[1], 4);
    add(scale, 4);
    add(end, 4);
    // Stops here on a wrong size, so the comparison of contents works on two ranges of equal
    // length.
    ASSERT_EQ(int32_t(expected.size()), again.size());
    EXPECT_EQ(expected, std::vector<uint8_t>(again.data(), again.data() + again.size()));
}

TEST(PictureBoardSizes, LongerSideFillsTheAreaAndThePreviewFitsItsArea)
{
    const struct
    {
        int width, height;
        float x, y;
    } fits[] = {{800, 600, 1.0f, 0.75f}, {600, 800, 0.75f, 1.0f}, {500, 500, 1.0f, 1.0f}, {1000, 250, 1.0f, 0.25f}};
    for (const auto& c : fits) {
        // The longer side becomes 1 and the other its share of it: 800 x 600 gives 600 / 800 =
        // 0.75 for y, and 1000 x 250 gives 0.25.
        const vec2d size = Board::fitSize(c.width, c.height);
        EXPECT_FLOAT_EQ(c.x, size.x) << c.width << " x " << c.height;
        EXPECT_FLOAT_EQ(c.y, size.y) << c.width << " x " << c.height;
    }
    const struct
    {
        int areaWidth, areaHeight, width, height;
        LONG cx, cy;
    } previews[] = {
        {300, 150, 640, 480, 200, 150}, // the area is flatter: fitted by height
        {300, 150, 480, 640, 112, 150}, // a tall picture: fitted by height
        {300, 150, 800, 200, 300, 75},  // flatter than the area: fitted by width
        {300, 150, 0, 480, 0, 0},       // width 0 changes nothing
    };
    for (const auto& c : previews) {
        // The area of 300 x 150 has the ratio 2. 640 x 480 has 1.33, so the height 150 is the
        // limit and the width is 150 * 640 / 480 = 200. For 480 x 640 the width comes to 112.5 and
        // is cut to 112. 800 x 200 has the ratio 4, so the width 300 is the limit and the height
        // is 75.
        const SIZE size = Board::previewSize(c.areaWidth, c.areaHeight, c.width, c.height);
        EXPECT_EQ(c.cx, size.cx) << c.width << " x " << c.height;
        EXPECT_EQ(c.cy, size.cy) << c.width << " x " << c.height;
    }
}

// ---- The picture cycle.

TEST_F(PictureBoard, IdsRiseFromTheSeededStartAndTheFrameFollowsEachPicture)
{
    server->addRule("/Zozazodor/get.php* file wide.jpg");
    // The first draw shows what this seed gives; seeding again with the same number lets the board
    // draw that value itself. Another rand() between here and place() would shift the sequence.
    srand(4242);
    const int seeded = rand();
    srand(4242);
    Board* board = place();
    ASSERT_NE(nullptr, board);
    EXPECT_EQ(seeded, board->getPictureId()) << "the first id is rand()'s first value";
    // The proportion before the first picture. It differs from the 0.75 of wide.jpg, so the later
    // check can tell that the frame really changed.
    EXPECT_FLOAT_EQ(0.74052f, board->getDecoration()->getAxisScale().y);
    EntityManager::SubEntity* frame = frameOf(board);
    ASSERT_NE(nullptr, frame);
    // The texture record is kept for its address: comparing records shows which picture the frame
    // carries at a given step.
    TextureData* waiting = frame->material.textures[0].getRecord();

    board->update();
    // On a fast machine the download may already be over when this line runs; then the entry in
    // the server's log proves that it was started.
    ASSERT_TRUE(board->getDownload().isRunning() || !server->requests().empty());
    // The worker only keeps the bytes: no texture before the main thread's next step.
    while (board->getDownload().isRunning())
        Sleep(10);
    EXPECT_TRUE(board->getNextTexture().isEmpty());
    EXPECT_FALSE(board->isPictureReady());
    board->update();
    ASSERT_TRUE(board->isPictureReady());
    EXPECT_FLOAT_EQ(1.0f, board->getNewSize().x);
    EXPECT_FLOAT_EQ(0.75f, board->getNewSize().y);
    // The texture is square although the picture is 4:3. The proportions are carried by the new
    // size and later by the decoration's axis scale, not by the texture.
    const D3DSURFACE_DESC made = board->getNextTexture().getLevelDesc(0);
    EXPECT_EQ(256u, made.Width);
    EXPECT_EQ(256u, made.Height);
    EXPECT_EQ(D3DFMT_DXT1, made.Format);
    TextureData* downloaded = board->getNextTexture().getRecord();

    // The step that took the picture began the change; it takes 20 steps and swaps the
    // picture at half-way.
    EXPECT_FLOAT_EQ(0.0f, board->getFade());
    // Each step adds a twentieth to the fade, so it reaches 1 at step 20 and the swap falls on
    // step 10. The limit of 40 ends the loop if the fade never gets there.
    int steps = 0, swappedAt = 0;
    while (board->getFade() < 1.0f && steps < 40) {
        board->update();
        ++steps;
        if (!swappedAt && frame->material.textures[0].getRecord() == downloaded)
            swappedAt = steps;
        // Checks both directions in each step: the waiting picture is on the frame up to the swap,
        // and it does not come back after it.
        EXPECT_EQ(swappedAt == 0, frame->material.textures[0].getRecord() == waiting) << "step " << steps;
    }
    EXPECT_EQ(20, steps);
    EXPECT_EQ(10, swappedAt);
    EXPECT_FLOAT_EQ(0.75f, board->getDecoration()->getAxisScale().y);
    EXPECT_FLOAT_EQ(0.75f, board->getCurrentSize().y);

    // The next picture: not before 20 s after the change ended, then the id plus 1.
    server->clearTable();
    server->addRule("/Zozazodor/get.php* file tall.jpg");
    // The clock stood at 100000 during the whole first change, so the wait counts from there: at
    // 119999 nothing may start, and 2 ms later, at 120001, the next download is due.
    now += 19999;
    board->update();
    EXPECT_FALSE(board->getDownload().isRunning());
    EXPECT_EQ(1u, requestedIds().size());
    now += 2;
    board->update();
    ASSERT_TRUE(settle(board));
    ASSERT_TRUE(board->isPictureReady());
    EXPECT_FLOAT_EQ(0.75f, board->getNewSize().x);
    EXPECT_FLOAT_EQ(1.0f, board->getNewSize().y);
    EXPECT_EQ((std::vector<int>{seeded, seeded + 1}), requestedIds());
    // 22 steps are a little more than the 20 a change needs, so the frame has its final
    // proportions afterwards.
    for (int i = 0; i < 22; ++i)
        board->update();
    EXPECT_FLOAT_EQ(0.75f, board->getDecoration()->getAxisScale().x);
    EXPECT_FLOAT_EQ(1.0f, board->getDecoration()->getAxisScale().y);
}

TEST_F(PictureBoard, UpdateCommandFetchesAtOnceAndWakesTheWindow)
{
    server->addRule("/Zozazodor/get.php* file wide.jpg");
    Board* board = place();
    ASSERT_NE(nullptr, board);
    board->update();
    ASSERT_TRUE(settle(board));
    // Runs the first change to its end, so the command below meets a board that is only waiting
    // for its next time.
    for (int i = 0; i < 22; ++i)
        board->update();
    ASSERT_EQ(1u, requestedIds().size());
    // Long before the next time: the command fetches now.
    now += 1000;
    // Only one of the 20 seconds has passed, so a second request can come from nothing but the
    // command. The id still rises by 1, as in the normal cycle, and the host is told the window
    // once and woken once.
    board->onCommand(Board::commandUpdate, shownBy);
    ASSERT_TRUE(settle(board));
    EXPECT_EQ(2u, requestedIds().size());
    EXPECT_EQ(requestedIds()[0] + 1, requestedIds()[1]);
    ASSERT_EQ(1u, functionHost.cleared.size());
    EXPECT_EQ(shownBy, functionHost.cleared[0]);
    ASSERT_EQ(1u, functionHost.woken.size());

    DialogMenu menu;
    board->addMenuItems(nullptr, shownBy, menu);
    String tip(L"Board");
    // The text starts as "Board" and must end as exactly "Picture board", so the name is not
    // simply added behind what was there.
    board->appendTooltip(tip);
    EXPECT_EQ(L"Picture board", std::wstring(tip.getText()));
}

TEST_F(PictureBoard, BodiesThatAreNoPictureKeepThePictureAndTheNextTryFollows20SecondsLater)
{
    // Each body fails for a different reason. The 404 answer carries a proper picture, so only the
    // status can reject it, and over.jpg is rejected for a single byte above the limit.
    const struct
    {
        const char* rule;
        const char* what;
    } cases[] = {
        {"file garbage.bin", "not a picture"},
        {"file zero.bmp", "0 x 0"},
        {"status 404 wide.jpg", "404 with a picture as its page"},
        {"file over.jpg", "5 MiB + 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rules and log both start empty for each case, so the request counts below begin at 0
        // again.
        server->clearTable();
        server->clearLog();
        server->addRule(std::string("/Zozazodor/get.php* ") + c.rule);
        Board* board = place();
        ASSERT_NE(nullptr, board);
        TextureData* shown = frameOf(board)->material.textures[0].getRecord();
        // The retry is measured from this moment, before the failed download. The clock does not
        // move until the test sets it to began + 19999, where nothing may happen, and then to
        // began + 20001, where the second request must follow.
        const uint32_t began = now;
        board->update();
        ASSERT_TRUE(settle(board));
        EXPECT_EQ(1u, requestedIds().size());
        EXPECT_FALSE(board->isPictureReady());
        EXPECT_TRUE(board->getNextTexture().isEmpty());
        // More steps than a whole change takes. Fade staying at 1 with the same texture record
        // shows that no change was started by the bad body.
        for (int i = 0; i < 25; ++i)
            board->update();
        EXPECT_FLOAT_EQ(1.0f, board->getFade());
        EXPECT_EQ(shown, frameOf(board)->material.textures[0].getRecord());
        EXPECT_FLOAT_EQ(0.74052f, board->getDecoration()->getAxisScale().y);
        now = began + 19999;
        board->update();
        EXPECT_EQ(1u, requestedIds().size());
        now = began + 20001;
        board->update();
        ASSERT_TRUE(settle(board));
        EXPECT_EQ(2u, requestedIds().size());
        room->getEntityManager()->clear();
    }
    // A body of exactly 5 MiB is still taken.
    server->clearTable();
    // limit.jpg has 5 * 1024 * 1024 = 5242880 bytes, so the limit itself belongs to the accepted
    // sizes.
    server->addRule("/Zozazodor/get.php* file limit.jpg");
    Board* board = place();
    board->update();
    ASSERT_TRUE(settle(board));
    EXPECT_TRUE(board->isPictureReady());
    EXPECT_FLOAT_EQ(0.75f, board->getNewSize().y);
}

TEST_F(PictureBoard, DeletingTheBoardDuringATricklingDownloadReturnsAtOnce)
{
    server->addRule("/Zozazodor/get.php* trickle 200 wide.jpg");
    Board* board = place();
    ASSERT_NE(nullptr, board);
    board->update();
    // Waits for the request to reach the server and then a moment longer, so that the worker is in
    // the middle of the transfer. The check after it makes sure the download is still running;
    // otherwise the time measured below would mean nothing.
    ASSERT_TRUE(waitFor([&] { return !server->requests().empty(); }, 10000));
    Sleep(300);
    ASSERT_TRUE(board->getDownload().isRunning());
    const uint64_t start = nowMs();
    // Clearing the entities deletes the decoration and its board, which has to stop the worker
    // before its own memory goes.
    room->getEntityManager()->clear();
    EXPECT_LT(nowMs() - start, 3000u) << "the download is aborted and joined, not waited out";
}

// ---- The submit dialog.

TEST_F(PictureBoard, EmailTestAndPictureDecideWhetherSendIsEnabled)
{
    Board* board = place();
    ASSERT_NE(nullptr, board);
    // The command comes back with the dialog open, so the test can go on and drive it with window
    // messages.
    board->onCommand(Board::commandSubmit, shownBy);
    ASSERT_NE(nullptr, board->hwnd);
    EXPECT_EQ(L"Submit a picture to the picture board", textOf(board->hwnd));
    EXPECT_EQ(L"Status: Ready", textOf(item(board->hwnd, IDC_PICTUREBOARD_STATUS)));
    EXPECT_EQ(L"Enter your e-mail address here", textOf(item(board->hwnd, IDC_PICTUREBOARD_EMAIL)));
    EXPECT_FALSE(IsWindowEnabled(item(board->hwnd, IDOK)));
    EXPECT_EQ(1, functionHost.placed) << "placed beside the board";
    HWND edit = item(board->hwnd, IDC_PICTUREBOARD_EMAIL);
    // An address counts from 7 characters on and needs a "." somewhere after its "@". The
    // placeholder is long enough but has no "@", so an untouched field can never be sent.
    const struct
    {
        const wchar_t* address;
        bool valid;
    } cases[] = {
        {L"a@b.cde", true},             // 7 characters, "." after "@"
        {L"a@b.cd", false},             // 6 characters
        {L"ab.cd@e", false},            // the only "." before "@"
        {L"first.last@example.org", true},
        {L"nobody.example.org", false}, // no "@"
        {L"Enter your e-mail address here", false},
    };
    // The dialog looks at the address again when its timer fires. Sending WM_TIMER runs that check
    // at once, without waiting for the real timer.
    auto tick = [&] { SendMessageW(board->hwnd, WM_TIMER, 0, 0); };
    for (const auto& c : cases) {
        SetWindowTextW(edit, c.address);
        tick();
        EXPECT_EQ(c.valid, board->isEmailValid()) << narrow(c.address);
        // Both conditions are needed: even a valid address leaves Send disabled while no picture
        // is chosen.
        EXPECT_FALSE(IsWindowEnabled(item(board->hwnd, IDOK))) << "no picture yet: " << narrow(c.address);
    }
    chosenFile = picture("wide.jpg");
    SendMessageW(board->hwnd, WM_COMMAND, MAKEWPARAM(IDC_PICTUREBOARD_OPEN, BN_CLICKED), 0);
    ASSERT_TRUE(board->isPictureChosen());
    wchar_t expectedSize[64];
    // The label shows the bytes divided by 1024 with two decimals, so the expected text is worked
    // out from the file itself.
    swprintf(expectedSize, 64, L"Size: %.2f KB", double(readFileBytes(picture("wide.jpg")).size()) / 1024.0);
    EXPECT_EQ(expectedSize, textOf(item(board->hwnd, IDC_PICTUREBOARD_SIZE)));
    EXPECT_NE(nullptr, board->getPreview().bitmap);
    // The same addresses again, now with a picture: this time Send follows the address alone.
    for (const auto& c : cases) {
        SetWindowTextW(edit, c.address);
        tick();
        EXPECT_EQ(c.valid, IsWindowEnabled(item(board->hwnd, IDOK)) != 0) << narrow(c.address);
    }
    // The placeholder goes with the focus on an empty field and comes back on leaving it.
    SetWindowTextW(edit, L"Enter your e-mail address here");
    SendMessageW(edit, WM_SETFOCUS, 0, 0);
    EXPECT_EQ(L"", textOf(edit));
    SendMessageW(edit, WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(L"Enter your e-mail address here", textOf(edit));
    // Nothing is being sent, so Cancel closes the dialog, and the board sets its handle back to
    // null.
    SendMessageW(board->hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_EQ(nullptr, board->hwnd);
}

TEST_F(PictureBoard, PictureOfFiveMebibytesIsTakenAndOneByteMoreIsRefused)
{
    Board* board = place();
    ASSERT_NE(nullptr, board);
    board->showSubmitDialog(shownBy);
    ASSERT_NE(nullptr, board->hwnd);
    // Makes sure the picture is exactly one byte above 5242880; a bigger file would not test the
    // edge of the limit.
    ASSERT_EQ(5242881u, readFileBytes(picture("over.jpg")).size());
    chosenFile = picture("over.jpg");
    SendMessageW(board->hwnd, WM_COMMAND, MAKEWPARAM(IDC_PICTUREBOARD_OPEN, BN_CLICKED), 0);
    EXPECT_FALSE(board->isPictureChosen());
    EXPECT_TRUE(board->getPicturePath().isEmpty());
    // The one message box is the refusal. The count is asked again after limit.jpg to show that
    // the accepted picture brings no further box.
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ(L"Picture too large", boxes[0].caption);
    EXPECT_NE(std::wstring::npos, boxes[0].text.find(L"too large"));
    EXPECT_EQ(UINT(MB_ICONEXCLAMATION), boxes[0].type & MB_ICONMASK);
    chosenFile = picture("limit.jpg");
    SendMessageW(board->hwnd, WM_COMMAND, MAKEWPARAM(IDC_PICTUREBOARD_OPEN, BN_CLICKED), 0);
    EXPECT_TRUE(board->isPictureChosen());
    EXPECT_EQ(1u, boxes.size());
    // 5242880 / 1024 is exactly 5120.
    EXPECT_EQ(L"Size: 5120.00 KB", textOf(item(board->hwnd, IDC_PICTUREBOARD_SIZE)));
    // A file that is no picture changes nothing.
    chosenFile = picture("garbage.bin");
    SendMessageW(board->hwnd, WM_COMMAND, MAKEWPARAM(IDC_PICTUREBOARD_OPEN, BN_CLICKED), 0);
    // The path of the last good picture stays, so a wrong choice does not cost the user the
    // earlier one.
    EXPECT_EQ(picture("limit.jpg"), std::wstring(board->getPicturePath().getText()));
}

// ---- The upload against the local FTP server.

class PictureBoardUpload : public PictureBoard
{
protected:
    void SetUp() override
    {
        // Asked before the base set-up, so no server is started and no hook is replaced when the
        // test cannot run.
        if (environment("QUORVEL_FTP_PORT").empty())
            GTEST_SKIP() << "needs the local FTP server (tools/test starts it)";
        PictureBoard::SetUp();
    }

    // A fresh account of the behaviour; the services point at it.
    std::string account(const std::string& behaviour)
    {
        // The part before the first dot tells the server how to behave. Process id and counter
        // make the rest unique, so files of an earlier test or run cannot be taken for new ones.
        const std::string user = behaviour + ".instances-" + std::to_string(GetCurrentProcessId()) + "-board-" +
                                 std::to_string(++count);
        folder = environment("QUORVEL_FTP_ROOT") + "/accounts/" + user;
        runNative("rm -rf '" + folder + "' '" + folder + ".stored'", 30000);
        // Ends the old settings before the new object is built; a single reset with new would
        // construct first and destroy second.
        services.reset();
        services.reset(new ScopedServiceSettings(
            "HttpPort = " + std::to_string(server->getPort()) + "\r\nWebHost = 127.0.0.1\r\nBoardFtpHost = 127.0.0.1\r\n" +
            "BoardFtpPort = " + environment("QUORVEL_FTP_PORT") + "\r\nBoardFtpUser = " + user +
            "\r\nBoardFtpPassword = " + environment("QUORVEL_FTP_PASS") + "\r\n"));
        return user;
    }

    // Opens the dialog on a new board, chooses the picture and types the address.
    Board* ready(const char* pictureName, const wchar_t* address)
    {
        // The order matters: the dialog has to be open before its button is pressed, chosenFile
        // has to be set before that press, and the timer message comes last because it is what
        // enables Send.
        Board* board = place();
        if (!board)
            return nullptr;
        board->showSubmitDialog(shownBy);
        chosenFile = picture(pictureName);
        SendMessageW(board->hwnd, WM_COMMAND, MAKEWPARAM(IDC_PICTUREBOARD_OPEN, BN_CLICKED), 0);
        SetWindowTextW(GetDlgItem(board->hwnd, IDC_PICTUREBOARD_EMAIL), address);
        SendMessageW(board->hwnd, WM_TIMER, 0, 0);
        return board;
    }

    void press(Board* board, int id)
    {
        // SendMessage returns after the dialog has handled the click, so its effects on the
        // controls can be checked right away. The upload itself goes on in its worker.
        SendMessageW(board->hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    }

    std::string stored(const std::string& name) const
    {
        return bytesOf(L"Z:" + std::wstring(folder.begin(), folder.end()) + L"/" +
                       std::wstring(name.begin(), name.end()));
    }

    std::string folder;
    // Shared by all tests of this fixture, since GoogleTest makes a new fixture object for each of
    // them.
    static int count;
};
int PictureBoardUpload::count = 0;

TEST_F(PictureBoardUpload, SendStoresPictureAndAddressThenOpensThePage)
{
    account("ok");
    Board* board = ready("wide.jpg", L"s\x00E9rgio@example.org");
    ASSERT_NE(nullptr, board);
    ASSERT_TRUE(IsWindowEnabled(item(board->hwnd, IDOK)));
    // Removes the value first, so the one read after the upload was written by this submission.
    RegDeleteValueW(program.key, L"ZozaZodor");
    press(board, IDOK);
    ASSERT_TRUE(pumpUntil([&] { return board->getStatus() == Board::successful; }, 60000))
        << "status " << board->getStatus();
    const std::string name = narrow(board->getUploadName().getText());
    ASSERT_EQ(12u, name.size());
    EXPECT_EQ(bytesOf(picture("wide.jpg")), stored(name + ".jpg")) << "the picture arrives byte for byte";
    // The address in the ANSI code page (1252 here): one byte per character, no terminator.
    EXPECT_EQ(std::string("s\xE9rgio@example.org"), stored(name + ".txt"));
    // The server's list keeps the order of arrival: the picture comes first and the address after
    // it.
    EXPECT_EQ(name + ".jpg\n" + name + ".txt\n", bytesOf(L"Z:" + std::wstring(folder.begin(), folder.end()) + L".stored"));
    EXPECT_EQ(L"Status: Sent successfully", textOf(item(board->hwnd, IDC_PICTUREBOARD_STATUS)));
    EXPECT_EQ(L"Close", textOf(item(board->hwnd, IDCANCEL)));
    EXPECT_FALSE(IsWindowEnabled(item(board->hwnd, IDOK)));
    EXPECT_FALSE(IsWindowEnabled(item(board->hwnd, IDC_PICTUREBOARD_OPEN)));
    EXPECT_EQ(100, SendDlgItemMessageW(board->hwnd, IDC_PICTUREBOARD_PROGRESS, PBM_GETPOS, 0, 0));
    BYTE day = 0;
    DWORD type = 0, size = 1;
    // The buffer has room for one byte. A longer value would make the call fail, so success here
    // also says that nothing more than the day of the month was stored.
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(program.key, L"ZozaZodor", nullptr, &type, &day, &size));
    SYSTEMTIME today;
    GetLocalTime(&today);
    EXPECT_EQ(DWORD(REG_BINARY), type);
    EXPECT_EQ(1u, size);
    EXPECT_EQ(today.wDay, day);
    // The page is opened once, and its address contains the same 12-character name under which the
    // files were stored.
    ASSERT_EQ(1u, pages.size());
    EXPECT_EQ(L"https://www.example.com/page-zozazodor_" + std::wstring(name.begin(), name.end()) + L".php", pages[0]);

    // A second submission gets a name of its own: the first file stays on the server.
    press(board, IDCANCEL);
    ASSERT_EQ(nullptr, board->hwnd);
    // A new dialog on the same board, so a name kept from the first submission would show up here
    // as a repeated one.
    board->showSubmitDialog(shownBy);
    chosenFile = picture("tall.jpg");
    press(board, IDC_PICTUREBOARD_OPEN);
    SetWindowTextW(GetDlgItem(board->hwnd, IDC_PICTUREBOARD_EMAIL), L"other@example.org");
    SendMessageW(board->hwnd, WM_TIMER, 0, 0);
    press(board, IDOK);
    ASSERT_TRUE(pumpUntil([&] { return board->getStatus() == Board::successful; }, 60000));
    const std::string second = narrow(board->getUploadName().getText());
    EXPECT_NE(name, second);
    EXPECT_EQ(bytesOf(picture("wide.jpg")), stored(name + ".jpg"));
    EXPECT_EQ(bytesOf(picture("tall.jpg")), stored(second + ".jpg"));
}

TEST_F(PictureBoardUpload, RefusedOrUnconfirmedStoresShowTheFailure)
{
    for (const char* behaviour : {"451", "refuse"}) {
        SCOPED_TRACE(behaviour);
        account(behaviour);
        pages.clear();
        Board* board = ready("wide.jpg", L"someone@example.org");
        ASSERT_NE(nullptr, board);
        press(board, IDOK);
        ASSERT_TRUE(pumpUntil([&] { return board->getStatus() == Board::failed; }, 60000))
            << "status " << board->getStatus();
        EXPECT_EQ(L"Status: Could not send", textOf(item(board->hwnd, IDC_PICTUREBOARD_STATUS)));
        EXPECT_EQ(L"Close", textOf(item(board->hwnd, IDCANCEL)));
        // Address and picture are still valid, so a plain timer check would enable Send again. The
        // failed status has to keep it disabled.
        SendMessageW(board->hwnd, WM_TIMER, 0, 0);
        EXPECT_FALSE(IsWindowEnabled(item(board->hwnd, IDOK))) << "a new try needs a new dialog";
        EXPECT_TRUE(pages.empty());
        room->getEntityManager()->clear();
    }
}

TEST_F(PictureBoardUpload, WrongPasswordLeavesTheDialogReadyForAnotherTry)
{
    account("ok");
    services.reset(new ScopedServiceSettings("BoardFtpHost = 127.0.0.1\r\nBoardFtpPort = " +
                                             environment("QUORVEL_FTP_PORT") +
                                             "\r\nBoardFtpUser = ok.nobody\r\nBoardFtpPassword = wrong\r\n"));
    Board* board = ready("wide.jpg", L"someone@example.org");
    ASSERT_NE(nullptr, board);
    press(board, IDOK);
    // Here the login is refused, before any file is stored. The status goes back to ready and not
    // to failed, so waiting for the worker's end is needed too: ready alone was already true
    // before Send.
    ASSERT_TRUE(pumpUntil([&] { return !board->getUpload().isRunning() && board->getStatus() == Board::ready; },
                          60000));
    EXPECT_EQ(L"Status: Could not send", textOf(item(board->hwnd, IDC_PICTUREBOARD_STATUS)));
    // The next timer check finds a valid address and a picture and enables Send, unlike after a
    // failed store.
    SendMessageW(board->hwnd, WM_TIMER, 0, 0);
    EXPECT_TRUE(IsWindowEnabled(item(board->hwnd, IDOK)));
}

TEST_F(PictureBoardUpload, CancelWhileSendingAbortsAndDeletingDuringAnUploadReturnsAtOnce)
{
    account("slow");
    Board* board = ready("limit.jpg", L"someone@example.org");
    ASSERT_NE(nullptr, board);
    press(board, IDOK);
    // Waits until the progress has moved, so Cancel meets an upload that is really under way. The
    // slow account and the 5 MiB picture leave time for that.
    ASSERT_TRUE(pumpUntil([&] { return board->getStatus() == Board::sending && board->getUpload().getProgress() > 0.0f; },
                          30000));
    // While sending, Cancel asks the upload to stop and does not close the dialog; the worker's
    // end is waited for separately.
    press(board, IDCANCEL);
    EXPECT_NE(nullptr, board->hwnd) << "Cancel while sending keeps the dialog";
    ASSERT_TRUE(pumpUntil([&] { return !board->getUpload().isRunning(); }, 10000)) << "the abort ends the upload";
    // The result is not checked on purpose: the status gets up to 2 seconds to settle, and the
    // only thing ruled out afterwards is success.
    pumpUntil([&] { return board->getStatus() != Board::sending; }, 2000);
    EXPECT_NE(Board::successful, board->getStatus());

    // The same throttled upload again, then the board goes while it runs.
    room->getEntityManager()->clear();
    account("slow");
    board = ready("limit.jpg", L"someone@example.org");
    ASSERT_NE(nullptr, board);
    press(board, IDOK);
    // The board has to be deleted in the middle of the transfer; before the first progress the
    // worker might still be connecting.
    ASSERT_TRUE(pumpUntil([&] { return board->getUpload().getProgress() > 0.0f; }, 30000));
    const uint64_t start = nowMs();
    room->getEntityManager()->clear();
    EXPECT_LT(nowMs() - start, 3000u) << "the upload is aborted and joined";
}

} // namespace
