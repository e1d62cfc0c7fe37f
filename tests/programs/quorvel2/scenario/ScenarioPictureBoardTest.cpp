// The scenario's picture board: a board built in the test tree is put into the room and shows
// the JPEG its suite's own HTTP server hands out; its submit dialog, opened from the board's
// menu, sends a JPEG with an address to the local FTP server; the board keeps its place after a
// restart.
#include "ScenarioFixture.h"

#include "HttpTestServer.h"
#include "NetworkTestSupport.h"
#include "PackageFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace scenario {

namespace {

HttpTestServer* server = nullptr;
// Set once in SetUpTestSuite and asserted in Step1, so a failure to make the pictures is reported
// by a test.
bool made = false;
const char* const packageName = "PictureBoardTest";
// Filled in by prepareBoard and read again in Step2 to find what the FTP server stored.
std::string boardUser;
// The submit dialog's controls.
const int emailEdit = 1154;
const int openButton = 1271;
const int sizeText = 1164;
const int statusLine = 1174;
// Belongs to the system's file dialog, not to the submit dialog: the box that takes the file name.
const int fileNameBox = 1148;
// Step2 compares the stored text with a narrow copy of this address, so the two must be changed
// together.
const wchar_t address[] = L"scenario@example.org";

// The test's process id keeps the folders of runs at the same time apart. This is a Unix path for
// the native commands; file access from the test goes through zDrivePath.
std::string picturesFolder()
{
    return unixBuildDir() + "/scenario-board-" + std::to_string(GetCurrentProcessId());
}

// The files of the account lie in this folder, and the list of stored names lies beside it under
// the same name with ".stored" added.
std::string accountFolder(const std::string& user)
{
    return environment("QUORVEL_FTP_ROOT") + "/accounts/" + user;
}

// Solid magenta on the board, a green one to send (among others); made by Pillow.
bool makePictures()
{
    // substr(2) drops a drive prefix such as "Z:", because the script is run by the native Python,
    // which needs a Unix path.
    const std::string script =
        std::string(QUORVEL_TEST_SOURCE_DIR).substr(2) + "/../instances/make_board_pictures.py";
    return runNative("/usr/bin/python3 '" + script + "' '" + picturesFolder() + "'", 60000);
}

// The typical test package with the picture board, 2 units wide around the model's origin.
std::vector<uint8_t> boardPackage()
{
    PackageFile file = PackageFile::typical();
    Bytes functions;
    // Tags 1 to 36 follow each other without a gap, each with its value directly behind it. A
    // value of the wrong kind would shift everything after it, so tags 5, 6 and 10 get a string,
    // 14 the board's group of values, and the rest one number.
    for (int32_t tag = 1; tag <= 36; ++tag) {
        functions.i32(tag);
        if (tag == 5 || tag == 6 || tag == 10)
            functions.str("");
        else if (tag == 14)
            functions.i32(1).i32(1).vec(0, 0, 0).i32(2).f32(2.0f).i32(0);
        else
            functions.i32(tag == 30 ? 1 : 0);
    }
    // The closing zero is appended after the last tag, and the result replaces the typical
    // package's record 10.
    file.record(10) = functions.i32(0);
    return file.bytes();
}

// The package, and the board's FTP account added to the services the fixture wrote.
void prepareBoard()
{
    // The file's stem repeats packageName, under which the room record is written and later looked
    // up.
    placePackage(L"PictureBoardTest.dec", boardPackage());
    boardUser = "ok.scenario-board-" + std::to_string(GetCurrentProcessId());
    // Removes what an earlier run with the same process id may have left: Step2 expects the
    // ".stored" list to hold exactly one upload.
    runNative("rm -rf '" + accountFolder(boardUser) + "' '" + accountFolder(boardUser) + ".stored'", 30000);
    std::vector<uint8_t> services = readBytes(dataFolder() + L"Services.txt");
    const std::string lines = "BoardFtpHost = 127.0.0.1\r\nBoardFtpPort = " + environment("QUORVEL_FTP_PORT") +
                              "\r\nBoardFtpUser = " + boardUser + "\r\nBoardFtpPassword = " +
                              environment("QUORVEL_FTP_PASS") + "\r\n";
    services.insert(services.end(), lines.begin(), lines.end());
    writeBytes(dataFolder() + L"Services.txt", services);
}

// A room-file record of the package at (x, y, z).
std::vector<uint8_t> boardRecord(float x, float y, float z)
{
    return PlacedRecord(packageName, x, y, z).bytes();
}

// The result points into room.records, so it must not be used after the same room is parsed again
// or destroyed. It is null when the board is not in the room.
const EntityRecord* boardOf(const RoomFile& room)
{
    for (const EntityRecord& record : room.records)
        if (record.name == packageName)
            return &record;
    return nullptr;
}

// Compares the channels with each other instead of with fixed values, so a picture dimmed by the
// room's light still counts: (90, 30, 90) passes, while a grey (120, 120, 120) does not.
bool isMagenta(uint32_t pixel)
{
    const int r = int(pixel >> 16 & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel & 0xFF);
    return r > g + 50 && b > g + 50;
}

// Most of the pixels around the board's centre are magenta.
bool showsPicture(const Frame& frame, const EntityRecord& record)
{
    float px = 0, py = 0;
    if (!frame.project(record.x(), record.y(), record.z(), px, py))
        return false;
    int n = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            n += isMagenta(frame.picture.at(int(px) + dx, int(py) + dy)) ? 1 : 0;
    // The square is 7 by 7, or 49 pixels, so at least 25 of them must be magenta: 25 * 2 = 50 is
    // over 49, 24 * 2 = 48 is not.
    return n * 2 > 49;
}

int pictureRequests()
{
    int n = 0;
    // 26 is the length of the prefix compared; it has to change with the text.
    for (const std::string& line : server->requests())
        n += line.compare(0, 26, "GET /Zozazodor/get.php?id=") == 0 ? 1 : 0;
    return n;
}

// The condition is tested before the time, so it is tried at least once even with a limit of zero.
// The unsigned difference of the tick counts stays right when the counter wraps.
bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds)
{
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start > milliseconds)
            return false;
        Sleep(100);
    }
    return true;
}

} // namespace

class ScenarioPictureBoard : public Scenario
{
protected:
    static void SetUpTestSuite()
    {
        server = new HttpTestServer();
        // The pictures have to exist before the magenta one is copied into the server's folder,
        // and the server has to know its file and rule before the base set-up.
        made = makePictures();
        if (made) {
            const std::vector<uint8_t> shown = readBytes(zDrivePath(picturesFolder() + "/magenta.jpg"));
            // Built from iterators, the string keeps the zero bytes that a JPEG contains.
            server->writeFile("shown.jpg", std::string(shown.begin(), shown.end()));
        }
        server->addRule("/Zozazodor/get.php* file shown.jpg");
        httpPort = server->getPort();
        prepareData = prepareBoard;
        Scenario::SetUpTestSuite();
    }

    static void TearDownTestSuite()
    {
        Scenario::TearDownTestSuite();
        httpPort = 0;
        prepareData = nullptr;
        delete server;
        server = nullptr;
        // The folder is kept until here because Step2 sends green.jpg from it and then compares
        // the upload with it.
        runNative("rm -rf '" + picturesFolder() + "'", 30000);
    }

    // Reports no failure itself: callers end the old program first and afterwards assert running()
    // and window().
    static void restart()
    {
        program.reset(new ProgramProcess);
        if (program->start(capturePath()))
            program->waitForWindow(view, 90000);
    }

    // Frames until the board shows the server's picture; the room file of the last frame.
    static bool awaitPicture(DWORD milliseconds, Frame& frame, RoomFile& room, std::string& why)
    {
        // A frame that does not come ends the wait at once, while a room file that cannot be read
        // or a board without its picture is tried again until the time is up. On success, room
        // holds the record that was checked.
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < milliseconds) {
            if (!program->requestFrame(frame, 30000, why))
                return false;
            const std::vector<std::wstring> files = roomFiles();
            if (files.size() != 1 || !room.parse(readBytes(dataFolder() + L"Rooms\\" + files[0]), why)) {
                Sleep(300);
                continue;
            }
            const EntityRecord* record = boardOf(room);
            if (record && showsPicture(frame, *record))
                return true;
            // The two counts tell a picture that was never asked for from one that was fetched but
            // does not show.
            why = record ? "the board does not show the server's picture (" + std::to_string(pictureRequests()) +
                               " picture requests of " + std::to_string(server->requests().size()) + ")"
                         : "no board in the room";
            Sleep(300);
        }
        return false;
    }
};

TEST_F(ScenarioPictureBoard, Step1_TheBoardShowsThePictureOfItsServer)
{
    ASSERT_TRUE(server && server->isRunning()) << "the suite's HTTP server";
    ASSERT_TRUE(made) << "the test pictures could not be made (Pillow)";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    bool resting = false;
    // A room still in motion gets up to three tries to come to rest.
    for (int attempt = 0; attempt < 3 && !resting; ++attempt)
        resting = restingRoom(frame, room, why);
    ASSERT_TRUE(resting) << why;
    // The board stands among the items, in front of them.
    float x = 0, y = 0;
    const std::vector<const EntityRecord*> items = room.itemRecords();
    for (const EntityRecord* item : items) {
        // Adds up the mean position of the items; with no items the board goes to (0, 0).
        x += item->x() / float(items.size());
        y += item->y() / float(items.size());
    }
    // The program has to be gone before its room file is edited, or its own saving could overwrite
    // the inserted record.
    ASSERT_TRUE(program->quit(60000)) << "the program did not end";
    std::vector<std::wstring> files = roomFiles();
    ASSERT_EQ(1u, files.size());
    std::vector<uint8_t> bytes = readBytes(dataFolder() + L"Rooms\\" + files[0]);
    // Up is -z, so floorZ - 1.0f puts the board's centre one unit above the floor.
    ASSERT_TRUE(insertRecord(bytes, boardRecord(x, y, floorZ - 1.0f), why)) << why;
    ASSERT_TRUE(writeBytes(dataFolder() + L"Rooms\\" + files[0], bytes));
    // The registry value named after the room file gets the same bytes, so that both copies hold
    // the board.
    ASSERT_EQ(ERROR_SUCCESS, RegSetKeyValueW(HKEY_CURRENT_USER, programKey, files[0].c_str(), REG_BINARY,
                                             bytes.data(), DWORD(bytes.size())));
    // From here the log covers the program that has the board, so the count at the end cannot come
    // from the earlier run.
    server->clearLog();
    restart();
    ASSERT_TRUE(program->running() && program->window()) << "the program did not come back";
    const bool shown = awaitPicture(90000, frame, room, why);
    if (!shown)
        keep("pictureboard1", frame.picture, "frame");
    EXPECT_TRUE(shown) << why;
    EXPECT_GE(pictureRequests(), 1) << "no picture request in the server's log";
}

TEST_F(ScenarioPictureBoard, Step2_TheSubmitDialogFromTheMenuSendsAPicture)
{
    // A skip leaves this test alone: Step1 and Step3 do not need the FTP server.
    if (environment("QUORVEL_FTP_PORT").empty())
        GTEST_SKIP() << "needs the local FTP server (tools/test starts it)";
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile room;
    std::string why;
    ASSERT_TRUE(awaitPicture(60000, frame, room, why)) << why;
    const EntityRecord* record = boardOf(room);
    ASSERT_TRUE(record);
    float px = 0, py = 0;
    ASSERT_TRUE(frame.project(record->x(), record->y(), record->z(), px, py)) << "the board is off the picture";
    POINT screen = {LONG(px), LONG(py)};
    ClientToScreen(program->window(), &screen);

    // The board's menu: "Submit your picture..." first.
    HWND menu = nullptr;
    {
        CursorFront front;
        mouseTo(screen.x, screen.y);
        Sleep(400);
        rightClick(60);
        // "#32768" is the window class that Windows gives to menus.
        menu = waitForWindowOf(program->id(), L"#32768", 10000);
        if (menu) {
            RECT shownMenu;
            GetWindowRect(menu, &shownMenu);
            const int line = GetSystemMetrics(SM_CYMENU);
            // The middle of the first entry: 3 pixels for the border and half a line. With a line
            // of 20 that is 13 pixels below the menu's top.
            leftClickAt(POINT{shownMenu.left + 30, shownMenu.top + 3 + line / 2});
        }
    }
    if (!menu)
        keep("pictureboard2", frame.picture, "no menu on the board");
    ASSERT_TRUE(menu) << "no menu on the board";
    // The click reaches the menu's loop in its own time on a busy machine.
    for (int wait = 0; wait < 100 && visibleWindowOf(program->id(), L"#32768"); ++wait)
        Sleep(50);
    if (visibleWindowOf(program->id(), L"#32768")) {
        // Closes the menu before failing, so that it does not stay open for the next test.
        PostMessageW(program->window(), WM_CANCELMODE, 0, 0);
        FAIL() << "the menu stayed open";
    }
    // The dialog is recognised by a control it contains, not by its title.
    const HWND dialog = waitForDialogOf(program->id(), emailEdit, 15000);
    ASSERT_TRUE(dialog) << "the menu's first entry opened no submit dialog";
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, IDOK))) << "Send before a picture and an address";

    // Open...: the file dialog of the common dialogs takes the picture's path.
    const std::wstring sent = zDrivePath(picturesFolder() + "/green.jpg");
    ASSERT_TRUE(pressDialogButton(dialog, openButton));
    const HWND files = waitForDialogOf(program->id(), fileNameBox, 15000);
    ASSERT_TRUE(files) << "no open dialog";
    ASSERT_TRUE(setControlText(files, fileNameBox, sent));
    ASSERT_TRUE(pressDialogButton(files, IDOK));
    if (!awaitGone(files, 10000)) {
        // A dialog left open would hold the program's frames.
        pressDialogButton(files, IDCANCEL);
        FAIL() << "the open dialog did not take " << narrow(sent);
    }
    // The size text gains " KB" once the chosen file has been taken in. A miss is noted but does
    // not end the test, since the wait for the Send button follows.
    EXPECT_TRUE(waitUntil([&] { return controlText(dialog, sizeText).find(L" KB") != std::wstring::npos; }, 15000))
        << "no size for the chosen picture";
    ASSERT_TRUE(setControlText(dialog, emailEdit, address));
    // The button is enabled some time after the address is set, so its state is polled before it
    // is pressed.
    ASSERT_TRUE(waitUntil([&] { return IsWindowEnabled(GetDlgItem(dialog, IDOK)) != FALSE; }, 15000))
        << "Send stayed disabled with a picture and an address";
    ASSERT_TRUE(pressDialogButton(dialog, IDOK));
    // The transfer runs on after the button press, so the exact success text is awaited for up to
    // a minute, and the stored files are read only after it.
    ASSERT_TRUE(waitUntil([&] { return controlText(dialog, statusLine) == L"Status: Sent successfully"; }, 60000))
        << "status line: " << narrow(controlText(dialog, statusLine));

    // The account holds the picture byte for byte and the address, under one fresh name.
    const std::vector<uint8_t> storedNames = readBytes(zDrivePath(accountFolder(boardUser) + ".stored"));
    const std::string names(storedNames.begin(), storedNames.end());
    // Two lines of 17 characters: a stem of 12, an extension of 4 and a line break. This must hold
    // before the stem is cut out below.
    ASSERT_EQ(34u, names.size()) << names;
    const std::string stem = names.substr(0, 12);
    EXPECT_EQ(stem + ".jpg\n" + stem + ".txt\n", names);
    EXPECT_EQ(readBytes(sent), readBytes(zDrivePath(accountFolder(boardUser) + "/" + stem + ".jpg")));
    const std::vector<uint8_t> text = readBytes(zDrivePath(accountFolder(boardUser) + "/" + stem + ".txt"));
    // The text file holds the bare address, without a line break.
    EXPECT_EQ("scenario@example.org", std::string(text.begin(), text.end()));
    ASSERT_TRUE(pressDialogButton(dialog, IDCANCEL));
    EXPECT_TRUE(awaitGone(dialog, 10000)) << "Close left the dialog open";
}

TEST_F(ScenarioPictureBoard, Step3_TheBoardKeepsItsPlaceAfterARestart)
{
    ASSERT_TRUE(program && program->running() && program->window());
    Frame frame;
    RoomFile before;
    std::string why;
    // Both positions are taken from a room at rest, so that a board still settling is not mistaken
    // for one that moved.
    ASSERT_TRUE(restingRoom(frame, before, why)) << why;
    const EntityRecord* placed = boardOf(before);
    ASSERT_TRUE(placed) << "the board's record";
    const EntityRecord kept = *placed;
    ASSERT_TRUE(program->quit(60000)) << "the program did not end";
    restart();
    ASSERT_TRUE(program->running() && program->window()) << "the program did not come back";
    RoomFile after;
    ASSERT_TRUE(awaitPicture(90000, frame, after, why)) << why;
    // This fills the same room again, so the board's record is looked up after it, not before.
    ASSERT_TRUE(restingRoom(frame, after, why)) << why;
    const EntityRecord* again = boardOf(after);
    ASSERT_TRUE(again);
    EXPECT_LT(distance(kept, *again), 0.05f) << "the board moved across the restart";
}

} // namespace scenario
